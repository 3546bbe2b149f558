// A document's table moved to a PostgreSQL server and back, against the test
// program's private cluster: the catalogue rows that keep what the server's
// types cannot say, tables made by plain SQL read from their types, and
// publishing that is all or nothing.
#include "engine/EngineErrors.h"
#include "engine/JetSqlServer.h"
#include "engine/server/ServerCatalogue.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerTransfer.h"
#include "support/PgCluster.h"
#include "EngineFixture.h"

#include <stdlib.h>

namespace qy {
namespace {

using test::PgCluster;
using test::engineErrorOf;

class ServerCatalogueTest : public test::EngineTest {
 protected:
  // Runs before each test. If the shared cluster could not be started, the test is skipped before
  // the engine fixture is set up. Otherwise each test gets its own connection in server.
  void SetUp() override {
    if (!PgCluster::shared().ok())
      GTEST_SKIP() << "no PostgreSQL server to test against: " << PgCluster::shared().problem().toStdString();
    ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
    test::EngineTest::SetUp();
    // PGPASSFILE is pointed at a path that does not exist just above, so no password file of the
    // user's takes part in the login. The password given here is the one used.
    server = std::make_unique<ServerConnection>(PgCluster::shared().socketAddress(),
                                                QString::fromLatin1(PgCluster::kPassword));
  }

  // Drops what a test makes on the server, so that a test run again starts
  // from nothing.
  void dropOnServer(const QStringList& tables) {
    ServerCatalogue c(*server);
    // ensureTables is called before any name is qualified or any definition removed, so a cluster
    // with no catalogue yet can be cleaned too. IF EXISTS lets a table that was never published
    // pass without error.
    c.ensureTables();
    for (const QString& t : tables) {
      server->execute(QStringLiteral("DROP TABLE IF EXISTS ") + c.qualified(t));
      c.removeDefinition(t);
    }
  }

  qint64 count(const QString& sql, const std::vector<Value>& parameters = {}) {
    return qint64(server->execute(sql, parameters).value(0, 0).toDouble());
  }
  // Sums the rows that name the table in all four catalogue tables, with the name bound once as
  // $1. Zero means the catalogue keeps no trace of it.
  qint64 catalogueRows(const QString& table) {
    return count(QStringLiteral("SELECT (SELECT count(*) FROM \"QySysTables\" WHERE name = $1) + (SELECT count(*) "
                                "FROM \"QySysFields\" WHERE tbl = $1) + (SELECT count(*) FROM \"QySysProperties\" "
                                "WHERE tbl = $1) + (SELECT count(*) FROM \"QySysIndexes\" WHERE tbl = $1)"),
                 {Value(table)});
  }

  // Every record of a local table, field by field in stored order.
  std::vector<std::vector<Value>> rowsOf(const QString& table) {
    std::vector<std::vector<Value>> rows;
    auto rs = db->openRecordset(table, Database::kSnapshot);
    for (; !rs->isEOF(); rs->moveNext()) {
      std::vector<Value> row;
      // Values are taken by position, counter field included. Two tables compare equal only when
      // their fields come in the same order and hold equal values.
      for (int i = 0; i < rs->fieldCount(); ++i) row.push_back(rs->value(i));
      rows.push_back(row);
    }
    return rows;
  }

  std::unique_ptr<ServerConnection> server;
};

// The parts of a field definition that travel with it.
void expectSameField(const FieldDef& a, const FieldDef& b) {
  // Labels every failure with the field's name, since callers check many fields in a loop.
  SCOPED_TRACE(a.name.toStdString());
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.attributes, b.attributes);
  EXPECT_EQ(a.allowZeroLength, b.allowZeroLength);
  EXPECT_EQ(a.required, b.required);
  EXPECT_EQ(a.defaultValue, b.defaultValue);
  EXPECT_EQ(a.validationRule, b.validationRule);
  EXPECT_EQ(a.validationText, b.validationText);
  // Properties are compared whole, so each must keep its value type (int16, date, currency) as
  // well as its value.
  EXPECT_EQ(a.properties, b.properties);
}

// Compares an index as it should come back. A primary index is expected to be read as unique and
// required too, whatever flags it was made with.
void expectSameIndex(const IndexDef& a, const IndexDef& b) {
  SCOPED_TRACE(a.name.toStdString());
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.fields, b.fields);
  // Compared entry by entry through value(k), which gives false past the end. An empty direction
  // list therefore equals a list of all false, while byDate's {true, false} must come back as
  // given.
  for (qsizetype k = 0; k < a.fields.size(); ++k) EXPECT_EQ(a.descending.value(k), b.descending.value(k));
  EXPECT_EQ(a.primary, b.primary);
  EXPECT_EQ(a.unique || a.primary, b.unique);
  EXPECT_EQ(a.required || a.primary, b.required);
  EXPECT_EQ(a.ignoreNulls, b.ignoreNulls);
}

