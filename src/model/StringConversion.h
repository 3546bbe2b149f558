// The string conversions of StrConv, by the sum of their codes: 1 upper
// case, 2 lower case, 3 first letters upper, 4 wide, 8 narrow, 16 katakana,
// 32 hiragana.
//
// Wide and narrow cover ASCII and the blank, and the katakana of half width
// (with their voiced marks: "ｶﾞ" is one wide "ガ", and a wide "ガ" is two
// narrow characters), with the Japanese punctuation that has a half-width
// form. Hiragana have no half-width form: a narrow conversion leaves them,
// so katakana plus narrow turns "が" into "ｶﾞ". Wide conversions are done
// before the kana type, narrow ones after it.
#pragma once

#include <QString>

namespace qy {

namespace strconv {
constexpr int kUpper = 1, kLower = 2, kProper = 3, kWide = 4, kNarrow = 8, kKatakana = 16, kHiragana = 32;
}

QString strConv(const QString& text, int conversion);

// The conversion a reading (furigana) field's character type asks for:
// 0 katakana of half width, 4 wide katakana, 36 wide hiragana; any other
// value is taken as a conversion code itself.
int readingConversion(int characterType);

}  // namespace qy
