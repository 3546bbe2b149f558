// The tally graph and the statistics report over 1,000,000 records against
// the same SQL run in the sqlite3 shell, side by side. Our side opens the
// database and runs the dialogs' queries through the engine as they do,
// reading every row of the result; the shell is the program /usr/bin/sqlite3
// given the statements as SQLite writes them (its own count, min, max, avg,
// sum, a variance from the sums, the intervals by CAST), timed from its start
// to its exit with its output thrown away. Medians of three turns, the
// sides taking turns.
//   build/bin/StatisticsBench [--records=N] [folder for the data, kept between runs]
#include "BenchShell.h"
#include "document/Statistics.h"
#include "engine/Database.h"
#include "model/NumberText.h"
#include "model/StatisticsReport.h"
#include "model/TallyGraph.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qy;
using namespace qy::bench;

namespace {

constexpr double kLimit = 1.3;

// Main: 区分 (text, 40 values of unequal frequency), 番号 (long, 100,000
// values), 点数 (long, 0 to 100), 金額 (double).
void makeTable(const QString& path, int rows) {
  auto db = Database::create(path);
  TableDef t;
  t.name = QStringLiteral("Main");
  const std::pair<const char16_t*, int> fields[] = {
      {u"区分", fieldtype::kText}, {u"番号", fieldtype::kLong}, {u"点数", fieldtype::kLong}, {u"金額", fieldtype::kDouble}};
  for (const auto& [name, type] : fields) {
    FieldDef f;
    f.name = QString::fromUtf16(name);
    f.type = type;
    f.size = type == fieldtype::kText ? 20 : 0;
    f.attributes = fieldattr::forType(type);
    t.fields.push_back(f);
  }
  db->createTable(t);
  db->connection().exec(QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
      "INSERT INTO Main SELECT '区分' || ((i * i) % 1601 % 40), (i * 7919) % 100000, (i * 31) % 101, "
      "round(((i * 104729) % 1000003) / 7.0, 2) FROM n").arg(rows));
  db->close();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int records = 1000000;
  QString folder;
  for (const QString& a : app.arguments().mid(1)) {
    if (a.startsWith(QStringLiteral("--records=")))
      records = a.mid(10).toInt();
    else
      folder = a;
  }
  if (records < 100) fail(QStringLiteral("--records needs 100 or more"));
  QTemporaryDir tmp;
  if (folder.isEmpty()) folder = tmp.path();
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(QStringLiteral("statistics-%1.sqlite").arg(records));
  if (!QFile::exists(path)) makeTable(path, records);

  std::printf("%d records; by hand: the sqlite3 shell\n", records);
  std::printf("%-44s %9s %9s %7s %6s\n", "measure", "ours ms", "shell ms", "ratio", "limit");
  bool ok = true;
  const auto report = [&](const QString& what, double ours, double shell) {
    const double ratio = ours / shell;
    ok = ok && ratio <= kLimit;
    std::printf("%-44s %9.0f %9.0f %7.2f %6.1f%s\n", qPrintable(what), ours, shell, ratio, kLimit,
                ratio <= kLimit ? "" : "  over");
    std::fflush(stdout);
  };

  // The tally: every row of the grouped query read as the dialog reads it.
  for (const char16_t* field : {u"区分", u"番号"}) {
    const QString f = QString::fromUtf16(field);
    const QString q = u'"' + f + u'"';
    const QString script = QStringLiteral(
                               "SELECT %1 AS VALUE, count(%1) AS COUNT, CAST(count(%1) AS REAL) / (SELECT count(*) FROM Main) "
                               "* 100 AS PERCENT FROM Main GROUP BY %1 ORDER BY count(%1) DESC, %1 ASC;\n")
                               .arg(q);
    std::vector<double> ours, shell;
    qint64 rows = 0;
    for (int turn = 0; turn < 3; ++turn) {
      ours.push_back(msOf([&] {
        auto db = Database::open(path, true);
        TallyReader reader(db, tallySql(f, QStringLiteral("Main"), QString()));
        rows = 0;
        while (!reader.atEnd()) rows += qint64(reader.next(100).size());
      }));
      QByteArray out;
      shell.push_back(shellMs(path, script, &out));
      if (out.count('\n') != rows) fail(QStringLiteral("tally %1: %2 rows, the shell %3").arg(f).arg(rows).arg(out.count('\n')));
    }
    report(QStringLiteral("tally: %1 (%2 values)").arg(f).arg(rows), median(ours), median(shell));
  }

  // The report: the aggregates, then the histogram's groups.
  for (const char16_t* field : {u"点数", u"金額"}) {
    const QString f = QString::fromUtf16(field);
    const QString q = u'"' + f + u'"';
    std::vector<double> ours, shell;
    QString histogram;
    for (int turn = 0; turn < 3; ++turn) {
      std::vector<HistogramBar> bars;
      StatisticsFigures figures;
      ours.push_back(msOf([&] {
        auto db = Database::open(path, true);
        figures = readStatistics(db, statisticsSql(f, QStringLiteral("Main"), QString()));
        bars = readHistogram(db, f, QStringLiteral("Main"), QString(), figures);
      }));
      if (bars.empty()) fail(QStringLiteral("stats %1: no histogram").arg(f));
      const double lo = figures.min.toDouble(), d = figures.max.toDouble() - lo;
      const int k = intervalCount(figures.countValue());
      const QString g = QStringLiteral("CAST((%1 - %2) * %3 / %4 AS INTEGER)").arg(q, exactNumber(lo)).arg(k).arg(exactNumber(d));
      const QString script =
          QStringLiteral("SELECT count(%1), max(%1), min(%1), avg(%1), sum(%1), avg(%1 * %1) - avg(%1) * avg(%1), "
                         "sqrt(avg(%1 * %1) - avg(%1) * avg(%1)) FROM Main;\n"
                         "SELECT %2 + %3 * %4, count(%1) FROM Main GROUP BY %3;\n")
              .arg(q, exactNumber(lo), g, exactNumber(d / k));
      shell.push_back(shellMs(path, script));
    }
    report(QStringLiteral("statistics: %1").arg(f), median(ours), median(shell));
  }
  return ok ? 0 : 1;
}