// Finds an index by name, or null when there is none, so callers never depend on the order in
// which indexes come back.
const IndexDef* indexNamed(const TableDef& t, const QString& name) {
  for (const IndexDef& x : t.indexes)
    if (x.name == name) return &x;
  return nullptr;
}

TEST_F(ServerCatalogueTest, EveryJetTypeRulesPropertiesAndIndexesGoThereAndBack) {
  // Cleared first, so a run after an interrupted one starts with no table and no catalogue rows.
  dropOnServer({QStringLiteral("全型")});
  TableDef t;
  t.name = QStringLiteral("全型");
  FieldDef counter = field(QStringLiteral("番号"), fieldtype::kLong);
  // A fixed-size counter Long. It becomes the published key and the server's identity column, as
  // the information_schema check below expects.
  counter.attributes = fieldattr::kFixed | fieldattr::kCounter;
  FieldDef name = field(QStringLiteral("氏名"), fieldtype::kText, 10);
  name.required = true;
  name.allowZeroLength = true;
  // A default expression, a caption and a Boolean property have no column of their own on the
  // server. They can only come back through the catalogue rows.
  name.defaultValue = QStringLiteral("=\"名無し\"");
  name.properties.insert(QStringLiteral("PrintCheck"), Value::boolean(true));
  name.properties.insert(QStringLiteral("Caption"), Value(QStringLiteral("お名前")));
  FieldDef age = field(QStringLiteral("年齢"), fieldtype::kByte);
  age.validationRule = QStringLiteral(">=0 And <=150");
  age.validationText = QStringLiteral("年齢は 0 から 150 まで");
  // Properties of the int16, date and currency types check that the value type survives the trip,
  // not only the value.
  age.properties.insert(QStringLiteral("Decimals"), Value::int16(2));
  FieldDef joined = field(QStringLiteral("入会日"), fieldtype::kDate);
  joined.properties.insert(QStringLiteral("Since"), Value::date(Date::fromDate(QDate(2001, 2, 3))));
  joined.properties.insert(QStringLiteral("Fee"), Value::currency(Currency{12345678}));
  FieldDef memo = field(QStringLiteral("メモ"), fieldtype::kMemo);
  memo.allowZeroLength = true;
  t.fields = {counter,
              name,
              field(QStringLiteral("会員"), fieldtype::kBoolean),
              age,
              field(QStringLiteral("点数"), fieldtype::kInteger),
              field(QStringLiteral("金額"), fieldtype::kCurrency),
              field(QStringLiteral("比率"), fieldtype::kSingle),
              field(QStringLiteral("距離"), fieldtype::kDouble),
              joined,
              memo,
              field(QStringLiteral("写真"), fieldtype::kLongBinary)};
  IndexDef primary{QStringLiteral("PrimaryKey"), {QStringLiteral("番号")}, {}, true, true, true};
  IndexDef byName{QStringLiteral("氏名順"), {QStringLiteral("氏名")}, {}, false, true};
  // Two fields with the first descending, and nulls ignored. The direction list and ignoreNulls
  // must both come back unchanged.
  IndexDef byDate{QStringLiteral("日付"), {QStringLiteral("入会日"), QStringLiteral("点数")}, {true, false}};
  byDate.ignoreNulls = true;
  t.indexes = {primary, byName, byDate};
  db->createTable(t);

  // Byte i is i * 7 cut to 8 bits. Because 7 and 256 share no factor, every byte value occurs, so
  // any reordering or truncation shows in the comparison.
  QByteArray picture(100000, '\0');
  for (int i = 0; i < picture.size(); ++i) picture[i] = char(i * 7);
  struct Row {
    std::vector<Value> values;  // from 氏名 on
  };
  // Row one pushes each type to an edge: a tab and a backslash in text, 150 for the byte, -32768,
  // a currency of 1234567891234, a leap-day timestamp, and CR LF with a literal \N in the memo.
  const std::vector<Row> given = {
      {{Value(QStringLiteral("山田\t太郎\\")), Value::boolean(true), Value::int16(150), Value::int16(-32768),
        Value::currency(Currency{1234567891234}), Value::single(1.5e-7f), Value::dbl(-1.0 / 3.0),
        Value::date(Date::fromDateTime(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)))),
        Value(QStringLiteral("一行目\r\n二行目\n\\N")), Value::bytes(picture)}},
      // Null everywhere it can be, and the zero-length text and bytes.
      {{Value(QString()), Value::null(), Value::null(), Value::null(), Value::null(), Value::null(), Value::null(),
        Value::null(), Value(QString()), Value::bytes(QByteArray())}},
      {{Value(QStringLiteral("ｶﾅ𠀋")), Value::boolean(false), Value::int16(0), Value::int16(32767),
        Value::currency(Currency{-5}), Value::single(0), Value::dbl(1e300),
        Value::date(Date{0.5}),  // a time alone: noon of the zero day
        Value::null(), Value::null()}},
  };
  auto rs = db->openRecordset(t.name);
  for (const Row& r : given) {
    rs->addNew();
    // The index is i + 1 because the values start at 氏名. Field 0 is the counter, which the engine
    // numbers itself.
    for (size_t i = 0; i < r.values.size(); ++i) rs->setValue(int(i) + 1, r.values[i]);
    rs->update();
  }
  rs->close();
  // A gap in the numbers stays.
  db->execute(QStringLiteral("DELETE FROM [全型] WHERE [番号] = 2"));
  // Taken after the delete. Both the published and the imported table are compared with these two
  // records and this definition.
  const auto before = rowsOf(t.name);
  const TableDef local = db->tableDef(t.name);

  // records counts what was sent: 2 after the delete. The counter field is reported as the key.
  const PublishResult published = publishTable(*db, t.name, *server, t.name);
  EXPECT_EQ(published.records, 2);
  EXPECT_EQ(published.keyField, QStringLiteral("番号"));

  // The server's types are the ones other programs expect.
  const ServerResult types = server->execute(
      QStringLiteral("SELECT column_name, data_type, character_maximum_length, is_identity FROM "
                     "information_schema.columns WHERE table_name = $1 ORDER BY ordinal_position"),
      {Value(t.name)});
  // The expected column for each field, in field order. Byte and Integer both become smallint,
  // Currency becomes numeric, and Date becomes a timestamp without time zone.
  const char* const expected[][2] = {{"番号", "integer"}, {"氏名", "character varying"}, {"会員", "boolean"},
                                     {"年齢", "smallint"}, {"点数", "smallint"}, {"金額", "numeric"},
                                     {"比率", "real"}, {"距離", "double precision"},
                                     {"入会日", "timestamp without time zone"}, {"メモ", "text"}, {"写真", "bytea"}};
  ASSERT_EQ(types.rowCount(), 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(types.text(i, 0), QString::fromUtf8(expected[i][0]));
    EXPECT_EQ(types.text(i, 1), QString::fromUtf8(expected[i][1])) << expected[i][0];
  }
  // Row 1, column 2 is the text field's maximum length, 10 as defined. Row 0, column 3 shows that
  // the counter became an identity column.
  EXPECT_EQ(types.text(1, 2), QStringLiteral("10"));
  EXPECT_EQ(types.text(0, 3), QStringLiteral("YES"));

  ServerCatalogue catalogue(*server);
  // catalogued is true for a table made by publishTable. The checks below require the defaults,
  // rules, properties and index flags to come back as they were made.
  const ServerTable read = catalogue.readTable(t.name);
  EXPECT_TRUE(read.catalogued);
  EXPECT_EQ(read.keyField, QStringLiteral("番号"));
  ASSERT_EQ(read.def.fields.size(), local.fields.size());
  for (size_t i = 0; i < local.fields.size(); ++i) expectSameField(local.fields[i], read.def.fields[i]);
  // Three indexes, each looked up by name because their order is not compared.
  ASSERT_EQ(read.def.indexes.size(), 3u);
  for (const IndexDef& x : local.indexes) {
    const IndexDef* r = indexNamed(read.def, x.name);
    ASSERT_TRUE(r) << x.name.toStdString();
    expectSameIndex(x, *r);
  }

  // The server numbers after the highest record, never again a number used.
  EXPECT_EQ(count(QStringLiteral("INSERT INTO \"全型\"(\"氏名\") VALUES ('新') RETURNING \"番号\"")), 4);
  // Removed again, so the import below sees only the two published records.
  server->execute(QStringLiteral("DELETE FROM \"全型\" WHERE \"氏名\" = '新'"));
  // A byte holds 0 to 255 there too.
  EXPECT_EQ(engineErrorOf([&] {
              // 256 fits a smallint, so the refusal comes from the byte field's range on the
              // server. It reaches the test as engine error 3146.
              server->execute(QStringLiteral("INSERT INTO \"全型\"(\"年齢\") VALUES (256)"));
            }),
            3146);

  // Imported under a new local name. The count returned is 2, the records on the server.
  const qint64 back = importServerTable(*server, t.name, *db, QStringLiteral("戻り"));
  EXPECT_EQ(back, 2);
  const TableDef returned = db->tableDef(QStringLiteral("戻り"));
  ASSERT_EQ(returned.fields.size(), local.fields.size());
  for (size_t i = 0; i < local.fields.size(); ++i) expectSameField(local.fields[i], returned.fields[i]);
  for (const IndexDef& x : local.indexes) {
    const IndexDef* r = indexNamed(returned, x.name);
    ASSERT_TRUE(r) << x.name.toStdString();
    expectSameIndex(x, *r);
  }
  // The records match the originals field for field, including the gap in the numbers.
  EXPECT_EQ(rowsOf(QStringLiteral("戻り")), before);
  // Neither the publish nor the import leaves a server transaction open.
  EXPECT_FALSE(server->inTransaction());
}

