// The HTML driver: the shared pages, the shape of tables (spans, nesting,
// line breaks), encodings, damaged pages and the export round trip.
#include "DriverTestSupport.h"

#include "model/FieldTypes.h"
#include "model/ShiftJis.h"

namespace qy::test {
namespace {

// Builds the import connect string for one page: HDR=Yes makes the first row of each table its
// column names, and HDR=No reads that row as data. For example, importConnect("p.html", false)
// gives "HTML Import;HDR=No;DATABASE=p.html;".
QString importConnect(const QString& page, bool header = true) {
  return QStringLiteral("HTML Import;HDR=%1;DATABASE=%2;").arg(header ? "Yes" : "No", page);
}

// Always asks with a header row, and takes the driver from what driverFor picks for the parsed
// string, so the names are the ones an import would offer.
QStringList namesOf(const QString& page) {
  const ConnectString c = ConnectString::parse(importConnect(page));
  return driverFor(c).tableNames(c);
}

// Gives the number of the EngineError that f throws, or 0 when f returns normally; any other
// exception passes through to the test.
int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EngineError& e) {
    return e.number();
  }
  return 0;
}

// Each page in the html test data must read through with result 0 and give at least one row, so a
// page that parses to nothing fails here too.
TEST(HtmlDriver, EveryTestPageReadsToTheEnd) {
  for (const QString& f : testDataFiles("html")) {
    SCOPED_TRACE(f.toStdString());
    int rows = 0;
    EXPECT_EQ(readEverything(importConnect(f), &rows), 0);
    EXPECT_GT(rows, 0);
  }
}

TEST(HtmlDriver, KnownContentsOfTheTestPages) {
  // The small page has one table of two data rows; its id column must be typed long, and the
  // second column must keep its non-Latin text.
  const QString one = testData("html/frictionless_table1.html");
  EXPECT_EQ(namesOf(one), QStringList{QStringLiteral("Table1")});
  const Table t = readTable(importConnect(one), QStringLiteral("Table1"));
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.columns[0].name, QStringLiteral("id"));
  EXPECT_EQ(t.columns[0].type, fieldtype::kLong);
  EXPECT_EQ(t.rows[1][1], Value(QStringLiteral("中国人")));

  const QString three = testData("html/frictionless_table3.html");
  EXPECT_EQ(namesOf(three), (QStringList{"Table1", "Table2", "Table3"}));
  EXPECT_EQ(readTable(importConnect(three), QStringLiteral("Table2")).rows[0][1], Value(QStringLiteral("english")));
  EXPECT_EQ(readTable(importConnect(three), QStringLiteral("Table3")).rows[1][1], Value(QStringLiteral("עברית")));

  // The header row is read as data here, and every text cell is searched: the test passes only if
  // a line break inside a cell comes back as CR LF after "abc".
  const Table crlf = readTable(importConnect(testData("html/sheetjs_crlf.htm"), false), QStringLiteral("Table1"));
  bool lineBreak = false;
  for (const auto& row : crlf.rows)
    for (const Value& v : row) lineBreak = lineBreak || (v.isText() && v.asText().contains(QLatin1String("abc\r\n")));
  EXPECT_TRUE(lineBreak);

  // The long page must give all 57 of its tables, one name each.
  const QStringList jlreq = namesOf(testData("html/w3c_jlreq_ja.html"));
  EXPECT_EQ(jlreq.size(), 57);
}

