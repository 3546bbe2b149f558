#include "model/EmbeddedFile.h"

#include <gtest/gtest.h>

using namespace qy;

TEST(EmbeddedFile, RoundTripAndDamage) {
  const EmbeddedFile f{QStringLiteral("見積書.pdf"), QByteArray("%PDF-1.4 ...")};
  const QByteArray bytes = makeEmbeddedFile(f);
  const auto back = readEmbeddedFile(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, f.name);
  EXPECT_EQ(back->contents, f.contents);
  // Every truncation inside the header or the name is refused, never read
  // past the end.
  const int nameEnd = 7 + int(f.name.toUtf8().size());
  for (int n = 0; n < nameEnd; ++n) {
    EXPECT_FALSE(readEmbeddedFile(bytes.left(n))) << n;
    EXPECT_FALSE(holdsEmbeddedFile(bytes.left(n))) << n;
  }
  EXPECT_TRUE(readEmbeddedFile(bytes.left(nameEnd)));
  EXPECT_TRUE(holdsEmbeddedFile(bytes.left(nameEnd)));
  EXPECT_FALSE(readEmbeddedFile(QByteArray("\x89PNG\r\n\x1a\n....")));
}

TEST(EmbeddedFile, SafeNamesAreBaseNamesOnly) {
  const QString longStem(200, u'長');
  const struct {
    QString name, safe;
  } cases[] = {
      {QStringLiteral("見積書.pdf"), QStringLiteral("見積書.pdf")},
      {QStringLiteral("/home/a/見積書.pdf"), QStringLiteral("見積書.pdf")},
      {QStringLiteral("../../x"), QStringLiteral("x")},
      {QStringLiteral("C:\\docs\\a.txt"), QStringLiteral("a.txt")},
      {QStringLiteral("a/"), QStringLiteral("object")},
      {QStringLiteral(".."), QStringLiteral("object")},
      {QStringLiteral("."), QStringLiteral("object")},
      {QString(), QStringLiteral("object")},
      {QStringLiteral("line\nbreak\t.txt"), QStringLiteral("linebreak.txt")},
      {longStem + QStringLiteral(".docx"), longStem.left(115) + QStringLiteral(".docx")},
  };
  for (const auto& c : cases) EXPECT_EQ(safeEmbeddedName(c.name), c.safe) << c.name.toStdString();
  // A pair of surrogates is never cut in half.
  const QString emoji = QString(119, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("zzz");
  const QString cut = safeEmbeddedName(emoji);
  EXPECT_LE(cut.size(), 120);
  EXPECT_FALSE(cut.back().isHighSurrogate());
}
