// A table on the server linked into a document's database: listed, read and
// written through the database as its own tables are, queries on it run on
// the server, against the test program's private cluster.
#include "engine/server/ServerCatalogue.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerTableLink.h"
#include "engine/server/ServerTransfer.h"
#include "support/PgCluster.h"
#include "EngineFixture.h"

#include <stdlib.h>

namespace qy {
namespace {

using test::PgCluster;
using test::engineErrorOf;

class ServerTableLinkTest : public test::EngineTest {
 protected:
  void SetUp() override {
    if (!PgCluster::shared().ok()) GTEST_SKIP() << PgCluster::shared().problem().toStdString();
    ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
    test::EngineTest::SetUp();
    server = std::make_shared<ServerConnection>(PgCluster::shared().socketAddress(), password());
    ServerCatalogue c(*server);
    c.ensureTables();
    server->execute(QStringLiteral("DROP TABLE IF EXISTS ") + c.qualified(QStringLiteral("名簿")));
    c.removeDefinition(QStringLiteral("名簿"));
    // 3,000 records, so that the keys of a query come in more than one page:
    // 名前 "山" + n for every third, "川" + n for the others; 番号 n.
    makeMain(0);
    db->beginTrans();
    auto rs = db->openRecordset(QStringLiteral("Main"));
    for (int n = 1; n <= 3000; ++n) {
      rs->addNew();
      rs->setValue(0, Value((n % 3 == 0 ? QStringLiteral("山") : QStringLiteral("川")) + QString::number(n)));
      rs->setValue(1, Value::int32(n));
      rs->update();
    }
    db->commitTrans();
    publishTable(*db, QStringLiteral("Main"), *server, QStringLiteral("名簿"));
    link = std::make_shared<ServerTableLink>(server, password(), QStringLiteral("名簿"));
    db->linkTable(link->table().def.name, link);
  }
  static QString password() { return QString::fromLatin1(PgCluster::kPassword); }
  qint64 serverCount(const QString& where) {
    return server->execute(QStringLiteral("SELECT count(*) FROM \"名簿\" WHERE ") + where).value(0, 0).toInt();
  }

