// The tally graph's arithmetic, apart from its window: the grouped query
// that counts each value of a field, the texts of the list's rows, and the
// band of segments (hundredths of a percent across, 10000 in all) in which
// every value of at least 4 % gets its share and the rest is "その他".
#pragma once

#include "model/Value.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace qy {

// The condition that restricts the records of a table sheet: a query
// sheet's WHERE clause (empty when its SQL has none); other sheets have
// none. The query's sort is never part of it.
QString sheetCondition(int sheetKind, const QString& sheetSql);

// "WHERE " and the condition and a space, or nothing without a condition.
QString whereText(const QString& condition);

// Counts of each value of `column` in `table` under `condition`, most
// frequent first and ties by value: the columns VALUE, COUNT (records whose
// value is not Null) and PERCENT (of every record under the condition).
QString tallySql(const QString& column, const QString& table, const QString& condition);

// The chart's colours as 0xRRGGBB: entry 0 black, then sixteen colours; the
// segments take them in turn modulo 16.
extern const std::array<std::uint32_t, 17> kChartColours;

// "###,###" (nothing for zero) and "#0.0".
QString groupedCount(double count);
QString percentOneDecimal(double percent);

// One row of the list, as shown.
struct TallyRowText {
  QString value;    // "(Null)", "(空白)" or the value
  QString count;    // "1,234件"
  QString percent;  // "12.5%"
};
TallyRowText tallyRowText(const Value& value, const Value& count, const Value& percent);

struct TallySegment {
  QString label;
  double percent = 0;
  int left = 0;   // chart units: hundredths of a percent
  int right = 0;
  int colour = 0;  // index into kChartColours
};

class TallyBand {
 public:
  static constexpr int kWidth = 10000;
  static constexpr double kChartedFrom = 4;  // percent

  // A value's share; the segment when it is charted, else null.
  const TallySegment* add(const QString& label, double percent);
  const std::vector<TallySegment>& segments() const { return m_segments; }
  // What is left to the right of the charted values, labelled "その他"
  // (empty when they fill the band).
  TallySegment rest() const;
  void clear() { m_segments.clear(); }

 private:
  std::vector<TallySegment> m_segments;
};

}  // namespace qy
