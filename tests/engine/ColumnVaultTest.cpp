/*
 * Checks that ColumnVault keeps chosen records of the fixture's Main table in its own vault file,
 * can remove them from Main and put them back under their old rowids. Putting them back must fail
 * once one of those rowids has been reused. keepRecords returns a part number that recordKeys,
 * removeRecords and reinsertRecords then take.
 */
#include "engine/ColumnVault.h"

#include "EngineFixture.h"

using namespace qy;
using namespace qy::test;

namespace {

class ColumnVaultTest : public EngineTest {
 protected:
  // Every record of Main as "rowid:名前:番号".
  QStringList rows() {
    QStringList out;
    // Ordering by rowid makes snapshots taken before and after comparable as lists.
    Statement s = db->connection().prepare(QStringLiteral("SELECT rowid, 名前, 番号 FROM Main ORDER BY rowid"));
    while (s.step()) out << QStringLiteral("%1:%2:%3").arg(s.integer(0)).arg(s.text(1)).arg(s.integer(2));
    return out;
  }
  // As the commands run them: all or nothing.
  void inTransaction(const std::function<void()>& f) {
    db->beginTrans();
    try {
      f();
    } catch (...) {
      // Rolling back before rethrowing leaves Main as it was when a vault call throws, which the
      // last test checks.
      db->rollback();
      throw;
    }
    db->commitTrans();
  }
  std::vector<qint64> addRecords(int n) {
    std::vector<qint64> keys;
    auto rs = db->openRecordset(QStringLiteral("Main"));
    for (int i = 1; i <= n; ++i) {
      rs->addNew();
      rs->setValue(0, Value(QStringLiteral("新%1 \"q\"").arg(i)));
      rs->setValue(1, Value::int32(100 + i));
      rs->update();
      // The rowid of the record just saved, found through the bookmark of the last modified
      // record.
      keys.push_back(rs->keyAt(rs->indexOfBookmark(rs->lastModified())));
    }
    return keys;
  }
};

}  // namespace

TEST_F(ColumnVaultTest, AddedRecordsGoAndComeBackWithTheirIdsAndValues) {
  makeMain(3);
  const QStringList before = rows();
  const std::vector<qint64> keys = addRecords(2);
  const QStringList after = rows();
  ASSERT_EQ(after.size(), 5);
  ColumnVault vault(path(QStringLiteral("vault.db")));
  const int part = vault.keepRecords(*db, QStringLiteral("Main"), keys);
  EXPECT_EQ(vault.recordKeys(*db, part), keys);
  inTransaction([&] { vault.removeRecords(*db, part); });
  EXPECT_EQ(rows(), before);
  inTransaction([&] { vault.reinsertRecords(*db, part); });
  EXPECT_EQ(rows(), after);
}

TEST_F(ColumnVaultTest, ARowIdTakenSinceAddsNothing) {
  makeMain(1);
  const std::vector<qint64> keys = addRecords(2);
  ColumnVault vault(path(QStringLiteral("vault.db")));
  const int part = vault.keepRecords(*db, QStringLiteral("Main"), keys);
  inTransaction([&] { vault.removeRecords(*db, part); });
  // SQLite gives the next record the first of the freed ids.
  addRecords(1);
  const QStringList taken = rows();
  EXPECT_NE(engineErrorOf([&] { inTransaction([&] { vault.reinsertRecords(*db, part); }); }), 0);
  EXPECT_EQ(rows(), taken);
}
