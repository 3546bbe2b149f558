// The card over 1,000,000 records (eight text fields): one navigation step
// with every field filled and the card repainted, at the start and at the
// end of the table, and the time from opening the document to its first
// card against the same for 1,000 records. Offscreen platform, medians and
// 95th percentiles of many steps.
//   build/bin/CardBench [folder for the data, kept between runs]
#include "BenchFrame.h"
#include "BenchShell.h"
#include "BenchTables.h"
#include "engine/Database.h"
#include "engine/Recordset.h"
#include "ui/document/FormSurface.h"
#include "ui/document/frmMain.h"
#include "ui/shell/Native.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qy;

namespace {

using bench::msSince;
using bench::quantile;

void makeTable(const QString& path, int rows) {
  bench::makeEightTextFieldTable(path, rows, QStringLiteral("'さくら' || i"));
}

// Opens the document and shows its first card; the time it took.
double openToFirstCard(const QString& path, frmMain*& doc) {
  QElapsedTimer t;
  t.start();
  doc = MenuFileOpen(path);
  if (!doc) return -1;
  doc->runPendingTasks();
  doc->formSurface()->repaint();
  return msSince(t);
}

// One step: the move, the fields filled, the card painted.
std::vector<double> steps(frmMain& doc, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    QElapsedTimer t;
    t.start();
    doc.xTableNavi(i % 2 ? NaviMode::Previous : NaviMode::Next);
    doc.runPendingTasks();
    doc.formSurface()->repaint();
    times.push_back(msSince(t));
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::OffscreenSettings settings;
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::temp().filePath(QStringLiteral("cardbench"));
  QDir().mkpath(folder);
  const QString big = QDir(folder).filePath(QStringLiteral("card-1m.sqlite"));
  const QString small = QDir(folder).filePath(QStringLiteral("card-1k.sqlite"));
  if (!QFile::exists(big)) makeTable(big, 1000000);
  if (!QFile::exists(small)) makeTable(small, 1000);

  const auto frame = bench::showFrame(settings);

  std::vector<double> openBig, openSmall;
  for (int turn = 0; turn < 5; ++turn) {
    for (const auto& [path, sink] : {std::pair{small, &openSmall}, std::pair{big, &openBig}}) {
      frmMain* doc = nullptr;
      sink->push_back(openToFirstCard(path, doc));
      if (doc) bench::closeDocument(doc);
    }
  }

  frmMain* doc = nullptr;
  openToFirstCard(big, doc);
  if (!doc) return 1;
  steps(*doc, 50);  // warm up
  const std::vector<double> atStart = steps(*doc, 400);
  doc->xTableNavi(NaviMode::Absolute, QByteArray(), 999999);
  doc->runPendingTasks();
  const std::vector<double> atEnd = steps(*doc, 400);

  std::printf("%-72s %9s %9s %7s %6s\n", "measure", "ours ms", "anchor ms", "ratio", "limit");
  std::printf("%-72s %9.3f %9s %7s %6s\n", "one step near record 2, with the card filled and painted, 95th percentile",
              quantile(atStart, 0.95), "", "", "5 ms");
  std::printf("%-72s %9.3f %9.3f %7.2f %6.1f\n", "step near record 999,999 vs near record 2 (medians)",
              quantile(atEnd, 0.5), quantile(atStart, 0.5), quantile(atEnd, 0.5) / quantile(atStart, 0.5), 1.2);
  std::printf("%-72s %9.3f %9.3f %7.2f %6.1f\n", "open to first card, 1,000,000 vs 1,000 records (medians)",
              quantile(openBig, 0.5), quantile(openSmall, 0.5), quantile(openBig, 0.5) / quantile(openSmall, 0.5),
              1.2);
  bench::closeDocument(doc);
  return 0;
}
