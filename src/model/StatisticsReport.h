// The statistics report's arithmetic, apart from its window: the aggregate
// query over one numeric field, the histogram's intervals and the query
// that counts the values in each, the bars made of its groups, and the
// value axis's step and top.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace qy {

// The fields the report analyses, by engine type: yes/no and the numbers.
bool isAnalysedType(int type);

// COUNT, MAX, MIN, AVG, SUM, VARP and STDEVP of `column` in `table` under
// `condition` (a WHERE clause's text, or empty); Null values are left out.
QString statisticsSql(const QString& column, const QString& table, const QString& condition);

// How many equal intervals `count` values are shown in: √count + 1, whole
// (halves to even), at most 10.
int intervalCount(double count);

// The groups of values in k equal intervals from lo to hi: the columns
// START (an interval's lower bound) and VALUE (its number of values);
// intervals without values give no group, and the maximum forms a group of
// its own (index k). Nothing when there is no width to divide (all values
// equal) or the width is no finite number.
std::optional<QString> histogramSql(const QString& column, const QString& table, const QString& condition, double lo,
                                    double hi, int k);

struct HistogramBar {
  double start = 0;
  double count = 0;
};

// At most k bars from the groups in the order the query gave them: the
// last bar takes the start of its own group and the counts of every group
// from there on (the maximum's group is merged into it).
std::vector<HistogramBar> histogramBars(const std::vector<HistogramBar>& groups, int k);

struct HistogramAxis {
  double step = 0;  // s: 10^(e-1) times 2, 5 or 10 by the first two digits
  double top = 0;   // M: the largest count plus one step
};
// The axis for the largest bar count (at least 1).
HistogramAxis histogramAxis(double largest);

}  // namespace qy