TEST_F(ServerCatalogueTest, ATableWithoutAnIntegerKeyGetsACounterID) {
  const QString name = QStringLiteral("鍵なし");
  dropOnServer({name});
  TableDef t;
  t.name = name;
  // "ID" is taken by a field, so the key is "ID1"; the text key stays unique.
  t.fields = {field(QStringLiteral("ID"), fieldtype::kText, 5), field(QStringLiteral("名"), fieldtype::kText, 20)};
  t.indexes = {IndexDef{QStringLiteral("PrimaryKey"), {QStringLiteral("ID")}, {}, true, true, true}};
  db->createTable(t);
  // Inserted as k3, k2, k1, so the stored order is the reverse of the text key's order.
  for (int i = 0; i < 3; ++i)
    db->execute(QStringLiteral("INSERT INTO [鍵なし] VALUES ('k%1', '名%1')").arg(3 - i));

  const PublishResult p = publishTable(*db, name, *server, name);
  // The added key is a third field, a counter. The old text key keeps the name PrimaryKey as a
  // unique index, and the new key takes PrimaryKey1.
  EXPECT_EQ(p.keyField, QStringLiteral("ID1"));
  EXPECT_EQ(p.records, 3);
  ServerCatalogue catalogue(*server);
  const ServerTable read = catalogue.readTable(name);
  EXPECT_EQ(read.keyField, QStringLiteral("ID1"));
  ASSERT_EQ(read.def.fields.size(), 3u);
  // fields[2] is the added counter, after ID and 名.
  EXPECT_TRUE(read.def.fields[2].isCounter());
  const IndexDef* former = indexNamed(read.def, QStringLiteral("PrimaryKey"));
  const IndexDef* key = indexNamed(read.def, QStringLiteral("PrimaryKey1"));
  ASSERT_TRUE(former && key);
  // The former key is unique but no longer primary, so its text values still cannot repeat.
  EXPECT_FALSE(former->primary);
  EXPECT_TRUE(former->unique);
  EXPECT_TRUE(key->primary);
  EXPECT_EQ(key->fields, QStringList{QStringLiteral("ID1")});
  // Numbered in the stored order.
  const ServerResult r = server->execute(QStringLiteral("SELECT \"ID\", \"ID1\" FROM \"鍵なし\" ORDER BY \"ID1\""));
  ASSERT_EQ(r.rowCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.text(i, 0), QStringLiteral("k%1").arg(3 - i));
    // Sorted by ID1, row i holds k(3 - i) and number i + 1: k3 got 1, k2 got 2, k1 got 3.
    EXPECT_EQ(r.value(i, 1), Value::int32(i + 1));
  }
  // k1 exists already, so the unique index that was the primary key refuses the row with 3022.
  EXPECT_EQ(engineErrorOf([&] { server->execute(QStringLiteral("INSERT INTO \"鍵なし\"(\"ID\") VALUES ('k1')")); }),
            3022);
}

