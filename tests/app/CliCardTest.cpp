// quillory-cli's card-design commands, run as a user runs them.
#include "model/CardDesignFile.h"
#include "CliRunner.h"

#include <QDir>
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
