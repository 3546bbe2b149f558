// quillory-cli's card-design commands, run as a user runs them.
#include "model/CardDesignFile.h"
#include "CliRunner.h"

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
