/*
 * Tests the Excel driver on real .xls and .xlsx samples and on workbooks built here: xlsx parts
 * zipped with libzip, BIFF8 and BIFF5 record streams packed into a compound file, and BIFF2 to
 * BIFF4 worksheets written as plain files. Each test builds a connect string with excel(), lists
 * sheets with tablesOf and reads them with readTable, then compares column names, the inferred
 * types and sizes, and the cell values. The byte builders stack from le16, le32 and record up to
 * biff8Workbook and compoundFile. Damaged, mislabelled or truncated files must end in an
 * EngineError and never in a crash. Further tests cover column-type guessing, header names, date
 * formats, importing into a Database, and writing an xlsx and reading it back.
 */
#include "OfficeDriverTestSupport.h"

#include "engine/Database.h"
#include "engine/JetTypes.h"
#include "engine/Recordset.h"
#include "engine/drivers/ExcelSheet.h"
#include "engine/drivers/ExcelXlsx.h"
#include "model/ShiftJis.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>

namespace qy {


namespace {
using namespace qy::testing;

// With header true the first row gives the column names; with false it is read as data, so a sheet
// read without a header has one row more.
QString excel(const QString& path, bool header = true) {
  return QStringLiteral("Excel 5.0;HDR=%1;DATABASE=%2;").arg(header ? "Yes" : "No", path);
}
// Paths of samples in the shared test data, under its xls and xlsx folders.
QString xls(const char* name) { return testData(QStringLiteral("xls/") + name); }
QString xlsx(const char* name) { return testData(QStringLiteral("xlsx/") + name); }

// Every sample is read twice, with and without a header row. A negative result from readEverything
// counts as a refusal.
TEST(ExcelDriverFiles, EverySampleReadsOrIsRefused) {
  const QStringList files = testDataFiles(QStringLiteral("xls")) + testDataFiles(QStringLiteral("xlsx"));
  // This guards against a data folder that is empty or not found, which would make the loop below
  // pass with nothing read.
  ASSERT_GT(files.size(), 40);
  int refused = 0;
  for (const QString& f : files) {
    SCOPED_TRACE(f.toStdString());
    // Only the sign of the result counts here; a row count or a zero both mean the file was read.
    if (readEverything(excel(f)) < 0) ++refused;
    // The same file is read again with its first row as data, so one refused workbook adds two
    // refusals.
    if (readEverything(excel(f, false)) < 0) ++refused;
  }
  // The encrypted workbook; everything else reads.
  EXPECT_EQ(refused, 2 * 1);
}

// Each case is a real BIFF2 to BIFF4 file, checked once with names and once headerless by cell
// position.
TEST(ExcelDriverFiles, WorksheetsOfExcel2To4) {
  // A file of records with one sheet, named after the file. The header row
  // gives the names; the values are read without it, by the sheet's rows
  // and columns (numbers in columns of text come as their text).
  struct Cell {
    // Indexes into the headerless read, where row 0 is the header row itself.
    size_t row, column;
    Value value;
  };
  struct Case {
    // File name under the xls folder; its base name is also the only sheet's name.
    const char* file;
    // The first column names only; the sheet may have more columns, which go unchecked.
    std::vector<QString> firstNames;
    // Rows counted without the header; the headerless read has one more.
    size_t rows;  // below the header
    // Spot checks of single cells, each commented with the kind of number record it comes from in
    // the file.
    std::vector<Cell> cells;
  };
  // In the first case the RK cell holds 376.2 in hundredths, yet the column is text, so it reads
  // as "376.2".
  const Case cases[] = {
      {"poi_testEXCEL_3.xls",
       {"Table C-13--Lemons: Utilization of production, by State, 1977/78", "F2", "F3"},
       34,
       {{5, 2, Value::text("376.2")},     // RK, in hundredths
        {19, 5, Value::text("67.032")},   // NUMBER
        {21, 2, Value::text("345.42")},   // FORMULA
        {34, 0, Value::text("Sources: National Agricultural Statistics Service and Economic Research Service, USDA.")}}},
      {"poi_testEXCEL_4.xls",
       {"Table 10 -- Examination Coverage:  Recommended and Average Recom", "F2"},
       162,
       {{12, 1, Value::text("168184400")},  // FORMULA
        {18, 1, Value::text("41716800")},   // RK
        {148, 0, Value::text("[7] Form 1040A is one of the two IRS individual income tax return “short forms.”")}}},
      {"sheetjs_crlf_CRLFX5_2.xls", {"Normal", "abcdef"}, 1,
       {{0, 1, Value::text("abc\ndef")}, {1, 0, Value::text("Formula")}, {1, 1, Value::text("abc\r\ndef")}}},
      {"sheetjs_crlf_CRLFX5_3.xls", {"Normal", "abcdef"}, 1,
       {{0, 1, Value::text("abc\ndef")}, {1, 1, Value::text("abc\r\ndef")}}},
      {"sheetjs_crlf_CRLFX5_4.xls", {"Normal", "abcdef"}, 1,
       {{0, 1, Value::text("abc\ndef")}, {1, 1, Value::text("abc\r\ndef")}}},
      {"xlrd_biff4_no_format_no_window2.xls", {"ID", "TOTAL", "MAIN", "SUB"}, 26,
       {{1, 1, Value::text("DOG & CAT PRODUCTS")}, {26, 2, Value::text("Giftware")}}},
  };
  // All cases share the expectations below, so one table of cases covers the files of each BIFF
  // version.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString f = xls(c.file);
    // completeBaseName drops only the last suffix, so "poi_testEXCEL_3.xls" gives the sheet
    // "poi_testEXCEL_3".
    const QString sheet = QFileInfo(f).completeBaseName();
    // Sheets are listed without the "$" that can be put after their name when a table is opened.
    EXPECT_EQ(tablesOf(excel(f)), QStringList{sheet});
    // The sheet opens with a trailing "$" here and without it below, so both forms must name the
    // same table.
    const TableContents named = readTable(excel(f), sheet + "$");
    // ASSERT rather than EXPECT, because the loop that follows indexes the first names.
    ASSERT_GE(named.columns.size(), c.firstNames.size());
    for (size_t i = 0; i < c.firstNames.size(); ++i) EXPECT_EQ(named.columns[i].name, c.firstNames[i]);
    EXPECT_EQ(named.rows.size(), c.rows);
    // Headerless read of the same sheet: the cell positions in the cases count the header row as
    // row 0.
    const TableContents t = readTable(excel(f, false), sheet);
    // The header row comes back as an ordinary data row, hence one row more than c.rows.
    ASSERT_EQ(t.rows.size(), c.rows + 1);
    for (const Cell& cell : c.cells) {
      // Stops the case before indexing a column the read did not produce.
      ASSERT_LT(cell.column, t.columns.size());
      EXPECT_EQ(t.rows[cell.row][cell.column], cell.value) << "row " << cell.row << " column " << cell.column;
    }
  }
}

// A sheet name and cells in Japanese from real files, and an xlsx whose text carries phonetic
// readings.
TEST(ExcelDriverFiles, JapaneseSheetNamesAndText) {
  // The sheet name is listed as written, Japanese characters included.
  EXPECT_EQ(tablesOf(excel(xls("poi_12561-1.xls"))), QStringList{"作業リスト"});
  // The "$" form of the Japanese name opens the same sheet; 13 columns and 65 rows below the
  // header.
  const TableContents t = readTable(excel(xls("poi_12561-1.xls")), "作業リスト$");
  EXPECT_EQ(t.columns.size(), 13u);
  EXPECT_EQ(t.rows.size(), 65u);
  EXPECT_EQ(tablesOf(excel(xls("calamine_issue219.xls"))), QStringList{"工作表1"});
  // Phonetic readings are not part of a cell's text.
  const TableContents p = readTable(excel(xlsx("sheetjs_phonetic_text.xlsx"), false), tablesOf(excel(xlsx("sheetjs_phonetic_text.xlsx")))[0]);
  // Checked before indexing, so an empty read fails here instead of reading past the end.
  ASSERT_FALSE(p.rows.empty());
  // The first cell must hold some text, or the check after it would pass with nothing read.
  EXPECT_FALSE(p.rows[0][0].toText().isEmpty());
  // The reading "カン" must not turn up anywhere in the cell's text, only the base text.
  EXPECT_EQ(p.rows[0][0].toText().indexOf(QStringLiteral("カン")), -1) << p.rows[0][0].toText().toStdString();
}

// The same 1904-based workbook saved as .xls and as .xlsx must give the same calendar dates.
TEST(ExcelDriverFiles, Dates1904) {
  for (const QString& f : {xls("calamine_date_1904.xls"), xlsx("calamine_date_1904.xlsx")}) {
    SCOPED_TRACE(f.toStdString());
    // at(0) throws when no sheet is listed, so a failure to list ends the case.
    const QString sheet = tablesOf(excel(f)).at(0);
    const TableContents t = readTable(excel(f, false), sheet);
    // The first two rows are needed for the two dates below.
    ASSERT_GE(t.rows.size(), 2u);
    // Type 8 is the date type, as the round-trip test further down lists for its "date" column.
    EXPECT_EQ(t.columns[0].type, 8);
    // The serials must already carry the 1904 offset; read as 1900-based they would land on
    // another day.
    EXPECT_EQ(t.rows[0][0].asDate().toDateTime().date(), QDate(2021, 1, 1));
    EXPECT_EQ(t.rows[1][0].asDate().toDateTime().date(), QDate(2021, 1, 2));
  }
}

// Hidden and very hidden sheets are listed like visible ones, in workbook order; the chart sheet
// is left out.
TEST(ExcelDriverFiles, HiddenSheetsAreListed) {
  EXPECT_EQ(tablesOf(excel(xlsx("calamine_any_sheets.xlsx"))).join(",").toStdString(), "Visible,Hidden,VeryHidden");  // the chart sheet holds no cells
  // The names of a real sample's sheets, spaces included, in workbook order.
  EXPECT_EQ(tablesOf(excel(xlsx("poi_SampleSS.xlsx"))),
            (QStringList{"First Sheet", "Sheet Number 2", "Sheet3"}));
}

// An inline-string cell that also carries a value must read as text that is not empty.
TEST(ExcelDriverFiles, InlineStrings) {
  const QString f = xlsx("calamine_inlineStr_with_value.xlsx");
  const TableContents t = readTable(excel(f, false), tablesOf(excel(f)).at(0));
  ASSERT_FALSE(t.rows.empty());
  // The cell must come back as text, not as a number taken from the value it also holds.
  EXPECT_TRUE(t.rows[0][0].isText());
  EXPECT_FALSE(t.rows[0][0].toText().isEmpty());
}

// A missing file, an unknown sheet, other formats under Excel extensions, and cut copies of every
// sample.
TEST(ExcelDriverErrors, MissingMislabelledAndTruncatedFiles) {
  QTemporaryDir dir;
  try {
    // The file is never created, so listing its sheets must throw 3024 rather than give an empty
    // list.
    tablesOf(excel(dir.filePath("none.xls")));
    // Reached only when no exception was thrown, which is itself a failure.
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3024);
  }
  try {
    // An unknown sheet in a workbook that does exist throws 3011, a number apart from the missing
    // file's.
    readTable(excel(xls("poi_SampleSS.xls")), "No Such Sheet");
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3011);
  }
  // Other kinds of file under the Excel extensions.
  const std::vector<std::pair<QString, QString>> mislabelled = {
      {testData("mdb/jackcess_testV1997.mdb"), "a.xls"},
      {testData("docx/") + QDir(testData("docx")).entryList(QDir::Files).value(0), "b.xlsx"},
      {testData("wk/sheetjs_write_L2.wk1"), "c.xlsx"},
  };
  // Each file is copied under a new name, so the reader only meets the wrong content behind the
  // Excel extension.
  for (const auto& [from, name] : mislabelled) {
    SCOPED_TRACE(name.toStdString());
    // The names differ from case to case, so the copy never meets a file already there, where
    // QFile::copy would fail.
    QFile::copy(from, dir.filePath(name));
    // Each mislabelled file must be refused as a whole, not read as a workbook.
    EXPECT_EQ(readEverything(excel(dir.filePath(name))), -1);
  }
  // Truncated copies of every sample.
  for (const QString& f : testDataFiles("xls") + testDataFiles("xlsx")) {
    // The cut points scale with each sample's size.
    const qint64 size = QFileInfo(f).size();
    // Cut at 0 gives an empty file, 7 a part of a signature, then a third, a half and one byte
    // short of the end.
    for (qint64 cut : {qint64(0), qint64(7), size / 3, size / 2, size - 1}) {
      SCOPED_TRACE(QString(f + " cut at " + QString::number(cut)).toStdString());
      // The result is not checked: each cut may read or be refused, but any exception other than
      // EngineError escapes readEverything and fails the test.
      readEverything(excel(truncatedCopy(f, cut, dir)));
    }
  }
}

