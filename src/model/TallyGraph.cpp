#include "model/TallyGraph.h"

#include "model/SqlClauses.h"

#include <cmath>

namespace qy {

QString sheetCondition(int sheetKind, const QString& sheetSql) {
  constexpr int kQuerySheet = 4;
  if (sheetKind != kQuerySheet) return QString();
  return splitSqlClauses(sheetSql).where.trimmed();
}

QString whereText(const QString& condition) {
  return condition.isEmpty() ? QString() : QStringLiteral("WHERE ") + condition + u' ';
}

QString tallySql(const QString& column, const QString& table, const QString& condition) {
  const QString f = u'[' + column + u']';
  const QString w = whereText(condition);
  return QStringLiteral("SELECT ") + f + QStringLiteral(" AS [VALUE], ") + QStringLiteral("Count(") + f +
         QStringLiteral(") AS [COUNT], ") + QStringLiteral("Count(") + f + QStringLiteral(") / (SELECT Count(*) FROM [") +
         table + QStringLiteral("] ") + w + QStringLiteral(") *100 AS [PERCENT] ") + QStringLiteral("FROM [") + table +
         QStringLiteral("] ") + w + QStringLiteral("GROUP BY ") + f + u' ' + QStringLiteral("ORDER BY Count(") + f +
         QStringLiteral(") DESC, ") + f + QStringLiteral(" ASC");
}

const std::array<std::uint32_t, 17> kChartColours = {
    0x000000, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x00A2CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
};

QString groupedCount(double count) {
  const double whole = std::round(std::fabs(count));
  if (whole == 0) return QString();
  QString digits = whole < 9e15 ? QString::number(qint64(whole)) : QString::number(whole, 'f', 0);
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, u',');
  return (count < 0 ? QStringLiteral("-") : QString()) + digits;
}

QString percentOneDecimal(double percent) {
  QString text = QString::number(percent, 'f', 1);
  if (text == QLatin1String("-0.0")) text = QStringLiteral("0.0");
  return text;
}

namespace {
// Basic's Trim: spaces only.
QString trimSpaces(const QString& s) {
  qsizetype from = 0, to = s.size();
  while (from < to && s[from] == u' ') ++from;
  while (to > from && s[to - 1] == u' ') --to;
  return s.mid(from, to - from);
}
}  // namespace

TallyRowText tallyRowText(const Value& value, const Value& count, const Value& percent) {
  TallyRowText row;
  if (value.isNull() || value.isEmpty()) {
    row.value = QStringLiteral("(Null)");
  } else {
    row.value = value.toText();
    if (trimSpaces(row.value).isEmpty()) row.value = QStringLiteral("(空白)");
  }
  // Only a text can be blank; a number is not written out to learn that.
  const auto number = [](const Value& v, QString (*format)(double)) {
    const bool blank = v.isNull() || v.isEmpty() || (v.isText() && trimSpaces(v.asText()).isEmpty());
    return blank ? QStringLiteral("-") : format(v.toDouble());
  };
  row.count = number(count, groupedCount) + QStringLiteral("件");
  row.percent = number(percent, percentOneDecimal) + u'%';
  return row;
}

const TallySegment* TallyBand::add(const QString& label, double percent) {
  if (!(percent >= kChartedFrom)) return nullptr;
  TallySegment s;
  s.label = label;
  s.percent = percent;
  s.left = m_segments.empty() ? 0 : m_segments.back().right;
  s.right = s.left + int(std::nearbyint(percent * 100));
  s.colour = int((m_segments.size() + 1) % 16);
  m_segments.push_back(s);
  return &m_segments.back();
}

TallySegment TallyBand::rest() const {
  TallySegment s;
  s.label = QStringLiteral("その他");
  s.left = m_segments.empty() ? 0 : m_segments.back().right;
  s.right = std::max(s.left, kWidth);
  s.percent = double(s.right - s.left) / 100;
  s.colour = int((m_segments.size() + 1) % 16);
  return s;
}

}  // namespace qy
