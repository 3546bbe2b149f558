#include "model/StringConversion.h"

#include <gtest/gtest.h>

using namespace qy;

TEST(StringConversion, CaseWidthAndKanaType) {
  struct {
    const char16_t* text;
    int conversion;
    const char16_t* expected;
  } cases[] = {
      {u"abc Def", 1, u"ABC DEF"},
      {u"ABC Def", 2, u"abc def"},
      {u"hello wORLD　x", 3, u"Hello World　X"},
      {u"ab 1!", 4, u"ａｂ　１！"},
      {u"ＡＢ　１", 8, u"AB 1"},
      // Half-width katakana with their voiced marks become one wide character.
      {u"ｶﾞｷﾞｸﾞﾊﾟﾋﾟﾌﾞｳﾞﾃﾞﾄﾞﾂﾞｯﾁ", 4, u"ガギグパピブヴデドヅッチ"},
      {u"ｱﾞｰ｡｢ｿﾞ｣､･ﾟ", 4, u"ア゛ー。「ゾ」、・゜"},
      // ... and back, a voiced one as two.
      {u"ガギグパピブヴデドヅッチ", 8, u"ｶﾞｷﾞｸﾞﾊﾟﾋﾟﾌﾞｳﾞﾃﾞﾄﾞﾂﾞｯﾁ"},
      {u"ヰ。ー", 8, u"ヰ｡ｰ"},
      // Hiragana have no narrow form.
      {u"がぱ", 8, u"がぱ"},
      {u"ひらがなゝゞ", 16, u"ヒラガナヽヾ"},
      {u"カタカナヵヶヴ", 32, u"かたかなゕゖゔ"},
      // Wide before the kana type, narrow after it.
      {u"ﾔﾏﾀﾞ ﾀﾛｳ", 36, u"やまだ　たろう"},
      {u"やまだ たろう", 24, u"ﾔﾏﾀﾞ ﾀﾛｳ"},
      {u"ﾔﾏﾀﾞ", 20, u"ヤマダ"},
      {u"漢字", 63, u"漢字"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    EXPECT_EQ(strConv(QString::fromUtf16(c.text), c.conversion), QString::fromUtf16(c.expected));
  }
}

TEST(StringConversion, ReadingFieldCharacterTypes) {
  const QString typed = QStringLiteral("やまだ ﾀﾛｳ");
  EXPECT_EQ(strConv(typed, readingConversion(0)), QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ"));
  EXPECT_EQ(strConv(typed, readingConversion(4)), QStringLiteral("ヤマダ　タロウ"));
  EXPECT_EQ(strConv(typed, readingConversion(36)), QStringLiteral("やまだ　たろう"));
}
