// The dBASE driver: the shared tables with their memo files and code pages,
// damaged and foreign files, and the export round trip.
#include "DriverTestSupport.h"

#include "model/FieldTypes.h"
#include "model/ShiftJis.h"

#include <QFileInfo>

namespace qy::test {
namespace {

QString dbaseConnect(const QString& folder) { return QStringLiteral("dBASE 5.0;DATABASE=%1/;").arg(folder); }
QString dbfDir() { return testDataDir("dbf"); }

int errorOf(const QString& connect, const QString& table) {
  try {
    readTable(connect, table);
  } catch (const EngineError& e) {
    EXPECT_FALSE(e.description().isEmpty());
    return e.number();
  }
  return 0;
}

TEST(DbaseDriver, EveryTestTableReadsOrFailsCleanly) {
  const ConnectString c = ConnectString::parse(dbaseConnect(dbfDir()));
  QStringList tables = driverFor(c).tableNames(c);
  EXPECT_EQ(tables.size(), 16);  // the .dbf files; memo files are not tables
  // Formats this program does not read, and a header whose record length
  // disagrees with its fields.
  const QStringList refused{"dbase_02.dbf", "sheetjs_d11.dbf", "dbasers_stations_with_deleted.dbf"};
  for (const QString& t : tables) {
    SCOPED_TRACE(t.toStdString());
    EXPECT_EQ(errorOf(dbaseConnect(dbfDir()), t), refused.contains(t) ? 3274 : 0);
  }
}

TEST(DbaseDriver, KnownContentsOfTheTestTables) {
  struct Case {
    const char* table;
    size_t rows;
    const char* column;
    size_t row;
    QString expected;
  };
  const Case cases[] = {
      {"dbase_03.dbf", 14, "Point_ID", 0, QStringLiteral("0507121")},
      {"dbase_30", 34, "CAPTION", 1, QStringLiteral("Granny's Turkeys")},
      {"dbase_83.dbf", 67, "NAME", 0, QStringLiteral("Assorted Petits Fours")},
      {"dbase_8b.dbf", 10, "MEMO", 1, QStringLiteral("Second memo")},
      {"dbfread_memotest.dbf", 2, "MEMO", 1, QStringLiteral("Bob memo")},
      {"dbfread_people.dbf", 2, "NAME", 1, QStringLiteral("Bob")},  // the deleted record is left out
      {"cp1251.dbf", 4, "NAME", 1, QStringLiteral("больничное")},
      {"dbase_03_cyrillic.dbf", 2, "ШАР", 1, QStringLiteral("Культ")},  // UTF-8 without a code page
      {"dbasers_cp936.dbf", 1, "TEST", 0, QStringLiteral("测试中文")},
      {"sheetjs_wps_write.dbf", 3, "N1", 0, QStringLiteral("TRUE")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    const Table t = readTable(dbaseConnect(dbfDir()), QString::fromLatin1(k.table));
    ASSERT_EQ(t.rows.size(), k.rows);
    size_t col = 0;
    while (col < t.columns.size() && t.columns[col].name != QString::fromUtf8(k.column)) ++col;
    ASSERT_LT(col, t.columns.size());
    EXPECT_EQ(t.rows[k.row][col].toText(), k.expected);
  }
}

TEST(DbaseDriver, FieldTypesAndMemos) {
  const Table vfp = readTable(dbaseConnect(dbfDir()), QStringLiteral("sheetjs_vfp3.dbf"));
  const std::vector<int> types{fieldtype::kText, fieldtype::kCurrency, fieldtype::kDouble, fieldtype::kDouble,
                               fieldtype::kDate, fieldtype::kDate,     fieldtype::kDouble, fieldtype::kLong,
                               fieldtype::kBoolean, fieldtype::kMemo,  fieldtype::kLongBinary, fieldtype::kText,
                               fieldtype::kMemo};
  ASSERT_EQ(vfp.columns.size(), types.size());  // the null flags field is hidden
  for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(vfp.columns[i].type, types[i]) << i;
  EXPECT_EQ(vfp.rows[0][1], Value::currency(Currency{1234500}));
  EXPECT_EQ(vfp.rows[0][7], Value::int32(123234));
  EXPECT_TRUE(vfp.rows[0][9].isNull());  // its memo file is missing

  const Table memo = readTable(dbaseConnect(dbfDir()), QStringLiteral("dbase_30.dbf"));
  bool found = false;
  for (const auto& row : memo.rows)
    for (const Value& v : row) found = found || (v.isText() && v.asText().startsWith(QLatin1String("Domestic Life\r\n")));
  EXPECT_TRUE(found);
  const Table iii = readTable(dbaseConnect(dbfDir()), QStringLiteral("dbase_83.dbf"));
  EXPECT_TRUE(iii.rows[0][11].toText().startsWith(QLatin1String("Our Original assortment")));
}

TEST(DbaseDriver, DamagedAndForeignFiles) {
  QTemporaryDir dir;
  writeFile(dir.filePath(QStringLiteral("picture.dbf")), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20));
  EXPECT_EQ(errorOf(dbaseConnect(dir.path()), QStringLiteral("picture.dbf")), 3274);
  EXPECT_EQ(errorOf(dbaseConnect(dir.path()), QStringLiteral("absent.dbf")), 3011);
  EXPECT_EQ(errorOf(dbaseConnect(dir.path() + QStringLiteral("/none")), QStringLiteral("a.dbf")), 3044);
  // Truncated copies, memo files cut as well: a clean error or rows.
  for (const char* name : {"dbase_03.dbf", "dbase_30.dbf", "dbase_83.dbf", "dbase_8b.dbf", "sheetjs_vfp3.dbf"}) {
    const QString src = testDataDir("dbf/") + QString::fromLatin1(name);
    const QByteArray bytes = fileBytes(src);
    const QString stem = QFileInfo(src).completeBaseName();
    for (const char* memoExt : {".dbt", ".fpt"}) {
      const QByteArray memo = fileBytes(testDataDir("dbf/") + stem + QString::fromLatin1(memoExt));
      if (!memo.isEmpty()) writeFile(dir.filePath(stem + QString::fromLatin1(memoExt)), memo.left(memo.size() / 2));
    }
    for (qsizetype cut : cutPoints(bytes.size())) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
      writeFile(dir.filePath(stem + QStringLiteral(".dbf")), bytes.left(cut));
      const int error = errorOf(dbaseConnect(dir.path()), stem + QStringLiteral(".dbf"));
      EXPECT_TRUE(error == 0 || error == 3274) << error;
    }
    // Whole table, half its memo file: memos past the cut are Null.
    writeFile(dir.filePath(stem + QStringLiteral(".dbf")), bytes);
    EXPECT_EQ(errorOf(dbaseConnect(dir.path()), stem + QStringLiteral(".dbf")), 0);
  }
}

TEST(DbaseDriver, CorruptedHeadersReadOrFailCleanly) {
  QTemporaryDir dir;
  for (const char* name : {"dbase_03.dbf", "dbase_30.dbf", "sheetjs_vfp3.dbf"}) {
    const QByteArray bytes = fileBytes(testDataDir("dbf/") + QString::fromLatin1(name));
    // Version, record count, header and record lengths, language driver, the
    // first field's type, width and decimals, and the header's last byte.
    const int headerLength = uchar(bytes[8]) | uchar(bytes[9]) << 8;
    for (int at : {0, 4, 7, 8, 9, 10, 11, 29, 43, 48, 49, headerLength - 1}) {
      for (char value : {'\x00', '\xFF', '\x7F'}) {
        SCOPED_TRACE(std::string(name) + " byte " + std::to_string(at) + " = " + std::to_string(uchar(value)));
        QByteArray copy = bytes;
        copy[at] = value;
        writeFile(dir.filePath(QStringLiteral("c.dbf")), copy);
        const int error = errorOf(dbaseConnect(dir.path()), QStringLiteral("c.dbf"));
        EXPECT_TRUE(error == 0 || error == 3274) << error;
      }
    }
  }
}

TEST(DbaseDriver, ExportReadsBackWithEveryType) {
  QTemporaryDir dir;
  const ConnectString c = ConnectString::parse(dbaseConnect(dir.path()));
  const std::vector<ForeignColumn> columns{
      {QStringLiteral("yes/no"), fieldtype::kBoolean, 1}, {QStringLiteral("byte"), fieldtype::kByte, 1},
      {QStringLiteral("integer"), fieldtype::kInteger, 2}, {QStringLiteral("long"), fieldtype::kLong, 4},
      {QStringLiteral("currency"), fieldtype::kCurrency, 8}, {QStringLiteral("single"), fieldtype::kSingle, 4},
      {QStringLiteral("double"), fieldtype::kDouble, 8}, {QStringLiteral("date"), fieldtype::kDate, 8},
      {QStringLiteral("binary"), fieldtype::kLongBinary, 0}, {QStringLiteral("氏名フリガナ"), fieldtype::kText, 7},
      {QStringLiteral("氏名フリガナ二"), fieldtype::kText, 20}, {QStringLiteral("memo"), fieldtype::kMemo, 0}};
  const QString longMemo = QString(600, QChar(u'長')) + QStringLiteral("\r\n終");
  const std::vector<std::vector<Value>> rows{
      {Value::boolean(true), Value::int16(255), Value::int16(-32768), Value::int32(-2147483647 - 1),
       Value::currency(Currency{-12345678}), Value::single(1.5f), Value::dbl(-2.5e-10), Value::date(Date{45293}),
       Value::bytes("\x01"), Value(QStringLiteral("あいうえ")), Value(QStringLiteral("①髙")), Value(longMemo)},
      {Value::boolean(false), Value::null(), Value::int16(7), Value::int32(2147483647), Value::currency(Currency{10000}),
       Value::null(), Value::dbl(0.1), Value::null(), Value::null(), Value::null(), Value(QStringLiteral("ab")),
       Value(QStringLiteral("短い"))},
  };
  {
    auto w = driverFor(c).createTable(c, QStringLiteral("out"), columns);
    for (const auto& r : rows) w->writeRow(r);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("out.*")}).isEmpty());
    w->finish();
  }
  {
    auto w = driverFor(c).createTable(c, QStringLiteral("gone.dbf"), columns);
    w->writeRow(rows[0]);
  }
  // Nothing to write: refused, and no file is left behind.
  try {
    driverFor(c).createTable(c, QStringLiteral("pictures"), {{QStringLiteral("p"), fieldtype::kLongBinary, 0}});
    ADD_FAILURE() << "a table of long binary fields only was made";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3051);
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("out.dbf"), QStringLiteral("out.dbt")}));

  const Table back = readTable(dbaseConnect(dir.path()), QStringLiteral("out.dbf"));
  const QStringList names{"yes/no", "byte", "integer", "long", "currency", "single", "double", "date",
                          "氏名フリガ",  // 10 bytes of code page 932
                          "氏名フリ1", "memo"};
  ASSERT_EQ(back.columns.size(), size_t(names.size()));
  for (size_t i = 0; i < back.columns.size(); ++i) EXPECT_EQ(back.columns[i].name, names[qsizetype(i)]);
  EXPECT_EQ(back.columns[8].type, fieldtype::kText);
  EXPECT_EQ(back.columns[8].size, 7);
  ASSERT_EQ(back.rows.size(), 2u);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t col = 0, src = 0; col < back.columns.size(); ++col, ++src) {
      if (columns[src].type == fieldtype::kLongBinary) ++src;
      SCOPED_TRACE(names[qsizetype(col)].toStdString() + " row " + std::to_string(r));
      const Value& want = rows[r][src];
      const Value& got = back.rows[r][col];
      // A text cut to its field stops before a character it would split.
      if (want.isText() && columns[src].size == 7) EXPECT_EQ(got, Value(QStringLiteral("あいう")));
      else expectReadBack(want, got);
    }
  }
  // A table marked as code page 932.
  EXPECT_EQ(uchar(fileBytes(dir.filePath(QStringLiteral("out.dbf")))[29]), 0x13);
}

}  // namespace
}  // namespace qy::test
