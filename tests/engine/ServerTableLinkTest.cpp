// A table on the server linked into a document's database: listed, read and
// written through the database as its own tables are, queries on it run on
// the server, against the test program's private cluster.
#include "engine/server/ServerCatalogue.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerTableLink.h"
#include "engine/server/ServerTransfer.h"
#include "support/PgCluster.h"
#include "EngineFixture.h"

#include <algorithm>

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
    // 区分 one of five words by n % 5, 日付 one of four days by n % 4.
    makeMain(0);
    db->appendField(QStringLiteral("Main"), field(QStringLiteral("区分"), fieldtype::kText, 10));
    const QStringList kinds{QStringLiteral("さくら"), QStringLiteral("あおい"), QStringLiteral("かえで"),
                            QStringLiteral("ひまわり"), QStringLiteral("つばき")};
    db->beginTrans();
    auto rs = db->openRecordset(QStringLiteral("Main"));
    for (int n = 1; n <= 3000; ++n) {
      rs->addNew();
      rs->setValue(0, Value((n % 3 == 0 ? QStringLiteral("山") : QStringLiteral("川")) + QString::number(n)));
      rs->setValue(1, Value::int32(n));
      rs->setValue(2, Value::date(Date::fromDate(QDate(2024, 1, 1 + n % 4))));
      rs->setValue(3, Value(kinds[n % 5]));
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
  asText.attributes = fieldattr::forType(fieldtype::kText);
  ASSERT_TRUE(link->retypeField(asText));
  EXPECT_EQ(fresh().field(QStringLiteral("会員番号"))->type, fieldtype::kText);
  EXPECT_EQ(serverCount(QStringLiteral("\"会員番号\" = '5'")), 1);
  FieldDef asNumber = field(QStringLiteral("名前"), fieldtype::kLong);
  asNumber.attributes = fieldattr::forType(fieldtype::kLong);
  EXPECT_FALSE(link->retypeField(asNumber));
  EXPECT_EQ(fresh().field(QStringLiteral("名前"))->type, fieldtype::kText);
  EXPECT_EQ(serverCount(QStringLiteral("\"名前\" = '川1'")), 1);

  db->deleteIndex(t, QStringLiteral("名前順"));
  db->deleteField(t, QStringLiteral("メモ"));
  const TableDef def = fresh();
  EXPECT_EQ(def.field(QStringLiteral("メモ")), nullptr);
  EXPECT_EQ(def.indexes.size(), indexesBefore);
  EXPECT_EQ(serverIndexes(), serverIndexesBefore);
}

// The rows of a record set as texts, by the given fields (all when none).
QList<QStringList> rowsOf(Recordset& rs, QStringList fields = {}) {
  if (fields.isEmpty())
    for (int i = 0; i < rs.fieldCount(); ++i) fields << rs.field(i).name;
  QList<QStringList> rows;
  for (; !rs.isEOF(); rs.moveNext()) {
    QStringList row;
    for (const QString& f : fields) {
      const Value v = rs.value(f);
      row << (v.isNull() ? QStringLiteral("<Null>") : v.toText());
    }
    rows << row;
  }
  return rows;
}

