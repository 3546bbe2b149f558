#include "OfficeDriverTestSupport.h"

#include "engine/JetTypes.h"
#include "engine/drivers/ExcelSheet.h"
#include "engine/drivers/ExcelXlsx.h"

namespace qy {


namespace {
using namespace qy::testing;

QString excel(const QString& path, bool header = true) {
  return QStringLiteral("Excel 5.0;HDR=%1;DATABASE=%2;").arg(header ? "Yes" : "No", path);
}
QString xls(const char* name) { return testDataDir(QStringLiteral("xls/") + name); }
QString xlsx(const char* name) { return testDataDir(QStringLiteral("xlsx/") + name); }

TEST(ExcelDriverFiles, EverySampleReadsOrIsRefused) {
  const QStringList files = sampleFiles(QStringLiteral("xls")) + sampleFiles(QStringLiteral("xlsx"));
  ASSERT_GT(files.size(), 40);
  int refused = 0;
  for (const QString& f : files) {
    SCOPED_TRACE(f.toStdString());
    if (readEverything(excel(f)) < 0) ++refused;
    if (readEverything(excel(f, false)) < 0) ++refused;
  }
  // BIFF2-4 worksheets, the encrypted workbook and the compound files FreeXL
  // cannot follow; everything else reads.
  EXPECT_LE(refused, 2 * 12);
}

TEST(ExcelDriverFiles, JapaneseSheetNamesAndText) {
  EXPECT_EQ(tablesOf(excel(xls("poi_12561-1.xls"))), QStringList{"作業リスト"});
  const TableContents t = readTable(excel(xls("poi_12561-1.xls")), "作業リスト$");
  EXPECT_EQ(t.columns.size(), 13u);
  EXPECT_EQ(t.rows.size(), 65u);
  EXPECT_EQ(tablesOf(excel(xls("calamine_issue219.xls"))), QStringList{"工作表1"});
  // Phonetic readings are not part of a cell's text.
  const TableContents p = readTable(excel(xlsx("sheetjs_phonetic_text.xlsx"), false), tablesOf(excel(xlsx("sheetjs_phonetic_text.xlsx")))[0]);
  ASSERT_FALSE(p.rows.empty());
  EXPECT_FALSE(p.rows[0][0].toText().isEmpty());
  EXPECT_EQ(p.rows[0][0].toText().indexOf(QStringLiteral("カン")), -1) << p.rows[0][0].toText().toStdString();
}

TEST(ExcelDriverFiles, Dates1904) {
  for (const QString& f : {xls("calamine_date_1904.xls"), xlsx("calamine_date_1904.xlsx")}) {
    SCOPED_TRACE(f.toStdString());
    const QString sheet = tablesOf(excel(f)).at(0);
    const TableContents t = readTable(excel(f, false), sheet);
    ASSERT_GE(t.rows.size(), 2u);
    EXPECT_EQ(t.columns[0].type, 8);
    EXPECT_EQ(t.rows[0][0].asDate().toDateTime().date(), QDate(2021, 1, 1));
    EXPECT_EQ(t.rows[1][0].asDate().toDateTime().date(), QDate(2021, 1, 2));
  }
}

TEST(ExcelDriverFiles, HiddenSheetsAreListed) {
  EXPECT_EQ(tablesOf(excel(xlsx("calamine_any_sheets.xlsx"))).join(",").toStdString(), "Visible,Hidden,VeryHidden");  // the chart sheet holds no cells
  EXPECT_EQ(tablesOf(excel(xlsx("poi_SampleSS.xlsx"))),
            (QStringList{"First Sheet", "Sheet Number 2", "Sheet3"}));
}

TEST(ExcelDriverFiles, InlineStrings) {
  const QString f = xlsx("calamine_inlineStr_with_value.xlsx");
  const TableContents t = readTable(excel(f, false), tablesOf(excel(f)).at(0));
  ASSERT_FALSE(t.rows.empty());
  EXPECT_TRUE(t.rows[0][0].isText());
  EXPECT_FALSE(t.rows[0][0].toText().isEmpty());
}

TEST(ExcelDriverErrors, MissingMislabelledAndTruncatedFiles) {
  QTemporaryDir dir;
  try {
    tablesOf(excel(dir.filePath("none.xls")));
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3024);
  }
  try {
    readTable(excel(xls("poi_SampleSS.xls")), "No Such Sheet");
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3011);
  }
  // Other kinds of file under the Excel extensions.
  const std::vector<std::pair<QString, QString>> mislabelled = {
      {testDataDir("mdb/jackcess_testV1997.mdb"), "a.xls"},
      {testDataDir("docx/") + QDir(testDataDir("docx")).entryList(QDir::Files).value(0), "b.xlsx"},
      {testDataDir("wk/sheetjs_write_L2.wk1"), "c.xlsx"},
  };
  for (const auto& [from, name] : mislabelled) {
    SCOPED_TRACE(name.toStdString());
    QFile::copy(from, dir.filePath(name));
    EXPECT_EQ(readEverything(excel(dir.filePath(name))), -1);
  }
  // Truncated copies of every sample.
  for (const QString& f : sampleFiles("xls") + sampleFiles("xlsx")) {
    const qint64 size = QFileInfo(f).size();
    for (qint64 cut : {qint64(0), qint64(7), size / 3, size / 2, size - 1}) {
      SCOPED_TRACE(QString(f + " cut at " + QString::number(cut)).toStdString());
      readEverything(excel(truncatedCopy(f, cut, dir)));
    }
  }
}

