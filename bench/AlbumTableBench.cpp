// The album table over 10,000 records whose album field holds a thumbnail:
// Page Down through the grid, each step timed from the key to the painted
// list, which reads and scales only the pictures that come into view. The
// goal is a 95th percentile within 16 ms (one frame at 60 Hz). Offscreen
// platform.
//   build/bin/AlbumTableBench [folder for the data, kept between runs]
#include "BenchFrame.h"
#include "BenchShell.h"
#include "BenchTables.h"
#include "engine/Database.h"
#include "engine/Recordset.h"
#include "model/FieldTable.h"
#include "ui/album/AlbumCommands.h"
#include "ui/album/dlgTolAlbumTable.h"
#include "ui/controls/ListBoxEx.h"
#include "ui/document/frmMain.h"
#include "ui/shell/Native.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cstdio>
#include <vector>

using namespace qy;

namespace {

constexpr int kRecords = 10000;
constexpr double kGoalMs = 16;

// A thumbnail as the album stores one: a photo-like picture of 160 x 120.
QByteArray thumbnail() {
  QImage image(160, 120, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 160, 120);
  g.setColorAt(0, QColor(40, 90, 160));
  g.setColorAt(1, QColor(230, 200, 120));
  p.fillRect(image.rect(), g);
  p.setBrush(QColor(30, 120, 40));
  p.drawEllipse(20, 50, 90, 60);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 85);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::OffscreenSettings settings;
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::temp().filePath(QStringLiteral("albumbench"));
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(QStringLiteral("album-10k.sqlite"));
  QFile::remove(path);
  bench::makeEightTextFieldTable(path, kRecords, QStringLiteral("'写真' || i"));

  const auto frame = bench::showFrame(settings);
  frmMain* doc = nullptr;
  const int album = bench::openWithAlbumField(path, doc);
  if (!album) bench::fail(QStringLiteral("the document did not open with an album field"));
  const FieldTable& t = doc->document().model().fields();
  const QStringList names = t.dataNames(album);
  doc->document().database()->connection().exec(
      QStringLiteral("UPDATE \"Main\" SET \"%1\" = X'%2', \"%3\" = '/photos/' || rowid || '.jpg'")
          .arg(names[0], QString::fromLatin1(thumbnail().toHex()), names[1]));
  doc->xTableNavi(NaviMode::Stay);

  mnuToolAlbumTable(*doc);
  auto* table = frame->findChild<dlgTolAlbumTable*>();
  if (!table) bench::fail(QStringLiteral("the album table did not open"));
  table->resize(900, 700);
  if (!QTest::qWaitForWindowExposed(table)) bench::fail(QStringLiteral("the album table is not shown"));
  ListBoxEx* list = table->list();
  list->setFocus();
  list->repaint();
  std::printf("%d records, %d cells in view, %d per row\n", list->ListCount(), list->VisibleCount(), list->VisibleRow());

  std::vector<double> times;
  const int before = table->picturesRead();
  int pages = 0;
  while (list->ListIndex() < list->ListCount() - 1 && pages < 400) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(list, Qt::Key_PageDown);
    list->repaint();
    times.push_back(bench::msSince(timer));
    ++pages;
  }
  const double p50 = bench::quantile(times, 0.5), p95 = bench::quantile(times, 0.95);
  std::printf("%-36s %8s %8s %8s\n", "Page Down", "p50 ms", "p95 ms", "goal");
  std::printf("%-36s %8.2f %8.2f %8.0f%s\n", qPrintable(QStringLiteral("%1 pages").arg(pages)), p50, p95, kGoalMs,
              p95 <= kGoalMs ? "" : "  over");
  std::printf("pictures read: %d for %d pages (%.1f a page)\n", table->picturesRead() - before, pages,
              double(table->picturesRead() - before) / std::max(1, pages));
  table->close();
  bench::closeDocument(doc);
  return p95 <= kGoalMs ? 0 : 1;
}