// A workbook of one sheet "S" whose sheet part (and shared strings, when
// given) are the XML given, zipped with libzip.
QString minimalWorkbook(const QTemporaryDir& dir, const QString& name, const QByteArray& sheet,
                        const QByteArray& shared = {}, zip_int32_t sheetMethod = ZIP_CM_DEFAULT) {
  // The same name is reused within a test, so each workbook replaces the previous one.
  const QString path = dir.filePath(name);
  // The old file is removed first, so nothing from a prior archive is left in place.
  QFile::remove(path);
  int error = 0;
  // ZIP_TRUNCATE makes a new archive even if removing the file did not succeed.
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function that returns
  // void.
  EXPECT_NE(z, nullptr);
  // zip_source_buffer with a freep of 0 does not copy; libzip reads these bytes only when
  // zip_close writes the archive.
  std::vector<QByteArray> keep;  // libzip reads the buffers when the archive closes
  auto add = [&](const char* part, const QByteArray& xml) {
    keep.push_back(xml);
    // The pointer is taken from the copy held in keep, not from the caller's argument, so it stays
    // valid until the close.
    zip_source_t* src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
    EXPECT_GE(zip_file_add(z, part, src, ZIP_FL_OVERWRITE), 0);
  };
  // At most three parts are added, so the vector never reallocates while libzip holds pointers
  // into its elements.
  keep.reserve(4);
  // The workbook part only declares one sheet named "S"; every test here opens it as "S" or "S$".
  add("xl/workbook.xml",
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets>"
      "<sheet name=\"S\" sheetId=\"1\"/></sheets></workbook>");
  // The sheet part is always xl/worksheets/sheet1.xml.
  add("xl/worksheets/sheet1.xml", sheet);
  // The compression is set for the sheet part alone; tests that pass ZIP_CM_STORE or
  // ZIP_CM_DEFLATE get that method for it.
  EXPECT_EQ(zip_set_file_compression(z, zip_name_locate(z, "xl/worksheets/sheet1.xml", 0), sheetMethod, 0), 0);
  // A null shared (the default) adds no shared-strings part; an empty but non-null array would add
  // an empty part.
  if (!shared.isNull()) add("xl/sharedStrings.xml", shared);
  // Nothing is on disk until zip_close succeeds and returns 0.
  EXPECT_EQ(zip_close(z), 0);
  return path;
}

// Wraps the given row XML in a worksheet and its sheetData, under the default spreadsheetml
// namespace, with a UTF-8 declaration.
QByteArray sheetXml(const char* rows) {
  return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>") +
         rows + "</sheetData></worksheet>";
}

// One sheet with shared, inline, error, formula, string and boolean cells, a cell without a
// reference, and rows that skip numbers.
TEST(ExcelXlsxSheets, CellsOfEveryKindAndGapsBetweenRows) {
  QTemporaryDir dir;
  // Shared string 0 is "共有"; string 1 is two runs, "ru" and "ns", plus a phonetic reading that
  // must not be part of its text.
  const QByteArray shared =
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>共有</t></si>"
      "<si><r><t>ru</t></r><r><t>ns</t></r><rPh><t>よみ</t></rPh></si></sst>";
  // Row 2's second cell has no r attribute, so it takes the column after A2, which is B.
  const QString f = minimalWorkbook(
      dir, "kinds.xlsx",
      sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>c</t></is></c></row>"
               "<row r=\"2\"><c r=\"A2\"><v> 12 </v></c><c t=\"s\"><v>1</v></c><c r=\"C2\" t=\"e\"><v>#N/A</v></c></row>"
               "<row r=\"5\"><c r=\"A5\"><f>1+1</f><v>2</v></c><c r=\"B5\" t=\"str\"><v>x &amp; y</v></c>"
               "<c r=\"C5\" t=\"b\"><v>1</v></c></row>"
               "<row r=\"6\"><c r=\"A6\"/></row><row r=\"9\"></row>"),
      shared);
  // With a header, row 1 gives the names: A1 is shared string 0, B1 is empty, C1 is the inline
  // "c".
  const TableContents t = readTable(excel(f), "S$");
  ASSERT_EQ(t.columns.size(), 3u);
  // Column A holds only whole numbers (12 and 2), so it is type 4, long, of size 4.
  EXPECT_EQ(t.columns[0], (ForeignColumn{"共有", 4, 4}));
  // Column B has no name and is called "F2"; it is text sized by its longest value, "x & y", of 5
  // bytes.
  EXPECT_EQ(t.columns[1], (ForeignColumn{"F2", 10, 5}));
  // Column C holds only a boolean, since the #N/A error cell reads as Null and sets no type.
  EXPECT_EQ(t.columns[2], (ForeignColumn{"c", 1, 1}));
  // Rows 3 and 4 are rows of Nulls; rows 6 to 9 hold nothing and are left out.
  ASSERT_EQ(t.rows.size(), 4u);
  // " 12 " has spaces around it, yet it reads as the whole number 12.
  EXPECT_EQ(t.rows[0], (std::vector<Value>{Value::int32(12), Value::text("runs"), Value::null()}));
  // Rows 3 and 4 have no cells but lie before row 5, so each is a row of three Nulls.
  EXPECT_EQ(t.rows[1], (std::vector<Value>{Value::null(), Value::null(), Value::null()}));
  EXPECT_EQ(t.rows[2], t.rows[1]);
  // The formula cell reads as its stored value, 2; "&amp;" becomes "&".
  EXPECT_EQ(t.rows[3], (std::vector<Value>{Value::int32(2), Value::text("x & y"), Value::boolean(true)}));
}

// A cell in its shortest form reads as the same cell written out: it takes
// nothing from the cells before it (once it took their text, from where it
// had stood in the reader's buffer, even after the buffer was freed).
TEST(ExcelXlsxSheets, AnEmptyCellTakesNothingFromTheCellsBefore) {
  // Each of these empty forms sits between two numbers, and once after an inline text.
  QTemporaryDir dir;
  for (const char* empty : {"<c t=\"inlineStr\"/>", "<c t=\"inlineStr\"></c>", "<c/>", "<c t=\"str\"/>", "<c t=\"n\"/>"}) {
    SCOPED_TRACE(empty);
    // The second row puts text in the reader's hands just before the empty cell, so text left over
    // from earlier cells would show there.
    const QByteArray rows = QByteArray("<row><c><v>5</v></c>") + empty + "<c><v>6</v></c></row>" +
                            "<row><c t=\"inlineStr\"><is><t>x</t></is></c>" + empty + "<c><v>7</v></c></row>";
    // Headerless, so both rows are data and both must show the empty cell.
    const TableContents t = readTable(excel(minimalWorkbook(dir, "e.xlsx", sheetXml(rows.constData())), false), "S");
    ASSERT_EQ(t.rows.size(), 2u);
    for (const auto& row : t.rows) {
      ASSERT_EQ(row.size(), 3u);
      // The middle cell must be Null in both rows, whatever came before it.
      EXPECT_EQ(row[1], Value::null());
    }
  }
}

// Very long cells and a long run of comments after the rows, both far larger than one read of the
// part.
TEST(ExcelXlsxSheets, TokensAcrossChunksAndManyComments) {
  QTemporaryDir dir;
  // Cells long enough to straddle every chunk boundary, and a million
  // comments one after the other.
  QByteArray rows;
  // 300 KiB of 'x' per cell; eight rows make about 2.4 MB of text in all.
  const QByteArray longText(300 * 1024, 'x');
  // Column B of row r holds r.5, so the read rows 0 to 7 expect 1.5 to 8.5.
  for (int r = 1; r <= 8; ++r)
    rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\" t=\"inlineStr\"><is><t>" +
            longText + "&amp;</t></is></c><c r=\"B" + QByteArray::number(r) + "\"><v>" + QByteArray::number(r) +
            ".5</v></c></row>";
  QByteArray comments;
  // A million empty comments, seven bytes each, are seven million bytes after the last row that
  // the reader must skip.
  for (int i = 0; i < 1000000; ++i) comments += "<!---->";
  const QString f = minimalWorkbook(dir, "chunks.xlsx", sheetXml(QByteArray(rows + comments).constData()));
  const TableContents t = readTable(excel(f, false), "S");
  ASSERT_EQ(t.rows.size(), 8u);
  // Text this long makes column A type 12, memo, as the round-trip test lists for "memo".
  ASSERT_EQ(t.columns[0].type, 12);
  for (int r = 0; r < 8; ++r) {
    // The "&amp;" at the end of each cell is decoded even when it comes after a chunk boundary.
    EXPECT_EQ(t.rows[r][0], Value::text(QString::fromLatin1(longText + "&")));
    // The loop index counts from 0, while the rows were numbered from 1, hence r + 1.5.
    EXPECT_EQ(t.rows[r][1], Value::dbl(r + 1.5));
  }
}

