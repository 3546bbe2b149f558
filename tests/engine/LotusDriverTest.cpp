#include "OfficeDriverTestSupport.h"

#include <cmath>

namespace qy {
namespace {
using namespace qy::testing;

QString lotus(const QString& path, bool header = true) {
  return QStringLiteral("LOTUS WK4;HDR=%1;DATABASE=%2;").arg(header ? "Yes" : "No", path);
}

TEST(LotusDriverFiles, EverySampleReadsOrIsRefused) {
  const QStringList files = testDataFiles(QStringLiteral("wk"));
  ASSERT_FALSE(files.isEmpty());
  for (const QString& f : files) {
    SCOPED_TRACE(f.toStdString());
    const long rows = readEverything(lotus(f));
    // Only the 1-2-3 97 and later files (.123) are refused.
    EXPECT_EQ(rows < 0, f.endsWith(".123")) << rows;
  }
}

// The same small grid saved as .wks, .wk1, .wk3 and .wk4: integers, formula
// values, labels, a date-formatted number (its format in the cell record in
// .wks/.wk1, in a FORMAT record in .wk3/.wk4) and a fraction.
TEST(LotusDriverFiles, SameGridInEveryVersion) {
  for (const char* name : {"sheetjs_write_L1.wks", "sheetjs_write_L2.wk1", "sheetjs_write_L3.wk3", "sheetjs_write_L45.wk4"}) {
    SCOPED_TRACE(name);
    const QString f = testData(QStringLiteral("wk/") + name);
    EXPECT_EQ(tablesOf(lotus(f)), QStringList{"A"});
    const TableContents t = readTable(lotus(f, false), "A");
    ASSERT_EQ(t.rows.size(), 4u);
    ASSERT_EQ(t.columns.size(), 4u);
    EXPECT_EQ(t.rows[0][0].toText(), "1");
    EXPECT_EQ(t.rows[0][2].toText(), "3");
    EXPECT_EQ(t.rows[1][3].toText(), "sheetjs");
    EXPECT_EQ(t.rows[2][0].toText(), "foo");
    EXPECT_EQ(t.rows[2][3].toText(), "0.3");
    EXPECT_EQ(t.rows[3][2].toText(), "qux");
    EXPECT_TRUE(t.rows[3][3].isNull());
    // 41689 is 19 February 2014.
    EXPECT_EQ(t.rows[2][2].toText(), Value::date(Date::fromDate(QDate(2014, 2, 19))).toText());
  }
}

// A line break as 1-2-3 writes it (control characters in group 0x0F) and as
// Quattro Pro does (in group 1), in labels and formula results.
TEST(LotusDriverFiles, LineBreaksInLabels) {
  for (const char* name : {"sheetjs_crlf_crlfq9.wk3", "sheetjs_crlf_CRLFR9.WK3", "sheetjs_crlf_CRLFR9.WK4"}) {
    SCOPED_TRACE(name);
    const TableContents t = readTable(lotus(testData(QStringLiteral("wk/") + name), false), "A");
    ASSERT_GE(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[1][1].toText(), "abc\r\ndef");
  }
}

// ---- worksheets made here, record by record

QByteArray le16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
QByteArray record(int type, const QByteArray& body) { return le16(type) + le16(int(body.size())) + body; }
QByteArray wk3(const QByteArray& records) { return record(0x00, le16(0x1000) + QByteArray(24, '\0')) + records + record(0x01, {}); }
QByteArray cellAt(int row, int column, int sheet) { return le16(row) + char(sheet) + char(column); }
QByteArray label(int row, int column, const QByteArray& text, int sheet = 0) {
  return record(0x16, cellAt(row, column, sheet) + '\'' + text + '\0');
}
// A NUMBER: an 80-bit real (64-bit mantissa with its integer bit).
QByteArray number(int row, int column, double value, int sheet = 0) {
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);
  quint64 mantissa = quint64(std::ldexp(fraction, 64));
  QByteArray bytes;
  for (int i = 0; i < 8; ++i, mantissa >>= 8) bytes += char(mantissa & 0xFF);
  return record(0x17, cellAt(row, column, sheet) + bytes + le16(exponent - 1 + 16383));
}
// A FORMAT record: the sheet, the kind, a row and what the kind holds.
QByteArray formats(int sheet, int kind, int row, const QByteArray& rest) {
  return record(0x13, QByteArray(1, char(sheet)) + char(kind) + le16(row) + rest);
}

// Text in LMBCS: each group a character set of its own.
TEST(LotusLabels, EveryGroupOfLmbcs) {
  const struct {
    const char* what;
    QByteArray bytes;
    const char* text;
  } cases[] = {
      {"control characters (group 0x0F)", "abc\x0F\x2D\x0F\x2A" "def", "abc\r\ndef"},
      {"line breaks of Quattro Pro (group 1)", "abc\x01\x0D\x01\x0A" "def", "abc\r\ndef"},
      {"code page 850 (group 1)", "\x01\x9C" "5", "£5"},
      {"the graphic characters of code page 850", "\x01\x01", "☺"},
      {"code page 1251 (group 5)", "\x05\xC0", "А"},
      {"code page 932 (group 0x10)", "\x10\x82\xA0", "あ"},
      {"a single byte of code page 932 (group byte doubled)", "\x10\x10\xB1", "ｱ"},
      {"UTF-16 (group 0x14)", "\x14\x30\x42x", "あx"},
      {"tab and plain ASCII", "a\tb", "a\tb"},
  };
  QByteArray records;
  for (int i = 0; i < int(std::size(cases)); ++i) records += label(i, 0, cases[i].bytes);
  QTemporaryDir dir;
  const TableContents t = readTable(lotus(writeFile(dir.filePath("labels.wk3"), wk3(records)), false), "A");
  ASSERT_EQ(t.rows.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(t.rows[i][0].toText(), QString::fromUtf8(cases[i].text)) << cases[i].what;
}

// Bytes 0x80 and up outside groups are code page 932 when they all pair up
// as its characters, line breaks and group characters in between.
TEST(LotusLabels, JapaneseOneTwoThree) {
  QTemporaryDir dir;
  const QByteArray records = label(0, 0, "\x82\xA0\x0D\x0A\x82\xA2") + label(1, 0, "\x0F\x2D\x83\x41\x01\x9C");
  const TableContents t = readTable(lotus(writeFile(dir.filePath("ja.wk3"), wk3(records)), false), "A");
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0][0].toText(), QStringLiteral("あ\r\nい"));
  EXPECT_EQ(t.rows[1][0].toText(), QStringLiteral("\rア£"));
}

