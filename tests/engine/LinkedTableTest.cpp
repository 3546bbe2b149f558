// A table linked into a database from elsewhere: listed among the tables,
// its records and statements served by the link, its design kept out of
// reach. The link here is another database of the test's, standing in for a
// server.
#include "EngineFixture.h"

namespace qy::test {
namespace {

// Serves the table "Main" of another database, counting what it was asked.
class OtherDatabaseLink : public LinkedTable {
 public:
  explicit OtherDatabaseLink(std::shared_ptr<Database> other) : m_other(std::move(other)) {}
  TableDef tableDef() override { return m_other->tableDef(QStringLiteral("Main")); }
  std::shared_ptr<Recordset> openRecordset(const QString& jetSql, int type) override {
    opened << jetSql;
    // The link's own name for its table stands in for the one it is linked as.
    QString sql = jetSql;
    sql.replace(QStringLiteral("[名簿]"), QStringLiteral("[Main]"));
    return m_other->openRecordset(sql == QStringLiteral("名簿") ? QStringLiteral("Main") : sql, type);
  }
  qint64 execute(const QString& jetSql) override {
    executed << jetSql;
    QString sql = jetSql;
    return m_other->execute(sql.replace(QStringLiteral("[名簿]"), QStringLiteral("[Main]")));
  }
  QStringList opened, executed;

 private:
  std::shared_ptr<Database> m_other;
};

qint64 countOf(Database& d, const QString& source) {
  auto rs = d.openRecordset(source);
  rs->moveLast();
  return rs->recordCount();
}

class LinkedTableTest : public EngineTest {
 protected:
  std::shared_ptr<Database> other;
  std::shared_ptr<OtherDatabaseLink> link;