// One hand-written sheet part with most of the XML forms a writer may use, read headerless.
TEST(ExcelXlsxSheets, TheXmlOfSheetsInAllItsForms) {
  QTemporaryDir dir;
  // Prefixed names, both quotes, attributes in any order and spacing,
  // comments, processing instructions, CDATA, references of every kind,
  // formulas, runs with phonetic readings, and whatever comes before and
  // after the cells.
  const QByteArray sheet =
      "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n"
      "<!-- made by hand --><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<x:dimension ref=\"A1:C4\"/><x:cols><x:col min='1' max='3' width='9'/></x:cols>"
      "<x:sheetData>\n  <x:row r='1' spans=\"1:3\">"
      "<x:c t='inlineStr' r='A1'><x:is><x:t>a&amp;b</x:t></x:is></x:c>"
      "<x:c r = \"B1\"  t = \"str\" ><x:v>&#x65E5;&#26412;&lt;&gt;&quot;&apos;&#x1F600;</x:v></x:c>"
      "<?skip me?><x:c r=\"C1\" t=\"inlineStr\"><x:is><x:r><x:t>r1</x:t></x:r><x:r><x:rPr/><x:t xml:space='preserve'> r2</x:t></x:r>"
      "<x:rPh sb='0' eb='1'><x:t>よみ</x:t></x:rPh></x:is></x:c></x:row>\n"
      "<x:row r=\"2\"><x:c r=\"A2\"><x:f>1+1</x:f><x:v><![CDATA[2]]></x:v></x:c><x:c r=\"B2\" t=\"str\"><x:v>x<!-- c -->y</x:v></x:c>"
      "<x:c r=\"C2\" t=\"inlineStr\"><x:is><x:t/></x:is></x:c></x:row>"
      "<row r=\"3\"><c r=\"A3\" s=\"0\"><v>3</v></c><c r=\"B3\" t=\"inlineStr\"><is><t>&#65;</t></is></c><c r=\"C3\"/></row>"
      "<x:row r='4'/></x:sheetData>"
      "<x:pageMargins left='0.7' right='0.7'/><x:headerFooter><x:oddHeader>&amp;P</x:oddHeader></x:headerFooter>"
      "</x:worksheet>\n<!-- the end -->\n";
  // No shared strings are needed: every text is inline or a str cell.
  const QString f = minimalWorkbook(dir, "forms.xlsx", sheet);
  const TableContents t = readTable(excel(f, false), "S$");
  // Columns A to C hold cells; the dimension and cols elements do not add columns.
  ASSERT_EQ(t.columns.size(), 3u);
  // Row 4 is a bare self-closing row after the last cells and is left out, leaving three rows.
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0][0], Value::text("a&b"));
  // Hex and decimal character references, the five named entities and a reference above U+FFFF,
  // all decoded.
  EXPECT_EQ(t.rows[0][1], Value::text(QString::fromUtf8("日本<>\"'\xF0\x9F\x98\x80")));
  // Two runs joined, the leading space of the second kept by xml:space, and the phonetic run
  // dropped.
  EXPECT_EQ(t.rows[0][2], Value::text("r1 r2"));
  // The CDATA value 2 reads as the text "2", because column A also holds the text "a&b".
  EXPECT_EQ(t.rows[1][0], Value::text("2"));
  // The comment inside the value is dropped and the text around it joined.
  EXPECT_EQ(t.rows[1][1], Value::text("xy"));
  // An inline string with an empty t element is Null, not an empty text.
  EXPECT_EQ(t.rows[1][2], Value::null());
  EXPECT_EQ(t.rows[2][0], Value::text("3"));
  // The decimal reference &#65; decodes to "A".
  EXPECT_EQ(t.rows[2][1], Value::text("A"));
}

// A part declared in another encoding is accepted while every byte is ASCII and refused at the
// first byte that is not.
TEST(ExcelXlsxSheets, EncodingsOtherThanUtf8) {
  QTemporaryDir dir;
  // Another encoding is read while the part is plain ASCII...
  const QByteArray ascii = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><worksheet><sheetData>"
                           "<row><c t=\"str\"><v>ok</v></c></row></sheetData></worksheet>";
  // Only the declaration names Shift_JIS; every byte is ASCII, so the one row reads.
  EXPECT_EQ(readTable(excel(minimalWorkbook(dir, "ascii.xlsx", ascii), false), "S").rows.size(), 1u);
  // ... and refused at its first other byte.
  const QByteArray other = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><worksheet><sheetData>"
                           "<row><c t=\"str\"><v>\x93\xfa</v></c></row></sheetData></worksheet>";
  // The length is given explicitly because the bytes hold NULs, where the char* constructor would
  // stop.
  const QByteArray utf16("\xFF\xFE<\0w\0/\0>\0", 10);
  // The lead byte \xC3 must be followed by a continuation byte, but "(" follows.
  const QByteArray badUtf8 = sheetXml("<row><c t=\"inlineStr\"><is><t>\xC3(</t></is></c></row>");
  // All three must throw 3274, the number EngineErrorsTest shows for Err::BadFormat.
  for (const QByteArray& sheet : {other, utf16, badUtf8}) {
    try {
      readTable(excel(minimalWorkbook(dir, "other.xlsx", sheet), false), "S");
      ADD_FAILURE() << "read";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), 3274);
    }
  }
}

// A long string first and then 300,000 short ones, looked up by index from the sheet.
TEST(ExcelXlsxSheets, SharedStringsBeyondOneBlockAndLongerThanOne) {
  QTemporaryDir dir;
  // 300,000 short strings fill more than one block of the packed store; a
  // 5 MB one is longer than a block.
  const QByteArray longText(5 << 20, 'L');
  QByteArray shared = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>" + longText +
                      "</t></si>";
  // Strings 1 to 300000 hold "文字列" followed by their own index, so index n reads back as "文字列n".
  for (int i = 1; i <= 300000; ++i) shared += "<si><t>文字列" + QByteArray::number(i) + "</t></si>";
  // Index 300001, the last one, is two runs that must be joined into "後ろ".
  shared += "<si><r><t>後</t></r><r><t>ろ</t></r></si></sst>";
  QByteArray rows;
  // Indexes in this order reach the start, the long string, the middle, the last short one, the
  // runs and back to the start.
  for (const int index : {1, 0, 150000, 300000, 300001, 2})
    rows += "<row><c t=\"s\"><v>" + QByteArray::number(index) + "</v></c></row>";
  const TableContents t =
      readTable(excel(minimalWorkbook(dir, "sst.xlsx", sheetXml(rows.constData()), shared), false), "S");
  ASSERT_EQ(t.rows.size(), 6u);
  // The expected texts follow the order of the indexes in the rows, one for each.
  const QStringList expected{QStringLiteral("文字列1"), QString::fromLatin1(longText), QStringLiteral("文字列150000"),
                             QStringLiteral("文字列300000"), QStringLiteral("後ろ"), QStringLiteral("文字列2")};
  for (int r = 0; r < 6; ++r) EXPECT_EQ(t.rows[size_t(r)][0], Value::text(expected[r])) << r;
}

// Valid UTF-8 of every length decodes; each malformed form throws.
TEST(ExcelXlsxSheets, TextIsDecodedAsUtf8AndRefusedWhenItIsNone) {
  QTemporaryDir dir;
  // Each call rewrites u.xlsx with one inline-string cell and returns the cell as read.
  const auto cell = [&](const QByteArray& text) {
    const QByteArray row = "<row><c t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>";
    return readTable(excel(minimalWorkbook(dir, "u.xlsx", sheetXml(row.constData())), false),
                     "S")
        .rows.at(0)
        .at(0);
  };
  // One-, two-, three- and four-byte sequences, the last of them a character above U+FFFF.
  EXPECT_EQ(cell("a\xC3\xA9\xE6\x97\xA5\xF0\xA0\xAE\xB7z"), Value::text(QStringLiteral("aé日𠮷z")));
  // Halfwidth katakana and the code point U+FFFF are both accepted.
  EXPECT_EQ(cell("\xEF\xBD\xB1\xEF\xBF\xBF"), Value::text(QStringLiteral("ｱ\uFFFF")));
  struct Bad {
    const char* what;
    QByteArray bytes;
  };
  // Each sequence breaks one UTF-8 rule named in its description, and each must throw 3274.
  for (const Bad& b : {Bad{"overlong three bytes", "\xE0\x80\xAF"}, Bad{"overlong two bytes", "\xC1\xBF"},
                       Bad{"a surrogate", "\xED\xA0\x80"}, Bad{"cut at the end", "x\xE6\x97"},
                       Bad{"past U+10FFFF", "\xF4\x90\x80\x80"}, Bad{"a lone continuation byte", "\x80"},
                       Bad{"a four-byte form cut", "\xF0\xA0\xAEz"}}) {
    SCOPED_TRACE(b.what);
    try {
      cell(b.bytes);
      ADD_FAILURE() << "read";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), 3274);
    }
  }
}

// Sets the CRC-32 a zip archive records for `part`, in its local and
// central headers both.
void setRecordedCrc(const QString& path, const QByteArray& part, quint32 crc) {
  // Patches a CRC so the recorded value no longer matches the part's data.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // The whole archive is loaded; the patch only overwrites bytes, so the size stays the same.
  QByteArray bytes = f.readAll();
  int patched = 0;
  // For each header: its signature, the offset of the CRC, of the 16-bit name length and of the
  // name, as the zip format lays them out.
  for (const auto& [signature, crcAt, nameLengthAt, nameAt] :
       {std::tuple{QByteArray("PK\x03\x04"), 14, 26, 30}, std::tuple{QByteArray("PK\x01\x02"), 16, 28, 46}}) {
    // Every occurrence of the signature is tried; a match inside compressed data is skipped by the
    // name check below.
    for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
      // The name length is little-endian: 20 and 0 at that offset give 20.
      const int nameLength = quint8(bytes[at + nameLengthAt]) | quint8(bytes[at + nameLengthAt + 1]) << 8;
      if (bytes.mid(at + nameAt, nameLength) != part) continue;
      // The CRC is written least significant byte first.
      for (int i = 0; i < 4; ++i) bytes[at + crcAt + i] = char(crc >> (8 * i));
      ++patched;
    }
  }
  // Exactly one local and one central header must match; any other count means the part was not
  // found as expected.
  ASSERT_EQ(patched, 2);
  // The same number of bytes goes back from the start, so the file's size is unchanged.
  f.seek(0);
  f.write(bytes);
}

