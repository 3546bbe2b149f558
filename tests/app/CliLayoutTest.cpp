// quillory-cli's layout commands, run as a user runs them.
#include "model/LayoutFile.h"
#include "CliRunner.h"
#include "support/SampleDocument.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qy;
using namespace qy::test;

namespace {

// Each test gets its own folder; p joins a file name onto it.
class CliLayout : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString p(const QString& name) const { return dir.filePath(name); }

  // Builds the sample document in memory and writes its store as a layout of the given version;
  // every call overwrites sample.qyp.
  QString writeSample(const QByteArray& version = kLayoutVersion) {
    MemorySheetTabs tabs;
    DocumentModel doc(tabs);
    test::fillSampleDocument(doc);
    const QString file = p(QStringLiteral("sample.qyp"));
    writeFile(file, SerializeLayout(doc.store(), version));
    return file;
  }
};

}  // namespace

TEST_F(CliLayout, JsonRoundTripIsStableAndRewritesTheSameFile) {
  // Both layout versions must survive the round trip, each keeping its own version.
  for (const QByteArray& version : {QByteArray("102"), QByteArray("100")}) {
    const QString qyp = writeSample(version);
    const CliRun first = cli({QStringLiteral("layout"), QStringLiteral("to-json"), qyp});
    ASSERT_EQ(first.exitCode, 0) << first.err.constData();
    const QJsonObject o = QJsonDocument::fromJson(first.out).object();
    // The JSON records the version the file was written in.
    EXPECT_EQ(o.value(QStringLiteral("version")).toString(), QString::fromLatin1(version));
    // Binary values and full-width Japanese text both have to come through the JSON.
    EXPECT_TRUE(first.out.contains("\"base64\""));  // the wallpaper bytes
    EXPECT_TRUE(first.out.contains("ＭＳ Ｐゴシック"));

    writeFile(p(QStringLiteral("doc.json")), first.out);
    const CliRun back = cli({QStringLiteral("layout"), QStringLiteral("from-json"), p(QStringLiteral("doc.json")),
                          p(QStringLiteral("again.qyp"))});
    ASSERT_EQ(back.exitCode, 0) << back.err.constData();
    EXPECT_EQ(readFile(p(QStringLiteral("again.qyp"))), readFile(qyp));  // byte for byte, version kept
    const CliRun second = cli({QStringLiteral("layout"), QStringLiteral("to-json"), p(QStringLiteral("again.qyp"))});
    // A second conversion gives the same JSON as the first, so the output depends only on the
    // file.
    EXPECT_EQ(second.out, first.out);
  }
}

// A layout typed by hand as JSON, with no document model behind it, must become a file ReadLayout
// accepts.
TEST_F(CliLayout, HandMadeJsonWritesAReadableLayout) {
  // A minimal store made by hand: four ids, the sheet list 2, 3.
  QByteArray cells;
  // Items run id by id, 129 props each, so item n is id n/129 and prop n%129, matching bounds of
  // 129 and 4; three cells are set, the rest are empty.
  for (int id = 0; id < 4; ++id)
    for (int prop = 0; prop < 129; ++prop) {
      // A comma goes before every item but the first.
      if (!cells.isEmpty()) cells += ',';
      if (id == 1 && prop == 46)
        cells += R"({"kind":"int16","value":2})";
      else if (id == 2 && prop == 3)
        cells += R"({"kind":"int16","value":3})";
      else if (id == 3 && prop == 2)
        cells += R"({"kind":"text","value":"住所録"})";
      else
        cells += R"({"kind":"empty"})";
    }
  writeFile(p(QStringLiteral("hand.json")),
            R"({"format":"quillory-layout","version":"102","header":[],"table":{"kind":"array","element":"variant",)"
            R"("bounds":[{"count":129,"lower":0},{"count":4,"lower":0}],"items":[)" +
                cells + "]}}");
  const CliRun r = cli({QStringLiteral("layout"), QStringLiteral("from-json"), p(QStringLiteral("hand.json")),
                     p(QStringLiteral("hand.qyp"))});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  PropertyStore s;
  s.letInit(prop::kSourcePath, kDocumentId, Value(p(QStringLiteral("hand.qyp"))));
  ASSERT_TRUE(ReadLayout(s, nullptr));
  // The text cell is read back as the main table sheet's name, and the first sheet is the form
  // sheet.
  EXPECT_EQ(s.Init(prop::kName, kMainTableSheetId).toText(), QStringLiteral("住所録"));
  EXPECT_EQ(s.Init(prop::kFirstSheet, kDocumentId).toInt(), kFormSheetId);
}

