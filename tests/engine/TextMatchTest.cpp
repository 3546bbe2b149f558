// Finding a text as the search and replace commands compare it, by
// character codes and as text: where a match starts and how long it is, on
// the decoded text and on the UTF-8 that SQLite holds, which must agree.
#include "engine/TextMatch.h"

#include <gtest/gtest.h>

using namespace qy;

namespace {

struct Case {
  const char16_t* sought;
  int mode;
  bool whole;
  const char16_t* text;
  qsizetype from;
  qsizetype start;  // -1: no match
  qsizetype length;
};

QString s(const char16_t* t) { return QString::fromUtf16(t); }

}  // namespace

TEST(TextMatch, StartAndLengthInEveryMode) {
  const Case cases[] = {
      // By codes: exactly as written.
      {u"abc", TextMatch::Binary, false, u"xxabcabc", 0, 2, 3},
      {u"abc", TextMatch::Binary, false, u"xxabcabc", 3, 5, 3},
      {u"ABC", TextMatch::Binary, false, u"xxabc", 0, -1, 0},
      {u"ガ", TextMatch::Binary, false, u"ｶﾞガ", 0, 2, 1},
      {u"\t", TextMatch::Binary, false, u"a\tb", 0, 1, 1},
      // As text: case, width and kana type make no difference; the match is
      // measured in the text's own characters.
      {u"ABC", TextMatch::Text, false, u"xxabc", 0, 2, 3},
      {u"abc", TextMatch::Text, false, u"ＡＢＣ", 0, 0, 3},
      {u"がーべら", TextMatch::Text, false, u"花ｶﾞｰﾍﾞﾗ", 0, 1, 6},
      {u"ｶﾞ", TextMatch::Text, false, u"ガが", 0, 0, 1},
      {u"ガ", TextMatch::Text, false, u"がガ", 1, 1, 1},
      {u"か", TextMatch::Text, false, u"ガ", 0, -1, 0},  // a sound mark is a difference
      {u"東京", TextMatch::Text, false, u"京都東京", 0, 2, 2},
      {u"𠮷", TextMatch::Text, false, u"a𠮷b", 0, 1, 2},
      {u"\r\n", TextMatch::Text, false, u"一\r\n二", 0, 1, 2},
      // Whole: the whole text, equal in the mode, and only from the start.
      {u"abc", TextMatch::Text, true, u"ABC", 0, 0, 3},
      {u"abc", TextMatch::Text, true, u"abcd", 0, -1, 0},
      {u"abc", TextMatch::Binary, true, u"ABC", 0, -1, 0},
      {u"abc", TextMatch::Text, true, u"abc", 1, -1, 0},
      // An empty sought text matches nothing.
      {u"", TextMatch::Text, false, u"abc", 0, -1, 0},
  };
  for (const Case& c : cases) {
    const TextMatch m(s(c.sought), c.mode, c.whole);
    const TextMatch::Hit h = m.find(s(c.text), c.from);
    const QString what = s(c.sought) + u" in " + s(c.text);
    EXPECT_EQ(h.start, c.start) << qPrintable(what);
    if (c.start >= 0) {
      EXPECT_EQ(h.length, c.length) << qPrintable(what);
    }
    if (c.from == 0) {
      EXPECT_EQ(m.matchesUtf8(s(c.text).toUtf8()), c.start >= 0) << qPrintable(what);
    }
  }
}

TEST(TextMatch, ReplacingKeepsWhatIsBetweenAndNeverSearchesAReplacement) {
  struct {
    const char16_t* sought;
    int mode;
    bool whole;
    const char16_t* text;
    const char16_t* replacement;
    const char16_t* expected;
    qint64 count;
  } cases[] = {
      {u"a", TextMatch::Binary, false, u"banana", u"aa", u"baanaanaa", 3},
      {u"TE", TextMatch::Text, false, u"text Note", u"-", u"-xt No-", 2},
      {u"がーべら", TextMatch::Text, false, u"ｶﾞｰﾍﾞﾗとガーベラ", u"花", u"花と花", 2},
      {u"東京都", TextMatch::Text, false, u"東京都千代田区", u"", u"千代田区", 1},
      {u"abc", TextMatch::Text, true, u"ABC", u"x", u"x", 1},
      {u"ab", TextMatch::Text, true, u"abab", u"x", u"abab", 0},
      {u"zz", TextMatch::Text, false, u"abc", u"x", u"abc", 0},
  };
  for (const auto& c : cases) {
    const TextMatch m(s(c.sought), c.mode, c.whole);
    qint64 count = -1;
    EXPECT_EQ(m.replaced(s(c.text), s(c.replacement), count), s(c.expected)) << qPrintable(s(c.text));
    EXPECT_EQ(count, c.count);
    QByteArray out;
    ASSERT_TRUE(m.replacedUtf8(s(c.text).toUtf8(), s(c.replacement).toUtf8(), out, count));
    EXPECT_EQ(count, c.count);
    if (count > 0) {
      EXPECT_EQ(QString::fromUtf8(out), s(c.expected)) << qPrintable(s(c.text));
    }
  }
}

TEST(TextMatch, BytesThatAreNotUtf8AreMatchedAsTheProgramDecodesThem) {
  const QByteArray broken("ab\xff\xfe" "cd");
  EXPECT_TRUE(TextMatch(QStringLiteral("CD"), TextMatch::Text, false).matchesUtf8(broken));
  EXPECT_TRUE(TextMatch(QString(QChar::ReplacementCharacter), TextMatch::Binary, false).matchesUtf8(broken));
  QByteArray out;
  qint64 count = 0;
  EXPECT_FALSE(TextMatch(QStringLiteral("が"), TextMatch::Text, false).replacedUtf8(broken, "x", out, count));
}