TEST(HtmlDriver, TablesKeepTheirShape) {
  QTemporaryDir dir;
  const QString page = dir.filePath(QStringLiteral("p.html"));
  // The table inside the script's string must not count, and the caption's spaces and line break
  // must collapse into the single space of its name.
  writeFile(page, R"(<html><head><script>var t = "<table><tr><td>no</td></tr></table>";</script></head><body>
<table><caption> 会員
 一覧 </caption>
<tr><th>名前</th><th colspan="2">住所</th><th>コード</th></tr>
<tr><td rowspan="2">山田   太郎</td><td>東京<br>千代田</td><td>x</td><td style="mso-number-format:'\@'">0123</td></tr>
<tr><td>大阪</td><td>y</td><td>45</td></tr>
<tr><td>内<table><tr><td>inner</td><td>cell</td></tr></table>外</td><td></td><td>z</td><td>6</td></tr>
<tr><td>&nbsp;</td><td> </td></tr>
</table>
<table><tr><td>second</td></tr></table>
</body></html>)");
  // The names follow the order in which the tables start: the caption names the outer table, the
  // table nested in one of its cells is Table2, and the last table is Table3.
  EXPECT_EQ(namesOf(page), (QStringList{"会員 一覧", "Table2", "Table3"}));
  const Table t = readTable(importConnect(page), QStringLiteral("会員 一覧"));
  ASSERT_EQ(t.columns.size(), 4u);
  EXPECT_EQ(t.columns[1].name, QStringLiteral("住所"));
  EXPECT_EQ(t.columns[2].name, QStringLiteral("F3"));  // under the spanned heading
  EXPECT_EQ(t.columns[3].type, fieldtype::kText);     // marked as text
  ASSERT_EQ(t.rows.size(), 3u);                        // the blank row is left out
  // Runs of spaces inside a cell collapse to one.
  EXPECT_EQ(t.rows[0][0], Value(QStringLiteral("山田 太郎")));
  // A br inside a cell becomes CR LF in the value.
  EXPECT_EQ(t.rows[0][1], Value(QStringLiteral("東京\r\n千代田")));
  // The mso-number-format of the cell keeps the leading zero, so the value stays text.
  EXPECT_EQ(t.rows[0][3], Value(QStringLiteral("0123")));
  EXPECT_TRUE(t.rows[1][0].isNull());  // covered by the row span above
  EXPECT_EQ(t.rows[1][1], Value(QStringLiteral("大阪")));
  EXPECT_EQ(t.rows[1][3], Value(QStringLiteral("45")));
  // Text around a nested table is joined by a line break, and the nested table's cells are left
  // out of the outer cell.
  EXPECT_EQ(t.rows[2][0], Value(QStringLiteral("内\r\n外")));
  // The nested table has only data rows, so it is read with HDR=No; its one row has "cell" as the
  // second value.
  const Table inner = readTable(importConnect(page, false), QStringLiteral("Table2"));
  ASSERT_EQ(inner.rows.size(), 1u);
  EXPECT_EQ(inner.rows[0][1], Value(QStringLiteral("cell")));
}

TEST(HtmlDriver, DeclaredShiftJisIsReadAsCodePage932) {
  QTemporaryDir dir;
  const QString page = dir.filePath(QStringLiteral("sjis.htm"));
  // The text is written as Shift_JIS bytes under a meta tag that declares that charset, and it
  // must decode back to exactly the same text.
  const QString text = QStringLiteral("①髙橋ｶﾅ");
  writeFile(page, "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\"></head>"
                  "<body><table><tr><td>n</td></tr><tr><td>" +
                      *encodeShiftJis(text) + "</td></tr></table></body></html>");
  const Table t = readTable(importConnect(page), QStringLiteral("Table1"));
  ASSERT_EQ(t.rows.size(), 1u);
  EXPECT_EQ(t.rows[0][0], Value(text));
}

TEST(HtmlDriver, MissingDamagedAndForeignPages) {
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("picture.html"));
  // These are 20 bytes of a PNG header under an .html name; the length is given because the bytes
  // hold NULs, at which a plain C string would end.
  writeFile(png, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20));
  // A file that is not a page fails with 3274, and a file that does not exist fails with 3024.
  EXPECT_EQ(errorOf([&] { namesOf(png); }), 3274);
  EXPECT_EQ(errorOf([&] { namesOf(dir.filePath(QStringLiteral("absent.html"))); }), 3024);
  // A page without tables has no table names (the importer reports it).
  const QString plain = dir.filePath(QStringLiteral("plain.html"));
  writeFile(plain, "<html><body><p>no tables here</p></body></html>");
  EXPECT_TRUE(namesOf(plain).isEmpty());
  // Tables nested without end are counted up to a depth.
  QByteArray deep = "<html><body>";
  // 5000 tables, each opened inside the last and never closed, must not exhaust the stack.
  for (int i = 0; i < 5000; ++i) deep += "<table><tr><td>x";
  writeFile(plain, deep);
  // Only 64 nesting levels are counted as tables; deeper ones give no names.
  EXPECT_EQ(namesOf(plain).size(), 64);
  // Asking for a table that the page does not have fails with 3011.
  EXPECT_EQ(errorOf([&] { readTable(importConnect(testData("html/frictionless_table1.html")), QStringLiteral("Nope")); }),
            3011);
  // Cut anywhere, a page still parses: whatever tables were started are read.
  for (const char* name : {"html/w3c_jlreq_ja.html", "html/sheetjs_crlf.htm", "html/frictionless_table3.html"}) {
    // The first part of the long page holds tables enough.
    const QByteArray bytes = fileBytes(testData(name)).left(200000);
    // Each prefix of the page is written over the same file, and whatever tables it starts must
    // read through with result 0.
    for (qsizetype cut : cutPoints(bytes.size())) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
      const QString copy = dir.filePath(QStringLiteral("cut.html"));
      writeFile(copy, bytes.left(cut));
      EXPECT_EQ(readEverything(importConnect(copy)), 0);
    }
  }
}