  void SetUp() override {
    EngineTest::SetUp();
    // The other database's Main has three records; this one has its own
    // Main with one, so that what is read shows where it came from.
    makeMain(1);
    std::swap(db, other);
    db = Database::create(path(QStringLiteral("other.sqlite")));
    makeMain(3);
    std::swap(db, other);
    link = std::make_shared<OtherDatabaseLink>(other);
    db->linkTable(QStringLiteral("名簿"), link);
  }
};

TEST_F(LinkedTableTest, ListedAndReadThroughTheLink) {
  EXPECT_EQ(db->tableNames(), (QStringList{QStringLiteral("Main"), QStringLiteral("名簿")}));
  EXPECT_TRUE(db->hasTable(QStringLiteral("名簿")));
  const TableDef def = db->tableDef(QStringLiteral("名簿"));
  EXPECT_EQ(def.name, QStringLiteral("名簿"));
  EXPECT_EQ(def.fields.size(), 3u);

  // By name, by a SELECT and by a saved query that reads it: the link's
  // records, and an edit goes to where they live.
  auto rs = db->openRecordset(QStringLiteral("名簿"));
  EXPECT_EQ((rs->moveLast(), rs->recordCount()), 3);
  rs->edit();
  rs->setValue(0, Value(QStringLiteral("変更")));
  rs->update();
  EXPECT_EQ(other->openRecordset(QStringLiteral("SELECT 名前 FROM Main WHERE 番号 = 3"))->value(0),
            Value(QStringLiteral("変更")));
  db->createQuery(QStringLiteral("後半"), QStringLiteral("SELECT * FROM [名簿] WHERE [番号] >= 2 ORDER BY [番号]"));
  for (const QString& source : {QStringLiteral("SELECT * FROM [名簿] WHERE [番号] >= 2 ORDER BY [番号]"),
                                QStringLiteral("後半")}) {
    auto q = db->openRecordset(source);
    q->moveLast();
    EXPECT_EQ(q->recordCount(), 2) << source.toStdString();
    EXPECT_EQ(q->value(QStringLiteral("名前")), Value(QStringLiteral("変更")));
  }
  EXPECT_EQ(link->opened.size(), 3);
  // The local table of the same shape is untouched and still its own.
  EXPECT_EQ(countOf(*db, QStringLiteral("Main")), 1);
}

TEST_F(LinkedTableTest, StatementsOnItAreTheLinksAndMixingIsRefused) {
  EXPECT_EQ(db->execute(QStringLiteral("UPDATE [名簿] SET [名前] = 'x' WHERE [番号] < 3")), 2);
  EXPECT_EQ(db->recordsAffected(), 2);
  EXPECT_EQ(link->executed.size(), 1);
  EXPECT_EQ(other->openRecordset(QStringLiteral("SELECT Count(*) FROM Main WHERE 名前 = 'x'"))->value(0), Value::int32(2));

  struct {
    const char* what;
    std::function<void()> run;
  } mixed[] = {
      {"a join with a local table",
       [&] { db->openRecordset(QStringLiteral("SELECT * FROM [名簿] INNER JOIN [Main] ON [名簿].[番号] = [Main].[番号]")); }},
      {"local records from linked ones", [&] { db->execute(QStringLiteral("INSERT INTO [Main] SELECT * FROM [名簿]")); }},
      {"linked records from local ones", [&] { db->execute(QStringLiteral("INSERT INTO [名簿] SELECT * FROM [Main]")); }},
      {"a new local table from it", [&] { db->execute(QStringLiteral("SELECT * INTO [写し] FROM [名簿]")); }},
  };
  for (const auto& c : mixed) EXPECT_EQ(engineErrorOf(c.run), 3219) << c.what;
  EXPECT_FALSE(db->hasTable(QStringLiteral("写し")));
  EXPECT_EQ(link->executed.size(), 1);
}

TEST_F(LinkedTableTest, ItsDesignIsOutOfReachAndDeletingDropsOnlyTheLink) {
  const QString t = QStringLiteral("名簿");
  const FieldDef f = field(QStringLiteral("新"), fieldtype::kLong);
  IndexDef index;
  index.name = QStringLiteral("i");
  index.fields = {QStringLiteral("番号")};
  // An index there to delete, so that what refuses is the link.
  IndexDef there = index;
  there.name = QStringLiteral("j");
  there.fields = {QStringLiteral("名前")};
  other->createIndex(QStringLiteral("Main"), there);
  struct {
    const char* what;
    std::function<void()> run;
  } design[] = {
      {"rename", [&] { db->renameTable(t, QStringLiteral("x")); }},
      {"append a field", [&] { db->appendField(t, f); }},
      {"delete a field", [&] { db->deleteField(t, QStringLiteral("番号")); }},
      {"rename a field", [&] { db->renameField(t, QStringLiteral("番号"), QStringLiteral("x")); }},
      {"change a field", [&] { db->updateField(t, QStringLiteral("番号"), f); }},
      {"a field's property", [&] { db->setFieldProperty(t, QStringLiteral("番号"), QStringLiteral("PrintCheck"), Value::boolean(true)); }},
      {"a field's place", [&] { db->setOrdinalPosition(t, QStringLiteral("番号"), 0); }},
      {"an index", [&] { db->createIndex(t, index); }},
      {"delete an index", [&] { db->deleteIndex(t, QStringLiteral("j")); }},
  };
  for (const auto& c : design) EXPECT_EQ(engineErrorOf(c.run), 3611) << c.what;
  EXPECT_EQ(other->tableDef(QStringLiteral("Main")).fields.size(), 3u);

  // Its name is taken for new tables and links.
  TableDef clash;
  clash.name = QStringLiteral("名簿");
  clash.fields = {f};
  EXPECT_EQ(engineErrorOf([&] { db->createTable(clash); }), 3010);
  EXPECT_EQ(engineErrorOf([&] { db->linkTable(QStringLiteral("main"), link); }), 3010);

  db->deleteTable(QStringLiteral("名簿"));
  EXPECT_FALSE(db->hasTable(QStringLiteral("名簿")));
  EXPECT_EQ(countOf(*other, QStringLiteral("Main")), 3);
}

}  // namespace
}  // namespace qy::test