// Two stored or deflated parts, read in full and then read again with a CRC that does not match.
TEST(ExcelXlsxSheets, StoredAndDeflatedSheetsAreCheckedAgainstTheirCrc) {
  QTemporaryDir dir;
  QByteArray rows;
  // 20,000 rows, each an inline text "行r" and the number r.
  for (int r = 1; r <= 20000; ++r)
    rows += "<row><c t=\"inlineStr\"><is><t>行" + QByteArray::number(r) + "</t></is></c><c><v>" +
            QByteArray::number(r) + "</v></c></row>";
  // Stored parts are not inflated, yet their CRC must still be checked.
  for (const zip_int32_t method : {ZIP_CM_STORE, ZIP_CM_DEFLATE}) {
    SCOPED_TRACE(method);
    const QString f = minimalWorkbook(dir, "m.xlsx", sheetXml(rows.constData()), {}, method);
    const TableContents t = readTable(excel(f, false), "S");
    ASSERT_EQ(t.rows.size(), 20000u);
    // The last row's text and number show that the whole part was read.
    EXPECT_EQ(t.rows.back(), (std::vector<Value>{Value::text(QStringLiteral("行20000")), Value::int32(20000)}));
    // 0x12345678 serves only as a CRC that does not match the data.
    setRecordedCrc(f, "xl/worksheets/sheet1.xml", 0x12345678);
    // The mismatch is found at the end of the part, and the whole read is refused.
    EXPECT_EQ(readEverything(excel(f, false)), -1);
  }
}

// An import reads the sheet on a second thread while this one writes the
// rows: damage found after many batches were written ends the import with
// the reader's error, and no half-made table is left.
TEST(ExcelXlsxSheets, AnImportThatMeetsDamageFailsWhole) {
  // The damage is only found once the whole part has been read, long after the first rows arrive.
  QTemporaryDir dir;
  QByteArray rows;
  // 40,000 rows make many batches written before the end of the part is reached.
  for (int r = 1; r <= 40000; ++r) rows += "<row><c><v>" + QByteArray::number(r) + "</v></c></row>";
  for (const zip_int32_t method : {ZIP_CM_STORE, ZIP_CM_DEFLATE}) {
    SCOPED_TRACE(method);
    const QString f = minimalWorkbook(dir, "m.xlsx", sheetXml(rows.constData()), {}, method);
    // The CRC is damaged before the import starts.
    setRecordedCrc(f, "xl/worksheets/sheet1.xml", 0x12345678);
    // Each method starts with a database of its own.
    QFile::remove(dir.filePath("m.sqlite"));
    auto db = Database::create(dir.filePath("m.sqlite"));
    try {
      // The import must throw the reader's error, not end as if the sheet were complete.
      db->importTable(ConnectString::parse(excel(f, false)), "S$", "Main");
      ADD_FAILURE() << "a damaged sheet was imported";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), 3274);
    }
    // The table written so far must be gone after the error.
    EXPECT_FALSE(db->hasTable("Main"));
    db->close();
  }
}

