#include "model/NumberText.h"
#include "model/StatisticsReport.h"
#include "model/TallyGraph.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qy;

TEST(TallyGraph, QuerySheetsGiveTheirConditionWithoutTheirSort) {
  const QString sql = QStringLiteral("SELECT * FROM [Main] WHERE [点数] >= 50 And [名前] Like \"*ORDER BY*\" ORDER BY [点数] DESC;");
  EXPECT_EQ(sheetCondition(4, sql), QStringLiteral("[点数] >= 50 And [名前] Like \"*ORDER BY*\""));
  EXPECT_EQ(sheetCondition(4, QStringLiteral("SELECT * FROM [Main] ORDER BY [a]")), QString());
  // A table sheet has no condition, whatever its property holds.
  EXPECT_EQ(sheetCondition(3, sql), QString());
}

TEST(TallyGraph, QueryText) {
  EXPECT_EQ(tallySql(QStringLiteral("名前"), QStringLiteral("Main"), QString()),
            QStringLiteral("SELECT [名前] AS [VALUE], Count([名前]) AS [COUNT], Count([名前]) / (SELECT Count(*) FROM [Main] "
                           ") *100 AS [PERCENT] FROM [Main] GROUP BY [名前] ORDER BY Count([名前]) DESC, [名前] ASC"));
  EXPECT_EQ(tallySql(QStringLiteral("a"), QStringLiteral("T"), QStringLiteral("[b]=1")),
            QStringLiteral("SELECT [a] AS [VALUE], Count([a]) AS [COUNT], Count([a]) / (SELECT Count(*) FROM [T] WHERE [b]=1 "
                           ") *100 AS [PERCENT] FROM [T] WHERE [b]=1 GROUP BY [a] ORDER BY Count([a]) DESC, [a] ASC"));
}

TEST(TallyGraph, RowTexts) {
  const struct {
    Value value, count, percent;
    const char* text;
    const char* countText;
    const char* percentText;
  } cases[] = {
      {Value(QStringLiteral("東京")), Value::int32(1234567), Value::dbl(12.345), "東京", "1,234,567件", "12.3%"},
      // Null counts nothing: "###,###" writes zero as nothing.
      {Value::null(), Value::int32(0), Value::dbl(0.0), "(Null)", "件", "0.0%"},
      {Value(QString()), Value::int32(2), Value::dbl(40.0), "(空白)", "2件", "40.0%"},
      {Value(QStringLiteral("   ")), Value::int32(999), Value::dbl(99.96), "(空白)", "999件", "100.0%"},
      // Only spaces are trimmed; a full-width one is a value.
      {Value(QStringLiteral("\u3000")), Value::int32(1000), Value::dbl(3.95), "\u3000", "1,000件", "4.0%"},
      {Value::int32(0), Value::int32(5), Value::dbl(0.04), "0", "5件", "0.0%"},
      {Value::boolean(true), Value::int32(1), Value::dbl(50.0), "True", "1件", "50.0%"},
      {Value(QStringLiteral("x")), Value::null(), Value::null(), "x", "-件", "-%"},
  };
  for (const auto& c : cases) {
    const TallyRowText row = tallyRowText(c.value, c.count, c.percent);
    EXPECT_EQ(row.value, QString::fromUtf8(c.text));
    EXPECT_EQ(row.count, QString::fromUtf8(c.countText)) << c.text;
    EXPECT_EQ(row.percent, QString::fromUtf8(c.percentText)) << c.text;
  }
}

TEST(TallyGraph, ValuesOfFourPercentOrMoreAreCharted) {
  TallyBand band;
  const TallySegment* first = band.add(QStringLiteral("a"), 50.005);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->left, 0);
  EXPECT_EQ(first->right, 5000);  // 5000.5, halves to even
  EXPECT_EQ(first->colour, 1);
  EXPECT_EQ(band.add(QStringLiteral("b"), 3.9), nullptr);
  const TallySegment* second = band.add(QStringLiteral("c"), 4);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->left, 5000);
  EXPECT_EQ(second->right, 5400);
  // The 3.9 % value is inside the rest.
  const TallySegment rest = band.rest();
  EXPECT_EQ(rest.label, QStringLiteral("その他"));
  EXPECT_EQ(rest.left, 5400);
  EXPECT_EQ(rest.right, TallyBand::kWidth);
  EXPECT_EQ(rest.colour, 3);
}

TEST(TallyGraph, TwentyFiveValuesOfFourPercentFillTheBand) {
  TallyBand band;
  for (int i = 0; i < 25; ++i) ASSERT_NE(band.add(QString::number(i), 4.0), nullptr);
  EXPECT_EQ(band.segments().back().right, TallyBand::kWidth);
  const TallySegment rest = band.rest();
  EXPECT_EQ(rest.left, TallyBand::kWidth);
  EXPECT_EQ(rest.right, TallyBand::kWidth);
  // Colours go round by sixteen: the sixteenth segment is black.
  EXPECT_EQ(band.segments()[14].colour, 15);
  EXPECT_EQ(band.segments()[15].colour, 0);
  EXPECT_EQ(kChartColours[band.segments()[15].colour], 0x000000u);
  EXPECT_EQ(band.segments()[16].colour, 1);
  EXPECT_EQ(rest.colour, (25 + 1) % 16);
}

TEST(TallyGraph, AllNullChartsOnlyTheRest) {
  TallyBand band;
  const TallyRowText row = tallyRowText(Value::null(), Value::int32(0), Value::dbl(0.0));
  EXPECT_EQ(band.add(row.value, 0.0), nullptr);
  EXPECT_TRUE(band.segments().empty());
  EXPECT_EQ(band.rest().left, 0);
  EXPECT_EQ(band.rest().colour, 1);
}