// Queries that are no plain records of the table run on the server whole and
// give what the same queries give over the local copy (Main), read only.
TEST_F(ServerTableLinkTest, QueriesRunOnTheServerAsOverTheLocalCopy) {
  // {T} the table, {Q} a saved query over it, {R} a saved query over {Q}.
  for (const auto& [suffix, table] : {std::pair{"L", "[Main]"}, std::pair{"S", "[名簿]"}}) {
    const QString t = QString::fromUtf8(table), x = QString::fromUtf8(suffix);
    db->createQuery(QStringLiteral("山の人") + x, QStringLiteral("SELECT * FROM %1 WHERE [名前] Like '山*'").arg(t));
    db->createQuery(QStringLiteral("山の上位") + x,
                    QStringLiteral("SELECT TOP 3 [名前], [区分] FROM [山の人%1] ORDER BY [番号] DESC").arg(x));
  }
  const char* statements[] = {
      "SELECT Count(*) AS [レコード数] FROM {T}",
      "SELECT Count(*) AS [レコード数] FROM {Q}",
      "SELECT [名前], [番号] FROM {T} WHERE [番号] > 2990 ORDER BY [番号]",
      "SELECT TOP 5 [番号], [名前] FROM {T} ORDER BY [名前] DESC",
      "SELECT TOP 1 PERCENT [番号] FROM {T} ORDER BY [番号] DESC",
      "SELECT [区分], Count(*) AS [件数], Sum([番号]) AS [合計] FROM {T} GROUP BY [区分] ORDER BY [区分]",
      "SELECT Left([名前], 1) AS [頭], Max([番号]) AS [最大] FROM {T} GROUP BY Left([名前], 1) ORDER BY Left([名前], "
      "1)",
      "SELECT DISTINCT [日付] FROM {T} ORDER BY [日付] DESC",
      "SELECT DISTINCT [区分] FROM {T} WHERE [番号] Mod 2 = 0 ORDER BY [区分]",
      // The choice list of a field's values.
      "SELECT DISTINCT [区分] AS [選択肢] FROM {T} WHERE Not [区分] Is Null ORDER BY [区分]",
      "SELECT [名前] AS [選択肢] FROM {T} WHERE Not [名前] Is Null AND [番号] < 5 UNION "
      "SELECT [区分] AS [選択肢] FROM {T} WHERE Not [区分] Is Null",
      // More rows than one page of the server's cursor, in an order of
      // expressions.
      "SELECT [番号] * 2 AS [倍], [名前] & '-' & [区分] AS [連結] FROM {T} WHERE [番号] <= 700 ORDER BY [番号] Mod 7, "
      "[番号]",
      "SELECT [名前] FROM {T} WHERE [番号] <= 3 UNION SELECT [区分] FROM {T} WHERE [番号] <= 3 ORDER BY [名前]",
      "SELECT [区分], Count(*) AS [件数] FROM {Q} GROUP BY [区分] HAVING Count(*) > 150 ORDER BY Count(*) DESC, [区分]",
      "SELECT [名前], [番号] FROM {Q} WHERE [番号] > 2900 ORDER BY [番号]",
      "SELECT * FROM {R}",
      "{R}",
  };
  for (const char* statement : statements) {
    const auto sqlFor = [&](const char* suffix, const char* table) {
      const QString x = QString::fromUtf8(suffix);
      return QString::fromUtf8(statement)
          .replace(QStringLiteral("{T}"), QString::fromUtf8(table))
          .replace(QStringLiteral("{Q}"), QStringLiteral("[山の人%1]").arg(x))
          .replace(QStringLiteral("{R}"), QStringLiteral("山の上位") + x);
    };
    auto local = db->openRecordset(sqlFor("L", "[Main]"), Database::kSnapshot);
    std::shared_ptr<Recordset> onServer;
    ASSERT_EQ(engineErrorOf([&] { onServer = db->openRecordset(sqlFor("S", "[名簿]")); }), 0) << statement;
    QStringList names;
    for (int i = 0; i < local->fieldCount(); ++i) names << local->field(i).name;
    // Without an order the rows may come in any.
    const bool ordered = QString::fromUtf8(statement).contains(QStringLiteral("ORDER BY"));
    const auto rows = [&](Recordset& rs) {
      QList<QStringList> r = rowsOf(rs, names);
      if (!ordered) std::sort(r.begin(), r.end());
      return r;
    };
    const QList<QStringList> expected = rows(*local);
    EXPECT_FALSE(expected.isEmpty()) << statement;
    EXPECT_EQ(rows(*onServer), expected) << statement;
    // Read only; and read again from the start, the same rows.
    EXPECT_FALSE(onServer->updatable()) << statement;
    onServer->moveFirst();
    EXPECT_EQ(engineErrorOf([&] { onServer->edit(); }), 3027) << statement;
    EXPECT_EQ(engineErrorOf([&] { onServer->addNew(); }), 3027) << statement;
    onServer->requery();
    EXPECT_EQ(rows(*onServer), expected) << statement;
  }
  // A UNION's rows come one of each, sorted in Japanese order (kana first).
  auto choices = db->openRecordset(
      QStringLiteral("SELECT [区分] AS [選択肢] FROM [名簿] UNION SELECT [名前] FROM [名簿] WHERE [番号] <= 2"));
  QList<QStringList> sorted;
  for (const char* v : {"あおい", "かえで", "さくら", "つばき", "ひまわり", "川1", "川2"})
    sorted << QStringList{QString::fromUtf8(v)};
  EXPECT_EQ(rowsOf(*choices), sorted);
}