// Each sheet part breaks XML or the sheet's rules in one way, and each must be refused with 3274.
TEST(ExcelXlsxSheets, DamagedSheetsAreRefused) {
  QTemporaryDir dir;
  struct Case {
    const char* what;
    QByteArray sheet;
  };
  // Document types, rows out of order, references out of range, a missing shared string, cut or
  // empty parts, bad characters, and sizes or depths past the reader's limits.
  const std::vector<Case> cases = {
      {"entities defined in a document type",
       "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
       "<worksheet><sheetData><row><c t=\"str\"><v>&b;</v></c></row></sheetData></worksheet>"},
      {"an external document type", "<!DOCTYPE worksheet SYSTEM \"http://example.invalid/x.dtd\"><worksheet/>"},
      {"rows going backwards", sheetXml("<row r=\"3\"><c><v>1</v></c></row><row r=\"2\"><c><v>1</v></c></row>")},
      {"a row beyond the last", sheetXml("<row r=\"1048577\"><c><v>1</v></c></row>")},
      {"a cell reference that is none", sheetXml("<row><c r=\"1A\"><v>1</v></c></row>")},
      {"a column beyond the last", sheetXml("<row><c r=\"XFE1\"><v>1</v></c></row>")},
      {"a shared string that is not there", sheetXml("<row><c t=\"s\"><v>0</v></c></row>")},
      {"a sheet cut short", sheetXml("<row><c><v>1</v></c></row>").left(120)},
      {"an empty sheet part", ""},
      {"not XML", "PK\x03\x04 garbage"},
      {"a document type after the root", sheetXml("") + "<!DOCTYPE worksheet>"},
      {"a document type among the rows", sheetXml("<row><c><v>1</v></c></row><!DOCTYPE x []>")},
      {"an entity of its own", sheetXml("<row><c t=\"str\"><v>&b;</v></c></row>")},
      {"a reference that is no character", sheetXml("<row><c t=\"str\"><v>&#0;</v></c></row>")},
      {"a reference to a surrogate", sheetXml("<row><c t=\"inlineStr\"><is><t>&#xD800;</t></is></c></row>")},
      {"a reference without an end", sheetXml("<row><c t=\"str\"><v>&#x41</v></c></row>")},
      {"a reference beyond Unicode", sheetXml("<row><c t=\"str\"><v>&#x110000;</v></c></row>")},
      {"tags that do not nest", sheetXml("<row><c><v>1</c></v></row>")},
      {"a prefix lost on the way", sheetXml("<x:row><c><v>1</v></c></row>")},
      {"a second root", sheetXml("") + "<worksheet/>"},
      {"text after the root", sheetXml("") + "text"},
      {"a '<' in an attribute", sheetXml("<row><c r=\"A<1\"><v>1</v></c></row>")},
      {"an attribute without quotes", sheetXml("<row><c r=A1><v>1</v></c></row>")},
      {"a huge attribute", sheetXml("<row><c r=\"") + QByteArray(20 * 1024 * 1024, 'A') + "1\"><v>1</v></c></row>"},
      {"a huge value", sheetXml("<row><c t=\"str\"><v>") + QByteArray(17 * 1024 * 1024, 'v') + "</v></c></row>"},
      {"a comment never closed", sheetXml("<row><!-- ") + QByteArray(1024 * 1024, '-')},
      {"elements nested too deep", sheetXml("") + QByteArray(100000, 'x').replace("x", "<a>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same bad.xlsx is rewritten for each case.
    const QString f = minimalWorkbook(dir, "bad.xlsx", c.sheet);
    try {
      readTable(excel(f, false), "S");
      ADD_FAILURE() << "read";
    } catch (const EngineError& e) {
      // The description is printed when the number differs, to show which check fired.
      EXPECT_EQ(e.number(), 3274) << e.description().toStdString();
    }
  }
}

// ---- .xls: workbooks made here, record by record, in a compound file

QByteArray le16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
// Low 16 bits first, so le32(0x12345678) gives bytes 78 56 34 12.
QByteArray le32(quint32 v) { return le16(int(v & 0xFFFF)) + le16(int(v >> 16)); }
// The double's bits are copied unchanged and written low word first, as a little-endian IEEE
// double.
QByteArray leDouble(double d) {
  quint64 bits;
  std::memcpy(&bits, &d, 8);
  return le32(quint32(bits)) + le32(quint32(bits >> 32));
}
// A BIFF record: type, data length and data, each number 16-bit little-endian; a length above
// 65535 keeps only its low 16 bits.
QByteArray record(int type, const QByteArray& data) { return le16(type) + le16(int(data.size())) + data; }
// A cell record's row, column and XF index.
QByteArray cell(int row, int column, int xf = 0) { return le16(row) + le16(column) + le16(xf); }
// Each QChar is one 16-bit unit, so a character above U+FFFF comes out as two.
QByteArray utf16(const QString& s) {
  QByteArray out;
  for (QChar c : s) out += le16(c.unicode());
  return out;
}
// A BIFF8 string with a 16-bit count, in two-byte characters.
QByteArray wideString(const QString& s) { return le16(int(s.size())) + '\x01' + utf16(s); }
// Shifts the integer two bits up and sets the bit of value 2: rkInteger(7) is 30, and the
// expectations read it back as 7.
quint32 rkInteger(int v) { return quint32(v) << 2 | 2; }

// A compound file (version 3, 512-byte sectors) whose root holds one stream,
// in the mini stream when it is below 4096 bytes.
QByteArray compoundFile(const QByteArray& stream, const QString& name = QStringLiteral("Workbook")) {
  // kEnd ends a chain, kFree marks an unused allocation entry, kNone marks an absent directory
  // link.
  constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kNone = 0xFFFFFFFF;
  // Below 4096 bytes the stream is in the mini stream, as the function comment says.
  const bool small = stream.size() < 4096;
  QByteArray body;  // the sectors after the header
  // One allocation entry per 512-byte sector of body, in the order the sectors are appended.
  std::vector<quint32> fat;
  // Appends bytes padded to whole sectors and links them. 1300 bytes take three sectors with
  // entries first+1, first+2, kEnd.
  const auto addChain = [&](const QByteArray& bytes) {
    const quint32 first = quint32(fat.size());
    const int sectors = int((bytes.size() + 511) / 512);
    for (int i = 0; i < sectors; ++i) fat.push_back(i + 1 < sectors ? first + i + 1 : kEnd);
    QByteArray padded = bytes;
    padded.append(QByteArray(sectors * 512 - bytes.size(), '\0'));
    body += padded;
    // An empty chain has no first sector and is given as kEnd.
    return sectors ? first : kEnd;
  };
  QByteArray mini, miniFat;
  quint32 streamStart = 0, miniFatStart = kEnd, containerStart = kEnd;
  if (small) {
    // Mini sectors are 64 bytes: a 100-byte stream takes two, linked 1 then kEnd in the mini
    // allocation table.
    const int sectors = int((stream.size() + 63) / 64);
    for (int i = 0; i < sectors; ++i) miniFat += le32(i + 1 < sectors ? quint32(i + 1) : kEnd);
    mini = stream + QByteArray(sectors * 64 - stream.size(), '\0');
    // The mini stream itself is the root entry's chain, so it is added first and starts at sector
    // 0.
    containerStart = addChain(mini);
    // The mini allocation table gets its own chain right after.
    miniFatStart = addChain(miniFat);
  } else {
    // A large stream starts at sector 0, its index in the allocation table.
    streamStart = addChain(stream);
  }
  // Builds a 128-byte directory entry: 64 bytes of name, its byte length, type, color, three
  // links, 36 zero bytes, then start, size and a zero.
  const auto entry = [&](const QString& entryName, int type, quint32 child, quint32 start, quint32 size) {
    // The name is counted with its terminating zero: "Root Entry" is 10 characters and 22 bytes.
    QByteArray e = utf16(entryName) + QByteArray(2, '\0');
    const int nameBytes = int(e.size());
    e.append(QByteArray(64 - e.size(), '\0'));
    e += le16(nameBytes) + char(type) + char(1) + le32(kNone) + le32(kNone) + le32(child);
    e.append(QByteArray(16 + 4 + 16, '\0'));
    e += le32(start) + le32(size) + le32(0);
    return e;
  };
  // The root's child is entry 1, the stream. A small stream starts at mini sector 0 of the root's
  // mini stream.
  QByteArray directory = entry(QStringLiteral("Root Entry"), 5, 1, containerStart, quint32(mini.size())) +
                         entry(name, 2, kNone, small ? 0 : streamStart, quint32(stream.size()));
  // The two entries fill 256 bytes; the rest of the sector is zero.
  directory.append(QByteArray(512 - directory.size(), '\0'));
  const quint32 directoryStart = addChain(directory);
  // The allocation table's own sector comes last, so its index is the number of entries so far.
  const quint32 fatSector = quint32(fat.size());
  fat.push_back(0xFFFFFFFD);
  QByteArray fatBytes;
  for (quint32 f : fat) fatBytes += le32(f);
  while (fatBytes.size() < 512) fatBytes += le32(kFree);
  // The test keeps to one 512-byte sector of allocation table, so its workbooks stay under about
  // 128 sectors.
  EXPECT_EQ(fatBytes.size(), 512) << "the test's compound files have one sector of allocation table";
  body += fatBytes;
  // The header is 512 bytes, so body sector n starts at 512 + 512 n; directoryStart is at offset
  // 0x30 and fatSector last before the list below.
  QByteArray header = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(16, '\0') + le16(0x3E) + le16(3) +
                      le16(0xFFFE) + le16(9) + le16(6) + QByteArray(6, '\0') + le32(0) + le32(1) +
                      le32(directoryStart) + le32(0) + le32(4096) + le32(miniFatStart) +
                      le32(small ? 1 : 0) + le32(kEnd) + le32(0) + le32(fatSector);
  // Of the header's 109 allocation sector slots, the first holds fatSector and the other 108 are
  // free.
  for (int i = 1; i < 109; ++i) header += le32(kFree);
  return header + body;
}

// The globals and the one sheet "S" of a BIFF8 workbook; the sheet's
// records as given. XF 1 shows a built-in date format, XF 2 a format of
// its own that is a date too.
QByteArray biff8Workbook(const QByteArray& sst, const QByteArray& sheet, bool date1904 = false, int padding = 0) {
  // The globals open with a BOF record of 16 data bytes, 20 bytes in all with the record header.
  const QByteArray bof = record(0x0809, le16(0x0600) + le16(0x0005) + QByteArray(12, '\0'));
  // The record also used for code page 932 in the BIFF5 test carries 1200 here; the next one
  // carries the date1904 flag.
  QByteArray globals = bof + record(0x0042, le16(1200)) + record(0x0022, le16(date1904 ? 1 : 0)) +
                       record(0x041E, le16(164) + wideString(QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")));
  // XF 0, 1 and 2 take formats 0, 14 and 164 in that order, as the function comment says.
  for (int format : {0, 14, 164}) globals += record(0x00E0, le16(0) + le16(format) + QByteArray(16, '\0'));
  // Records of no interest to a reader, to put the stream above the cutoff.
  for (int left = padding; left > 0; left -= 8000) globals += record(0x00EF, QByteArray(std::min(left, 8000), 'p'));
  globals += sst;
  const QByteArray name = QByteArray("\x01\x00", 2) + "S";
  // Offset of the sheet's BOF: the globals so far, the sheet-list record's 4-byte header and 6
  // bytes, the name, and the 4-byte end record.
  const int sheetAt = int(globals.size() + 4 + 6 + name.size() + 4);
  globals += record(0x0085, le32(quint32(sheetAt)) + '\0' + '\0' + name) + record(0x000A, {});
  // Checks that the offset written into the sheet-list record is where the sheet really starts.
  EXPECT_EQ(globals.size(), sheetAt);
  // The sheet's BOF, the caller's records and an end record follow the globals directly.
  return globals + record(0x0809, le16(0x0600) + le16(0x0010) + QByteArray(12, '\0')) + sheet + record(0x000A, {});
}

// Every workbook of a test goes to the same made.xls, replacing the previous one.
QString xlsFile(const QTemporaryDir& dir, const QByteArray& bytes) { return writeFile(dir.filePath("made.xls"), bytes); }

// One BIFF8 sheet of text, numbers, RK values, dates, booleans, errors and formulas, in both
// streams and in any row order.
TEST(ExcelXlsSheets, CellsOfEveryKindInEveryOrderAndStream) {
  // Shared strings: plain; cut by a CONTINUE inside its characters, which
  // go on two bytes wide; with rich text runs cut by a CONTINUE; with
  // phonetic data.
  const QByteArray sst =
      record(0x00FC, le32(4) + le32(4) + wideString(QStringLiteral("共有")) + le16(5) + '\0' + "abc") +
      record(0x003C, '\x01' + utf16(QStringLiteral("漢字")) + le16(3) + '\x09' + le16(2) + utf16(QStringLiteral("リッチ")) +
                         le32(0)) +
      record(0x003C, le32(0) + le16(2) + '\x05' + le32(4) + utf16(QStringLiteral("読み")) + le32(0));
  // Each entry holds the records of one row, so the cases can put whole rows in any order.
  const QByteArray rows[] = {
      // row 0
      record(0x00FD, cell(0, 0) + le32(0)) + record(0x0203, cell(0, 1) + leDouble(1.5)) +
          record(0x027E, cell(0, 2) + le32(rkInteger(7))) + record(0x0203, cell(0, 3, 1) + leDouble(45000)) +
          record(0x0205, cell(0, 4) + '\x01' + '\x00') + record(0x0006, cell(0, 5) + QByteArray::fromHex("0000000000 00FFFF") + QByteArray(6, '\0')) +
          record(0x0207, wideString(QStringLiteral("式の値"))),
      // row 1
      record(0x00FD, cell(1, 0) + le32(1)) + record(0x027E, cell(1, 1) + le32(0x3FE00000)) +
          record(0x027E, cell(1, 2) + le32(rkInteger(-3))) + record(0x027E, cell(1, 3, 2) + le32(rkInteger(45001))) +
          record(0x0205, cell(1, 4) + '\x00' + '\x00') + record(0x0006, cell(1, 5) + QByteArray::fromHex("0300000000 00FFFF") + QByteArray(6, '\0')),
      // row 2: column 2 empty, a string formula whose text is cut by a CONTINUE
      record(0x00FD, cell(2, 0) + le32(2)) + record(0x027E, cell(2, 1) + le32(1234u << 2 | 3)) +
          record(0x0006, cell(2, 3, 1) + leDouble(45002) + QByteArray(6, '\0')) +
          record(0x0006, cell(2, 4) + QByteArray::fromHex("0100010000 00FFFF") + QByteArray(6, '\0')) +
          record(0x0006, cell(2, 5) + QByteArray::fromHex("0000000000 00FFFF") + QByteArray(6, '\0')) +
          record(0x0207, le16(4) + '\0' + "xy") + record(0x003C, '\x01' + utf16(QStringLiteral("漢字"))),
      // row 4 (row 3 has no cells): a LABEL and a MULRK over columns 2 and 3
      record(0x0204, cell(4, 0) + wideString(QStringLiteral("ラベル"))) +
          record(0x0006, cell(4, 1) + leDouble(2.25) + QByteArray(6, '\0')) +
          record(0x00BD, le16(4) + le16(2) + le16(0) + le32(rkInteger(9)) + le16(2) + le32(rkInteger(45003)) + le16(3)) +
          record(0x0205, cell(4, 4) + '\x07' + '\x01') +
          record(0x0006, cell(4, 5) + QByteArray::fromHex("0200070000 00FFFF") + QByteArray(6, '\0')),
  };
  struct Case {
    const char* what;
    std::vector<int> order;  // of the rows' records
    bool date1904;
    int padding;
  };
  // Padding 20000 pushes the stream above 4096 bytes, into a regular chain.
  const Case cases[] = {
      {"in order, mini stream", {0, 1, 2, 3}, false, 0},
      {"in order, regular stream", {0, 1, 2, 3}, false, 20000},
      {"rows out of order", {3, 0, 2, 1}, false, 20000},
      {"1904 dates", {0, 1, 2, 3}, true, 0},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray sheet;
    // Records go in case order; rows out of order must still read in row order.
    for (int i : c.order) sheet += rows[i];
    const QString f = xlsFile(dir, compoundFile(biff8Workbook(sst, sheet, c.date1904, c.padding)));
    // The one sheet is listed as "S", without a "$".
    EXPECT_EQ(tablesOf(excel(f)), QStringList{"S"});
    const TableContents t = readTable(excel(f, false), "S");
    ASSERT_EQ(t.columns.size(), 6u);
    // F1 is text of size 7: "abc漢字" takes 3 + 4 CP932 bytes. F6 is size 6: "式の値" and "xy漢字" are
    // both 6.
    const std::vector<ForeignColumn> columns{{"F1", 10, 7}, {"F2", 7, 8}, {"F3", 4, 4},
                                             {"F4", 8, 8},   {"F5", 1, 1}, {"F6", 10, 6}};
    EXPECT_EQ(t.columns, columns);
    // With date1904 set, every date serial is read 1462 higher.
    const int shift = c.date1904 ? 1462 : 0;
    const auto day = [&](int n) { return Value::date(Date{double(n + shift)}); };
    // Row 3 has no cells but comes before row 4, so it is a row of Nulls.
    const std::vector<std::vector<Value>> expected{
        {Value::text("共有"), Value::dbl(1.5), Value::int32(7), day(45000), Value::boolean(true), Value::text("式の値")},
        {Value::text("abc漢字"), Value::dbl(0.5), Value::int32(-3), day(45001), Value::boolean(false), Value::null()},
        {Value::text("リッチ"), Value::dbl(12.34), Value::null(), day(45002), Value::boolean(true), Value::text("xy漢字")},
        {Value::null(), Value::null(), Value::null(), Value::null(), Value::null(), Value::null()},
        {Value::text("ラベル"), Value::dbl(2.25), Value::int32(9), day(45003), Value::null(), Value::null()},
    };
    ASSERT_EQ(t.rows.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(t.rows[r], expected[r]) << "row " << r;
  }
}

// An Excel 5.0 workbook in a "Book" stream whose sheet name and label are Shift-JIS bytes.
TEST(ExcelXlsSheets, Biff5TextsInTheWorkbooksCodePage) {
  // Excel 5.0/95: a "Book" stream, byte strings in code page 932.
  const QByteArray sjis = *encodeShiftJis(QStringLiteral("日本語"));
  const QByteArray bof = record(0x0809, le16(0x0500) + le16(0x0005) + QByteArray(4, '\0'));
  // BIFF5 names have a one-byte count of bytes: 6 for the three characters.
  const QByteArray name = QByteArray(1, char(sjis.size())) + sjis;
  // The code page 932 record; it decodes the name and the label.
  QByteArray globals = bof + record(0x0042, le16(932));
  const int sheetAt = int(globals.size() + 4 + 6 + name.size() + 4);
  globals += record(0x0085, le32(quint32(sheetAt)) + '\0' + '\0' + name) + record(0x000A, {});
  // The BIFF5 label has a 16-bit byte count and no options byte.
  const QByteArray sheet = record(0x0809, le16(0x0500) + le16(0x0010) + QByteArray(4, '\0')) +
                           record(0x0204, cell(0, 0) + le16(int(sjis.size())) + sjis) +
                           record(0x027E, cell(1, 0) + le32(rkInteger(5))) + record(0x000A, {});
  QTemporaryDir dir;
  const QString f = xlsFile(dir, compoundFile(globals + sheet, QStringLiteral("Book")));
  // The sheet name decoded from code page 932.
  EXPECT_EQ(tablesOf(excel(f)), QStringList{"日本語"});
  const TableContents t = readTable(excel(f, false), "日本語$");
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0][0], Value::text("日本語"));
  // The number 5 is read as text because column A also holds text.
  EXPECT_EQ(t.rows[1][0], Value::text("5"));
}

// Excel 5 for the Macintosh in Japanese: the workbook says Mac Roman, the
// texts are Shift-JIS and their counts are of characters. Read so only when
// the declared reading does not fill the record and Shift-JIS characters,
// some of two bytes, fill it exactly.
TEST(ExcelXlsSheets, Biff5TextsFromAMacintosh) {
  const QByteArray kanji = *encodeShiftJis(QStringLiteral("漢字"));
  // A BIFF5 label whose count is given separately from its bytes, so the count can disagree with
  // them.
  const auto label = [](int count, const QByteArray& bytes) { return record(0x0204, cell(0, 0) + le16(count) + bytes); };
  // A rich label: count, bytes, a run count and two bytes of 0x01 per run.
  const auto rich = [](int count, const QByteArray& bytes, int runs) {
    return record(0x00D6, cell(0, 0) + le16(count) + bytes + char(runs) + QByteArray(2 * runs, '\x01'));
  };
  const struct {
    const char* what;
    QByteArray cell;
    QString text;
  } cases[] = {
      {"Shift-JIS counted in characters", label(2, kanji), QStringLiteral("漢字")},
      {"the same with rich text runs", rich(5, kanji + "abc", 2), QStringLiteral("漢字abc")},
      {"Mac Roman that fills its record", label(2, "\x8E\x9F"), QStringLiteral("éü")},
      {"Mac Roman with runs", rich(2, "\x8E\x8E", 1), QStringLiteral("éé")},
      {"bytes after the text that are no Shift-JIS", label(1, "\x8E\x20"), QStringLiteral("é")},
      {"bytes after the text, none of two bytes", label(2, "abc"), QStringLiteral("ab")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray bof = record(0x0809, le16(0x0500) + le16(0x0005) + QByteArray(4, '\0'));
    const QByteArray name = QByteArray(1, '\x01') + "S";
    // The declared code page is the Mac Roman one the comment above speaks of.
    QByteArray globals = bof + record(0x0042, le16(10000));
    const int sheetAt = int(globals.size() + 4 + 6 + name.size() + 4);
    globals += record(0x0085, le32(quint32(sheetAt)) + '\0' + '\0' + name) + record(0x000A, {});
    const QByteArray sheet =
        record(0x0809, le16(0x0500) + le16(0x0010) + QByteArray(4, '\0')) + c.cell + record(0x000A, {});
    QTemporaryDir dir;
    const TableContents t = readTable(excel(xlsFile(dir, compoundFile(globals + sheet, QStringLiteral("Book"))), false), "S$");
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][0], Value::text(c.text));
  }
}

// ---- .xls: worksheets of Excel 2.x to 4.0 made here

int oldBof(int biff) { return biff == 2 ? 0x0009 : biff == 3 ? 0x0209 : 0x0409; }

// A worksheet of BIFF2, 3 or 4 around the cell records given: formats
// General, 0.00 and yyyy/mm/dd in that order (they are numbered by it), XF
// 0 of General and XF 1 of the date; `first` goes right after the BOF.
QByteArray oldWorksheet(int biff, const QByteArray& cells, const QByteArray& first = {}) {
  // The BOF of BIFF3 and BIFF4 has one 16-bit field more than that of BIFF2.
  QByteArray out = record(oldBof(biff), le16(0) + le16(0x0010) + (biff == 2 ? QByteArray() : le16(0))) + first;
  // The formats are numbered by their order here: 0 is General, 1 is 0.00 and 2 is yyyy/mm/dd.
  for (const QByteArray code : {"General", "0.00", "yyyy/mm/dd"}) {
    // A one-byte count, then the bytes of the code.
    const QByteArray counted = char(code.size()) + code;
    out += biff == 4 ? record(0x041E, le16(0) + counted) : record(0x001E, counted);
  }
  // XF 0 takes format 0 and XF 1 takes format 2, the date.
  for (char format : {0, 2}) {
    // A BIFF2 XF keeps its format index in its third byte.
    if (biff == 2) out += record(0x0043, QByteArray(2, '\0') + format + '\0');
    else out += record(biff == 3 ? 0x0243 : 0x0443, '\0' + QByteArray(1, format) + QByteArray(10, '\0'));
  }
  return out + cells + record(0x000A, {});
}

// A cell record's row and column, then its XF index; in BIFF2 three bytes
// of attributes: the XF index (63: the one of an IXFE record before) and
// the number format.
QByteArray oldCell(int biff, int row, int column, int xf, int format = 0) {
  const QByteArray at = le16(row) + le16(column);
  // BIFF2 holds the XF index in six bits, so 63 is the highest value.
  if (biff == 2) return at + char(std::min(xf, 63)) + char(format) + '\0';
  // BIFF3 and BIFF4 give a plain 16-bit XF index.
  return at + le16(xf);
}

// A byte string: a count of one byte in BIFF2, of two after.
QByteArray oldText(int biff, const QByteArray& bytes) {
  // "abc" is 03 61 62 63 in BIFF2, and 03 00 61 62 63 from BIFF3.
  return (biff == 2 ? QByteArray(1, char(bytes.size())) : le16(int(bytes.size()))) + bytes;
}

// Worksheets of BIFF2, 3 and 4 built here, with text, dates, integers, booleans, errors and
// formulas, in both date systems.
TEST(ExcelXlsSheets, WorksheetsOfExcel2To4MadeHere) {
  struct Case {
    int biff;
    bool date1904;
    const char* file;
    const char* sheet;
  };
  // Sheet names are the file's base name: "[" and "]" become "_" and the name is cut to 31
  // characters; an upper-case .XLS is taken too.
  const Case cases[] = {
      {2, false, "Excel 2.xls", "Excel 2"},
      {3, false, "Excel3.xls", "Excel3"},
      {4, false, "Excel 4 [old] worksheet named at length.xls", "Excel 4 _old_ worksheet named a"},
      {4, true, "in1904.XLS", "in1904"},
  };
  const QByteArray sjis = *encodeShiftJis(QStringLiteral("日本語"));
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const int b = c.biff;
    // The record types of each version; BIFF3 and BIFF4 share all but the formula's.
    const int number = b == 2 ? 0x0003 : 0x0203, label = b == 2 ? 0x0004 : 0x0204, boolErr = b == 2 ? 0x0005 : 0x0205,
              formula = b == 2 ? 0x0006 : b == 3 ? 0x0206 : 0x0406, string = b == 2 ? 0x0007 : 0x0207;
    // Two bytes in BIFF2 and four after, all zero, for a formula with no tokens.
    const QByteArray noTokens(b == 2 ? 2 : 4, '\0');  // the formula's flags and the size of its tokens
    // Row 0 reads a text with CRLF, a date, 7, true and a formula's string result.
    const QByteArray cells =
        // row 0; the date's number format in BIFF2 is in the cell's own attributes
        record(label, oldCell(b, 0, 0, 0) + oldText(b, "a\r\nb")) +
        record(number, oldCell(b, 0, 1, b == 2 ? 0 : 1, 2) + leDouble(45000)) +
        (b == 2 ? record(0x0002, oldCell(b, 0, 2, 0) + le16(7))
                : record(0x027E, oldCell(b, 0, 2, 0) + le32(rkInteger(7)))) +
        record(boolErr, oldCell(b, 0, 3, 0) + '\x01' + '\x00') +
        record(formula, oldCell(b, 0, 4, 0) + QByteArray::fromHex("0000000000 00FFFF") + noTokens) +
        record(string, oldText(b, sjis.left(4))) +
        // row 1; the date by its XF, which BIFF2 names in an IXFE record
        record(label, oldCell(b, 1, 0, 0) + oldText(b, sjis)) + (b == 2 ? record(0x0044, le16(1)) : QByteArray()) +
        record(number, oldCell(b, 1, 1, b == 2 ? 63 : 1) + leDouble(45001)) +
        record(number, oldCell(b, 1, 2, 0) + leDouble(2.5)) + record(boolErr, oldCell(b, 1, 3, 0) + '\x07' + '\x01') +
        record(formula, oldCell(b, 1, 4, 0) + leDouble(1.5) + noTokens);
    // The code page 932 record is put first, and a 1904 record when the case needs one.
    const QByteArray first = record(0x0042, le16(932)) + (c.date1904 ? record(0x0022, le16(1)) : QByteArray());
    const QString f = writeFile(dir.filePath(c.file), oldWorksheet(b, cells, first));
    // The sheet is named after the file, with no stream or sheet list to name it.
    EXPECT_EQ(tablesOf(excel(f)), QStringList{c.sheet});
    const TableContents t = readTable(excel(f, false), QString(c.sheet) + "$");
    ASSERT_EQ(t.columns.size(), 5u);
    // Text, date, double, boolean, text: 7 and 2.5 make column 2 a double, and 1.5 in column 4 is
    // text.
    const int types[] = {10, 8, 7, 1, 10};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(t.columns[i].type, types[i]) << "column " << i;
    // Dates in 1904 workbooks read 1462 higher, as in the BIFF8 test.
    const auto day = [&](int n) { return Value::date(Date{double(n + (c.date1904 ? 1462 : 0))}); };
    const std::vector<std::vector<Value>> expected{
        {Value::text("a\r\nb"), day(45000), Value::dbl(7), Value::boolean(true), Value::text("日本")},
        {Value::text("日本語"), day(45001), Value::dbl(2.5), Value::null(), Value::text("1.5")},
    };
    EXPECT_EQ(t.rows, expected);
  }
}

// Each file breaks its compound file or its records in one way; each must be refused.
TEST(ExcelXlsSheets, DamagedAndProtectedWorkbooksAreRefused) {
  // One RK cell is enough: the cases damage the structure around it.
  const QByteArray oneCell = record(0x027E, cell(0, 0) + le32(rkInteger(1)));
  // Padding 20000 puts the stream in its own chain from sector 0.
  const QByteArray good = compoundFile(biff8Workbook({}, oneCell, false, 20000));
  // Sector 0 holds the start of the stream; the allocation table is the last sector.
  const qsizetype fatAt = good.size() - 512;
  struct Case {
    const char* what;
    QByteArray file;
  };
  // Returns a copy of good with bytes overwritten at an offset; the size never changes.
  auto patched = [&](qsizetype at, const QByteArray& bytes) {
    QByteArray copy = good;
    copy.replace(at, bytes.size(), bytes);
    return copy;
  };
  // "encrypted" inserts a record at offset 20, right after the 20-byte BOF. Setting entry 1 to 0
  // loops the chain back to sector 0; offset 0x30 holds directoryStart.
  const std::vector<Case> cases = {
      {"encrypted", compoundFile(biff8Workbook({}, oneCell).replace(20, 0, record(0x002F, QByteArray(54, '\x01'))))},
      {"a chain of sectors in a loop", patched(fatAt + 4, le32(0))},
      {"a chain leading outside the file", patched(fatAt + 4, le32(0x7FFFFFF0))},
      {"more allocation sectors than the file has", patched(0x2C, le32(0xFFFFFF00))},
      {"an unknown sector size", patched(0x1E, le16(20))},
      {"a directory outside the file", patched(0x30, le32(0x10000))},
      {"no workbook stream", compoundFile(biff8Workbook({}, oneCell), QStringLiteral("Other"))},
      {"a shared string that is not there", compoundFile(biff8Workbook({}, record(0x00FD, cell(0, 0) + le32(0))))},
      {"a shared string table that claims more than it has",
       compoundFile(biff8Workbook(record(0x00FC, le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + wideString("a")),
                                  record(0x00FD, cell(0, 0) + le32(1))))},
      {"a string longer than its record", compoundFile(biff8Workbook(record(0x00FC, le32(1) + le32(1) + le16(60000) + '\0' + "ab"), oneCell))},
      {"a record longer than the stream", compoundFile(biff8Workbook({}, oneCell + le16(0x0203) + le16(8000)))},
      {"a sheet that never ends", compoundFile(biff8Workbook({}, oneCell).chopped(4))},
      {"a cell record too short", compoundFile(biff8Workbook({}, record(0x0203, cell(0, 0))))},
      {"a column beyond the last", compoundFile(biff8Workbook({}, record(0x027E, cell(0, 40000) + le32(1))))},
      {"a BIFF4 workbook", compoundFile(record(0x0409, le16(0) + le16(0x0100) + le16(0)) + record(0x000A, {}))},
      {"a BIFF4 workbook as a plain file", record(0x0409, le16(0) + le16(0x0100) + le16(0)) + record(0x000A, {})},
      {"a BIFF3 chart", record(0x0209, le16(0) + le16(0x0020) + le16(0)) + record(0x000A, {})},
      {"a BIFF4 worksheet with a password", oldWorksheet(4, {}, record(0x002F, le32(0x12345678)))},
      {"a BIFF2 label longer than its record", oldWorksheet(2, record(0x0004, oldCell(2, 0, 0, 0) + '\x09' + "abc"))},
      {"a BIFF3 number record too short", oldWorksheet(3, record(0x0203, oldCell(3, 0, 0, 0) + le32(0)))},
      {"a BIFF4 formula record too short", oldWorksheet(4, record(0x0406, oldCell(4, 0, 0, 0) + le16(0)))},
      {"a BIFF2 worksheet that never ends", oldWorksheet(2, record(0x0002, oldCell(2, 0, 0, 0) + le16(1))).chopped(4)},
  };
  // Every case writes the same made.xls.
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString f = xlsFile(dir, c.file);
    // Each case must be refused, not read in part.
    EXPECT_EQ(readEverything(excel(f)), -1);
  }
  // The directory's links in a loop are followed once.
  QByteArray loop = good;
  // The body has (size − 512) / 512 sectors; the directory is the one before the allocation table,
  // the last.
  const qsizetype directoryAt = 512 + 512 * ((good.size() - 512) / 512 - 2);
  // Entry 1 starts 128 bytes in; 68 bytes into it is its first link, set to point at itself.
  loop.replace(directoryAt + 128 + 68, 4, le32(1));
  // A directory link to itself is followed once, and the one cell's row still reads, where the
  // cases above expect -1.
  EXPECT_EQ(readEverything(excel(xlsFile(dir, loop), false)), 1);
}

