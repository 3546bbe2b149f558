// quillory-cli find and replace on a document made from a CSV file, run as
// a user runs them.
#include "CliRunner.h"
#include "engine/Database.h"
#include "engine/Recordset.h"

#include <QTemporaryDir>

using namespace qy;
using namespace qy::test;

namespace {

class CliFind : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString doc;

  void SetUp() override {
    const QString csv = dir.filePath(QStringLiteral("名簿.csv"));
    writeFile(csv, QStringLiteral("氏名,住所,年齢\r\nYamada,東京都千代田区,30\r\nﾔﾏﾀﾞ,京都,41\r\n田中,大阪,3\r\n").toUtf8());
    doc = dir.filePath(QStringLiteral("名簿.qyp"));
    const CliRun r = cli({QStringLiteral("import"), csv, doc});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  }
  QStringList column(const QString& field) const {
    auto db = Database::open(dir.filePath(QStringLiteral("名簿.sqlite")), true);
    auto rs = db->openRecordset(QStringLiteral("Main"), Database::kSnapshot);
    QStringList out;
    for (; !rs->isEOF(); rs->moveNext()) out << rs->value(field).toText();
    return out;
  }
};

}  // namespace

TEST_F(CliFind, FindPrintsTheRecordsWhoseFieldsShowTheText) {
  const struct {
    QStringList args;
    QString out;
  } cases[] = {
      // As text: "やまだ" is "ﾔﾏﾀﾞ"; "yamada" is "Yamada".
      {{QStringLiteral("やまだ")}, QStringLiteral("record\t氏名\t住所\t年齢\n2\tﾔﾏﾀﾞ\t京都\t41\n")},
      {{QStringLiteral("yamada"), QStringLiteral("--field"), QStringLiteral("氏名")},
       QStringLiteral("record\t氏名\n1\tYamada\n")},
      // By codes, and the whole field: "京都" is in two records, alone in one.
      {{QStringLiteral("yamada"), QStringLiteral("--mode"), QStringLiteral("0")}, QStringLiteral("record\t氏名\t住所\t年齢\n")},
      {{QStringLiteral("京都"), QStringLiteral("--field"), QStringLiteral("住所"), QStringLiteral("--whole")},
       QStringLiteral("record\t住所\n2\t京都\n")},
      // Numbers are searched in the text they show.
      {{QStringLiteral("3"), QStringLiteral("--field"), QStringLiteral("年齢")}, QStringLiteral("record\t年齢\n1\t30\n3\t3\n")},
  };
  for (const auto& c : cases) {
    const CliRun r = cli(QStringList{QStringLiteral("find"), doc} + c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(QString::fromUtf8(r.out), c.out) << qPrintable(c.args.join(u' '));
  }
  const CliRun unknown = cli({QStringLiteral("find"), doc, QStringLiteral("x"), QStringLiteral("--field"), QStringLiteral("無い")});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(cli({QStringLiteral("find"), doc, QStringLiteral("x"), QStringLiteral("--mode"), QStringLiteral("2")}).exitCode, 2);
}

TEST_F(CliFind, ReplaceSavesTheDocumentOrChangesNothing) {
  // 住所 holds 24 bytes, its longest value and ten more: "京都" made
  // "京都市部の中心地" fits, "東京都千代田区" made 26 bytes long stays.
  CliRun r = cli({QStringLiteral("replace"), doc, QStringLiteral("都"), QStringLiteral("都市部の中心地"),
                  QStringLiteral("--field"), QStringLiteral("住所")});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(r.out, "1\n");
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("いくつかの項目は置換されませんでした。")));
  EXPECT_EQ(column(QStringLiteral("住所")), QStringList({"東京都千代田区", "京都市部の中心地", "大阪"}));

  // "3" made "x" in 年齢 is no number: nothing is replaced, nothing saved.
  r = cli({QStringLiteral("replace"), doc, QStringLiteral("3"), QStringLiteral("x")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(r.err.isEmpty());
  EXPECT_EQ(column(QStringLiteral("年齢")), QStringList({"30", "41", "3"}));

  // Special codes: a tab in, found again by its code.
  r = cli({QStringLiteral("replace"), doc, QStringLiteral("大阪"), QStringLiteral("大^t阪")});
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(column(QStringLiteral("住所")).last(), QStringLiteral("大\t阪"));
  EXPECT_EQ(QString::fromUtf8(cli({QStringLiteral("find"), doc, QStringLiteral("^t"), QStringLiteral("--field"), QStringLiteral("住所")}).out),
            QStringLiteral("record\t住所\n3\t大\\t阪\n"));
}
