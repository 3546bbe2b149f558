#include "model/TextWrap.h"

#include <gtest/gtest.h>

#include <string>

using namespace qy;

namespace {
// Narrow characters 10 wide, others 20.
int measure(QStringView s) {
  int w = 0;
  for (QChar c : s) w += c.unicode() < 0x80 ? 10 : 20;
  return w;
}
}  // namespace

TEST(TextWrap, LinesNoWiderThanTheMaximum) {
  struct {
    const char16_t* text;
    int max;
    QStringList lines;
  } cases[] = {
      {u"abcdefghij", 35, {QStringLiteral("abc"), QStringLiteral("def"), QStringLiteral("ghi"), QStringLiteral("j")}},
      {u"abcdefghij", 100, {QStringLiteral("abcdefghij")}},  // exactly as wide as the maximum: one line
      {u"abcdefghijklmnopqrstuvwxyz", 95,
       {QStringLiteral("abcdefghi"), QStringLiteral("jklmnopqr"), QStringLiteral("stuvwxyz")}},
      {u"住所録の作成\r\nab", 50, {QStringLiteral("住所"), QStringLiteral("録の"), QStringLiteral("作成"), QStringLiteral("ab")}},
      {u"a\rb\nc", 1000, {QStringLiteral("a\rb\nc")}},  // CR or LF alone breaks nothing
      {u"\r\nx", 50, {QString(), QStringLiteral("x")}},
      {u"漢字", 15, {QString()}},  // no room for one character: the paragraph ends
  };
  for (const auto& c : cases) {
    const WrappedText w = TextWrap(QString::fromUtf16(c.text), c.max, measure);
    EXPECT_EQ(w.lines, c.lines) << QString::fromUtf16(c.text).toStdString();
    ASSERT_EQ(w.widths.size(), size_t(w.lines.size()));
    for (qsizetype i = 0; i < w.lines.size(); ++i) {
      EXPECT_EQ(w.widths[size_t(i)], measure(w.lines[i]));
      EXPECT_LE(w.widths[size_t(i)], c.max);
    }
  }
}

TEST(TextWrap, LongTextsTakeTheLongestPrefixThatFits) {
  QString text;
  for (int i = 0; i < 500; ++i) text += (i % 7 == 0) ? QChar(u'漢') : QChar(u'a' + i % 26);
  for (int max : {25, 97, 300, 1234}) {
    const WrappedText w = TextWrap(text, max, measure);
    EXPECT_EQ(w.lines.join(QString()), text) << max;
    for (qsizetype i = 0; i + 1 < w.lines.size(); ++i)  // one more character would not have fitted
      EXPECT_GT(measure(QString(w.lines[i] + w.lines[i + 1].front())), max) << max << " line " << i;
  }
}

TEST(TextWrap, LinesAreThoseOfHalvingSteps) {
  // Starting from where the maximum stands to the rest's width, the lines
  // are those the halving steps found: for widths that grow with every
  // character, for pairs kerned closer, for marks of no width (where a
  // prefix as wide as the maximum is not the only one), across long lines of
  // full-width text, half-width digits among kana, and the punctuation that
  // may not begin or end a line (broken like any other character). A line
  // takes a few measurings, not the many of halving.
  const auto kerned = [](QStringView s) {
    int w = measure(s);
    for (qsizetype i = 1; i < s.size(); ++i)
      if (s[i - 1] == u'A' && s[i] == u'V') w -= 4;
    return w;
  };
  const auto marked = [](QStringView s) {
    int w = 0;
    for (QChar c : s) w += c.unicode() == 0x3099 ? 0 : c.unicode() < 0x80 ? 10 : 20;
    return w;
  };
  const struct {
    const char* name;
    std::function<int(QStringView)> measure;
  } measures[] = {{"plain", measure}, {"kerned", kerned}, {"marked", marked}};
  QString mixed;
  for (int i = 0; i < 300; ++i) mixed += (i % 5 == 0) ? QChar(u'ア') : (i % 3 == 0) ? QChar(u'。') : QChar(u'0' + i % 10);
  const QString texts[] = {
      mixed,
      QStringLiteral("東京都千代田区丸の内二丁目七番二号ＪＰタワー内郵便局私書箱第一二三四五号").repeated(3),
      QStringLiteral("「ようこそ。」と、彼は言った――「ここが、AVの部屋です！」っ、ゃ、ー。）」』"),
      QStringLiteral("AVAVAVAV AV AVAV AVAVAVAVAVA\r\nかか\u3099か\u3099か\u3099か\u3099か\u3099か\u3099か\u3099"),
      QStringLiteral("住所録の作成\r\nabcdefghij\r\n"),
      QStringLiteral("漢字"),
      // Narrow then wide: the rest's width puts the first guesses far off.
      QString(60, u'a') + QString(60, u'漢') + QString(30, u'i'),
  };
  for (const auto& m : measures)
    for (const QString& text : texts)
      for (int max = 5; max <= 400; max += (max < 60 ? 1 : 17)) {
        int measured = 0;
        const auto counting = [&](QStringView s) { return ++measured, m.measure(s); };
        const WrappedText w = TextWrap(text, max, counting);
        EXPECT_EQ(w.lines, TextWrap(text, max, m.measure, WrapSearch::Halving).lines) << m.name << " " << max;
        for (qsizetype i = 0; i < w.lines.size(); ++i) EXPECT_EQ(w.widths[size_t(i)], m.measure(w.lines[i]));
        if (m.name == std::string("plain")) EXPECT_LE(measured, 6 * w.lines.size()) << max;
      }
}
