// quillory-cli's card-design commands, run as a user runs them.
#include "model/CardDesignFile.h"
#include "model/CardSheetBuild.h"
#include "model/DocumentModel.h"
#include "model/LayoutFile.h"
#include "model/SheetTabs.h"
#include "CliRunner.h"
#include "LayoutEdit.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qy;
using namespace qy::test;

namespace {

std::vector<CardDesign> twoDesigns() {
  CardDesign a{{Value(u"名刺"), Value(u"横型の名刺"), Value(QString()), Value(u"ビジネス"), Value::bytes("\x89PNG"), 1},
               Value::list({Value(), Value::int16(2), Value(), Value(), Value(), Value::int32(7)})};
  CardDesign b{{Value(u"葉書"), Value(), Value(u"作者"), Value(u"季節"), Value(), 2}, Value::list({Value(u"x")})};
  return {a, b};
}

}  // namespace

TEST(CliCard, ListsTheDesignsAndPrintsThemAsJson) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("cards.qyc"));
  writeFile(file, makeCardDesignFile(twoDesigns()));

  const CliRun list = cli({QStringLiteral("card"), QStringLiteral("list"), file});
  ASSERT_EQ(list.exitCode, 0) << list.err.constData();
  EXPECT_EQ(QString::fromUtf8(list.out), QStringLiteral("名刺\n葉書\n"));

  const CliRun json = cli({QStringLiteral("card"), QStringLiteral("to-json"), file});
  ASSERT_EQ(json.exitCode, 0) << json.err.constData();
  const QJsonObject o = QJsonDocument::fromJson(json.out).object();
  EXPECT_EQ(o.value(QStringLiteral("format")).toString(), QStringLiteral("quillory-card-designs"));
  EXPECT_EQ(o.value(QStringLiteral("version")).toString(), QStringLiteral("100"));
  const QJsonArray designs = o.value(QStringLiteral("designs")).toArray();
  ASSERT_EQ(designs.size(), 2);
  const QJsonObject second = designs[1].toObject();
  EXPECT_EQ(second.value(QStringLiteral("chunk")).toInt(), 2);
  EXPECT_EQ(second.value(QStringLiteral("rights")).toObject().value(QStringLiteral("value")).toString(),
            QStringLiteral("作者"));
  const QJsonObject props = designs[0].toObject().value(QStringLiteral("properties")).toObject();
  EXPECT_EQ(props.value(QStringLiteral("items")).toArray()[5].toObject().value(QStringLiteral("value")).toInt(), 7);
  EXPECT_TRUE(designs[0].toObject().value(QStringLiteral("preview")).toObject().contains(QStringLiteral("base64")));
}

TEST(CliCard, UnreadableFilesFailWithTheirReason) {
  QTemporaryDir dir;
  const QByteArray good = makeCardDesignFile(twoDesigns());
  const struct {
    const char* name;
    QByteArray bytes;
    const char* says;  // in what the command writes to standard error
  } cases[] = {
      {"foreign.qyc", "QYF102" + good.mid(6), "foreign.qyc"},
      {"later.qyc", "QYC200" + good.mid(6), "other than 000 and 100"},
      {"cut.qyc", good.chopped(3), "62"},  // the codec's error number
  };
  for (const auto& c : cases) {
    const QString file = dir.filePath(QString::fromLatin1(c.name));
    writeFile(file, c.bytes);
    for (const char* command : {"list", "to-json"}) {
      SCOPED_TRACE(std::string(c.name) + " " + command);
      const CliRun r = cli({QStringLiteral("card"), QString::fromLatin1(command), file});
      // The catalogue skips the data it does not read, so a cut-off last
      // chunk is still listed.
      if (QByteArray(c.name) == "cut.qyc" && QByteArray(command) == "list") {
        EXPECT_EQ(r.exitCode, 0);
        continue;
      }
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
      EXPECT_TRUE(r.out.isEmpty());
    }
  }
  // A FIFO would block the read for good, /dev/zero never ends.
  const QString fifo = dir.filePath(QStringLiteral("fifo.qyc")), zero = dir.filePath(QStringLiteral("zero.qyc"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
  for (const QString& file : {fifo, zero})
    for (const char* command : {"list", "to-json"}) {
      const CliRun r = cli({QStringLiteral("card"), QString::fromLatin1(command), file});
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("パス/ファイル アクセス エラーです。"))) << r.err.constData();
    }
  const CliRun missing = cli({QStringLiteral("card"), QStringLiteral("list"), dir.filePath(QStringLiteral("no.qyc"))});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.contains("no.qyc")) << missing.err.constData();
}

