/*
 * Exercises Database end to end through the fixture's db handle. It covers table and query
 * definitions that are written, closed, reopened and read back; structure edits and field
 * reordering; action statements with their row counts; and nested transactions. It also covers the
 * file itself: read by the sqlite3 shell, killed mid-session, compacted and repaired. Several
 * tests close db and assign it a fresh Database::open of the same path, so the checks that follow
 * see only what reached the file. Each call expected to fail is wrapped in a lambda and compared
 * through the number engineErrorOf returns.
 */
#include "EngineFixture.h"

#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace qy;
using namespace qy::test;

namespace {
// Empty subclass so these cases run on EngineTest's setup under their own suite name.
class DatabaseTest : public EngineTest {};

// Runs the sqlite3 command-line shell in batch, read-only mode on the file with one statement,
// waiting up to 30 seconds. It returns trimmed standard output followed by trimmed standard error,
// so a shell error shows up as a mismatched string instead of an empty one.
QString sqliteShell(const QString& file, const QString& sql) {
  QProcess p;
  p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-readonly"), file, sql});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QString::fromUtf8(p.readAllStandardError()).trimmed();
}
}  // namespace

TEST_F(DatabaseTest, TableDefinitionsKeepTheirJetDescription) {
  TableDef t;
  t.name = QStringLiteral("住所録");
  FieldDef name = field(QStringLiteral("氏名"), fieldtype::kText, 40);
  name.required = true;
  name.validationRule = QStringLiteral("Is Not Null");
  name.validationText = QStringLiteral("氏名を入れてください");
  name.properties.insert(QStringLiteral("PrintCheck"), Value::boolean(true));
  FieldDef memo = field(QStringLiteral("メモ"), fieldtype::kMemo);
  memo.allowZeroLength = true;
  FieldDef id = field(QStringLiteral("ID"), fieldtype::kLong);
  id.attributes |= fieldattr::kCounter;
  t.fields = {name, memo, id, field(QStringLiteral("会費"), fieldtype::kCurrency)};
  t.indexes.push_back(IndexDef{QStringLiteral("PrimaryKey"), {QStringLiteral("ID")}, {}, true});
  db->createTable(t);
  // A second table with kHiddenSystemTable attributes, to check that both the attribute and the
  // creation order survive the reopen.
  db->createTable(TableDef{QStringLiteral("CSysDummy"), kHiddenSystemTable, {}, {}, {field(QStringLiteral("DUMMY"), fieldtype::kByte)}, {}});
  db->close();

  // Reopened after close, so every check below reads the definitions back from the file, not from
  // the object that wrote them.
  db = Database::open(path(QStringLiteral("test.sqlite")));
  EXPECT_EQ(db->tableNames(), (QStringList{QStringLiteral("住所録"), QStringLiteral("CSysDummy")}));
  // Looked up as csysdummy: table names match without regard to case.
  EXPECT_EQ(db->tableDef(QStringLiteral("csysdummy")).attributes, kHiddenSystemTable);
  const TableDef back = db->tableDef(QStringLiteral("住所録"));
  ASSERT_EQ(back.fields.size(), 4u);
  EXPECT_EQ(back.fields[0].size, 40);
  EXPECT_TRUE(back.fields[0].required);
  EXPECT_EQ(back.fields[0].validationText, QStringLiteral("氏名を入れてください"));
  EXPECT_EQ(back.fields[0].properties.value(QStringLiteral("PrintCheck")), Value::boolean(true));
  EXPECT_TRUE(back.fields[1].allowZeroLength);
  EXPECT_TRUE(back.fields[2].isCounter());
  EXPECT_EQ(back.fields[3].type, fieldtype::kCurrency);
  // Positions count from zero, so the third field reads back as 2.
  EXPECT_EQ(back.fields[2].ordinalPosition, 2);
  ASSERT_EQ(back.indexes.size(), 1u);
  EXPECT_EQ(back.indexes[0].name, QStringLiteral("PrimaryKey"));
  EXPECT_TRUE(back.indexes[0].primary);
  EXPECT_TRUE(back.created.isValid());

  // Changing the structure.
  db->renameField(QStringLiteral("住所録"), QStringLiteral("メモ"), QStringLiteral("備考"));
  db->appendField(QStringLiteral("住所録"), field(QStringLiteral("電話"), fieldtype::kText, 20));
  db->deleteField(QStringLiteral("住所録"), QStringLiteral("会費"));
  // Starting from the stored definition keeps every other setting of the field, so only its size
  // changes; the PrintCheck check below depends on this.
  FieldDef wider = db->tableDef(QStringLiteral("住所録")).fields[0];
  wider.size = 80;
  db->updateField(QStringLiteral("住所録"), QStringLiteral("氏名"), wider);
  db->renameTable(QStringLiteral("住所録"), QStringLiteral("Main"));
  const TableDef changed = db->tableDef(QStringLiteral("Main"));
  QStringList names;
  for (const FieldDef& f : changed.fields) names << f.name;
  // The renamed field keeps its place, the appended one goes last, and 会費 is gone.
  EXPECT_EQ(names, (QStringList{QStringLiteral("氏名"), QStringLiteral("備考"), QStringLiteral("ID"), QStringLiteral("電話")}));
  EXPECT_EQ(changed.fields[0].size, 80);
  EXPECT_EQ(changed.fields[0].properties.value(QStringLiteral("PrintCheck")), Value::boolean(true));

  // Refusals, each with its Jet number.
  EXPECT_EQ(engineErrorOf([&] { db->createTable(TableDef{QStringLiteral("main"), 0, {}, {}, {field(QStringLiteral("a"), fieldtype::kText)}, {}}); }), 3010);
  // A table with no fields at all.
  EXPECT_EQ(engineErrorOf([&] { db->createTable(TableDef{QStringLiteral("空"), 0, {}, {}, {}, {}}); }), 3264);
  // 電話 was appended above, so this name is a duplicate.
  EXPECT_EQ(engineErrorOf([&] { db->appendField(QStringLiteral("Main"), field(QStringLiteral("電話"), fieldtype::kText)); }), 3191);
  EXPECT_EQ(engineErrorOf([&] { db->appendField(QStringLiteral("Main"), field(QStringLiteral("a.b"), fieldtype::kText)); }), 3125);
  // A text size of 300, refused where 20, 40 and 80 were accepted.
  EXPECT_EQ(engineErrorOf([&] { db->appendField(QStringLiteral("Main"), field(QStringLiteral("x"), fieldtype::kText, 300)); }), 3047);
  // ID is the field of the PrimaryKey index.
  EXPECT_EQ(engineErrorOf([&] { db->deleteField(QStringLiteral("Main"), QStringLiteral("ID")); }), 3280);
  // An unknown name gives one number from tableDef and a different one from openRecordset.
  EXPECT_EQ(engineErrorOf([&] { db->tableDef(QStringLiteral("無い")); }), 3265);
  EXPECT_EQ(engineErrorOf([&] { db->openRecordset(QStringLiteral("無い")); }), 3078);
}