TEST(HtmlDriver, ExportReadsBackWithEveryType) {
  QTemporaryDir dir;
  // The export database is the directory, written with a trailing slash; each table created in it
  // becomes a file.
  const ConnectString out = ConnectString::parse(QStringLiteral("HTML Export;HDR=Yes;DATABASE=%1/;").arg(dir.path()));
  // There is one column of each exported type, given as name, field type and size.
  const std::vector<ForeignColumn> columns{
      {QStringLiteral("yes/no"), fieldtype::kBoolean, 1}, {QStringLiteral("byte"), fieldtype::kByte, 1},
      {QStringLiteral("single"), fieldtype::kSingle, 4},   {QStringLiteral("integer"), fieldtype::kInteger, 2},
      {QStringLiteral("long"), fieldtype::kLong, 4},       {QStringLiteral("currency"), fieldtype::kCurrency, 8},
      {QStringLiteral("double"), fieldtype::kDouble, 8},   {QStringLiteral("date"), fieldtype::kDate, 8},
      {QStringLiteral("binary"), fieldtype::kLongBinary, 0}, {QStringLiteral("text"), fieldtype::kText, 50},
      {QStringLiteral("memo"), fieldtype::kMemo, 0}};
  // The first row holds values at the ends of their ranges (255 for byte, the smallest 16-bit
  // integer, the largest 32-bit integer), a text with a leading zero, and a memo with markup
  // characters, a quote and a line break that the export must escape. The second row has Nulls in
  // the columns that allow them.
  const std::vector<std::vector<Value>> rows{
      {Value::boolean(true), Value::int16(255), Value::single(1.5f), Value::int16(-32768), Value::int32(2147483647), Value::currency(Currency{-12345678}),
       Value::dbl(0.1), Value::date(Date{45293.5}), Value::bytes("\x01"), Value(QStringLiteral("007")),
       Value(QStringLiteral("<b>&\"</b>\r\n二行目"))},
      {Value::boolean(false), Value::null(), Value::single(-0.25f), Value::int16(5), Value::null(), Value::currency(Currency{10000}), Value::dbl(-2.5e-10),
       Value::date(Date{45293}), Value::null(), Value(QStringLiteral("①髙")), Value::null()},
  };
  {
    // The writer lives in its own block, so it is finished and destroyed before the file is read
    // back.
    auto w = driverFor(out).createTable(out, QStringLiteral("一覧.html"), columns);
    for (const auto& r : rows) w->writeRow(r);
    w->finish();
  }
  const QString page = dir.filePath(QStringLiteral("一覧.html"));
  // The table is named after the file, without the .html.
  EXPECT_EQ(namesOf(page), QStringList{QStringLiteral("一覧")});
  const Table back = readTable(importConnect(page), QStringLiteral("一覧"));
  // The expected types on reading back, in column order: byte and integer come back as long,
  // single and currency as double, and binary as text.
  const std::vector<int> types{fieldtype::kBoolean, fieldtype::kLong, fieldtype::kDouble, fieldtype::kLong,
                               fieldtype::kLong, fieldtype::kDouble,
                               fieldtype::kDouble,  fieldtype::kDate, fieldtype::kText, fieldtype::kText};
  expectTableReadBack(back, columns, rows, types);
}

}  // namespace
}  // namespace qy::test