namespace {

QStringList cardMake(const QString& json, const QString& out) {
  return {QStringLiteral("card"), QStringLiteral("make"), json, out};
}

}  // namespace

TEST(CliCard, MakeWritesBackTheFileToJsonPrinted) {
  QTemporaryDir dir;
  for (const QByteArray& version : {QByteArray("000"), QByteArray("100")}) {
    SCOPED_TRACE(version.constData());
    const QString original = dir.filePath(QStringLiteral("cards.qyc")), json = dir.filePath(QStringLiteral("cards.json")),
                  again = dir.filePath(QStringLiteral("again.qyc"));
    writeFile(original, makeCardDesignFile(twoDesigns(), version));
    const CliRun first = cli({QStringLiteral("card"), QStringLiteral("to-json"), original});
    ASSERT_EQ(first.exitCode, 0) << first.err.constData();
    writeFile(json, first.out);
    const CliRun made = cli(cardMake(json, again));
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    EXPECT_TRUE(made.out.isEmpty());
    EXPECT_EQ(readFile(again), readFile(original));  // byte for byte, version kept
    EXPECT_EQ(cli({QStringLiteral("card"), QStringLiteral("to-json"), again}).out, first.out);
  }
  // Without a version the current one is written; the chunk numbers are
  // only for reading.
  QJsonObject o = QJsonDocument::fromJson(cli({QStringLiteral("card"), QStringLiteral("to-json"),
                                               dir.filePath(QStringLiteral("cards.qyc"))})
                                              .out)
                      .object();
  o.remove(QStringLiteral("version"));
  QJsonArray designs = o.value(QStringLiteral("designs")).toArray();
  QJsonObject first = designs[0].toObject();
  first.insert(QStringLiteral("chunk"), 9);
  designs[0] = first;
  o.insert(QStringLiteral("designs"), designs);
  writeFile(dir.filePath(QStringLiteral("plain.json")), QJsonDocument(o).toJson());
  const CliRun r = cli(cardMake(dir.filePath(QStringLiteral("plain.json")), dir.filePath(QStringLiteral("plain.qyc"))));
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(readFile(dir.filePath(QStringLiteral("plain.qyc"))), makeCardDesignFile(twoDesigns(), "100"));
}

