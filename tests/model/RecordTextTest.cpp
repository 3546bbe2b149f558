/*
 * recordTextLine writes values as one line: each value quoted with inner quotes doubled, values
 * separated by tabs and the line ended by CR LF, so tabs and line breaks inside values survive.
 * parseRecordText reads such text back into rows, splitting at unquoted tabs and line breaks, and
 * keeps at most the given number of values per row. The tests check both directions and that a
 * written line reads back as its values.
 */
#include "model/RecordText.h"

#include <gtest/gtest.h>

using namespace qy;

TEST(RecordText, ALineQuotesEveryValue) {
  const std::vector<Value> values{Value(u"彼は\"はい\"と"), Value(u"a\tb"), Value::null(), Value::int32(42),
                                  Value::bytes("\x01\x02"), Value(u"二行\r\n目"), Value()};
  // Null, bytes and a default Value all become an empty quoted value, and the integer becomes
  // "42".
  EXPECT_EQ(recordTextLine(values),
            QStringLiteral("\"彼は\"\"はい\"\"と\"\t\"a\tb\"\t\"\"\t\"42\"\t\"\"\t\"二行\r\n目\"\t\"\"\r\n"));
  // No values still give the line ending.
  EXPECT_EQ(recordTextLine({}), QStringLiteral("\r\n"));
}

TEST(RecordText, TextIsReadIntoRows) {
  struct Case {
    const char* name;
    QString text;
    int columns;
    std::vector<QStringList> rows;
  };
  // A final line break adds no row and a bare line feed also ends a line, but a lone carriage
  // return is text; values beyond the column count are dropped and short rows are not padded.
  const Case cases[] = {
      {"empty", QString(), 3, {}},
      {"one value", QStringLiteral("a"), 3, {{"a"}}},
      {"trailing line break adds no row", QStringLiteral("a\tb\r\nc\td\r\n"), 2, {{"a", "b"}, {"c", "d"}}},
      {"three lines", QStringLiteral("1\r\n2\r\n3"), 1, {{"1"}, {"2"}, {"3"}}},
      {"bare line feeds", QStringLiteral("1\n2\n"), 1, {{"1"}, {"2"}}},
      {"quoted tab, line break and quotes",
       QStringLiteral("\"x\ty\"\t\"l1\r\nl2\"\t\"say \"\"hi\"\"\"\r\n"),
       3,
       {{"x\ty", "l1\r\nl2", "say \"hi\""}}},
      {"extra values dropped", QStringLiteral("a\tb\tc\td\r\n"), 2, {{"a", "b"}}},
      {"fewer values", QStringLiteral("a\r\n"), 3, {{"a"}}},
      {"empty values", QStringLiteral("\t\t\r\n"), 3, {{"", "", ""}}},
      {"quoted empty last", QStringLiteral("\"\""), 2, {{""}}},
      {"an empty line in between", QStringLiteral("a\r\n\r\nb"), 1, {{"a"}, {""}, {"b"}}},
      {"text after the closing quote", QStringLiteral("\"ab\"cd\te"), 2, {{"abcd", "e"}}},
      {"quote inside an unquoted value", QStringLiteral("5\"\tx"), 2, {{"5\"", "x"}}},
      {"unclosed quote runs to the end", QStringLiteral("\"a\tb\r\nc"), 2, {{"a\tb\r\nc"}}},
      {"lone carriage return is text", QStringLiteral("a\rb"), 1, {{"a\rb"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseRecordText(c.text, c.columns), c.rows) << c.name;
}

TEST(RecordText, ALineReadsBackAsItsValues) {
  const std::vector<Value> values{Value(u"\"引用\"\t\r\n"), Value(u""), Value(u"x")};
  // Two written lines parse into two identical rows, including the value holding a quote, a tab
  // and CR LF.
  const std::vector<QStringList> rows = parseRecordText(recordTextLine(values) + recordTextLine(values), 3);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (QStringList{QStringLiteral("\"引用\"\t\r\n"), QString(), QStringLiteral("x")}));
  EXPECT_EQ(rows[1], rows[0]);
}
