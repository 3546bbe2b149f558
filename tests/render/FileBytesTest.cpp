#include "render/FileBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace qy;

namespace {

struct Reported {
  int number;
  QString text;
};

struct Reports {
  std::vector<Reported> shown;
  MessageReporter reporter() {
    return [this](int number, const Value& argument) {
      shown.push_back({number, argument.toText()});
      return 0;
    };
  }
};

}  // namespace

TEST(FileBytes, WholeFilesGoAndComeBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("壁紙.bmp"));
  Reports r;
  const QByteArray bytes("BM\0\x01\x02 picture", 14);
  EXPECT_TRUE(BytesToFile(path, bytes, r.reporter()));
  EXPECT_EQ(BytesFromFile(path, r.reporter()), bytes);
  // A shorter content replaces the file whole.
  EXPECT_TRUE(BytesToFile(path, QByteArray("ab"), r.reporter()));
  EXPECT_EQ(BytesFromFile(path, r.reporter()), QByteArray("ab"));
  EXPECT_TRUE(BytesToFile(path, QByteArray(), r.reporter()));
  EXPECT_EQ(BytesFromFile(path, r.reporter()), QByteArray());
  EXPECT_TRUE(r.shown.empty());
}

TEST(FileBytes, FailuresAreReportedAsMessage54) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    bool write;
    QString path;
    QString text;
  } cases[] = {
      {"write into a missing folder", true, dir.filePath(QStringLiteral("no/x.bmp")),
       QStringLiteral("パスが見つかりません。76")},
      {"write over a folder", true, dir.path(), QStringLiteral("パス/ファイル アクセス エラーです。75")},
      {"write without a name", true, QString(), QStringLiteral("ファイル名または番号が不正です。52")},
      {"read a missing file", false, dir.filePath(QStringLiteral("x.bmp")),
       QStringLiteral("ファイルが見つかりません。53")},
      {"read a folder", false, dir.path(), QStringLiteral("パス/ファイル アクセス エラーです。75")},
  };
  for (const auto& c : cases) {
    Reports r;
    const bool ok = c.write ? BytesToFile(c.path, QByteArray("x"), r.reporter())
                            : BytesFromFile(c.path, r.reporter()).has_value();
    EXPECT_FALSE(ok) << c.name;
    ASSERT_EQ(r.shown.size(), 1u) << c.name;
    EXPECT_EQ(r.shown[0].number, 54) << c.name;
    EXPECT_EQ(r.shown[0].text, c.text) << c.name;
  }
}
