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
  for (int n = 0; n < nameEnd; ++n) EXPECT_FALSE(readEmbeddedFile(bytes.left(n))) << n;
  EXPECT_TRUE(readEmbeddedFile(bytes.left(nameEnd)));
  EXPECT_FALSE(readEmbeddedFile(QByteArray("\x89PNG\r\n\x1a\n....")));
}
