// Sorting 1,000,000 records (eight text fields, the first of Japanese and
// Latin words with numbers) against the sqlite3 shell on the same column,
// side by side in turns:
//   - a quick sort in the document window until its first card is filled
//     and painted, against "ORDER BY ... LIMIT 1" in the shell (which also
//     finds the first record without sorting the rest);
//   - the same sort with every key in order (the move to the last record
//     needs them all), against the shell's "ORDER BY" of every row id.
// The shell is /usr/bin/sqlite3 given the SQL as an argument, timed from its
// start to its exit. Medians of the turns; offscreen platform.
//   build/bin/SortBench [--turns=N] [--only=first|all] [folder for the data, kept between runs]
#include "BenchFrame.h"
#include "BenchShell.h"
#include "BenchTables.h"
#include "engine/Recordset.h"
#include "ui/document/FormSurface.h"
#include "ui/shell/Native.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qy;

namespace {

using bench::median;
using bench::msOf;
using bench::shellQueryMs;

// The card filled and painted, as the person sees it.
void showCard(frmMain& doc) {
  doc.runPendingTasks();
  doc.formSurface()->repaint();
}

}  // namespace

int main(int argc, char** argv) {
  const bench::OffscreenSettings settings;
  QApplication app(argc, argv);
  int turns = 7;
  QString only;
  QString folder = QDir::temp().filePath(QStringLiteral("sortbench"));
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a.startsWith(QLatin1String("--turns=")))
      turns = std::max(1, a.mid(8).toInt());
    else if (a.startsWith(QLatin1String("--only=")))
      only = a.mid(7);
    else
      folder = a;
  }
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(QStringLiteral("sort-1m.sqlite"));
  if (!QFile::exists(path))
    bench::makeEightTextFieldTable(path, 1000000, QStringLiteral("(SELECT v FROM w WHERE k = i % 8) || (i * 7919 % 100003)"));

  const auto frame = bench::showFrame(settings);
  frmMain* doc = MenuFileOpen(path);
  if (!doc) return 1;
  showCard(*doc);
  // The first field is the active one (chosen on the card).
  const int first = doc->document().model().fields().chain().front();
  const auto focusFirstField = [&] { doc->setLayoutSelection({first}, first); };
  // The sheet back in its own order between turns (not timed).
  const auto release = [&] {
    doc->mnuTolSortRelease();
    showCard(*doc);
    focusFirstField();
  };
  focusFirstField();
  // Warm the page cache and both sides once.
  shellQueryMs(path, QStringLiteral("SELECT count(*) FROM Main"));
  doc->mnuTolSortQuick(false);
  showCard(*doc);
  release();

  std::vector<double> ours, limitOne, oursAll, orderAll;
  const bool firstCard = only.isEmpty() || only == QLatin1String("first");
  const bool allKeys = only.isEmpty() || only == QLatin1String("all");
  for (int turn = 0; turn < turns; ++turn) {
    if (firstCard) {
      ours.push_back(msOf([&] {
        doc->mnuTolSortQuick(false);
        showCard(*doc);
      }));
      release();
      limitOne.push_back(shellQueryMs(path, QStringLiteral("SELECT * FROM Main ORDER BY 文字1 LIMIT 1")));
    }
    if (!allKeys) continue;
    oursAll.push_back(msOf([&] {
      doc->mnuTolSortQuick(false);
      doc->xTableNavi(NaviMode::Last);
      showCard(*doc);
    }));
    release();
    orderAll.push_back(shellQueryMs(path, QStringLiteral("SELECT rowid FROM Main ORDER BY 文字1")));
  }

  struct Row {
    const char* what;
    double ours, anchor, limit;
  };
  std::vector<Row> rows;
  if (firstCard) rows.push_back({"quick sort to its first card vs shell ORDER BY ... LIMIT 1", median(ours), median(limitOne), 1.5});
  if (allKeys)
    rows.push_back({"quick sort to the last record (every key) vs shell ORDER BY", median(oursAll), median(orderAll), 1.5});
  std::printf("%-66s %10s %10s %7s %6s\n", "measure (1,000,000 records)", "ours ms", "anchor ms", "ratio", "limit");
  bool ok = true;
  for (const Row& r : rows) {
    const double ratio = r.ours / r.anchor;
    ok = ok && ratio <= r.limit;
    std::printf("%-66s %10.1f %10.1f %7.2f %6.1f%s\n", r.what, r.ours, r.anchor, ratio, r.limit,
                ratio <= r.limit ? "" : "  over");
  }
  bench::closeDocument(doc);
  return ok ? 0 : 1;
}