TEST_F(CliLayout, ErrorsGoToStderrWithTheProgramsMessage) {
  writeFile(p(QStringLiteral("text.qyp")), "just text");
  // The first 100 bytes of a real layout make a file that starts right but ends too early; the
  // message must hold 62.
  writeFile(p(QStringLiteral("cut.qyp")), readFile(writeSample()).left(100));
  writeFile(p(QStringLiteral("bad.json")), R"({"format":"quillory-layout","version":"1x2","table":{}})");
  writeFile(p(QStringLiteral("notjson.json")), "{ nope");
  // small.json is well formed but has only two ids, and the message must name the ids 0..3 it
  // needs.
  writeFile(p(QStringLiteral("small.json")),
            R"({"format":"quillory-layout","version":"102","table":{"kind":"array","element":"variant",)"
            R"("bounds":[{"count":1,"lower":0},{"count":2,"lower":0}],"items":[{"kind":"empty"},{"kind":"empty"}]}})");
  struct {
    QStringList args;
    QString stderrHas;
  } cases[] = {
      {{QStringLiteral("layout"), QStringLiteral("to-json"), p(QStringLiteral("missing.qyp"))},
       QStringLiteral("ファイルが見つかりません。このﾌｧｲﾙを開くことができません。")},
      {{QStringLiteral("layout"), QStringLiteral("to-json"), p(QStringLiteral("text.qyp"))},
       QStringLiteral("認識できない形式です。")},
      {{QStringLiteral("layout"), QStringLiteral("to-json"), p(QStringLiteral("cut.qyp"))}, QStringLiteral("62")},
      {{QStringLiteral("layout"), QStringLiteral("from-json"), p(QStringLiteral("bad.json")), p(QStringLiteral("o.qyp"))},
       QStringLiteral("version")},
      {{QStringLiteral("layout"), QStringLiteral("from-json"), p(QStringLiteral("notjson.json")),
        p(QStringLiteral("o.qyp"))},
       QStringLiteral("not JSON")},
      {{QStringLiteral("layout"), QStringLiteral("from-json"), p(QStringLiteral("small.json")),
        p(QStringLiteral("o.qyp"))},
       QStringLiteral("ids 0..3")},
      {{QStringLiteral("layout"), QStringLiteral("from-json"), p(QStringLiteral("missing.json")),
        p(QStringLiteral("o.qyp"))},
       QStringLiteral("missing.json")},
  };
  // Each case ends with code 1, the expected text on stderr and nothing on stdout.
  for (const auto& c : cases) {
    const CliRun r = cli(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.stderrHas))
        << c.args.join(' ').toStdString() << " said: " << r.err.constData();
    EXPECT_TRUE(r.out.isEmpty());
  }
  EXPECT_FALSE(QFile::exists(p(QStringLiteral("o.qyp"))));  // nothing half-made
  // layout with no subcommand is a usage error, code 2, kept apart from the failures' 1.
  EXPECT_EQ(cli({QStringLiteral("layout")}).exitCode, 2);
  // --help exits 0 and prints the usage, which names layout to-json, on stdout.
  const CliRun help = cli({QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains("layout to-json"));
}