TEST_F(ServerCatalogueTest, ANameTakenOrUnfitIsRefusedAndNothingIsWritten) {
  const QString taken = QStringLiteral("既存");
  const QString longName = QString(22, QChar(u'長'));  // 66 bytes of UTF-8
  dropOnServer({taken, QStringLiteral("長い列")});  // the long name cannot be there
  // A table made by plain SQL. Its one row must stay untouched by every refusal below.
  server->execute(QStringLiteral("CREATE TABLE \"既存\" (a integer PRIMARY KEY, b text)"));
  server->execute(QStringLiteral("INSERT INTO \"既存\" VALUES (1, 'そのまま')"));
  makeMain(3);
  FieldDef wide = field(longName, fieldtype::kText, 5);
  // A local table whose only field has the 66-byte name, used for the field-name case.
  db->createTable(TableDef{QStringLiteral("長い列"), 0, {}, {}, {wide}, {}});

  struct Case {
    const char* what;
    QString local, server;
    int error;
  };
  // In the first three cases the local table Main is valid, so the refusal can only come from the
  // server name asked for.
  const Case cases[] = {
      {"a table of that name", QStringLiteral("Main"), taken, 3010},
      {"the catalogue's own name", QStringLiteral("Main"), QStringLiteral("QySysTables"), 3125},
      {"a name the server would cut", QStringLiteral("Main"), longName, 3125},
      {"a field name the server would cut", QStringLiteral("長い列"), QStringLiteral("長い列"), 3125},
      {"no such local table", QStringLiteral("無い"), QStringLiteral("無い"), 3265},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each publish must fail with its number and leave no transaction open, so the next case
    // starts clean.
    EXPECT_EQ(engineErrorOf([&] { publishTable(*db, c.local, *server, c.server); }), c.error);
    EXPECT_FALSE(server->inTransaction());
  }
  // The existing table keeps its one row and its text, so publishing over it changed nothing.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"既存\"")), 1);
  EXPECT_EQ(server->execute(QStringLiteral("SELECT b FROM \"既存\"")).text(0, 0), QStringLiteral("そのまま"));
  // Not one catalogue row names any table tried, and no relation exists under either long name.
  for (const QString& t : {taken, longName, QStringLiteral("長い列")}) EXPECT_EQ(catalogueRows(t), 0);
  ServerCatalogue catalogue(*server);
  EXPECT_FALSE(catalogue.hasRelation(longName));
  EXPECT_FALSE(catalogue.hasRelation(QStringLiteral("長い列")));
}

