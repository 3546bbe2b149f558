#include "document/Statistics.h"

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/EngineErrors.h"
#include "engine/Recordset.h"
#include "model/NumberText.h"

#include <cmath>

namespace qy {

TallyReader::TallyReader(const std::shared_ptr<Database>& db, const QString& sql)
    : m_rs(db->openRecordset(sql, Database::kSnapshot)) {
  m_value = m_rs->fieldIndex(QStringLiteral("VALUE"));
  m_count = m_rs->fieldIndex(QStringLiteral("COUNT"));
  m_percent = m_rs->fieldIndex(QStringLiteral("PERCENT"));
  m_done = m_rs->isEOF();
}

TallyReader::~TallyReader() {
  if (m_rs) m_rs->close();
}

bool TallyReader::atEnd() const { return m_done; }

std::vector<TallyReader::Row> TallyReader::next(int count) {
  std::vector<Row> rows;
  if (m_done || count <= 0) return rows;
  // One pass over the result from the next row, ended by the test once the
  // batch is full: the rows are read in one statement, not one by one.
  const qint64 last = m_rs->findRecord(m_next, false, {m_value, m_count, m_percent}, [&](const ScanValue* v) {
    const Value percent = v[2].value();
    rows.push_back({tallyRowText(v[0].value(), v[1].value(), percent), percent.toDouble()});
    return int(rows.size()) == count;
  });
  if (last < 0)
    m_done = true;
  else
    m_next = last + 1;
  return rows;
}

QStringList StatisticsFigures::texts() const {
  QStringList out;
  for (const Value* v : {&count, &max, &min, &avg, &sum, &varp, &stdevp})
    out << (v->isNull() || v->isEmpty() ? QString() : generalNumber(v->toDouble()));
  return out;
}

StatisticsFigures readStatistics(const std::shared_ptr<Database>& db, const QString& sql) {
  const std::shared_ptr<Recordset> rs = db->openRecordset(sql, Database::kSnapshot);
  StatisticsFigures f;
  if (!rs->isEOF()) {
    f.count = rs->value(QStringLiteral("COUNT"));
    f.max = rs->value(QStringLiteral("MAX"));
    f.min = rs->value(QStringLiteral("MIN"));
    f.avg = rs->value(QStringLiteral("AVG"));
    f.sum = rs->value(QStringLiteral("SUM"));
    f.varp = rs->value(QStringLiteral("VARP"));
    f.stdevp = rs->value(QStringLiteral("STDEVP"));
  }
  rs->close();
  // Sums and squares of numbers near the ends of the double range run out
  // of it; SQLite then gives infinity where Jet stops with an overflow.
  for (const Value* v : {&f.max, &f.min, &f.avg, &f.sum, &f.varp, &f.stdevp})
    if (!v->isNull() && !v->isEmpty() && !std::isfinite(v->toDouble())) throw engineError(Err::Overflow);
  return f;
}

std::vector<HistogramBar> readHistogram(const std::shared_ptr<Database>& db, const QString& column, const QString& table,
                                        const QString& condition, const StatisticsFigures& figures) {
  const int k = intervalCount(figures.countValue());
  if (k == 0) return {};
  const std::optional<QString> sql = histogramSql(column, table, condition, figures.min.toDouble(), figures.max.toDouble(), k);
  if (!sql) return {};
  std::vector<HistogramBar> groups;
  try {
    const std::shared_ptr<Recordset> rs = db->openRecordset(*sql, Database::kSnapshot);
    const int start = rs->fieldIndex(QStringLiteral("START")), value = rs->fieldIndex(QStringLiteral("VALUE"));
    for (; !rs->isEOF(); rs->moveNext()) {
      // The records whose value is Null form a group of their own, of no
      // interval: the histogram counts values only.
      const Value s = rs->value(start);
      if (s.isNull()) continue;
      groups.push_back({s.toDouble(), rs->value(value).toDouble()});
    }
    rs->close();
  } catch (const EngineError&) {
    return {};
  }
  return histogramBars(groups, k);
}

}  // namespace qy
