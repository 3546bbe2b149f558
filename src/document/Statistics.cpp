#include "document/Statistics.h"

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/Recordset.h"
#include "model/NumberText.h"

namespace qy {

TallyReader::TallyReader(const std::shared_ptr<Database>& db, const QString& sql)
    : m_rs(db->openRecordset(sql, Database::kSnapshot)) {
  m_value = m_rs->fieldIndex(QStringLiteral("VALUE"));
  m_count = m_rs->fieldIndex(QStringLiteral("COUNT"));
  m_percent = m_rs->fieldIndex(QStringLiteral("PERCENT"));
}

TallyReader::~TallyReader() {
  if (m_rs) m_rs->close();
}

bool TallyReader::atEnd() const { return m_rs->isEOF(); }

std::vector<TallyReader::Row> TallyReader::next(int count) {
  std::vector<Row> rows;
  for (int i = 0; i < count && !m_rs->isEOF(); ++i) {
    const Value percent = m_rs->value(m_percent);
    rows.push_back({tallyRowText(m_rs->value(m_value), m_rs->value(m_count), percent), percent.toDouble()});
    m_rs->moveNext();
  }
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