TEST_F(ServerCatalogueTest, AFailureOrCancelOnTheWayLeavesNoTableAndNoCatalogueRows) {
  const QString name = QStringLiteral("途中");
  dropOnServer({name});
  makeMain(3000);
  // A number field holding a text another program wrote: the server refuses it.
  db->connection().exec(QStringLiteral("UPDATE Main SET [番号] = 'abc' WHERE rowid = 2500"));
  EXPECT_EQ(engineErrorOf([&] { publishTable(*db, QStringLiteral("Main"), *server, name); }), 3421);
  // After the failure no transaction is open, no table exists under the name, and no catalogue row
  // names it.
  EXPECT_FALSE(server->inTransaction());
  ServerCatalogue catalogue(*server);
  EXPECT_FALSE(catalogue.hasRelation(name));
  EXPECT_EQ(catalogueRows(name), 0);

  // A number is put back in rowid 2500, so only the cancel can stop the next publish.
  db->connection().exec(QStringLiteral("UPDATE Main SET [番号] = 2500 WHERE rowid = 2500"));
  int calls = 0;
  // The progress callback requires a total of 3000 and done never above it. It returns true on the
  // first call and false on the second, when calls becomes 2, and that false cancels.
  const auto cancelLater = [&](qint64 done, qint64 total) {
    EXPECT_EQ(total, 3000);
    EXPECT_LE(done, total);
    return ++calls < 2;
  };
  // The cancel arrives as 3059, and again nothing is left on the server.
  EXPECT_EQ(engineErrorOf([&] { publishTable(*db, QStringLiteral("Main"), *server, name, cancelLater); }), 3059);
  EXPECT_FALSE(catalogue.hasRelation(name));
  EXPECT_EQ(catalogueRows(name), 0);

  // The same connection then publishes the table whole.
  EXPECT_EQ(publishTable(*db, QStringLiteral("Main"), *server, name).records, 3000);
  // All 3000 rows arrive, so the failed and cancelled attempts left nothing in the name's way.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"途中\"")), 3000);

  // An import cancelled on the way leaves no local table.
  calls = 0;
  // calls is reset, so the same callback cancels at its second call again. Afterwards the local
  // table 取消 must not exist.
  EXPECT_EQ(engineErrorOf([&] { importServerTable(*server, name, *db, QStringLiteral("取消"), cancelLater); }), 3059);
  EXPECT_FALSE(db->hasTable(QStringLiteral("取消")));
  EXPECT_FALSE(server->inTransaction());
}