  std::shared_ptr<ServerConnection> server;
  std::shared_ptr<ServerTableLink> link;
};

TEST_F(ServerTableLinkTest, TheServersTableThroughTheDocumentsDatabase) {
  EXPECT_TRUE(db->hasTable(QStringLiteral("名簿")));
  const TableDef def = db->tableDef(QStringLiteral("名簿"));
  ASSERT_NE(def.field(QStringLiteral("名前")), nullptr);
  EXPECT_EQ(def.field(QStringLiteral("名前"))->size, 20);
  // Publishing gave the table the counter "ID" as its key.
  EXPECT_EQ(link->table().keyField, QStringLiteral("ID"));

  // By name: every record; an edit is on the server at once.
  auto rs = db->openRecordset(QStringLiteral("名簿"));
  rs->moveLast();
  EXPECT_EQ(rs->recordCount(), 3000);
  rs->moveFirst();
  rs->edit();
  rs->setValue(QStringLiteral("名前"), Value(QStringLiteral("谷1")));
  rs->update();
  EXPECT_EQ(serverCount(QStringLiteral("\"名前\" = '谷1'")), 1);

  // A query: its condition and order run on the server, the keys of all its
  // pages arrive, and its records are edited like the table's.
  auto q = db->openRecordset(QStringLiteral("SELECT * FROM [名簿] WHERE [名前] Like '山*' ORDER BY [番号] DESC"));
  q->moveLast();
  EXPECT_EQ(q->recordCount(), 1000);
  q->moveFirst();
  EXPECT_EQ(q->value(QStringLiteral("番号")), Value::int32(3000));
  q->setAbsolutePosition(999);
  EXPECT_EQ(q->value(QStringLiteral("番号")), Value::int32(3));
  q->edit();
  q->setValue(QStringLiteral("名前"), Value(QStringLiteral("山三")));
  q->update();
  EXPECT_EQ(serverCount(QStringLiteral("\"名前\" = '山三' AND \"番号\" = 3")), 1);

  // A statement that writes it runs there.
  EXPECT_EQ(db->execute(QStringLiteral("UPDATE [名簿] SET [日付] = #2024/5/6# WHERE [番号] <= 10")), 10);
  EXPECT_EQ(serverCount(QStringLiteral("\"日付\" = '2024-05-06'")), 10);
}

// Its design changes on the server, with the catalogue, as another user
// reading the table afresh sees it; the key stays as it is.
TEST_F(ServerTableLinkTest, ItsDesignChangesOnTheServer) {
  const QString t = QStringLiteral("名簿");
  const auto fresh = [&] { return ServerTableLink(server, password(), t).table().def; };
  const auto serverIndexes = [&] {
    return server->execute(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename = '名簿'")).value(0, 0).toInt();
  };
  const size_t indexesBefore = fresh().indexes.size();
  const int serverIndexesBefore = serverIndexes();
  db->appendField(t, field(QStringLiteral("メモ"), fieldtype::kText, 30));
  FieldDef wider = *db->tableDef(t).field(QStringLiteral("名前"));
  wider.size = 40;
  wider.required = true;
  db->updateField(t, QStringLiteral("名前"), wider);
  db->renameField(t, QStringLiteral("番号"), QStringLiteral("会員番号"));
  db->setFieldProperty(t, QStringLiteral("会員番号"), QStringLiteral("Caption"), Value(QStringLiteral("番号")));
  IndexDef byName;
  byName.name = QStringLiteral("名前順");
  byName.fields = {QStringLiteral("名前")};
  db->createIndex(t, byName);
  {
    const TableDef def = fresh();
    ASSERT_NE(def.field(QStringLiteral("メモ")), nullptr);
    EXPECT_EQ(def.field(QStringLiteral("メモ"))->size, 30);
    EXPECT_EQ(def.field(QStringLiteral("名前"))->size, 40);
    EXPECT_TRUE(def.field(QStringLiteral("名前"))->required);
    ASSERT_NE(def.field(QStringLiteral("会員番号")), nullptr);
    EXPECT_EQ(def.field(QStringLiteral("番号")), nullptr);
    EXPECT_EQ(def.field(QStringLiteral("会員番号"))->properties.value(QStringLiteral("Caption")), Value(QStringLiteral("番号")));
    ASSERT_EQ(def.indexes.size(), indexesBefore + 1);
    EXPECT_EQ(def.indexes.back().name, QStringLiteral("名前順"));
    EXPECT_EQ(def.indexes.back().fields, QStringList{QStringLiteral("名前")});
    EXPECT_EQ(serverIndexes(), serverIndexesBefore + 1);
  }
  EXPECT_EQ(serverCount(QStringLiteral("\"会員番号\" = 5")), 1);  // renamed with its values
  // A record set opened now writes the new field.
  auto rs = db->openRecordset(t);
  rs->edit();
  rs->setValue(QStringLiteral("メモ"), Value(QStringLiteral("新しい欄")));
  rs->update();
  EXPECT_EQ(serverCount(QStringLiteral("\"メモ\" = '新しい欄'")), 1);
  rs->close();

  // Refused, with nothing changed: a size too small for a value there, the
  // key's index, a field in an index.
  FieldDef narrow = wider;
  narrow.size = 3;
  EXPECT_EQ(engineErrorOf([&] { db->updateField(t, QStringLiteral("名前"), narrow); }), 3163);
  QString primary;
  for (const IndexDef& x : db->tableDef(t).indexes)
    if (x.primary) primary = x.name;
  EXPECT_EQ(engineErrorOf([&] { db->deleteIndex(t, primary); }), 3611);
  EXPECT_EQ(engineErrorOf([&] { db->deleteField(t, QStringLiteral("名前")); }), 3280);
  EXPECT_EQ(fresh().field(QStringLiteral("名前"))->size, 40);

  // Another type, converted as the engine converts, or nothing when a value
  // cannot be.
  FieldDef asText = field(QStringLiteral("会員番号"), fieldtype::kText, 10);
  ASSERT_TRUE(link->retypeField(QStringLiteral("会員番号"), asText));
  EXPECT_EQ(fresh().field(QStringLiteral("会員番号"))->type, fieldtype::kText);
  EXPECT_EQ(serverCount(QStringLiteral("\"会員番号\" = '5'")), 1);
  EXPECT_FALSE(link->retypeField(QStringLiteral("名前"), field(QStringLiteral("名前"), fieldtype::kLong)));
  EXPECT_EQ(fresh().field(QStringLiteral("名前"))->type, fieldtype::kText);
  EXPECT_EQ(serverCount(QStringLiteral("\"名前\" = '川1'")), 1);

  db->deleteIndex(t, QStringLiteral("名前順"));
  db->deleteField(t, QStringLiteral("メモ"));
  const TableDef def = fresh();
  EXPECT_EQ(def.field(QStringLiteral("メモ")), nullptr);
  EXPECT_EQ(def.indexes.size(), indexesBefore);
  EXPECT_EQ(serverIndexes(), serverIndexesBefore);
}

TEST_F(ServerTableLinkTest, QueriesItCannotServeAreRefused) {
  for (const char* sql : {"SELECT [名前] FROM [名簿]", "SELECT * FROM [名簿] ORDER BY Len([名前])",
                          "SELECT [番号], Count(*) FROM [名簿] GROUP BY [番号]", "SELECT TOP 5 * FROM [名簿]"})
    EXPECT_EQ(engineErrorOf([&] { db->openRecordset(QString::fromUtf8(sql)); }), 3219) << sql;
  EXPECT_EQ(engineErrorOf([&] { ServerTableLink(server, password(), QStringLiteral("no_such_table")); }), 3078);
}

}  // namespace
}  // namespace qy
