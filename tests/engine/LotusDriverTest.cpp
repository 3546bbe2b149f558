#include "OfficeDriverTestSupport.h"

namespace qy {
namespace {
using namespace qy::testing;

QString lotus(const QString& path, bool header = true) {
  return QStringLiteral("LOTUS WK4;HDR=%1;DATABASE=%2;").arg(header ? "Yes" : "No", path);
}

TEST(LotusDriverFiles, EverySampleReadsOrIsRefused) {
  const QStringList files = sampleFiles(QStringLiteral("wk"));
  ASSERT_FALSE(files.isEmpty());
  for (const QString& f : files) {
    SCOPED_TRACE(f.toStdString());
    const long rows = readEverything(lotus(f));
    // Only the 1-2-3 97 and later files (.123) are refused.
    EXPECT_EQ(rows < 0, f.endsWith(".123")) << rows;
  }
}

// The same small grid saved as .wks, .wk1, .wk3 and .wk4: integers, formula
// values, labels, a date-formatted number (.wk1 formats) and a fraction.
TEST(LotusDriverFiles, SameGridInEveryVersion) {
  for (const char* name : {"sheetjs_write_L1.wks", "sheetjs_write_L2.wk1", "sheetjs_write_L3.wk3", "sheetjs_write_L45.wk4"}) {
    SCOPED_TRACE(name);
    const QString f = testDataDir(QStringLiteral("wk/") + name);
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
    const QString day = t.rows[2][2].toText();
    EXPECT_TRUE(day == "41689" || day == Value::date(Date::fromDate(QDate(2014, 2, 19))).toText()) << day.toStdString();
  }
}

TEST(LotusDriverFiles, LineBreaksInLabels) {
  const TableContents t = readTable(lotus(testDataDir("wk/sheetjs_crlf_crlfq9.wk3"), false), "A");
  ASSERT_GE(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[1][1].toText(), "abc\r\ndef");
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
    readTable(lotus(testDataDir("wk/sheetjs_write_L2.wk1")), "B");
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3011);
  }
  QFile::copy(testDataDir("xls/poi_SampleSS.xls"), dir.filePath("x.wk4"));
  EXPECT_EQ(readEverything(lotus(dir.filePath("x.wk4"))), -1);
  writeFile(dir.filePath("y.wk1"), QByteArray("\x00\x00\x02\x00\x06\x04\x0f\x00\xff\xff", 10));  // record past the end
  EXPECT_EQ(readEverything(lotus(dir.filePath("y.wk1"))), -1);
  for (const QString& f : sampleFiles("wk")) {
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