// A query sheet of a condition edits the records; counting it, and reading
// it again after another user wrote, see the server as it is.
TEST_F(ServerTableLinkTest, AQueryOfAConditionStaysEditable) {
  db->createQuery(QStringLiteral("さくら"),
                  QStringLiteral("SELECT * FROM [名簿] WHERE [区分] = 'さくら' ORDER BY [番号]"));
  auto sheet = db->openRecordset(QStringLiteral("さくら"));
  EXPECT_TRUE(sheet->updatable());
  auto count = db->openRecordset(QStringLiteral("SELECT Count(*) AS [レコード数] FROM [さくら]"), Database::kSnapshot);
  EXPECT_EQ(count->value(QStringLiteral("レコード数")), Value::int32(600));

  sheet->edit();
  sheet->setValue(QStringLiteral("区分"), Value(QStringLiteral("もみじ")));
  sheet->update();
  server->execute(QStringLiteral("UPDATE \"名簿\" SET \"区分\" = 'さくら' WHERE \"番号\" <= 10"));
  count->requery();
  // 番号 1 to 10 are さくら now, 5 among them again; none else changed.
  EXPECT_EQ(count->value(QStringLiteral("レコード数")), Value::int32(608));
  sheet->requery();
  sheet->moveLast();
  EXPECT_EQ(sheet->recordCount(), 608);
}

// A server restarted under the document: the link opens its next query on a
// new session; a query's rows not read yet wait for a new connection, which
// runs the query again and keeps the place.
TEST_F(ServerTableLinkTest, QueriesOutliveARestartOfTheServer) {
  auto rs = db->openRecordset(QStringLiteral("SELECT [番号] FROM [名簿] WHERE [番号] <= 2000 ORDER BY [番号] DESC"));
  rs->setAbsolutePosition(5);
  server.reset();
  ASSERT_TRUE(PgCluster::shared().stop());
  ASSERT_TRUE(PgCluster::shared().start());
  auto count = db->openRecordset(QStringLiteral("SELECT Count(*) AS [数] FROM [名簿]"));
  EXPECT_EQ(count->value(0), Value::int32(3000));
  rs->setAbsolutePosition(1500);
  EXPECT_EQ(engineErrorOf([&] { rs->value(0); }), 3043);
  EXPECT_FALSE(rs->isConnected());
  EXPECT_EQ(rs->recordCount(), 2000);
  rs->reconnect();
  EXPECT_EQ(rs->absolutePosition(), 1500);
  EXPECT_EQ(rs->value(0), Value::int32(500));
}

TEST_F(ServerTableLinkTest, StatementsMixingTheServerAndTheDocumentAreRefused) {
  db->createQuery(QStringLiteral("手元"), QStringLiteral("SELECT [番号] FROM [Main] WHERE [番号] < 10"));
  db->createQuery(QStringLiteral("輪1"), QStringLiteral("SELECT * FROM [輪2]"));
  db->createQuery(QStringLiteral("輪2"), QStringLiteral("SELECT * FROM [輪1] UNION SELECT * FROM [名簿]"));
  const struct {
    const char* sql;
    int error;
  } cases[] = {
      {"SELECT * FROM [名簿], [Main]", 3219},
      {"SELECT Count(*) FROM [名簿] WHERE [番号] In (SELECT [番号] FROM [Main])", 3219},
      {"SELECT [名前] FROM [名簿] WHERE [番号] In (SELECT [番号] FROM [手元])", 3219},
      {"SELECT * FROM [名簿] UNION SELECT * FROM [Text;HDR=Yes;DATABASE=/tmp;].[a#csv]", 3219},
      {"SELECT * FROM [輪1]", 3103},
  };
  for (const auto& c : cases)
    EXPECT_EQ(engineErrorOf([&] { db->openRecordset(QString::fromUtf8(c.sql)); }), c.error) << c.sql;
  EXPECT_EQ(engineErrorOf([&] { ServerTableLink(server, password(), QStringLiteral("no_such_table")); }), 3078);
}

}  // namespace
}  // namespace qy
