// quillory-cli tally and stats: the tally graph's rows and bands and the
// statistics report's figures and histogram, as text and drawn.
#include "CliRunner.h"
#include "engine/Database.h"
#include "model/LayoutFile.h"
#include "support/SampleDatabase.h"
#include "support/SampleDocument.h"

#include <QCryptographicHash>
#include <QImage>
#include <QTemporaryDir>

using namespace qy;
using namespace qy::test;

namespace {

// The fixture holds five records in Main plus the sample document; each test runs the CLI against
// the files written here.
class CliStatistics : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString layout, db;

  // Main: 氏名 (text), 点数 (long), 誕生日 (date), 写真 (long binary), 金額
  // (double, all Null until a test fills it); the
  // sample's query sheet "Sheet1" holds the records whose 氏名 starts with 山.
  void SetUp() override {
    db = dir.filePath(QStringLiteral("住所録.sqlite"));
    auto d = Database::create(db);
    d->createTable(TableDef{QStringLiteral("Main"),
                            0,
                            {},
                            {},
                            {typedField(QStringLiteral("氏名"), fieldtype::kText, 20),
                             typedField(QStringLiteral("点数"), fieldtype::kLong),
                             typedField(QStringLiteral("誕生日"), fieldtype::kDate),
                             typedField(QStringLiteral("写真"), fieldtype::kLongBinary),
                             typedField(QStringLiteral("金額"), fieldtype::kDouble)},
                            {}});
    // Two 山田, one 山本, one 佐藤, and one record with both 氏名 and 点数 Null; 点数 runs from 0 to 3.
    const char* rows[] = {"\"山田\", 0", "\"山田\", 1", "\"山本\", 2", "\"佐藤\", 3", "Null, Null"};
    for (const char* r : rows)
      d->execute(QStringLiteral("INSERT INTO [Main] ([氏名], [点数]) VALUES (%1)").arg(QString::fromUtf8(r)));
    d->close();
    MemorySheetTabs tabs;
    DocumentModel doc(tabs);
    fillSampleDocument(doc);
    layout = dir.filePath(QStringLiteral("住所録.qyp"));
    doc.store().letInit(prop::kLayoutPath, kDocumentId, Value(layout));
    ASSERT_TRUE(WriteLayout(doc.store(), nullptr));
  }

  QByteArray digest(const QString& path) const { return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256); }
};

}  // namespace