TEST(CliCard, MakeRefusesJsonItCannotWriteAndKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("cards.qyc"));
  writeFile(source, makeCardDesignFile(twoDesigns()));
  const QJsonObject good =
      QJsonDocument::fromJson(cli({QStringLiteral("card"), QStringLiteral("to-json"), source}).out).object();
  // The document with one member of the top or of the first design replaced
  // (an undefined value removes it).
  const auto top = [&](const char* member, const QJsonValue& v) {
    QJsonObject o = good;
    if (v.isUndefined())
      o.remove(QLatin1String(member));
    else
      o.insert(QLatin1String(member), v);
    return QJsonDocument(o).toJson();
  };
  const auto design = [&](const char* member, const QJsonValue& v) {
    QJsonArray designs = good.value(QStringLiteral("designs")).toArray();
    QJsonObject d = designs[0].toObject();
    if (v.isUndefined())
      d.remove(QLatin1String(member));
    else
      d.insert(QLatin1String(member), v);
    designs[0] = d;
    return top("designs", designs);
  };
  const auto list = [](int lower, int count, int dimensions = 1) {
    QJsonArray bounds, items;
    for (int i = 0; i < dimensions; ++i) bounds.append(QJsonObject{{"count", count}, {"lower", lower}});
    for (int i = 0; i < (dimensions == 1 ? count : count * count); ++i) items.append(QJsonObject{{"kind", "empty"}});
    return QJsonObject{{"kind", "array"}, {"element", "variant"}, {"bounds", bounds}, {"items", items}};
  };
  // The codec's errors, as the program's message 54 shows them.
  const QString typeMismatch = QStringLiteral("designs[0].properties: 型が一致しません。13"),
                badBounds = QStringLiteral("designs[0].properties: インデックスが有効範囲にありません。9");
  const struct {
    const char* what;
    QByteArray json;
    QString says;
  } cases[] = {
      {"not JSON", "{ nope", QStringLiteral("not JSON")},
      {"layout document", top("format", QStringLiteral("quillory-layout")), QStringLiteral("quillory-card-designs")},
      {"no format", top("format", QJsonValue::Undefined), QStringLiteral("quillory-card-designs")},
      {"unknown version", top("version", QStringLiteral("200")), QStringLiteral("\"version\"")},
      {"version as number", top("version", 100), QStringLiteral("\"version\"")},
      {"no designs", top("designs", QJsonValue::Undefined), QStringLiteral("\"designs\"")},
      {"designs an object", top("designs", QJsonObject()), QStringLiteral("\"designs\"")},
      {"design a string", top("designs", QJsonArray{QStringLiteral("名刺")}), QStringLiteral("designs[0]")},
      {"no genre", design("genre", QJsonValue::Undefined), QStringLiteral("designs[0].genre is missing")},
      {"no properties", design("properties", QJsonValue::Undefined), QStringLiteral("designs[0].properties")},
      {"name as bare text", design("name", QStringLiteral("名刺")), QStringLiteral("designs[0].name")},
      {"unknown kind", design("preview", QJsonObject{{"kind", "picture"}}), QStringLiteral("designs[0].preview")},
      {"properties a text", design("properties", QJsonObject{{"kind", "text"}, {"value", "x"}}), typeMismatch},
      {"properties a table", design("properties", list(0, 2, 2)), typeMismatch},
      {"property 129", design("properties", list(0, 130)), badBounds},
      {"property -1", design("properties", list(-1, 2)), badBounds},
  };
  const QString json = dir.filePath(QStringLiteral("bad.json")), fresh = dir.filePath(QStringLiteral("new.qyc"));
  const QByteArray kept = readFile(source);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(json, c.json);
    for (const QString& out : {fresh, source}) {
      const CliRun r = cli(cardMake(json, out));
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.says)) << r.err.constData();
      EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_EQ(readFile(source), kept);
    // Nothing half-made beside them either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
  }
  const CliRun missing = cli(cardMake(dir.filePath(QStringLiteral("no.json")), fresh));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.contains("no.json")) << missing.err.constData();
  EXPECT_FALSE(QFile::exists(fresh));
  EXPECT_EQ(cli({QStringLiteral("card"), QStringLiteral("make"), json}).exitCode, 2);
  EXPECT_TRUE(cli({QStringLiteral("help")}).out.contains("card make FILE.json OUT.qyc"));
}

namespace {

// A design source of one card: a red box and the name of the record.
constexpr const char* kSource = R"({"format": "quillory-card-design-source", "unit": "mm",
  "designs": [{"name": "名札", "genre": "テスト", "size": [60, 30],
    "placeholders": [{"name": "名前", "patterns": ["*氏名*"], "sample": "見本"}],
    "items": [{"kind": "shape", "box": [5, 5, 20, 10], "pen": "#ff0000", "fill": "#ff0000"},
              {"kind": "text", "box": [30, 5, 28, 20], "text": "[名前]", "points": 20}]}]})";

QImage picture(const QString& path) { return QImage(path); }

// The ink of the picture's right half, where the name is written.
QImage namePart(const QImage& card) { return card.copy(QRect(card.width() / 2, 0, card.width() / 2, card.height())); }

}  // namespace

