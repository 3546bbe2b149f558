#include "model/StatisticsReport.h"

#include "model/NumberText.h"
#include "model/TallyGraph.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qy {

bool isAnalysedType(int type) {
  // Every type but these: what is left of the types a field can have.
  static constexpr int kLeftOut[] = {0, 8, 9, 10, 11, 12, 15, 17, 18, 22};
  return std::find(std::begin(kLeftOut), std::end(kLeftOut), type) == std::end(kLeftOut);
}

QString statisticsSql(const QString& column, const QString& table, const QString& condition) {
  const QString f = u'[' + column + u']';
  return QStringLiteral("SELECT Count(") + f + QStringLiteral(") AS [COUNT], ") + QStringLiteral("Max(") + f +
         QStringLiteral(") AS [MAX], ") + QStringLiteral("Min(") + f + QStringLiteral(") AS [MIN], ") +
         QStringLiteral("Avg(") + f + QStringLiteral(") AS [AVG], ") + QStringLiteral("Sum(") + f +
         QStringLiteral(") AS [SUM], ") + QStringLiteral("VarP(") + f + QStringLiteral(") AS [VARP], ") +
         QStringLiteral("StDevP(") + f + QStringLiteral(") AS [STDEVP] ") + QStringLiteral("FROM [") + table +
         QStringLiteral("] ") + whereText(condition);
}

int intervalCount(double count) {
  if (!(count > 0)) return 0;
  return int(std::min(10.0, std::nearbyint(std::sqrt(count) + 1)));
}

std::optional<QString> histogramSql(const QString& column, const QString& table, const QString& condition, double lo,
                                    double hi, int k) {
  const double d = hi - lo;
  const double w = d / k;
  if (k <= 0 || !(d > 0) || !std::isfinite(d) || !std::isfinite(w) || w == 0) return std::nullopt;
  const QString f = u'[' + column + u']';
  // The bounds as the exact doubles the aggregates gave, so that the
  // minimum lands in the first interval and the maximum in the last.
  const QString g = QStringLiteral("int((") + f + u'-' + exactNumber(lo) + QStringLiteral(") * ") + QString::number(k) +
                    QStringLiteral(" / ") + exactNumber(d) + u')';
  return QStringLiteral("SELECT ") + exactNumber(lo) + u'+' + g + u'*' + exactNumber(w) + QStringLiteral(" AS [START], ") +
         QStringLiteral("Count(") + f + QStringLiteral(") AS [VALUE] ") + QStringLiteral("FROM [") + table +
         QStringLiteral("] ") + whereText(condition) + QStringLiteral("GROUP BY ") + g;
}

std::vector<HistogramBar> histogramBars(const std::vector<HistogramBar>& groups, int k) {
  const size_t n = std::min(size_t(std::max(k, 0)), groups.size());
  std::vector<HistogramBar> bars(groups.begin(), groups.begin() + qsizetype(n));
  if (n == 0) return bars;
  for (size_t i = n; i < groups.size(); ++i) bars.back().count += groups[i].count;
  return bars;
}

HistogramAxis histogramAxis(double largest) {
  const double c = std::max(largest, 1.0);
  const int e = int(std::floor(std::log10(c)));
  // The first two digits; 10^(e-1) divides exactly from e = 1 on, and
  // below that multiplying by 10 is exact where dividing by 0.1 is not.
  const double unit = std::pow(10.0, e - 1);
  const int g = int(e >= 1 ? std::floor(c / unit) : std::floor(c * std::pow(10.0, 1 - e)));
  const int factor = g >= 50 ? 10 : g >= 20 ? 5 : 2;
  HistogramAxis axis;
  axis.step = e >= 1 ? unit * factor : double(factor) / std::pow(10.0, 1 - e);
  axis.top = c + axis.step;
  return axis;
}

}  // namespace qy
