// The album assistant's file kinds as the setting keeps them, the kind
// editor's extensions, a document's album settings, and the registered
// paths a scan compares found files with.
#include "model/AlbumKinds.h"
#include "model/Settings.h"
#include "model/TemplateFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qy;

TEST(AlbumKindsTest, TheDefaultKindsAndTheirRoundTrip) {
  const std::vector<AlbumKind> kinds = albumKindsOf(settingDefault(setting::kAlbums, SettingsEnvironment{}));
  ASSERT_EQ(kinds.size(), 4u);
  EXPECT_EQ(kinds[3].description, QStringLiteral("標準の画像"));
  EXPECT_EQ(kinds[3].patterns, QStringLiteral("*.BMP;*.DIB;*.RLE;*.ICO;*.WMF;*.EMF;*.GIF;*.JPG;*.JPEG"));
  EXPECT_TRUE(kinds[3].thumbnails);
  EXPECT_FALSE(kinds[1].thumbnails);
  // The picture kinds also look for what the build reads besides.
  SettingsEnvironment reads;
  reads.pictureExtensions = {QStringLiteral("png"), QStringLiteral("HEIC"), QStringLiteral("TIF")};
  const std::vector<AlbumKind> more = albumKindsOf(settingDefault(setting::kAlbums, reads));
  EXPECT_EQ(more[3].patterns, kinds[3].patterns + QStringLiteral(";*.PNG;*.HEIC;*.TIF"));
  EXPECT_TRUE(more[0].patterns.endsWith(QStringLiteral(";*.ICO;*.PNG;*.HEIC")));  // TIF it has
  EXPECT_EQ(more[1].patterns, kinds[1].patterns);
  // Written and read back, also as the texts a saved setting gives ("-1").
  std::vector<AlbumKind> edited = kinds;
  edited[1].description.clear();  // deleted: keeps its place
  const std::vector<AlbumKind> back = albumKindsOf(albumKindsValue(edited));
  ASSERT_EQ(back.size(), 4u);
  EXPECT_TRUE(back[1].description.isEmpty());
  EXPECT_EQ(back[2].patterns, kinds[2].patterns);
  const Value saved = Value::list({Value(QString()), Value::list({Value(QString()), Value(u"写真"), Value(u"*.JPG"), Value(u"-1")})});
  EXPECT_TRUE(albumKindsOf(saved).at(0).thumbnails);
}

TEST(AlbumKindsTest, ExtensionsAreEditedWithoutTheirPatternMarks) {
  struct Case {
    const char16_t* patterns;
    const char16_t* extensions;
  };
  const Case cases[] = {
      {u"*.BMP;*.DIB", u"BMP DIB"},
      {u"*.JPG", u"JPG"},
      // Two blanks make an empty pattern, which matches only names ending in a dot.
      {u"*.BMP;*.;*.DIB", u"BMP  DIB"},
  };
  for (const Case& c : cases) {
    const QString patterns = QString::fromUtf16(c.patterns), extensions = QString::fromUtf16(c.extensions);
    EXPECT_EQ(extensionsOfPatterns(patterns), extensions);
    EXPECT_EQ(patternsOfExtensions(extensions), patterns);
  }
  QTemporaryDir dir;
  for (const char* name : {"a.bmp", "dot.", "c.dib", "d.txt"}) {
    QFile f(QDir(dir.path()).filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QStringList found;
  for (const QString& p : FindFiles(dir.path(), patternsOfExtensions(QStringLiteral("BMP  DIB"))))
    found << QFileInfo(p).fileName();
  found.sort();
  EXPECT_EQ(found, (QStringList{QStringLiteral("a.bmp"), QStringLiteral("c.dib"), QStringLiteral("dot.")}));
  // A scan asked to stop before its first folder finds nothing.
  EXPECT_TRUE(FindFiles(dir.path(), QStringLiteral("*.*"), [] { return true; }).isEmpty());
}

TEST(AlbumKindsTest, AlbumSettingsAndRegisteredPaths) {
  EXPECT_TRUE(albumSettingsOf(Value()).description.isEmpty());
  const AlbumSettings s{QStringLiteral("標準の画像"), QStringLiteral("*.JPG"), true, QStringLiteral("/photos"),
                        QStringLiteral("写真")};
  const AlbumSettings back = albumSettingsOf(albumSettingsValue(s));
  EXPECT_EQ(back.description, s.description);
  EXPECT_EQ(back.patterns, s.patterns);
  EXPECT_TRUE(back.thumbnails);
  EXPECT_EQ(back.folder, s.folder);
  EXPECT_EQ(back.field, s.field);

  const RegisteredPaths paths({QStringLiteral("/p/b.jpg"), QStringLiteral("/p/a.jpg"), QStringLiteral("/p/c.JPG")});
  EXPECT_TRUE(paths.contains(QStringLiteral("/p/a.jpg")));
  EXPECT_TRUE(paths.contains(QStringLiteral("/p/c.JPG")));
  EXPECT_FALSE(paths.contains(QStringLiteral("/p/d.jpg")));
  // Paths compare as the file system does.
#ifdef Q_OS_WIN
  EXPECT_TRUE(paths.contains(QStringLiteral("/P/C.jpg")));
#else
  EXPECT_FALSE(paths.contains(QStringLiteral("/p/C.jpg")));
#endif
}