// Random byte changes to copies of real workbooks; each read either succeeds or ends in an
// EngineError.
TEST(ExcelXlsSheets, ByteFlipsOfRealWorkbooksReadOrFailCleanly) {
  // Bytes set at random (a fixed seed) all over copies of a few real
  // workbooks: each copy reads or is refused as damaged, never more.
  QTemporaryDir dir;
  // A fixed seed makes the same damage on every run, so a failure can be repeated.
  std::mt19937 rng(20240607);
  for (const char* name : {"poi_12561-1.xls", "calamine_date_1904.xls", "sheetjs_biff5_text_and_numbers.xls",
                           "xlrd_profiles.xls", "sheetjs_crlf_CRLFX5_2.xls", "poi_testEXCEL_4.xls"}) {
    const QByteArray bytes = test::fileBytes(xls(name));
    ASSERT_FALSE(bytes.isEmpty()) << name;
    // 60 copies of each of six files, each checked with and without a header.
    for (int copy = 0; copy < 60; ++copy) {
      QByteArray damaged = bytes;
      // One to eight bytes are changed in each copy.
      const int flips = 1 + int(rng() % 8);
      for (int i = 0; i < flips; ++i) {
        // Most flips in the first sectors, where the structure is.
        const qsizetype span = rng() % 2 ? std::min<qsizetype>(damaged.size(), 4096) : damaged.size();
        // A third of the changes write 0xFF, the others a random byte.
        damaged[qsizetype(rng() % quint32(span))] = char(rng() % 3 == 0 ? 0xFF : rng() % 256);
      }
      SCOPED_TRACE(std::string(name) + " copy " + std::to_string(copy));
      // The results are not checked; only an exception other than EngineError would fail the test.
      readEverything(excel(writeFile(dir.filePath("flipped.xls"), damaged)));
      readEverything(excel(dir.filePath("flipped.xls"), false));
    }
  }
}

