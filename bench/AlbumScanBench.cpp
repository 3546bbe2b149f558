// The album assistant adding a folder of 200 photographs (JPEG, 3000 x 2000)
// to a document: the whole pass as the user runs it (scan, the records
// added, every thumbnail decoded, fitted, reduced to 8 bits and stored)
// against vipsthumbnail making the same thumbnails single-threaded, side by
// side. The goals: our processor time no more than vipsthumbnail's (per core
// no slower), the pass using both cores (processor time above its wall
// time), and a peak memory under 150 MB during the pass. Offscreen platform.
//   build/bin/AlbumScanBench [folder for the photographs, kept between runs]
#include "BenchFrame.h"
#include "BenchShell.h"
#include "BenchTables.h"
#include "engine/Database.h"
#include "engine/Recordset.h"
#include "model/AlbumKinds.h"
#include "model/FieldTable.h"
#include "ui/album/AlbumThumb.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Native.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>

using namespace qy;

namespace {

constexpr int kPhotos = 200;
constexpr double kMemoryLimitMb = 150;

// A photograph's worth of detail: gradients, shapes and grain, so that the
// JPEG is as large and as slow to decode as a camera's.
void makePhotos(const QString& folder) {
  QRandomGenerator random(7);
  for (int i = 0; i < kPhotos; ++i) {
    const QString path = QDir(folder).filePath(QStringLiteral("IMG_%1.JPG").arg(i + 1, 4, 10, QLatin1Char('0')));
    if (QFile::exists(path)) continue;
    QImage image(3000, 2000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 2000);
    sky.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 120, 230));
    sky.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 160, 90));
    p.fillRect(image.rect(), sky);
    for (int s = 0; s < 60; ++s) {
      p.setBrush(QColor::fromHsv(int(random.bounded(360)), 150, 200, 160));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(random.bounded(3000), random.bounded(2000)), random.bounded(400) + 20, random.bounded(300) + 20);
    }
    p.end();
    for (int y = 0; y < 2000; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < 3000; ++x) {
        const int grain = int(random.bounded(24)) - 12;
        const QRgb c = line[x];
        line[x] = qRgb(qBound(0, qRed(c) + grain, 255), qBound(0, qGreen(c) + grain, 255), qBound(0, qBlue(c) + grain, 255));
      }
    }
    image.save(path, "JPG", 90);
  }
}

double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The peak resident size of this process in MB since the last reset.
double peakMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return -1;
}

void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

}  // namespace

int main(int argc, char** argv) {
  const bench::OffscreenSettings settings;
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::temp().filePath(QStringLiteral("albumscan"));
  const QString photos = QDir(folder).filePath(QStringLiteral("photos"));
  QDir().mkpath(photos);
  makePhotos(photos);
  QStringList files;
  for (const QString& name : QDir(photos).entryList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name))
    files << QDir(photos).filePath(name);

  const QString path = QDir(folder).filePath(QStringLiteral("album.sqlite"));
  QFile::remove(path);
  bench::makeEightTextFieldTable(path, 1, QStringLiteral("''"));
  const auto frame = bench::showFrame(settings);
  frmMain* doc = nullptr;
  const int album = bench::openWithAlbumField(path, doc);
  if (!album) bench::fail(QStringLiteral("the document did not open with an album field"));
  const FieldTable& t = doc->document().model().fields();
  AlbumSettings s;
  s.description = QStringLiteral("写真");
  s.patterns = QStringLiteral("*.JPG");
  s.thumbnails = true;
  s.folder = photos;
  s.field = t.xField(fieldcol::kTitle, album).toText();
  doc->store().letInit(prop::kAlbumSettings, kDocumentId, albumSettingsValue(s));
  const QSize box = AlbumThumb::boxSize(*doc, album);

  // vipsthumbnail, one thread, the same box, thumbnails written to files.
  const QString vipsOut = QDir(folder).filePath(QStringLiteral("vips"));
  QDir(vipsOut).removeRecursively();
  QDir().mkpath(vipsOut);
  QProcess vips;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
  vips.setProcessEnvironment(env);
  QStringList args{QStringLiteral("--size"), QStringLiteral("%1x%2").arg(box.width()).arg(box.height()), QStringLiteral("-o"),
                   vipsOut + QStringLiteral("/%s.png")};
  args << files;
  const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
  QElapsedTimer vipsTimer;
  vipsTimer.start();
  vips.start(QStringLiteral("vipsthumbnail"), args);
  if (!vips.waitForFinished(-1) || vips.exitCode() != 0) bench::fail(QStringLiteral("vipsthumbnail failed: ") + QString::fromUtf8(vips.readAllStandardError()));
  const double vipsWall = bench::msSince(vipsTimer) / 1000;
  const double vipsCpu = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;

  // The pass, answering its question with OK.
  const qint64 before = doc->records()->recordCount();
  MessageSeam::answerNext(0);
  resetPeak();
  const double rssBefore = peakMb();
  const double cpuBefore = cpuSeconds(RUSAGE_SELF);
  QElapsedTimer ours;
  ours.start();
  doc->AlbumAddFiles();
  doc->CommitEdit(false);
  const double oursWall = bench::msSince(ours) / 1000;
  const double oursCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
  const double peak = peakMb();
  doc->records()->moveLast();
  const qint64 added = doc->records()->recordCount() - before;

  std::printf("%d photos of 3000 x 2000, thumbnails of %d x %d, %d cores\n", int(files.size()), box.width(), box.height(),
              QThread::idealThreadCount());
  std::printf("%-28s %10s %10s\n", "", "wall s", "cpu s");
  std::printf("%-28s %10.2f %10.2f\n", "vipsthumbnail (1 thread)", vipsWall, vipsCpu);
  std::printf("%-28s %10.2f %10.2f\n", "album pass", oursWall, oursCpu);
  const bool perCore = oursCpu <= vipsCpu, bothCores = oursCpu > oursWall * 1.2, memory = peak - rssBefore < kMemoryLimitMb;
  std::printf("cpu ours / vipsthumbnail: %.2f (goal <= 1)%s\n", oursCpu / vipsCpu, perCore ? "" : "  over");
  std::printf("cores used: %.2f (cpu / wall; goal > 1.2)%s\n", oursCpu / oursWall, bothCores ? "" : "  short");
  std::printf("peak memory during the pass: %.0f MB over %.0f MB before (goal < %.0f)%s\n", peak - rssBefore, rssBefore,
              kMemoryLimitMb, memory ? "" : "  over");
  std::printf("records added: %lld\n", added);
  bench::closeDocument(doc);
  return perCore && bothCores && memory && added == files.size() ? 0 : 1;
}