TEST_F(DatabaseTest, FieldOrderFollowsOrdinalPositions) {
  db->createTable(TableDef{QStringLiteral("Main"), 0, {}, {},
                           {field(QStringLiteral("a"), fieldtype::kText, 10), field(QStringLiteral("b"), fieldtype::kLong),
                            field(QStringLiteral("c"), fieldtype::kText, 10)},
                           {}});
  // One row before the reorder, to check that values follow their fields to the new positions.
  db->execute(QStringLiteral("INSERT INTO Main (a, b, c) VALUES ('x', 1, 'z')"));
  // A property on a, to check that it survives both the move and the later rename.
  db->setFieldProperty(QStringLiteral("Main"), QStringLiteral("a"), QStringLiteral("PrintCheck"), Value::boolean(true));
  // c first, then a, then b.
  db->setOrdinalPosition(QStringLiteral("Main"), QStringLiteral("c"), 0);
  // Table and field names are matched here without regard to case.
  db->setOrdinalPosition(QStringLiteral("main"), QStringLiteral("A"), 1);
  db->setOrdinalPosition(QStringLiteral("Main"), QStringLiteral("b"), 2);
  // A field that doesn't exist is refused.
  EXPECT_EQ(engineErrorOf([&] { db->setOrdinalPosition(QStringLiteral("Main"), QStringLiteral("none"), 0); }), 3265);
  db->appendField(QStringLiteral("Main"), field(QStringLiteral("d"), fieldtype::kText, 5));  // never placed: at its column, 3
  // Renaming after the move keeps the field at position 1.
  db->renameField(QStringLiteral("Main"), QStringLiteral("a"), QStringLiteral("a2"));
  db->close();
  // Reopened so the order is read from the file.
  db = Database::open(path(QStringLiteral("test.sqlite")));

  const auto namesOf = [](const auto& fields) {
    QStringList names;
    for (const auto& f : fields) names << f.name;
    return names;
  };
  const QStringList order{QStringLiteral("c"), QStringLiteral("a2"), QStringLiteral("b"), QStringLiteral("d")};
  const TableDef t = db->tableDef(QStringLiteral("Main"));
  EXPECT_EQ(namesOf(t.fields), order);
  EXPECT_EQ(t.fields[1].properties, (QMap<QString, Value>{{QStringLiteral("PrintCheck"), Value::boolean(true)}}));
  // Both a table source and a SELECT * return the reordered columns, so value(0) is c's 'z' and
  // value(2) is b's 1.
  for (const QString& source : {QStringLiteral("Main"), QStringLiteral("SELECT * FROM Main")}) {
    SCOPED_TRACE(source.toStdString());
    auto rs = db->openRecordset(source);
    QStringList names;
    for (int i = 0; i < rs->fieldCount(); ++i) names << rs->field(i).name;
    EXPECT_EQ(names, order);
    EXPECT_EQ(rs->value(0), Value::text(QStringLiteral("z")));
    EXPECT_EQ(rs->value(2), Value::int32(1));
  }
  // An export writes the fields in that order too.
  const QString csv = path(QStringLiteral("order.csv"));
  // A Text connect string naming the test folder; the table name order#csv writes order.csv, which
  // is the file opened below.
  db->exportTable(QStringLiteral("Main"), ConnectString::parse(QStringLiteral("Text;HDR=Yes;DATABASE=") + path(QString()) + QStringLiteral(";")),
                  QStringLiteral("order#csv"));
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The header line lists the fields in ordinal order.
  EXPECT_EQ(QString::fromUtf8(f.readLine()).trimmed(), QStringLiteral("c,a2,b,d"));
}