// An import takes the column types of the first rows and counts the rest as
// they pass; whatever the later rows settle, the table is the one a reader
// that sees every row first makes.
TEST(ExcelImport, TypesSettledLateAreThoseOfEveryRow) {
  // A header row "n" and "s", then rows 2 to n of the number r and "ab", then the rows last makes
  // from the next row number.
  const auto rows = [](int n, const std::function<QByteArray(int)>& last) -> QByteArray {
    QByteArray xml = "<row r=\"1\"><c t=\"inlineStr\"><is><t>n</t></is></c><c t=\"inlineStr\"><is><t>s</t></is></c></row>";
    for (int r = 2; r <= n; ++r)
      xml += "<row r=\"" + QByteArray::number(r) + "\"><c><v>" + QByteArray::number(r) +
             "</v></c><c t=\"inlineStr\"><is><t>ab</t></is></c></row>";
    return xml + last(n + 1);
  };
  // One row of the given cells under an explicit row number.
  const auto row = [](int r, const QByteArray& cells) -> QByteArray {
    return "<row r=\"" + QByteArray::number(r) + "\">" + cells + "</row>";
  };
  struct Case {
    const char* what;
    QByteArray sheet;
  };
  const std::vector<Case> cases = {
      {"the first rows tell it all", rows(5000, [](int) -> QByteArray { return {}; })},
      {"a longer text at the end",
       rows(5000, [&](int r) -> QByteArray { return row(r, "<c><v>1</v></c><c t=\"inlineStr\"><is><t>長い長い文字列</t></is></c>"); })},
      {"a text among the numbers at the end",
       rows(5000, [&](int r) -> QByteArray { return row(r, "<c t=\"inlineStr\"><is><t>x</t></is></c>"); })},
      {"a text too long for a text field at the end",
       rows(5000, [&](int r) -> QByteArray { return row(r, "<c/><c t=\"inlineStr\"><is><t>" + QByteArray(300, 'w') + "</t></is></c>"); })},
      {"a wider row at the end", rows(5000, [&](int r) -> QByteArray { return row(r, "<c/><c/><c><v>3</v></c>"); })},
      {"rows of nothing after the last, a gap before it",
       rows(5000, [&](int r) -> QByteArray {
         // Rows 3 and 4 past the last give a gap and a row of 7; an empty text and an empty cell
         // come after.
         return row(r + 3, "<c><v>7</v></c>") + row(r + 4, "<c t=\"inlineStr\"><is><t></t></is></c>") + row(r + 9, "<c/>");
       })},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString f = minimalWorkbook(dir, "late.xlsx", sheetXml(c.sheet));
    // The reader's own read, row by row, is what the import must match.
    const TableContents expected = readTable(excel(f), "S$");
    QFile::remove(dir.filePath("late.sqlite"));
    auto db = Database::create(dir.filePath("late.sqlite"));
    // The import must report as many rows as the direct read gives.
    const qint64 imported = db->importTable(ConnectString::parse(excel(f)), "S$", "Main");
    EXPECT_EQ(imported, qint64(expected.rows.size()));
    const TableDef def = db->tableDef("Main");
    std::vector<ForeignColumn> columns;
    // The reader's sizes of fixed-size types are theirs, not the table's.
    for (const FieldDef& field : def.fields)
      columns.push_back({field.name, field.type, field.type == 10 || field.type == 12 ? field.size
                                                                                      : expected.columns[columns.size()].size});
    // Text sized by its cells gets ten bytes of room in the table.
    std::vector<ForeignColumn> roomy = expected.columns;
    // Text columns get the size roomyTextSize gives them, as the comment above says.
    for (ForeignColumn& c : roomy)
      if (c.type == 10) c.size = ForeignTableReader::roomyTextSize(c.size);
    EXPECT_EQ(columns, roomy);
    auto rs = db->openRecordset("Main");
    size_t r = 0;
    // Every field of every row must equal the direct read, in the same order.
    for (; !rs->isEOF() && r < expected.rows.size(); rs->moveNext(), ++r)
      for (int i = 0; i < rs->fieldCount(); ++i)
        ASSERT_EQ(rs->value(i), expected.rows[r][size_t(i)]) << "row " << r << " field " << i;
    // r reaches the row count only when the recordset has exactly as many rows.
    EXPECT_EQ(r, expected.rows.size());
    db->close();
  }
}

