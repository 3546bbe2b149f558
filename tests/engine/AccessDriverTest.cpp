/*
 * Reads the Access sample files through the Access connect string and checks what the driver
 * returns. The tests cover record totals across every table of every sample, the columns and
 * values of a Jet 3 table, and non-ASCII text in a compressed Unicode column. They also expect an
 * error number for a missing file, a system table named directly and a future format version, and
 * -1 from readEverything for a spreadsheet under an .mdb name and for cut-short copies.
 */
#include "OfficeDriverTestSupport.h"

#include <QFileInfo>

#include <map>

namespace qy {
namespace {
using namespace qy::testing;

// Puts the path after DATABASE=, so /d/a.mdb gives Access;DATABASE=/d/a.mdb; which every helper
// call below takes as its first argument.
QString access(const QString& path) { return QStringLiteral("Access;DATABASE=%1;").arg(path); }
QString mdb(const char* name) { return testData(QStringLiteral("mdb/") + name); }

TEST(AccessDriverFiles, EverySampleReadsEveryTable) {
  // The records of all the user tables of each sample, as Access counts them.
  const std::map<QString, long> expected = {
      {"jackcess_adox_jet4.mdb", 0},   {"jackcess_fixedTextTestV2000.mdb", 2},  {"jackcess_indexTestV2003.mdb", 11},
      {"jackcess_queryTestV1997.mdb", 0}, {"jackcess_test2V1997.mdb", 1},       {"jackcess_test2V2000.mdb", 1},
      {"jackcess_test2V2003.mdb", 1},  {"jackcess_test2V2007.accdb", 1},        {"jackcess_testUnicodeCompV2003.mdb", 8},
      {"jackcess_testV1997.mdb", 2}};
  // Together with the assertion inside the loop and the size check after it, collecting the names
  // proves the folder holds exactly the samples in the map, no more and no fewer.
  QStringList names;
  for (const QString& f : testDataFiles(QStringLiteral("mdb"))) {
    const QString name = QFileInfo(f).fileName();
    names << name;
    SCOPED_TRACE(name.toStdString());
    // Stops the test at an unknown sample, before at() would throw on the missing key.
    ASSERT_TRUE(expected.count(name)) << "a sample this test does not know";
    EXPECT_EQ(readEverything(access(f)), expected.at(name));
    // System tables, whose names start with MSys in any case, must not appear in any listing.
    for (const QString& t : tablesOf(access(f))) EXPECT_FALSE(t.startsWith("MSys", Qt::CaseInsensitive));
  }
  EXPECT_EQ(names.size(), qsizetype(expected.size()));
  EXPECT_TRUE(tablesOf(access(mdb("jackcess_adox_jet4.mdb"))).isEmpty());
  EXPECT_EQ(tablesOf(access(mdb("jackcess_indexTestV2003.mdb"))), (QStringList{"Table1", "Table2", "Table3"}));
}

TEST(AccessDriverFiles, Jet3TableWithEveryKindOfColumn) {
  const QString f = access(mdb("jackcess_testV1997.mdb"));
  EXPECT_EQ(tablesOf(f), (QStringList{"Table1", "Table2", "Table3", "Table4"}));
  const TableContents t = readTable(f, "Table1");
  const std::vector<ForeignColumn> expected = {{"A", 10, 50}, {"B", 10, 100}, {"C", 2, 1}, {"D", 3, 2}, {"E", 4, 4},
                                               {"F", 7, 8},   {"G", 8, 8},    {"H", 5, 8}, {"I", 1, 1}};
  EXPECT_EQ(t.columns, expected);
  ASSERT_EQ(t.rows.size(), 2u);
  const auto& r = t.rows[1];
  EXPECT_EQ(r[0].toText(), "abcdefg");
  EXPECT_EQ(r[1].toText(), "hijklmnop");
  EXPECT_EQ(r[2].toInt(), 2);
  EXPECT_EQ(r[3].toInt(), 222);
  EXPECT_EQ(r[4].toInt(), 333333333);
  EXPECT_DOUBLE_EQ(r[5].toDouble(), 444.555);
  EXPECT_EQ(r[6].asDate().toDateTime().date(), QDate(1974, 9, 21));
  EXPECT_EQ(r[7].asCurrency(), Currency::fromDouble(3.5));
  EXPECT_TRUE(r[8].toBool());
  EXPECT_FALSE(t.rows[0][8].toBool());
}

TEST(AccessDriverFiles, CompressedUnicodeText) {
  const TableContents t = readTable(access(mdb("jackcess_testUnicodeCompV2003.mdb")), "Table");
  // A text column of 255 characters one of whose texts (every character
  // from U+0009 to U+00FF) takes more than 255 bytes in code page 932.
  EXPECT_EQ(t.columns, (std::vector<ForeignColumn>{{"ID", 4, 4}, {"Unicode", 12, 0}}));
  // Becomes true only for a character above 0x7F that is not U+FFFD, so text whose bytes decoded
  // into replacement characters does not count.
  bool nonAscii = false;
  for (const auto& row : t.rows)
    for (const Value& v : row)
      if (v.isText())
        for (QChar c : v.asText()) nonAscii |= c.unicode() > 0x7F && c != QChar::ReplacementCharacter;
  EXPECT_TRUE(nonAscii);
}

TEST(AccessDriverErrors, MissingMislabelledAndTruncatedFiles) {
  QTemporaryDir dir;
  try {
    tablesOf(access(dir.filePath("none.mdb")));
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3024);
  }
  try {
    // Naming a system table directly is refused as well, not only left out of listings.
    readTable(access(mdb("jackcess_testV1997.mdb")), "MSysObjects");
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3011);
  }
  QFile::copy(testData("xls/poi_SampleSS.xls"), dir.filePath("x.mdb"));
  EXPECT_EQ(readEverything(access(dir.filePath("x.mdb"))), -1);
  // A format version newer than any this reader knows.
  QFile in(mdb("jackcess_test2V2007.accdb"));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QByteArray future = in.readAll();
  future[0x14] = char(0x7F);
  writeFile(dir.filePath("future.accdb"), future);
  try {
    tablesOf(access(dir.filePath("future.accdb")));
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3343);
  }
  for (const QString& f : testDataFiles("mdb")) {
    const qint64 size = QFileInfo(f).size();
    // Cuts at nothing, a header fragment, just past the middle and one byte short: for a 1000-byte
    // file that is 0, 100, 501 and 999.
    for (qint64 cut : {qint64(0), qint64(100), size / 2 + 1, size - 1}) {
      SCOPED_TRACE(QString(f + " cut at " + QString::number(cut)).toStdString());
      EXPECT_EQ(readEverything(access(truncatedCopy(f, cut, dir))), -1);
    }
  }
}

}  // namespace
}  // namespace qy