TEST_F(CliStatistics, TallyPrintsTheRowsAndTheBands) {
  const CliRun r = cli({QStringLiteral("tally"), layout, QStringLiteral("氏名")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  // Percents are of all five records, and bands are cumulative out of 10000: 山田's 2 of 5 is 40.0%
  // and 0-4000, each single name adds 2000, and その他 takes the last 2000, from 8000 to 10000.
  EXPECT_EQ(QString::fromUtf8(r.out),
            QStringLiteral("value\tcount\tpercent\tband\n"
                           "山田\t2件\t40.0%\t0-4000\n"
                           "佐藤\t1件\t20.0%\t4000-6000\n"
                           "山本\t1件\t20.0%\t6000-8000\n"
                           "(Null)\t件\t0.0%\t\n"
                           "その他\t\t\t8000-10000\n"));
}

TEST_F(CliStatistics, AQuerySheetsConditionRestrictsTheCounts) {
  // Sheet1 leaves three records: 2 of 3 is 66.7%, so 山田's band ends at 6667 and 山本's fills the
  // rest, leaving その他 an empty 10000-10000.
  const CliRun tally = cli({QStringLiteral("tally"), layout, QStringLiteral("氏名"), QStringLiteral("--sheet"), QStringLiteral("Sheet1")});
  ASSERT_EQ(tally.exitCode, 0) << tally.err.constData();
  EXPECT_EQ(QString::fromUtf8(tally.out), QStringLiteral("value\tcount\tpercent\tband\n"
                                                         "山田\t2件\t66.7%\t0-6667\n"
                                                         "山本\t1件\t33.3%\t6667-10000\n"
                                                         "その他\t\t\t10000-10000\n"));
  const CliRun stats = cli({QStringLiteral("stats"), layout, QStringLiteral("点数"), QStringLiteral("--sheet"), QStringLiteral("Sheet1")});
  ASSERT_EQ(stats.exitCode, 0) << stats.err.constData();
  // 点数 over Sheet1 is 0, 1 and 2, giving count 3, sum 3 and mean 1; only the opening figures are
  // checked.
  EXPECT_TRUE(stats.out.startsWith(QStringLiteral("ﾃﾞｰﾀの個数\t3\n最大値\t2\n最小値\t0\n平均\t1\n合計\t3\n").toUtf8()))
      << stats.out.constData();
}

TEST_F(CliStatistics, StatsPrintsTheFiguresAndTheHistogram) {
  // The Null 点数 is left out, leaving four values: sum 6, mean 1.5, variance (2.25 + 0.25 + 0.25 +
  // 2.25) / 4 = 1.25, and standard deviation √1.25 ≈ 1.118.
  const CliRun r = cli({QStringLiteral("stats"), layout, QStringLiteral("点数")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  // 0, 1, 2, 3: three intervals of 1, the maximum joining the last.
  EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral("ﾃﾞｰﾀの個数\t4\n最大値\t3\n最小値\t0\n平均\t1.5\n合計\t6\n分散\t1.25\n"
                                                     "標準偏差\t1.11803398874989\n\n区間\t値\n0\t1\n1\t1\n2\t2\n"));
}

TEST_F(CliStatistics, DrawsTheBandAndTheHistogram) {
  const QString png = dir.filePath(QStringLiteral("帯.png")), svg = dir.filePath(QStringLiteral("hist.svg"));
  ASSERT_EQ(cli({QStringLiteral("tally"), layout, QStringLiteral("氏名"), QStringLiteral("-o"), png}).exitCode, 0);
  const QImage band(png);
  ASSERT_EQ(band.size(), QSize(640, 48));
  // The first segment in colour 1, the second in colour 2.
  EXPECT_EQ(band.pixelColor(100, 40).rgb(), qRgb(153, 153, 255));
  EXPECT_EQ(band.pixelColor(300, 40).rgb(), qRgb(153, 51, 102));
  const CliRun r = cli({QStringLiteral("stats"), layout, QStringLiteral("点数"), QStringLiteral("-o"), svg});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  const QByteArray picture = readFile(svg);
  EXPECT_TRUE(picture.contains("<svg")) << picture.left(200).constData();
  // #9999ff is qRgb(153, 153, 255), the band's first colour, so the SVG uses it as well.
  EXPECT_TRUE(picture.contains("#9999ff"));
}

TEST_F(CliStatistics, BadFieldsAndSheetsFailAndNothingIsStored) {
  // Digests of the database and the layout are taken first, because a failing command must write
  // to neither.
  const QByteArray before = digest(db), layoutBefore = digest(layout);
  const struct {
    QStringList args;
    int code;
    const char* says;
  } cases[] = {
      {{QStringLiteral("stats"), layout, QStringLiteral("氏名")}, 1, "cannot be analysed"},
      {{QStringLiteral("stats"), layout, QStringLiteral("誕生日")}, 1, "cannot be analysed"},
      {{QStringLiteral("tally"), layout, QStringLiteral("写真")}, 1, "cannot be tallied"},
      {{QStringLiteral("tally"), layout, QStringLiteral("ない")}, 1, "has no field"},
      {{QStringLiteral("tally"), layout, QStringLiteral("氏名"), QStringLiteral("--sheet"), QStringLiteral("ない")}, 1, "ない"},
      {{QStringLiteral("stats"), layout}, 2, "stats takes"},
      {{QStringLiteral("tally"), layout, QStringLiteral("氏名"), QStringLiteral("-o"), QStringLiteral("x.pdf")}, 2, "tally takes"},
  };
  // Field-type refusals and unknown fields or sheets exit 1; a missing field and an -o path ending
  // in .pdf exit 2 with the usage text.
  for (const auto& c : cases) {
    const CliRun r = cli(c.args);
    EXPECT_EQ(r.exitCode, c.code) << c.args.join(u' ').toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(c.says))) << r.err.constData();
  }
  EXPECT_EQ(digest(db), before);
  EXPECT_EQ(digest(layout), layoutBefore);
}

TEST_F(CliStatistics, EmptyAndNullOnlyValues) {
  {
    // Each block ends the database handle's lifetime before the CLI opens the same file.
    auto d = Database::open(db);
    d->execute(QStringLiteral("UPDATE [Main] SET [点数] = Null"));
  }
  CliRun r = cli({QStringLiteral("stats"), layout, QStringLiteral("点数")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  // With no values, the count is 0, every other figure is empty, and no histogram follows.
  EXPECT_EQ(QString::fromUtf8(r.out),
            QStringLiteral("ﾃﾞｰﾀの個数\t0\n最大値\t\n最小値\t\n平均\t\n合計\t\n分散\t\n標準偏差\t\n"));
  {
    auto d = Database::open(db);
    d->execute(QStringLiteral("DELETE FROM [Main]"));
  }
  r = cli({QStringLiteral("tally"), layout, QStringLiteral("氏名")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  // With no records at all, only その他 remains, covering the whole 0-10000 band.
  EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral("value\tcount\tpercent\tband\nその他\t\t\t0-10000\n"));
  r = cli({QStringLiteral("stats"), layout, QStringLiteral("点数"), QStringLiteral("-o"), dir.filePath(QStringLiteral("e.png"))});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  // An image is still written for a field with no values.
  EXPECT_FALSE(QImage(dir.filePath(QStringLiteral("e.png"))).isNull());
}

TEST_F(CliStatistics, NumbersPastTheRangeOfSumsAreAnOverflow) {
  {
    auto d = Database::open(db);
    // All five records get 1.5E+308.
    d->execute(QStringLiteral("UPDATE [Main] SET [金額] = 1.5E+308"));
  }
  const QByteArray filled = digest(db);
  // The sum of five of them is past the largest double.
  CliRun r = cli({QStringLiteral("stats"), layout, QStringLiteral("金額")});
  // Five times 1.5E+308 is 7.5E+308, past the largest double of about 1.8E+308, so stats exits 1
  // and prints no figures.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("オーバーフローしました。"))) << r.err.constData();
  EXPECT_TRUE(r.out.isEmpty());
  // The overflow writes nothing to the database.
  EXPECT_EQ(digest(db), filled);
  // Huge values whose figures stay in range: all equal, so no histogram.
  {
    auto d = Database::open(db);
    // Only the record with 点数 0 keeps the huge value; the others become Null.
    d->execute(QStringLiteral("UPDATE [Main] SET [金額] = IIf([点数] = 0, 1.5E+308, Null)"));
  }
  r = cli({QStringLiteral("stats"), layout, QStringLiteral("金額")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  // With a single value, the sum, mean, maximum and minimum all equal it, the variance is 0, and
  // no histogram follows.
  EXPECT_EQ(QString::fromUtf8(r.out),
            QStringLiteral("ﾃﾞｰﾀの個数\t1\n最大値\t1.5E+308\n最小値\t1.5E+308\n平均\t1.5E+308\n合計\t1.5E+308\n分散\t0\n"
                           "標準偏差\t0\n"));
}