// A sheet larger than every buffer of the reader, read to its last row
// (how little memory that takes is measured by bench/ImportBench).
TEST(ExcelXlsxSheets, LargeSheetIsReadInFull) {
  QTemporaryDir dir;
  const QString path = dir.filePath("large.xlsx");
  constexpr int kRows = 200000;
  {
    lxw_workbook_options options{};
    // constant_memory makes libxlsxwriter write rows in order through temporary files, placed here
    // in the test's folder.
    options.constant_memory = LXW_TRUE;
    const QByteArray tmpdir = QFile::encodeName(dir.path());
    // The option field is a plain char pointer, hence the cast; the bytes live until the workbook
    // is closed.
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    ASSERT_NE(book, nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "大きい");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy/mm/dd");
    const char* heads[] = {"番号", "小数", "名前", "日付", "真偽", "時々", "混在", "最後"};
    for (lxw_col_t c = 0; c < 8; ++c) worksheet_write_string(sheet, 0, c, heads[c], nullptr);
    for (lxw_row_t r = 1; r <= kRows; ++r) {
      worksheet_write_number(sheet, r, 0, r, nullptr);
      worksheet_write_number(sheet, r, 1, r + 0.25, nullptr);
      worksheet_write_string(sheet, r, 2, QStringLiteral("名前%1").arg(r).toUtf8().constData(), nullptr);
      // The date format makes column 3 a date; serials cycle between 45000 and 45999.
      worksheet_write_number(sheet, r, 3, 45000 + r % 1000, date);
      worksheet_write_boolean(sheet, r, 4, r % 2, nullptr);
      // Column 5 has a value every third row only, so it is mostly Null.
      if (r % 3 == 0) worksheet_write_number(sheet, r, 5, -double(r), nullptr);
      // Column 6 is a number except a single text in the middle row, which makes the column text.
      if (r == kRows / 2) worksheet_write_string(sheet, r, 6, "text", nullptr);
      else worksheet_write_number(sheet, r, 6, r % 7, nullptr);
      // Column 7 has a value only in the last row, so its type is settled only at the end.
      if (r == kRows) worksheet_write_string(sheet, r, 7, "end", nullptr);
    }
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
  }
  const ConnectString c = ConnectString::parse(excel(path));
  auto reader = driverFor(c).openTable(c, "大きい$");
  // "名前200000" is 4 bytes of kanji plus 6 digits, 10 in all; "text" gives 4 and "end" gives 3.
  const std::vector<ForeignColumn> expected = {{"番号", 4, 4},  {"小数", 7, 8}, {"名前", 10, 10}, {"日付", 8, 8},
                                               {"真偽", 1, 1},  {"時々", 4, 4}, {"混在", 10, 4},  {"最後", 10, 3}};
  EXPECT_EQ(reader->columns(), expected);
  std::vector<Value> row;
  int rows = 0, nulls = 0;
  while (reader->next(row)) {
    ++rows;
    ASSERT_EQ(row.size(), 8u);
    nulls += row[5].isNull();
    // The first, middle and last rows are checked in full.
    if (rows == 1 || rows == kRows / 2 || rows == kRows) {
      SCOPED_TRACE(rows);
      EXPECT_EQ(row[0], Value::int32(rows));
      EXPECT_EQ(row[1], Value::dbl(rows + 0.25));
      EXPECT_EQ(row[2], Value::text(QStringLiteral("名前%1").arg(rows)));
      EXPECT_EQ(row[3].asDate().serial, 45000 + rows % 1000);
      EXPECT_EQ(row[4], Value::boolean(rows % 2));
      // Numbers in the text column come as their text.
      EXPECT_EQ(row[6], rows == kRows / 2 ? Value::text("text") : Value::text(QString::number(rows % 7)));
      EXPECT_EQ(row[7], rows == kRows ? Value::text("end") : Value::null());
    }
  }
  EXPECT_EQ(rows, kRows);
  // Rows not divisible by 3 are Null in column 5: 200000 − 66666 = 133334.
  EXPECT_EQ(nulls, kRows - kRows / 3);
}

// The type and size a ColumnTypeGuess gives for a set of cells.
TEST(ExcelColumnTypes, InferredFromTheCells) {
  using C = SheetCell;
  struct Case {
    const char* what;
    std::vector<SheetCell> cells;
    int type, size;
  };
  // 3e9 is beyond a long, so double; text length is in CP932 bytes, so "日本語" is 6 and 128 "あ" make
  // 256, a memo.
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
    // The cells are added in order, then the column is asked for under the name "x".
    ColumnTypeGuess g;
    for (const SheetCell& cell : c.cells) g.add(cell);
    EXPECT_EQ(g.column("x"), (ForeignColumn{"x", c.type, c.size}));
  }
}

// For every kind of cell, the length counted must be the Shift-JIS length of its text.
TEST(ExcelColumnTypes, TextLengthsAreThoseOfTheText) {
  using C = SheetCell;
  std::vector<SheetCell> cells = {C::ofText("日本語x"), C::ofText(""), {}, C::ofBoolean(true), C::ofBoolean(false)};
  // Signed zeros, fractions, large and tiny magnitudes, the largest and the smallest double,
  // infinities and NaN.
  for (double d : {0.0, -0.0, 1.0, -1.0, 12.5, -0.25, 1.0 / 3, -2.0 / 3, 1e-5, 1.5e-7, 123456789.125, 999999999999999.0,
                   1e15, -1e15, 1e16, 3e9, 1e21, 1.7976931348623157e308, 4.9e-324, 0.1, 1e-4, 123456789012345.6,
                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()})
    cells.push_back(C::ofNumber(d));
  // 1999 values alternating in sign with magnitudes from about 1e-23 to 1e19.
  for (int i = 1; i < 2000; ++i) cells.push_back(C::ofNumber(i * 1.37e-3 * (i % 2 ? 1 : -1) * std::pow(10.0, i % 40 - 20)));
  // Dates include negative serials and values past the common range.
  for (double d : {0.0, 1.0, 45000.0, 45000.5, -1.0, -290000.0, -300000.0, 2958465.0, 2958466.0, 0.75, -0.5, 1e9})
    cells.push_back(C::ofDate(d));
  for (const SheetCell& cell : cells) {
    SCOPED_TRACE(sheetCellText(cell).toStdString());
    // The text is in the trace, so a failure shows which value differs.
    EXPECT_EQ(sheetCellTextLength(cell), shiftJisLength(sheetCellText(cell)));
  }
}

// Names are trimmed; an empty cell gives "F" and its column number; duplicates, in any case, get a
// number; "." and brackets are replaced.
TEST(ExcelColumnTypes, HeaderNames) {
  using C = SheetCell;
  const std::vector<SheetCell> header = {C::ofText(" Name "), {}, C::ofText("name"), C::ofText("a.b[c]"),
                                         C::ofNumber(2024), C::ofText("NAME")};
  // "name" and "NAME" repeat "Name" and get 1 and 2; a count of 7 over six cells adds "F7".
  EXPECT_EQ(sheetColumnNames(header, 7),
            (std::vector<QString>{"Name", "F2", "name1", "a#b_c_", "2024", "NAME2", "F7"}));
}

// Built-in numbers 14, 22 and 45 show dates and 2 does not; for 164 the code itself decides.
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
  for (const Case& c : cases) EXPECT_EQ(isDateNumberFormat(c.id, QString::fromUtf8(c.code)), c.date) << c.code;
}

// A row of every field type written to an xlsx and read back.
TEST(ExcelWrite, XlsxRoundTripOfEveryType) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.xlsx");
  // "Excel 12.0" names the xlsx format this writer makes.
  const QString connect = QStringLiteral("Excel 12.0;DATABASE=%1;").arg(path);
  const std::vector<ForeignColumn> columns = {{"yes/no", 1, 1},   {"byte", 2, 1},    {"integer", 3, 2},
                                              {"long", 4, 4},     {"currency", 5, 8}, {"single", 6, 4},
                                              {"double", 7, 8},   {"date", 8, 8},     {"text", 10, 50},
                                              {"memo", 12, 0},    {"binary", 11, 0}};
  // A leap day with a time of day, to check both parts of the date.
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
  // Writing must be allowed before a table is created.
  ASSERT_TRUE(driverFor(c).canWrite());
  {
    auto w = driverFor(c).createTable(c, "データ", columns);
    for (const auto& r : rows) w->writeRow(r);
    // Rows are held back until finish, so the file does not exist yet.
    EXPECT_FALSE(QFile::exists(path));  // written only on finish
    w->finish();
  }
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_EQ(tablesOf(connect), QStringList{"データ"});
  const TableContents back = readTable(connect, "データ");
  // The binary column has its heading and no cells: text.
  ASSERT_EQ(back.columns.size(), columns.size());
  ASSERT_EQ(back.rows.size(), 3u);
  // Byte, integer and long read back as long; currency, single and double as double; the binary
  // column as text.
  const std::vector<int> readTypes = {1, 4, 4, 4, 7, 7, 7, 8, 10, 12, 10};
  for (size_t i = 0; i < back.columns.size(); ++i) {
    SCOPED_TRACE(columns[i].name.toStdString());
    EXPECT_EQ(back.columns[i].name, columns[i].name);
    EXPECT_EQ(back.columns[i].type, readTypes[i]);
    for (size_t r = 0; r < rows.size(); ++r) {
      // Each value read is converted back to the written type; a size of 0 is taken as 255.
      const Value v = convertForField(back.rows[r][i], columns[i].type, columns[i].size ? columns[i].size : 255);
      // Memo text is compared as text, with Null as an empty string on both sides.
      if (columns[i].type == 12) EXPECT_EQ(back.rows[r][i].isNull() ? QString() : back.rows[r][i].toText(), rows[r][i].isNull() ? QString() : rows[r][i].toText());
      else EXPECT_EQ(v, rows[r][i]) << r << ": " << v.toText().toStdString() << " vs " << rows[r][i].toText().toStdString();
    }
  }
}

// A writer destroyed without finish must leave nothing in the folder.
TEST(ExcelWrite, AbandonedWriterLeavesNoFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("gone.xlsx");
  const ConnectString c = ConnectString::parse(QStringLiteral("Excel 12.0;DATABASE=%1;").arg(path));
  {
    auto w = driverFor(c).createTable(c, "S", {{"a", 10, 10}});
    w->writeRow({Value::text("x")});
  }
  // No file under the name asked for.
  EXPECT_FALSE(QFile::exists(path));
  // Nor any other file, such as one the writer made while it wrote.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace qy