TEST(CliCard, MakesDesignsFromASourceAndDrawsRecordsOnThem) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("card.json"));
  writeFile(source, kSource);
  const QString cards = dir.filePath(QStringLiteral("card.qyc"));
  const CliRun made = cli({QStringLiteral("card"), QStringLiteral("make"), source, cards});
  ASSERT_EQ(made.exitCode, 0) << made.err.constData();
  EXPECT_EQ(cli({QStringLiteral("card"), QStringLiteral("list"), cards}).out, QByteArray("名札\n"));

  const QString csv = dir.filePath(QStringLiteral("names.csv"));
  writeFile(csv, "氏名,住所\r\n山田,東京\r\n佐藤,大阪\r\n");
  const QString doc = dir.filePath(QStringLiteral("names.qyp"));
  ASSERT_EQ(cli({QStringLiteral("import"), csv, doc}).exitCode, 0);

  // A design from the file, its placeholder connected to 氏名 as the wizard
  // proposes: record 2 differs from record 1 only in the name.
  const auto draw = [&](const QStringList& how, int record, const QString& out) {
    return cli(QStringList{QStringLiteral("card"), QStringLiteral("draw"), doc} + how +
               QStringList{QStringLiteral("--record"), QString::number(record), QStringLiteral("-o"),
                           dir.filePath(out), QStringLiteral("--scale"), QStringLiteral("144")});
  };
  const QStringList byDesign{QStringLiteral("--design"), cards, QStringLiteral("--name"), QStringLiteral("名札")};
  ASSERT_EQ(draw(byDesign, 1, QStringLiteral("1.png")).exitCode, 0);
  ASSERT_EQ(draw(byDesign, 2, QStringLiteral("2.png")).exitCode, 0);
  const QImage one = picture(dir.filePath(QStringLiteral("1.png"))), two = picture(dir.filePath(QStringLiteral("2.png")));
  ASSERT_EQ(one.size(), QSize(340, 170));  // 60 x 30 mm at 144 dpi
  EXPECT_EQ(one.pixel(85, 57) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(one.copy(0, 0, 170, 170), two.copy(0, 0, 170, 170));
  EXPECT_NE(namePart(one), namePart(two));
  EXPECT_NE(namePart(one), namePart(QImage(one.size(), one.format())));

  // The same as SVG.
  ASSERT_EQ(draw(byDesign, 1, QStringLiteral("1.svg")).exitCode, 0);
  EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("1.svg"))).contains("<svg"));

  // A card sheet of the document, by its name.
  changeLayout(doc, [&](DocumentModel& model) {
    LayoutFailure failure;
    EXPECT_GT(BuildCardSheet(model, 0, cards, 1, Value(), &failure), 0);
  });
  ASSERT_EQ(draw({QStringLiteral("--sheet"), QStringLiteral("名札1")}, 2, QStringLiteral("sheet.png")).exitCode, 0);
  EXPECT_EQ(picture(dir.filePath(QStringLiteral("sheet.png"))), two);

  // Mistakes: the command line (2), the work (1); nothing written.
  const struct {
    QStringList how;
    int record;
    const char* out;
    int exitCode;
  } bad[] = {
      {{QStringLiteral("--sheet"), QStringLiteral("ない")}, 1, "bad.png", 1},
      {byDesign, 3, "bad.png", 1},
      {{QStringLiteral("--design"), cards, QStringLiteral("--name"), QStringLiteral("ない")}, 1, "bad.png", 1},
      {{QStringLiteral("--design"), dir.filePath(QStringLiteral("none.qyc")), QStringLiteral("--name"),
        QStringLiteral("名札")}, 1, "bad.png", 1},
      {byDesign, 1, "bad.jpg", 2},
      {byDesign + QStringList{QStringLiteral("--sheet"), QStringLiteral("名札1")}, 1, "bad.png", 2},
      {{}, 1, "bad.png", 2},
      {byDesign, 0, "bad.png", 2},
  };
  for (const auto& b : bad) {
    const CliRun r = draw(b.how, b.record, QString::fromLatin1(b.out));
    EXPECT_EQ(r.exitCode, b.exitCode) << b.how.join(u' ').toStdString() << " " << r.err.constData();
    EXPECT_FALSE(QFile::exists(dir.filePath(QString::fromLatin1(b.out))));
  }

  // A source at fault names the place and writes nothing.
  writeFile(source, R"({"format": "quillory-card-design-source", "designs": [{"name": "x", "size": [1]}]})");
  const QString none = dir.filePath(QStringLiteral("none.qyc"));
  const CliRun faulty = cli({QStringLiteral("card"), QStringLiteral("make"), source, none});
  EXPECT_EQ(faulty.exitCode, 1);
  EXPECT_TRUE(faulty.err.contains("designs[0].size")) << faulty.err.constData();
  EXPECT_FALSE(QFile::exists(none));
}