TEST_F(ServerCatalogueTest, TablesMadeByPlainSqlAreReadFromTheirTypes) {
  const QStringList names = {QStringLiteral("plain_keyed"), QStringLiteral("plain_nokey"),
                             QStringLiteral("plain_pair"), QStringLiteral("plain_textkey")};
  dropOnServer(names);
  // Covers the column types the reader maps, with their modifiers: lengths, precisions, and time
  // with and without a zone.
  server->execute(QStringLiteral(
      "CREATE TABLE plain_keyed (id bigserial PRIMARY KEY, flag boolean, small int2, whole int4, big int8, "
      "f4 real, f8 double precision, money_like numeric(12,2), wide numeric(30,10), free numeric, stamp timestamp, "
      "zoned timestamptz, day date, clock time, name varchar(30), long_name varchar(300), unlimited varchar, "
      "fixed char(5), body text, raw bytea, tag uuid)"));
  // Three more indexes: a unique descending one that maps to a Jet index, and a partial one and an
  // expression one that do not.
  server->execute(QStringLiteral("CREATE UNIQUE INDEX plain_keyed_name ON plain_keyed (name DESC)"));
  server->execute(QStringLiteral("CREATE INDEX plain_keyed_part ON plain_keyed (whole) WHERE whole > 0"));
  server->execute(QStringLiteral("CREATE INDEX plain_keyed_expr ON plain_keyed (lower(body))"));
  server->execute(QStringLiteral("CREATE TABLE plain_nokey (a integer, b text)"));
  server->execute(QStringLiteral("CREATE TABLE plain_pair (a integer, b integer, PRIMARY KEY (a, b))"));
  server->execute(QStringLiteral("CREATE TABLE plain_textkey (code text PRIMARY KEY)"));

  ServerCatalogue catalogue(*server);
  const ServerTable keyed = catalogue.readTable(QStringLiteral("plain_keyed"));
  // Made outside the catalogue, so catalogued is false and everything is read from column types.
  // The bigserial primary key becomes keyField.
  EXPECT_FALSE(keyed.catalogued);
  EXPECT_EQ(keyed.keyField, QStringLiteral("id"));
  struct Expected {
    const char* field;
    int type;
    int size;
  };
  // bigserial becomes a counter Long of 4 bytes, and int8 becomes Double. numeric(12,2) becomes
  // Currency, while numeric(30,10) and bare numeric become Double. Every date and time type
  // becomes Date. varchar(30) becomes Text of 30, but varchar(300), unlimited varchar, text and
  // uuid become Memo.
  const Expected expected[] = {
      {"id", fieldtype::kLong, 4},        {"flag", fieldtype::kBoolean, 1},   {"small", fieldtype::kInteger, 2},
      {"whole", fieldtype::kLong, 4},     {"big", fieldtype::kDouble, 8},     {"f4", fieldtype::kSingle, 4},
      {"f8", fieldtype::kDouble, 8},      {"money_like", fieldtype::kCurrency, 8},
      {"wide", fieldtype::kDouble, 8},    {"free", fieldtype::kDouble, 8},    {"stamp", fieldtype::kDate, 8},
      {"zoned", fieldtype::kDate, 8},     {"day", fieldtype::kDate, 8},       {"clock", fieldtype::kDate, 8},
      {"name", fieldtype::kText, 30},     {"long_name", fieldtype::kMemo, 0}, {"unlimited", fieldtype::kMemo, 0},
      {"fixed", fieldtype::kText, 5},     {"body", fieldtype::kMemo, 0},      {"raw", fieldtype::kLongBinary, 0},
      {"tag", fieldtype::kMemo, 0},
  };
  ASSERT_EQ(keyed.def.fields.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].field);
    EXPECT_EQ(keyed.def.fields[i].name, QString::fromLatin1(expected[i].field));
    EXPECT_EQ(keyed.def.fields[i].type, expected[i].type);
    EXPECT_EQ(keyed.def.fields[i].size, expected[i].size);
  }
  EXPECT_TRUE(keyed.def.fields[0].isCounter());
  // The key and the plain unique index; the partial and expression ones are no Jet indexes.
  ASSERT_EQ(keyed.def.indexes.size(), 2u);
  EXPECT_EQ(keyed.def.indexes[0].name, QStringLiteral("PrimaryKey"));
  EXPECT_TRUE(keyed.def.indexes[0].primary);
  EXPECT_EQ(keyed.def.indexes[1].name, QStringLiteral("plain_keyed_name"));
  EXPECT_TRUE(keyed.def.indexes[1].unique);
  // The direction is read from the DESC column of the unique index.
  EXPECT_EQ(keyed.def.indexes[1].descending, QList<bool>{true});

  // Only a primary key of one integer column makes the records editable.
  for (const char* readOnly : {"plain_nokey", "plain_pair", "plain_textkey"})
    EXPECT_EQ(catalogue.readTable(QString::fromLatin1(readOnly)).keyField, QString()) << readOnly;
  // A missing table and a catalogue table are both refused with 3078, so the catalogue's own
  // tables cannot be read as user tables.
  EXPECT_EQ(engineErrorOf([&] { catalogue.readTable(QStringLiteral("plain_missing")); }), 3078);
  EXPECT_EQ(engineErrorOf([&] { catalogue.readTable(QStringLiteral("QySysFields")); }), 3078);

  // Their rows come into a local table as the types say.
  server->execute(QStringLiteral(
      "INSERT INTO plain_keyed (flag, small, whole, big, money_like, stamp, zoned, day, name, long_name, fixed, raw, "
      "tag) VALUES (true, -3, 7, 9007199254740993, 1234567890.12, '2024-05-06 07:08:09', "
      "'2024-05-06 07:08:09+00', '1999-12-31', 'あいうえおかきくけこさしすせそたちつてとな', 'x', 'ab', "
      "'\\x00ff', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11')"));
  // A full row and an all-Null row, to be imported as two records.
  server->execute(QStringLiteral("INSERT INTO plain_nokey VALUES (1, '一'), (NULL, NULL)"));
  // The insert above gave no id, so the sequence filled it with 1.
  EXPECT_EQ(importServerTable(*server, QStringLiteral("plain_keyed"), *db, QStringLiteral("型から")), 1);
  const TableDef local = db->tableDef(QStringLiteral("型から"));
  // 21 kana are 42 bytes in code page 932: the field is widened to hold them.
  EXPECT_EQ(local.field(QStringLiteral("name"))->size, 42);
  const auto rows = rowsOf(QStringLiteral("型から"));
  ASSERT_EQ(rows.size(), 1u);
  const auto at = [&](const char* f) { return rows[0][size_t(local.fieldIndex(QString::fromLatin1(f)))]; };
  EXPECT_EQ(at("id"), Value::int32(1));
  EXPECT_EQ(at("small"), Value::int16(-3));
  // 9007199254740993 is 2^53 + 1, which no double holds. It comes back as the nearest double,
  // 9007199254740992.
  EXPECT_EQ(at("big"), Value::dbl(9007199254740992.0));
  // 1234567890.12 read as Currency is stored as 12345678901200, the value times 10000.
  EXPECT_EQ(at("money_like"), Value::currency(Currency{12345678901200}));
  EXPECT_EQ(at("stamp"), Value::date(Date::fromDateTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)))));
  EXPECT_EQ(at("day"), Value::date(Date::fromDate(QDate(1999, 12, 31))));
  // char(5) holding 'ab' comes back padded with blanks to five characters.
  EXPECT_EQ(at("fixed"), Value(QStringLiteral("ab   ")));
  // The bytea literal gives the two bytes 0 and 255.
  EXPECT_EQ(at("raw"), Value::bytes(QByteArray("\x00\xff", 2)));
  EXPECT_EQ(at("tag"), Value(QStringLiteral("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11")));
  // Both rows arrive, the all-Null one too, although the table has no key.
  EXPECT_EQ(importServerTable(*server, QStringLiteral("plain_nokey"), *db, QStringLiteral("鍵なし")), 2);
  EXPECT_EQ(rowsOf(QStringLiteral("鍵なし")).size(), 2u);
  // A local name taken is refused before anything is read.
  EXPECT_EQ(engineErrorOf([&] { importServerTable(*server, QStringLiteral("plain_nokey"), *db, QStringLiteral("鍵なし")); }),
            3010);
}

