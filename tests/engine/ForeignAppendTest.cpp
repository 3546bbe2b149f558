// Appending a foreign table's rows through a column assignment, and other
// SQLite databases read as foreign sources.
#include "EngineFixture.h"

#include "engine/EngineErrors.h"
#include "engine/ForeignAppend.h"

#include <QFile>

namespace qy::test {
namespace {

class ForeignAppendTest : public EngineTest {
 protected:
  ConnectString csv(const QByteArray& bytes) {
    QFile f(path(QStringLiteral("src.csv")));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    return ConnectString::parse(QStringLiteral("Text;HDR=Yes;DATABASE=") + dir.path() + QStringLiteral("/;"));
  }
  qint64 append(const ConnectString& c, const QString& table, const QStringList& fields, const QStringList& columns,
                std::vector<qint64>* added = nullptr) {
    auto reader = driverFor(c).openTable(c, table);
    return appendForeignRows(*db, QStringLiteral("Main"), fields, *reader, columns, added);
  }
  QStringList names() {
    QStringList out;
    auto rs = db->openRecordset(QStringLiteral("SELECT [名前], [番号] FROM [Main]"));
    for (; !rs->isEOF(); rs->moveNext()) out << rs->value(0).toText() + u'/' + rs->value(1).toText();
    return out;
  }
};

TEST_F(ForeignAppendTest, headingsOfAnyTextAreNamedSafelyAndTheNewRowIdsComeBack) {
  makeMain(1);
  const ConnectString c = csv("\"a]b\",\"c\"\"d;x\"\r\n二,2\r\n三,3\r\n");
  std::vector<qint64> added;
  EXPECT_EQ(append(c, QStringLiteral("src#csv"), {QStringLiteral("名前"), QStringLiteral("番号")},
                   {QStringLiteral("AB"), QStringLiteral("c\"d;x")}, &added),
            2);
  EXPECT_EQ(names(), QStringList({"名1/1", "二/2", "三/3"}));
  auto rs = db->openRecordset(QStringLiteral("SELECT rowid, [名前] FROM [Main] WHERE [番号] > 1 ORDER BY [番号]"));
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(rs->value(0).toInt(), added[0]);
}

TEST_F(ForeignAppendTest, aRefusedRowLeavesTheTableAsItWas) {
  makeMain(1);
  const ConnectString c = csv("n,v\r\n短い,1\r\n" + QByteArray(40, 'x') + ",2\r\n");
  EXPECT_EQ(engineErrorOf([&] {
              append(c, QStringLiteral("src#csv"), {QStringLiteral("名前"), QStringLiteral("番号")},
                     {QStringLiteral("n"), QStringLiteral("v")});
            }),
            3163);
  EXPECT_EQ(names(), QStringList({"名1/1"}));
  // A column the source lacks.
  EXPECT_EQ(engineErrorOf([&] { append(c, QStringLiteral("src#csv"), {QStringLiteral("名前")}, {QStringLiteral("z")}); }),
            3265);
  // And the next one goes in.
  EXPECT_EQ(append(c, QStringLiteral("src#csv"), {QStringLiteral("番号")}, {QStringLiteral("v")}), 2);
  EXPECT_EQ(names(), QStringList({"名1/1", "/1", "/2"}));
}

TEST_F(ForeignAppendTest, anotherSqliteDatabaseIsAForeignSourceWithoutAKind) {
  const QString other = path(QStringLiteral("other.sqlite"));
  {
    auto o = Database::create(other);
    TableDef t;
    t.name = QStringLiteral("Src");
    t.fields = {field(QStringLiteral("名前"), fieldtype::kText, 10), field(QStringLiteral("日"), fieldtype::kDate)};
    o->createTable(t);
    TableDef hidden;
    hidden.name = QStringLiteral("CSysDummy");
    hidden.attributes = kHiddenSystemTable;
    hidden.fields = {field(QStringLiteral("DUMMY"), fieldtype::kByte)};
    o->createTable(hidden);
    o->execute(QStringLiteral("INSERT INTO [Src] VALUES (\"一\", #2024/05/06#)"));
    o->close();
  }
  ConnectString c = ConnectString::parse(QStringLiteral(";"));
  c.database = other;
  EXPECT_EQ(Database::foreignTableNames(c), QStringList({"Src"}));
  db->execute(QStringLiteral("SELECT * INTO [Copy] FROM [;DATABASE=") + other + QStringLiteral(";].[Src]"));
  EXPECT_EQ(db->tableDef(QStringLiteral("Copy")).fields[1].type, fieldtype::kDate);
  auto rs = db->openRecordset(QStringLiteral("Copy"));
  EXPECT_EQ(rs->value(0).toText(), QStringLiteral("一"));
  EXPECT_EQ(rs->value(1).asDate().toDateTime().date(), QDate(2024, 5, 6));
}

}  // namespace
}  // namespace qy::test