TEST(StatisticsReport, QueryText) {
  EXPECT_EQ(statisticsSql(QStringLiteral("点数"), QStringLiteral("Main"), QStringLiteral("[a]>1")),
            QStringLiteral("SELECT Count([点数]) AS [COUNT], Max([点数]) AS [MAX], Min([点数]) AS [MIN], Avg([点数]) AS [AVG], "
                           "Sum([点数]) AS [SUM], VarP([点数]) AS [VARP], StDevP([点数]) AS [STDEVP] FROM [Main] WHERE [a]>1 "));
  EXPECT_EQ(histogramSql(QStringLiteral("v"), QStringLiteral("T"), QString(), 0, 3, 3),
            QStringLiteral("SELECT 0+int(([v]-0) * 3 / 3)*1 AS [START], Count([v]) AS [VALUE] FROM [T] GROUP BY int(([v]-0) * 3 / 3)"));
  EXPECT_EQ(histogramSql(QStringLiteral("v"), QStringLiteral("T"), QStringLiteral("[v]<>5"), -0.5, 1, 2),
            QStringLiteral("SELECT -0.5+int(([v]--0.5) * 2 / 1.5)*0.75 AS [START], Count([v]) AS [VALUE] FROM [T] WHERE [v]<>5 "
                           "GROUP BY int(([v]--0.5) * 2 / 1.5)"));
}

TEST(StatisticsReport, NoHistogramWithoutAFiniteWidth) {
  EXPECT_FALSE(histogramSql(QStringLiteral("v"), QStringLiteral("T"), QString(), 7, 7, 2));
  EXPECT_FALSE(histogramSql(QStringLiteral("v"), QStringLiteral("T"), QString(), -1.7e308, 1.7e308, 10));
  EXPECT_FALSE(histogramSql(QStringLiteral("v"), QStringLiteral("T"), QString(), 0, 1, 0));
  // Bounds keep every digit of the doubles the aggregates gave.
  EXPECT_TRUE(histogramSql(QStringLiteral("v"), QStringLiteral("T"), QString(), 0.1 + 0.2, 1, 3)
                  ->contains(QStringLiteral("0.30000000000000004")));
}

TEST(StatisticsReport, IntervalCount) {
  const struct {
    double count;
    int k;
  } cases[] = {{9, 4}, {4, 3}, {3, 3}, {1, 2}, {2, 2}, {6.25, 4}, {80, 10}, {100, 10}, {1000000, 10}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(intervalCount(c.count), c.k) << c.count;
}

TEST(StatisticsReport, BarsFromGroups) {
  using Bars = std::vector<HistogramBar>;
  const struct {
    const char* name;
    Bars groups;
    int k;
    Bars bars;
  } cases[] = {
      // 0, 1, 2, 3: the maximum's group (index k) joins the last bar.
      {"0 1 2 3", {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 3, {{0, 1}, {1, 1}, {2, 2}}},
      // 0, 5, 10: group 2 is empty, so the maximum's group is the third bar.
      {"0 5 10", {{0, 1}, {10.0 / 3, 1}, {10, 1}}, 3, {{0, 1}, {10.0 / 3, 1}, {10, 1}}},
      {"fewer groups than k", {{1, 4}}, 5, {{1, 4}}},
      {"none", {}, 4, {}},
  };
  for (const auto& c : cases) {
    const Bars bars = histogramBars(c.groups, c.k);
    ASSERT_EQ(bars.size(), c.bars.size()) << c.name;
    for (size_t i = 0; i < bars.size(); ++i) {
      EXPECT_DOUBLE_EQ(bars[i].start, c.bars[i].start) << c.name << " bar " << i;
      EXPECT_EQ(bars[i].count, c.bars[i].count) << c.name << " bar " << i;
    }
  }
}

TEST(StatisticsReport, Axis) {
  const struct {
    double largest, step, top;
  } cases[] = {{37, 5, 42}, {8, 1, 9}, {1, 0.2, 1.2}, {3, 0.5, 3.5}, {10, 2, 12}, {19, 2, 21},
               {20, 5, 25}, {50, 10, 60}, {99, 10, 109}, {100, 20, 120}, {1000000, 200000, 1200000}};
  for (const auto& c : cases) {
    const HistogramAxis a = histogramAxis(c.largest);
    EXPECT_DOUBLE_EQ(a.step, c.step) << c.largest;
    EXPECT_DOUBLE_EQ(a.top, c.top) << c.largest;
  }
}

TEST(NumberText, GeneralAndExact) {
  const struct {
    double d;
    const char* general;
    const char* exact;
  } cases[] = {{2, "2", "2"},
               {-5, "-5", "-5"},
               {0.1 + 0.2, "0.3", "0.30000000000000004"},
               {1e20, "1E+20", "1E+20"},
               {1.5e-7, "1.5E-07", "1.5E-07"},
               {1234567.25, "1234567.25", "1234567.25"}};
  for (const auto& c : cases) {
    EXPECT_EQ(generalNumber(c.d), QString::fromLatin1(c.general));
    EXPECT_EQ(exactNumber(c.d), QString::fromLatin1(c.exact));
  }
}

TEST(StatisticsReport, AnalysedTypes) {
  // Yes/no, byte, integer, long, currency, single and double; not dates,
  // texts, memos or binaries.
  for (int type = 1; type <= 7; ++type) EXPECT_TRUE(isAnalysedType(type)) << type;
  for (int type : {0, 8, 10, 11, 12, 15, 17, 18, 22}) EXPECT_FALSE(isAnalysedType(type)) << type;
}