// .wk3/.wk4 cell formats: runs of one format, a row that takes another's,
// the sheet's default for cells formatted "default" or not at all, and
// formats of one sheet that leave another alone.
TEST(LotusFormats, DatesByTheFormatRecords) {
  const double day = 41689;  // 19 February 2014
  const QByteArray records =
      formats(0, 1, 0, QByteArray("\xFA", 1) + QByteArray(9, '\0')) +           // default: date (D5)
      formats(0, 0, 0, QByteArray::fromHex("F9000080" "01" "71000000" "FF000000")) +  // A-B date, C general, D default
      formats(0, 2, 1, le16(0) + le16(0)) +                                      // row 2 as row 1
      formats(1, 0, 0, QByteArray::fromHex("71000000")) +                         // sheet B, A general
      number(0, 0, day) + number(0, 1, day) + number(0, 2, day) + number(0, 3, day) + number(1, 0, day) +
      number(1, 2, day) + number(2, 4, day) + number(0, 0, day, 1) + number(0, 1, day, 1);
  QTemporaryDir dir;
  const QString f = writeFile(dir.filePath("formats.wk4"), wk3(records));
  const QString date = Value::date(Date::fromDate(QDate(2014, 2, 19))).toText();
  const TableContents a = readTable(lotus(f, false), "A");
  ASSERT_EQ(a.rows.size(), 3u);
  EXPECT_EQ(a.rows[0][0].toText(), date);
  EXPECT_EQ(a.rows[0][1].toText(), date);
  EXPECT_EQ(a.rows[0][2].toText(), "41689");
  EXPECT_EQ(a.rows[0][3].toText(), date);
  EXPECT_EQ(a.rows[1][0].toText(), date);
  EXPECT_EQ(a.rows[1][2].toText(), "41689");
  EXPECT_EQ(a.rows[2][4].toText(), date);
  // Sheet B has no default: a cell without a format stays a number.
  const TableContents b = readTable(lotus(f, false), "B");
  ASSERT_EQ(b.rows.size(), 1u);
  EXPECT_EQ(b.rows[0][0].toText(), "41689");
  EXPECT_EQ(b.rows[0][1].toText(), "41689");
}

TEST(LotusDriverErrors, MissingMislabelledAndTruncatedFiles) {
  QTemporaryDir dir;
  try {
    tablesOf(lotus(dir.filePath("none.wk1")));
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3024);
  }
  try {
    readTable(lotus(testData("wk/sheetjs_write_L2.wk1")), "B");
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3011);
  }
  QFile::copy(testData("xls/poi_SampleSS.xls"), dir.filePath("x.wk4"));
  EXPECT_EQ(readEverything(lotus(dir.filePath("x.wk4"))), -1);
  writeFile(dir.filePath("y.wk1"), QByteArray("\x00\x00\x02\x00\x06\x04\x0f\x00\xff\xff", 10));  // record past the end
  EXPECT_EQ(readEverything(lotus(dir.filePath("y.wk1"))), -1);
  for (const QString& f : testDataFiles("wk")) {
    const qint64 size = QFileInfo(f).size();
    for (qint64 cut : {qint64(0), qint64(5), size / 2, size - 3}) {
      SCOPED_TRACE(QString(f + " cut at " + QString::number(cut)).toStdString());
      // Some files carry bytes after their EOF record: a cut there leaves
      // a whole worksheet.
      const long rows = readEverything(lotus(truncatedCopy(f, cut, dir)));
      if (cut < 6) {
        EXPECT_EQ(rows, -1);
      }
    }
  }
}

}  // namespace
}  // namespace qy
