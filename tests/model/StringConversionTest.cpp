#include "model/StringConversion.h"

#include <gtest/gtest.h>

using namespace qy;

TEST(StringConversion, CaseWidthAndKanaType) {
  struct {
    const char16_t* text;
    int conversion;
    const char16_t* expected;
  } cases[] = {
      {u"abc Def", strconv::kUpper, u"ABC DEF"},
      {u"ABC Def", strconv::kLower, u"abc def"},
      {u"hello wORLD　x", strconv::kProper, u"Hello World　X"},
      {u"ab 1!", strconv::kWide, u"ａｂ　１！"},
      {u"ＡＢ　１", strconv::kNarrow, u"AB 1"},
      // Half-width katakana with their voiced marks become one wide character.
      {u"ｶﾞｷﾞｸﾞﾊﾟﾋﾟﾌﾞｳﾞﾃﾞﾄﾞﾂﾞｯﾁ", strconv::kWide, u"ガギグパピブヴデドヅッチ"},
      {u"ｱﾞｰ｡｢ｿﾞ｣､･ﾟ", strconv::kWide, u"ア゛ー。「ゾ」、・゜"},
      // ... and back, a voiced one as two.
      {u"ガギグパピブヴデドヅッチ", strconv::kNarrow, u"ｶﾞｷﾞｸﾞﾊﾟﾋﾟﾌﾞｳﾞﾃﾞﾄﾞﾂﾞｯﾁ"},
      {u"ヰ。ー", strconv::kNarrow, u"ヰ｡ｰ"},
      // Hiragana have no narrow form.
      {u"がぱ", strconv::kNarrow, u"がぱ"},
      {u"ひらがなゝゞ", strconv::kKatakana, u"ヒラガナヽヾ"},
      {u"カタカナヵヶヴ", strconv::kHiragana, u"かたかなゕゖゔ"},
      // Wide before the kana type, narrow after it.
      {u"ﾔﾏﾀﾞ ﾀﾛｳ", strconv::kWide | strconv::kHiragana, u"やまだ　たろう"},
      {u"やまだ たろう", strconv::kNarrow | strconv::kKatakana, u"ﾔﾏﾀﾞ ﾀﾛｳ"},
      {u"ﾔﾏﾀﾞ", strconv::kWide | strconv::kKatakana, u"ヤマダ"},
      {u"漢字",
       strconv::kUpper | strconv::kLower | strconv::kWide | strconv::kNarrow | strconv::kKatakana | strconv::kHiragana,
       u"漢字"},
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