TEST_F(DatabaseTest, OtherToolsReadTheTablesAsTheyAre) {
  // Skipped where no sqlite3 shell is on the path.
  if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) GTEST_SKIP() << "no sqlite3 shell";
  makeMain(3);
  // Jet syntax: bracketed names and a double-quoted string.
  db->execute(QStringLiteral("UPDATE [Main] SET [名前] = \"山田\" WHERE [番号] = 2"));
  TableDef flags{QStringLiteral("Flags"), 0, {}, {}, {field(QStringLiteral("済"), fieldtype::kBoolean)}, {}};
  db->createTable(flags);
  db->execute(QStringLiteral("INSERT INTO [Flags] ([済]) VALUES (True)"));
  // Flushed so that the external shell, opening the file read-only, sees the writes.
  db->flush();
  const QString file = path(QStringLiteral("test.sqlite"));
  // Read without the engine, the date column holds text in year-month-day hour:minute:second form.
  EXPECT_EQ(sqliteShell(file, QStringLiteral("SELECT 名前, 日付 FROM Main WHERE 番号 = 2")),
            QStringLiteral("山田|2024-01-03 00:00:00"));
  // A True Boolean is stored as -1.
  EXPECT_EQ(sqliteShell(file, QStringLiteral("SELECT 済 FROM Flags")), QStringLiteral("-1"));
  // The engine's catalogue table QySysFields is an ordinary table as well, holding each field's
  // type code and its size of 20.
  EXPECT_EQ(sqliteShell(file, QStringLiteral("SELECT type, size FROM QySysFields WHERE name = '名前'")),
            QStringLiteral("10|20"));
}