// A table whose records live in another database of the test's, as a
// document's table on a server is linked.
class OtherMain : public LinkedTable {
 public:
  explicit OtherMain(std::shared_ptr<Database> other) : m_other(std::move(other)) {}
  // Every call goes to the other database's Main, whatever name the caller passes. SQL sent to the
  // link is refused with OperationNotAllowed.
  TableDef tableDef() override { return m_other->tableDef(QStringLiteral("Main")); }
  std::shared_ptr<Recordset> openRecordset(const QString&, int type) override {
    return m_other->openRecordset(QStringLiteral("Main"), type);
  }
  qint64 execute(const QString&) override { throw engineError(Err::OperationNotAllowed); }

 private:
  std::shared_ptr<Database> m_other;
};

TEST_F(ServerCatalogueTest, ALinkedTableIsPublishedFromWhereItsRecordsAre) {
  const QString name = QStringLiteral("リンク先");
  dropOnServer({name});
  makeMain(4);
  // other keeps the first database alive, because db is replaced by a new one that holds only the
  // link.
  auto other = db;
  // The rows as read from Main itself, taken before db is replaced.
  const auto expected = rowsOf(QStringLiteral("Main"));
  db = Database::create(path(QStringLiteral("linking.sqlite")));
  db->linkTable(name, std::make_shared<OtherMain>(other));
  // Four records are published through the link, so the records were read from where Main keeps
  // them.
  EXPECT_EQ(publishTable(*db, name, *server, name).records, 4);
  EXPECT_EQ(importServerTable(*server, name, *db, QStringLiteral("戻り")), 4);
  auto back = rowsOf(QStringLiteral("戻り"));
  for (auto& r : back) r.pop_back();  // the counter ID the server added
  EXPECT_EQ(back, expected);
}

