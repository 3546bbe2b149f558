#include "model/TextWrap.h"

#include <gtest/gtest.h>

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