TEST_F(DatabaseTest, DatabasesMadeElsewhereOpenWithInferredTypes) {
  {
    // The block ends this connection's lifetime before Database::open reads the file.
    Connection c(path(QStringLiteral("other.db")), false, true);
    // Plain SQLite DDL with no engine catalogue: the declared column types are all the engine has
    // to go on.
    c.exec(QStringLiteral("CREATE TABLE people(id INTEGER PRIMARY KEY, name VARCHAR(30), born DATE, note TEXT, "
                          "score REAL, photo BLOB)"));
    c.exec(QStringLiteral("INSERT INTO people(name, born, note, score) VALUES ('Ann', '1990-05-06', 'x', 1.5)"));
  }
  auto other = Database::open(path(QStringLiteral("other.db")));
  EXPECT_EQ(other->tableNames(), QStringList{QStringLiteral("people")});
  const TableDef t = other->tableDef(QStringLiteral("people"));
  // Expected mapping in column order: INTEGER PRIMARY KEY to Long, VARCHAR(30) to Text, DATE to
  // Date, TEXT to Memo, REAL to Double, BLOB to LongBinary.
  const int types[] = {fieldtype::kLong, fieldtype::kText, fieldtype::kDate, fieldtype::kMemo, fieldtype::kDouble,
                       fieldtype::kLongBinary};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(t.fields[i].type, types[i]) << t.fields[i].name.toStdString();
  // The width comes from VARCHAR(30).
  EXPECT_EQ(t.fields[1].size, 30);
  auto rs = other->openRecordset(QStringLiteral("people"));
  // The DATE column's text '1990-05-06' reads back as a Date value.
  EXPECT_EQ(rs->value(QStringLiteral("born")), Value::date(Date::fromDate(QDate(1990, 5, 6))));
  // The first change of structure adds the catalogue, keeping what was inferred.
  other->appendField(QStringLiteral("people"), field(QStringLiteral("tel"), fieldtype::kText, 15));
  // The inferred size of 30 is still there after the structure change.
  EXPECT_EQ(other->tableDef(QStringLiteral("people")).fields[1].size, 30);
  // A missing file and a missing directory give different numbers.
  EXPECT_EQ(engineErrorOf([&] { Database::open(path(QStringLiteral("missing.db"))); }), 3024);
  EXPECT_EQ(engineErrorOf([&] { Database::open(path(QStringLiteral("no/such/dir/x.db"))); }), 3044);
  QFile junk(path(QStringLiteral("junk.sqlite")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // 4096 bytes of 'x': a file that exists but is not a database.
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  EXPECT_EQ(engineErrorOf([&] { Database::open(path(QStringLiteral("junk.sqlite"))); }), 3343);
}

TEST_F(DatabaseTest, ActionStatementsAndTheirCounts) {
  makeMain(10);
  // The counts take 番号 as 1 to 10: five even numbers here, then 9 and 10 deleted, then 1 to 3
  // copied. & concatenates text.
  EXPECT_EQ(db->execute(QStringLiteral("UPDATE [Main] SET [名前] = [名前] & \"様\" WHERE [番号] Mod 2 = 0")), 5);
  EXPECT_EQ(db->execute(QStringLiteral("DELETE FROM [Main] WHERE [番号] > 8")), 2);
  // SELECT ... INTO creates Copy, taking its column types from the source: 名前 keeps Text of size
  // 20, 番号 * 10 becomes Long, and 日付 stays Date.
  EXPECT_EQ(db->execute(QStringLiteral("SELECT [名前], [番号] * 10 AS 十倍, [日付] INTO [Copy] FROM [Main] WHERE [番号] <= 3")), 3);
  const TableDef copy = db->tableDef(QStringLiteral("Copy"));
  EXPECT_EQ(copy.fields[0].type, fieldtype::kText);
  EXPECT_EQ(copy.fields[0].size, 20);
  EXPECT_EQ(copy.fields[1].type, fieldtype::kLong);
  EXPECT_EQ(copy.fields[2].type, fieldtype::kDate);
  // Columns match by position, so 番号 4 lands in 十倍, beside the copied 10, 20 and 30.
  EXPECT_EQ(db->execute(QStringLiteral("INSERT INTO [Copy] SELECT [名前], [番号], [日付] FROM [Main] WHERE [番号] = 4")), 1);
  auto rs = db->openRecordset(QStringLiteral("SELECT * FROM [Copy] ORDER BY [十倍]"));
  rs->moveLast();
  // Counted after moveLast, as every record count in these tests is.
  EXPECT_EQ(rs->recordCount(), 4);
  EXPECT_EQ(rs->value(0).toText(), QStringLiteral("名3"));  // 30 sorts last; the inserted 4 first
  // execute takes only action statements; a plain SELECT is refused.
  EXPECT_EQ(engineErrorOf([&] { db->execute(QStringLiteral("SELECT * FROM [Main]")); }), 3065);
  // INTO a table that already exists.
  EXPECT_EQ(engineErrorOf([&] { db->execute(QStringLiteral("SELECT * INTO [Copy] FROM [Main]")); }), 3010);
  EXPECT_EQ(engineErrorOf([&] { db->execute(QStringLiteral("DELETE FROM [無い]")); }), 3078);
  // A connect string whose type no driver takes.
  EXPECT_EQ(engineErrorOf([&] { db->execute(QStringLiteral("SELECT * INTO [x] FROM [Bogus 1.0;DATABASE=/tmp;].[a]")); }),
            3170);
  // A Text folder that exists but holds no none.csv.
  EXPECT_EQ(engineErrorOf([&] {
              db->execute(QStringLiteral("SELECT * INTO [x] FROM [Text;DATABASE=%1;].[none#csv]").arg(dir.path() + u'/'));
            }),
            3011);
}

TEST_F(DatabaseTest, SavedQueries) {
  makeMain(4);
  db->createQuery(QStringLiteral("Sheet1"), QStringLiteral("SELECT * FROM [Main] WHERE [番号] >= 3"));
  // An empty name makes a temporary query: it is returned but not saved, so queryNames lists only
  // Sheet1.
  const QueryDef temp = db->createQuery(QString(), QStringLiteral("SELECT * FROM [Main]"));
  EXPECT_TRUE(temp.name.isEmpty());
  EXPECT_EQ(db->queryNames(), QStringList{QStringLiteral("Sheet1")});
  // Opened by name without regard to case; 番号 >= 3 of 1 to 4 leaves 2 rows.
  auto rs = db->openRecordset(QStringLiteral("sheet1"));
  rs->moveLast();
  EXPECT_EQ(rs->recordCount(), 2);
  // A saved query can't be opened as kTable.
  EXPECT_EQ(engineErrorOf([&] { db->openRecordset(QStringLiteral("Sheet1"), Database::kTable); }), 3219);
  db->setQuerySql(QStringLiteral("Sheet1"), QStringLiteral("SELECT * FROM [Main] WHERE [番号] = 1"));
  // The SQL set just before is kept through the rename.
  db->renameQuery(QStringLiteral("Sheet1"), QStringLiteral("一番"));
  EXPECT_EQ(db->queryDef(QStringLiteral("一番")).sql, QStringLiteral("SELECT * FROM [Main] WHERE [番号] = 1"));
  // Query names share the table namespace, and Main is taken.
  EXPECT_EQ(engineErrorOf([&] { db->createQuery(QStringLiteral("Main"), QStringLiteral("SELECT 1")); }), 3012);
  // A missing select list and an unfinished WHERE give different numbers.
  EXPECT_EQ(engineErrorOf([&] { db->createQuery(QStringLiteral("Bad"), QStringLiteral("SELECT FROM")); }), 3066);
  EXPECT_EQ(engineErrorOf([&] { db->createQuery(QStringLiteral("Bad"), QStringLiteral("SELECT * FROM [Main] WHERE")); }), 3075);
  db->deleteQuery(QStringLiteral("一番"));
  EXPECT_TRUE(db->queryNames().isEmpty());
}

TEST_F(DatabaseTest, TransactionsRollBack) {
  makeMain(3);
  db->beginTrans();
  db->execute(QStringLiteral("DELETE FROM [Main]"));
  // A second transaction nested inside the first.
  db->beginTrans();
  db->execute(QStringLiteral("INSERT INTO [Main] ([番号]) VALUES (99)"));
  // The inner commit doesn't make its insert permanent: the outer rollback undoes both it and the
  // delete, leaving the original 3 rows.
  db->commitTrans();
  db->rollback();
  auto rs = db->openRecordset(QStringLiteral("Main"));
  rs->moveLast();
  EXPECT_EQ(rs->recordCount(), 3);
  // No transaction is open any more.
  EXPECT_EQ(engineErrorOf([&] { db->commitTrans(); }), 3034);
}

TEST_F(DatabaseTest, ARefusedStatementChangesNothingElse) {
  // Enough rows that a refused statement has a great deal to undo.
  makeMain(3000);
  TableDef other{QStringLiteral("Other"), 0, {}, {}, {field(QStringLiteral("n"), fieldtype::kLong)}, {}};
  db->createTable(other);
  // Other gets a copy of every 番号: 3000 rows.
  EXPECT_EQ(db->execute(QStringLiteral("INSERT INTO [Other] ([n]) SELECT [番号] FROM [Main]")), 3000);
  // Record sets part way through their keys, on the tables written.
  auto onMain = db->openRecordset(QStringLiteral("Main"));
  auto onQuery = db->openRecordset(QStringLiteral("SELECT * FROM [Main] WHERE [番号] > 10"));
  auto onOther = db->openRecordset(QStringLiteral("Other"));
  // The refusals happen inside a transaction that also has a change of its own to keep.
  db->beginTrans();
  EXPECT_EQ(db->execute(QStringLiteral("INSERT INTO [Other] ([n]) VALUES (1)")), 1);
  // The last record's name is too long for its 20 bytes.
  EXPECT_EQ(engineErrorOf([&] {
              db->execute(QStringLiteral("UPDATE [Main] SET [名前] = [名前] & \"と長い名前の続き\" WHERE [番号] >= 3"));
            }),
            3163);
  // 名前 text into the Long field n.
  EXPECT_EQ(engineErrorOf([&] { db->execute(QStringLiteral("INSERT INTO [Other] ([n]) SELECT [名前] FROM [Main]")); }),
            3421);
  // The transaction's own change stays; the refused statements left nothing.
  db->commitTrans();
  onOther->moveLast();
  // The 3000 copied earlier plus the one inserted in the transaction, which comes last with n = 1.
  EXPECT_EQ(onOther->recordCount(), 3001);
  EXPECT_EQ(onOther->value(0).toInt(), 1);
  onMain->moveLast();
  EXPECT_EQ(onMain->recordCount(), 3000);
  EXPECT_EQ(onMain->value(0).toText(), QStringLiteral("名3000"));
  onQuery->moveLast();
  // 番号 above 10 out of 1 to 3000.
  EXPECT_EQ(onQuery->recordCount(), 2990);
  auto changed = db->openRecordset(QStringLiteral("SELECT * FROM [Main] WHERE [名前] Like \"*長い*\""));
  // No name was lengthened: the refused UPDATE left none of its rows changed.
  EXPECT_TRUE(changed->isEOF());
}

TEST_F(DatabaseTest, CommittedEditsSurviveAKill) {
  makeMain(2);
  db->close();
  const QString file = path(QStringLiteral("test.sqlite"));
  // The child process opens the file on its own and is killed, so only what its updates put on
  // disk can survive.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The program: edit one record, then die without closing anything.
    try {
      auto d = Database::open(file);
      auto rs = d->openRecordset(QStringLiteral("Main"));
      rs->edit();
      // Field 0 of the first record, checked through value(0) after the kill.
      rs->setValue(0, Value(QStringLiteral("編集済み")));
      rs->update();
      rs->addNew();
      // A new record whose field 1 is 3, making three records.
      rs->setValue(1, Value::int32(3));
      rs->update();
    } catch (...) {
      // Any exception ends the child with status 2, which the WIFSIGNALED assertion then rejects.
      _exit(2);
    }
    // Killed with no close or flush; _exit(3) runs only if the signal fails to end the process.
    raise(SIGKILL);
    _exit(3);
  }
  int status = 0;
  // The child is reaped before the file is reopened.
  waitpid(child, &status, 0);
  // The child must have died by the signal, not by exiting.
  ASSERT_TRUE(WIFSIGNALED(status));
  db = Database::open(file);
  auto rs = db->openRecordset(QStringLiteral("Main"));
  EXPECT_EQ(rs->value(0).toText(), QStringLiteral("編集済み"));
  rs->moveLast();
  EXPECT_EQ(rs->recordCount(), 3);
}

TEST_F(DatabaseTest, CompactingKeepsEverything) {
  makeMain(50);
  // Deleting 40 of the 50 rows leaves free space for compact to drop.
  db->execute(QStringLiteral("DELETE FROM [Main] WHERE [番号] <= 40"));
  db->close();
  // Compacts the closed file into a new one; the source remains and is used again below.
  Database::compact(path(QStringLiteral("test.sqlite")), path(QStringLiteral("small.sqlite")));
  auto small = Database::open(path(QStringLiteral("small.sqlite")));
  auto rs = small->openRecordset(QStringLiteral("Main"));
  rs->moveLast();
  EXPECT_EQ(rs->recordCount(), 10);
  // The catalogue's 20-wide 名前 travels with the data.
  EXPECT_EQ(small->tableDef(QStringLiteral("Main")).fields[0].size, 20);
  EXPECT_EQ(engineErrorOf([&] {
              // This time the destination small.sqlite already exists.
              Database::compact(path(QStringLiteral("test.sqlite")), path(QStringLiteral("small.sqlite")));
            }),
            3204);
}

TEST_F(DatabaseTest, RepairRebuildsADamagedFile) {
  makeMain(2000);
  db->close();
  const QString file = path(QStringLiteral("test.sqlite"));
  EXPECT_FALSE(Database::repair(file));  // a sound file is left alone
  // Damage one page in the middle of the table's data.
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const qint64 size = f.size();
  // Half the file's size rounded down to a 4096-byte boundary, plus 100. For a 409600-byte file,
  // 204800 / 4096 = 50 pages, so writing starts at 204900, inside one page.
  f.seek(size / 2 / 4096 * 4096 + 100);
  // 200 bytes, all 0xAB, within that single page.
  f.write(QByteArray(200, '\xAB'));
  f.close();
  // True now, since there was something to rebuild.
  EXPECT_TRUE(Database::repair(file));
  db = Database::open(file);
  auto rs = db->openRecordset(QStringLiteral("Main"));
  rs->moveLast();
  EXPECT_GT(rs->recordCount(), 0);
  // Rows on the damaged page may be lost, but no more than the 2000 there were.
  EXPECT_LE(rs->recordCount(), 2000);
  EXPECT_EQ(db->tableDef(QStringLiteral("Main")).fields[0].size, 20);  // the catalogue survived
}
