#include "model/StringConversion.h"

#include <array>

namespace qy {

namespace {

// The wide forms of U+FF61 to U+FF9F, the katakana and punctuation of half
// width, in their order.
constexpr std::array<char16_t, 0x3F> kHalfKana = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ', u'ョ', u'ッ', u'ー',
    u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ', u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ',
    u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ', u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ',
    u'ム', u'メ', u'モ', u'ヤ', u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜'};
constexpr char16_t kFirstHalfKana = 0xFF61, kVoicedMark = 0xFF9E, kSemiVoicedMark = 0xFF9F;

bool isHalfKana(char16_t c) { return c >= kFirstHalfKana && c <= kSemiVoicedMark; }

bool takesSemiVoicedMark(char16_t c) { return c >= u'ハ' && c <= u'ホ' && (c - u'ハ') % 3 == 0; }

// Katakana that take the voiced mark (the voiced form follows at +1), and
// those that also take the semi-voiced one (+2).
bool takesVoicedMark(char16_t c) {
  return (c >= u'カ' && c <= u'チ' && (c - u'カ') % 2 == 0) || c == u'ツ' || c == u'テ' || c == u'ト' ||
         takesSemiVoicedMark(c);
}

QString toWide(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t u = s[i].unicode();
    if (u >= 0x21 && u <= 0x7E) {
      out += QChar(char16_t(u + 0xFEE0));
    } else if (u == u' ') {
      out += QChar(char16_t(0x3000));
    } else if (isHalfKana(u)) {
      char16_t wide = kHalfKana[u - kFirstHalfKana];
      const char16_t next = i + 1 < s.size() ? s[i + 1].unicode() : 0;
      if (next == kVoicedMark && wide == u'ウ') {
        wide = u'ヴ';
        ++i;
      } else if (next == kVoicedMark && takesVoicedMark(wide)) {
        wide = char16_t(wide + 1);
        ++i;
      } else if (next == kSemiVoicedMark && takesSemiVoicedMark(wide)) {
        wide = char16_t(wide + 2);
        ++i;
      }
      out += QChar(wide);
    } else {
      out += s[i];
    }
  }
  return out;
}

// The half-width form of a wide character: one or two characters, or none
// (0) when it has no such form.
void narrowOf(char16_t u, char16_t& first, char16_t& second) {
  first = second = 0;
  if (u >= 0xFF01 && u <= 0xFF5E) {
    first = char16_t(u - 0xFEE0);
    return;
  }
  if (u == 0x3000) {
    first = u' ';
    return;
  }
  const auto half = [&](char16_t wide) -> char16_t {
    for (size_t i = 0; i < kHalfKana.size(); ++i)
      if (kHalfKana[i] == wide) return char16_t(kFirstHalfKana + i);
    return 0;
  };
  if (u == u'ヴ') {
    first = half(u'ウ');
    second = kVoicedMark;
    return;
  }
  if (const char16_t h = half(u)) {
    first = h;
    return;
  }
  if (takesVoicedMark(char16_t(u - 1))) {
    first = half(char16_t(u - 1));
    second = kVoicedMark;
  } else if (takesSemiVoicedMark(char16_t(u - 2))) {
    first = half(char16_t(u - 2));
    second = kSemiVoicedMark;
  }
}

QString toNarrow(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    char16_t first = 0, second = 0;
    narrowOf(c.unicode(), first, second);
    if (!first) {
      out += c;
      continue;
    }
    out += QChar(first);
    if (second) out += QChar(second);
  }
  return out;
}

}  // namespace

QString strConv(const QString& text, int conversion) {
  QString s = text;
  if (conversion & strconv::kUpper) s = s.toUpper();
  if (conversion & strconv::kLower) s = s.toLower();
  if ((conversion & strconv::kProper) == strconv::kProper) {
    bool startOfWord = true;
    for (QChar& c : s) {
      if (startOfWord) c = c.toUpper();
      startOfWord = c == u' ' || c.unicode() == 0x3000;
    }
  }
  if (conversion & strconv::kWide) s = toWide(s);
  if (conversion & (strconv::kKatakana | strconv::kHiragana)) {
    for (QChar& c : s) {
      const char16_t u = c.unicode();
      if (conversion & strconv::kKatakana) {
        if ((u >= 0x3041 && u <= 0x3096) || u == 0x309D || u == 0x309E) c = QChar(char16_t(u + 0x60));
      } else if ((u >= 0x30A1 && u <= 0x30F6) || u == 0x30FD || u == 0x30FE) {
        c = QChar(char16_t(u - 0x60));
      }
    }
  }
  if (conversion & strconv::kNarrow) s = toNarrow(s);
  return s;
}

int readingConversion(int characterType) {
  switch (characterType) {
    case 0: return strconv::kKatakana | strconv::kNarrow;
    case 4: return strconv::kKatakana | strconv::kWide;
    case 36: return strconv::kHiragana | strconv::kWide;
    default: return characterType;
  }
}

}  // namespace qy