TEST(ExcelColumnTypes, InferredFromTheCells) {
  using C = SheetCell;
  struct Case {
    const char* what;
    std::vector<SheetCell> cells;
    int type, size;
  };
  const std::vector<Case> cases = {
      {"whole numbers", {C::ofNumber(1), C::ofNumber(-2), {}}, 4, 4},
      {"beyond a long", {C::ofNumber(1), C::ofNumber(3e9)}, 7, 8},
      {"fractions", {C::ofNumber(1), C::ofNumber(2.5)}, 7, 8},
      {"dates", {C::ofDate(45000), C::ofDate(45000.5)}, 8, 8},
      {"booleans", {C::ofBoolean(true), C::ofBoolean(false)}, 1, 1},
      {"numbers and text", {C::ofNumber(12345), C::ofText("ab")}, 10, 5},
      {"dates and numbers", {C::ofDate(45000), C::ofNumber(1)}, 10, 10},
      {"Japanese text counts CP932 bytes", {C::ofText("日本語")}, 10, 6},
      {"255 bytes stays text", {C::ofText(QString(255, 'x'))}, 10, 255},
      {"256 bytes is memo", {C::ofText(QString(128, u'あ'))}, 12, 0},
      {"nothing at all", {{}, C::ofText("")}, 10, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColumnTypeGuess g;
    for (const SheetCell& cell : c.cells) g.add(cell);
    EXPECT_EQ(g.column("x"), (ForeignColumn{"x", c.type, c.size}));
  }
}

TEST(ExcelColumnTypes, HeaderNames) {
  using C = SheetCell;
  const std::vector<SheetCell> header = {C::ofText(" Name "), {}, C::ofText("name"), C::ofText("a.b[c]"),
                                         C::ofNumber(2024), C::ofText("NAME")};
  EXPECT_EQ(sheetColumnNames(header, 7),
            (std::vector<QString>{"Name", "F2", "name1", "a#b_c_", "2024", "NAME2", "F7"}));
}

TEST(ExcelColumnTypes, NumberFormatsThatShowDates) {
  struct Case {
    int id;
    const char* code;
    bool date;
  };
  const std::vector<Case> cases = {
      {14, "", true},           {22, "", true},         {45, "", true},        {2, "", false},
      {164, "yyyy/m/d", true},  {164, "[h]:mm", true},  {164, "0.00E+00", false},
      {164, "[Red]0.00", false}, {164, "\"day\" 0", false}, {164, "General", false},
      {164, "[$-411]ggge\"年\"m\"月\"d\"日\"", true},   {164, "#,##0;[Red]-#,##0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(XlsxWorkbook::isDateFormat(c.id, QString::fromUtf8(c.code)), c.date) << c.code;
}

TEST(ExcelWrite, XlsxRoundTripOfEveryType) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.xlsx");
  const QString connect = QStringLiteral("Excel 12.0;DATABASE=%1;").arg(path);
  const std::vector<ForeignColumn> columns = {{"yes/no", 1, 1},   {"byte", 2, 1},    {"integer", 3, 2},
                                              {"long", 4, 4},     {"currency", 5, 8}, {"single", 6, 4},
                                              {"double", 7, 8},   {"date", 8, 8},     {"text", 10, 50},
                                              {"memo", 12, 0},    {"binary", 11, 0}};
  const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 20));
  const std::vector<std::vector<Value>> rows = {
      {Value::boolean(true), Value::int16(200), Value::int16(-32768), Value::int32(2147483647),
       Value::currency(Currency::fromDouble(1234.5678)), Value::single(1.5f), Value::dbl(-0.125),
       Value::date(Date::fromDateTime(when)), Value::text("髙橋①"), Value::text(QString(300, u'メ')), Value::null()},
      {Value::boolean(false), Value::int16(0), Value::int16(7), Value::int32(-5), Value::currency(Currency::fromDouble(-2)),
       Value::single(-3.25f), Value::dbl(1e300), Value::date(Date::fromDate(QDate(1900, 3, 1))), Value::text("a"),
       Value::text("短い"), Value::null()},
      // Nulls everywhere but the text (a row of nothing but Nulls is not
      // told apart from the end of the sheet).
      {Value::null(), Value::null(), Value::null(), Value::null(), Value::null(), Value::null(), Value::null(),
       Value::null(), Value::text("z"), Value::null(), Value::null()},
  };
  const ConnectString c = ConnectString::parse(connect);
  ASSERT_TRUE(driverFor(c).canWrite());
  {
    auto w = driverFor(c).createTable(c, "データ", columns);
    for (const auto& r : rows) w->writeRow(r);
    EXPECT_FALSE(QFile::exists(path));  // written only on finish
    w->finish();
  }
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_EQ(tablesOf(connect), QStringList{"データ"});
  const TableContents back = readTable(connect, "データ");
  // The binary column has its heading and no cells: text.
  ASSERT_EQ(back.columns.size(), columns.size());
  ASSERT_EQ(back.rows.size(), 3u);
  const std::vector<int> readTypes = {1, 4, 4, 4, 7, 7, 7, 8, 10, 12, 10};
  for (size_t i = 0; i < back.columns.size(); ++i) {
    SCOPED_TRACE(columns[i].name.toStdString());
    EXPECT_EQ(back.columns[i].name, columns[i].name);
    EXPECT_EQ(back.columns[i].type, readTypes[i]);
    for (size_t r = 0; r < rows.size(); ++r) {
      const Value v = convertForField(back.rows[r][i], columns[i].type, columns[i].size ? columns[i].size : 255);
      if (columns[i].type == 12) EXPECT_EQ(back.rows[r][i].isNull() ? QString() : back.rows[r][i].toText(), rows[r][i].isNull() ? QString() : rows[r][i].toText());
      else EXPECT_EQ(v, rows[r][i]) << r << ": " << v.toText().toStdString() << " vs " << rows[r][i].toText().toStdString();
    }
  }
}

TEST(ExcelWrite, AbandonedWriterLeavesNoFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("gone.xlsx");
  const ConnectString c = ConnectString::parse(QStringLiteral("Excel 12.0;DATABASE=%1;").arg(path));
  {
    auto w = driverFor(c).createTable(c, "S", {{"a", 10, 10}});
    w->writeRow({Value::text("x")});
  }
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace qy
