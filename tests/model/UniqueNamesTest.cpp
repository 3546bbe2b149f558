#include "model/UniqueNames.h"

#include <gtest/gtest.h>

using namespace qy;

TEST(UniqueNames, RepeatedNamesGetTheNextFreeNumber) {
  UniqueNames names(Qt::CaseInsensitive, 8);
  const struct {
    const char* given;
    const char* taken;
  } cases[] = {
      {"a", "a"},           {"A", "A1"},          {"a1", "a11"},  // "a1" was taken by the second
      {"a", "a2"},          {"abcdefgh", "abcdefgh"}, {"ABCDEFGH", "abcdefg1"},
      {"abcdefgh", "abcdefg2"},
  };
  for (const auto& c : cases) {
    const QString taken = names.take(QString::fromUtf8(c.given));
    EXPECT_EQ(taken.toLower(), QString::fromUtf8(c.taken).toLower()) << c.given;
  }
  EXPECT_TRUE(names.contains(QStringLiteral("A11")));
  EXPECT_EQ(names.firstFree(QStringLiteral("a"), 1), QStringLiteral("a3"));
  // Case counts when asked to.
  UniqueNames exact(Qt::CaseSensitive);
  EXPECT_EQ(exact.take(QStringLiteral("T")), QStringLiteral("T"));
  EXPECT_EQ(exact.take(QStringLiteral("t")), QStringLiteral("t"));
  EXPECT_EQ(exact.take(QStringLiteral("T")), QStringLiteral("T1"));
}

TEST(UniqueNames, FieldNamesFromHeadings) {
  const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
  const struct {
    QString heading;
    QString name;
  } cases[] = {
      {QStringLiteral("氏名\r\n(漢字)"), QStringLiteral("氏名(漢字)")},
      {QStringLiteral("\ta\x01" "b\x7F"), QStringLiteral("ab")},
      {QString(80, u'x'), QString(64, u'x')},
      // A cut never leaves half a character.
      {QString(63, u'x') + face, QString(63, u'x')},
      {QString(62, u'x') + face + u'y', QString(62, u'x') + face},
  };
  for (const auto& c : cases) EXPECT_EQ(fieldNameFromHeading(c.heading), c.name) << c.heading.toStdString();
}