TEST_F(ServerCatalogueTest, TablesAreFoundAlongTheSearchPathAndMadeInTheCurrentSchema) {
  // A schema named as the user comes first in the default search path
  // ("$user", public): new tables go there, while those of public are still
  // found by their plain names.
  const QString user = QString::fromLatin1(PgCluster::kUser);
  // Both are dropped first, so a run after a failed one starts clean.
  server->execute(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(serverName(user)));
  server->execute(QStringLiteral("DROP TABLE IF EXISTS public.shared_plain"));
  server->execute(QStringLiteral("CREATE TABLE public.shared_plain (id integer PRIMARY KEY, t text)"));
  server->execute(QStringLiteral("INSERT INTO public.shared_plain VALUES (7, 'public の行')"));
  server->execute(QStringLiteral("CREATE SCHEMA %1").arg(serverName(user)));
  // Drops the schema and the public table when the test ends, even when an assertion returns
  // early. Errors are swallowed so the destructor throws nothing.
  struct DropSchema {
    ServerConnection& c;
    QString name;
    ~DropSchema() {
      try {
        c.execute(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(serverName(name)));
        c.execute(QStringLiteral("DROP TABLE IF EXISTS public.shared_plain"));
      } catch (const EngineError&) {
      }
    }
  } dropSchema{*server, user};

  ServerCatalogue catalogue(*server);
  // The current schema is the user's, first on the search path.
  EXPECT_EQ(catalogue.schema(), user);
  const ServerTable found = catalogue.readTable(QStringLiteral("shared_plain"));
  // Found in public through the search path, with id as its key.
  EXPECT_EQ(found.schema, QStringLiteral("public"));
  EXPECT_EQ(found.keyField, QStringLiteral("id"));
  EXPECT_EQ(importServerTable(*server, QStringLiteral("shared_plain"), *db, QStringLiteral("共有")), 1);
  // Field 1 of the only row is the text column.
  EXPECT_EQ(rowsOf(QStringLiteral("共有")).at(0).at(1), Value(QStringLiteral("public の行")));

  makeMain(2);
  // The table is made in the current schema, the user's, not in public.
  publishTable(*db, QStringLiteral("Main"), *server, QStringLiteral("own_table"));
  const ServerTable own = catalogue.readTable(QStringLiteral("own_table"));
  EXPECT_EQ(own.schema, user);
  EXPECT_TRUE(own.catalogued);
  EXPECT_EQ(own.qualifiedName, serverName(user) + QStringLiteral(".\"own_table\""));
  // The catalogue rows go to the user's schema too: QySysFields there holds 4 rows for own_table.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1.\"QySysFields\" WHERE tbl = 'own_table'").arg(serverName(user))),
            4);  // the three fields and the counter ID
}

}  // namespace
}  // namespace qy
