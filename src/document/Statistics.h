// The figures behind the tally graph and the statistics report, read from
// the document's database: what the dialogs show and quillory-cli prints.
// All counting is the database engine's; this only reads the results.
#pragma once

#include "model/StatisticsReport.h"
#include "model/TallyGraph.h"
#include "model/Value.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace qy {

class Database;
class Recordset;

// The rows of the tally query, read a batch at a time.
class TallyReader {
 public:
  // Opens the query; throws EngineError when the engine refuses it.
  TallyReader(const std::shared_ptr<Database>& db, const QString& sql);
  ~TallyReader();

  struct Row {
    TallyRowText text;
    double percent = 0;
  };
  // Up to `count` more rows, fewer (or none) at the end.
  std::vector<Row> next(int count);
  bool atEnd() const;

 private:
  std::shared_ptr<Recordset> m_rs;
  int m_value = 0, m_count = 0, m_percent = 0;
  qint64 m_next = 0;  // the next row's place in the result
  bool m_done = false;
};

struct StatisticsFigures {
  Value count, max, min, avg, sum, varp, stdevp;
  // In the report's order, in the general number format, Null as nothing.
  QStringList texts() const;
  double countValue() const { return count.toDouble(); }
};

// Runs the statistics query; throws EngineError when the engine refuses it,
// and an overflow (6) when a figure is past the range of numbers.
StatisticsFigures readStatistics(const std::shared_ptr<Database>& db, const QString& sql);

// The histogram's bars over the figures' range: none when there are no
// values, all are equal, or the engine refuses the query.
std::vector<HistogramBar> readHistogram(const std::shared_ptr<Database>& db, const QString& column, const QString& table,
                                        const QString& condition, const StatisticsFigures& figures);

}  // namespace qy
