// Card sheets over 1,000,000 address records (郵便番号, 住所, 住所2, 氏名)
// with the shipped postcard design "はがき宛名面", its placeholders connected
// as the card wizard proposes:
//   - one card recorded for a record and played onto a pane-sized image (a
//     different record each time), and a cached card played alone;
//   - in the document window with the card sheet shown: the navigation step
//     alone, then the card it asks for drawn by the window's task queue in
//     time slices and painted, and the longest wait between two slices; at
//     the start and near the end of the table, and moving back and forth
//     between two cached cards.
// Offscreen platform, medians and 95th percentiles of many runs.
//   build/bin/CardDrawBench [folder for the data, kept between runs]
// The designs are read from quillory-cards.qyc beside the program (the
// quillory_cards target).
#include "BenchFrame.h"
#include "BenchShell.h"
#include "BenchTables.h"
#include "model/CardConnections.h"
#include "document/Document.h"
#include "engine/Database.h"
#include "engine/Recordset.h"
#include "model/CardDesignFile.h"
#include "model/DocumentModel.h"
#include "model/Settings.h"
#include "render/CardDraw.h"
#include "ui/document/CardPane.h"
#include "ui/document/frmMain.h"
#include "ui/shell/Native.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

using namespace qy;

namespace {

constexpr int kRecords = 1000000;
const QString kPostcard = QString::fromUtf16(u"はがき宛名面");

// The postcard's chunk in the design file and its placeholder map, each
// placeholder connected to the field the card wizard proposes.
struct Postcard {
  int chunk = 0;
  Value map;
};

Postcard postcardFor(const QString& file, const FieldTable& fields) {
  LayoutFailure failure;
  const auto contents = LoadCardDesignFile(file, &failure);
  if (!contents) bench::fail(file + QStringLiteral(": no card designs (build the quillory_cards target)"));
  for (const CardDesign& d : contents->designs) {
    if (d.header.name.toText() != kPostcard) continue;
    const Value designMap = d.properties.at(cardprop::kPlaceholders);
    std::vector<CardConnection> connections = cardConnections(designMap);
    proposeFields(connections, fields);
    for (const CardConnection& c : connections)
      if (c.field.isEmpty()) bench::fail(QStringLiteral("no field proposed for the placeholder ") + c.item);
    return {d.header.chunk, connectionMap(designMap, connections)};
  }
  bench::fail(file + QStringLiteral(" holds no design ") + kPostcard);
}

// Input waiting while the task queue draws a card is handled between two
// slices. A posted event that posts itself again each time it is delivered
// marks those moments; the longest gap between them is the longest the user
// waits.
class SliceWatch : public QObject {
 public:
  void start() {
    m_on = true;
    m_clock.start();
    m_last = 0;
    m_longest = 0;
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
  }
  double stop() {
    m_on = false;
    return std::max(m_longest, bench::msSince(m_clock) - m_last);
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    if (!m_on) return true;
    const double now = bench::msSince(m_clock);
    m_longest = std::max(m_longest, now - m_last);
    m_last = now;
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    return true;
  }

 private:
  QElapsedTimer m_clock;
  double m_last = 0, m_longest = 0;
  bool m_on = false;
};

struct Steps {
  std::vector<double> step;     // xTableNavi alone
  std::vector<double> card;     // the tasks that follow, and the pane painted
  std::vector<double> slice;    // the longest wait between two slices
};

// `count` moves forward, or alternately forward and back (the second card
// onwards from the cache); after each the pane must show the new record's
// card.
Steps steps(frmMain& doc, SliceWatch& watch, int count, bool backAndForth) {
  Steps s;
  for (int i = 0; i < count; ++i) {
    s.step.push_back(bench::msOf([&] { doc.xTableNavi(backAndForth && i % 2 ? NaviMode::Previous : NaviMode::Next); }));
    double slice = 0;
    s.card.push_back(bench::msOf([&] {
      watch.start();
      doc.runPendingTasks();
      slice = watch.stop();
      doc.cardPane()->repaint();
    }));
    s.slice.push_back(slice);
    if (!doc.cardPane()->showsCurrentRecord()) bench::fail(QStringLiteral("the card pane does not show the record"));
  }
  return s;
}

// Records the card of `count` records from position `first` of a record set
// of its own and plays each onto an image the size of the pane.
std::vector<double> recordedCards(frmMain& doc, int sheet, const QSize& pane, qint64 first, int count,
                                  QPicture* last) {
  Document& document = doc.document();
  auto rs = document.database()->openRecordset(document.mainTable(), Database::kSnapshot);
  rs->fetchKeys(first + count);
  CardTexts texts;
  texts.fieldText = recordFieldTexts(*rs, document.model().fields());
  texts.user = userTexts(doc.store());
  const QSizeF size = cardSize(doc.store(), sheet);
  QImage image(pane, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    rs->setAbsolutePosition(first + i);
    times.push_back(bench::msOf([&] {
      *last = recordCard(doc.store(), sheet, texts, false);
      QPainter p(&image);
      showCard(p, *last, size, QRectF(image.rect()), false);
    }));
  }
  return times;
}

std::vector<double> playedCards(const QPicture& card, const QSizeF& size, const QSize& pane, int count) {
  QImage image(pane, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> times;
  for (int i = 0; i < count; ++i)
    times.push_back(bench::msOf([&] {
      QPainter p(&image);
      showCard(p, card, size, QRectF(image.rect()), false);
    }));
  return times;
}

void row(const char* what, double ms, const char* limit) {
  std::printf("%-72s %9.3f %9s %7s %8s\n", what, ms, "", "", limit);
}

void rowPair(const char* what, const std::vector<double>& v, const char* limit) {
  std::printf("%-72s %9.3f %9s %7s %8s\n", QByteArray(QByteArray(what) + " median").constData(), bench::quantile(v, 0.5), "",
              "", "");
  row(QByteArray(QByteArray(what) + " 95th percentile").constData(), bench::quantile(v, 0.95), limit);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::OffscreenSettings settings;
  QApplication app(argc, argv);
  const QString folder =
      argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::temp().filePath(QStringLiteral("carddrawbench"));
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(QStringLiteral("addresses-1m.sqlite"));
  if (!QFile::exists(path)) bench::makeAddressTable(path, kRecords);
  const QString designs = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillory-cards.qyc"));

  const auto frame = bench::showFrame(settings);
  frmMain* doc = MenuFileOpen(path);
  if (!doc) bench::fail(path + QStringLiteral(": not opened"));
  doc->runPendingTasks();
  const Postcard postcard = postcardFor(designs, doc->document().model().fields());
  if (doc->xCardSheetBuild(0, designs, postcard.chunk, postcard.map) <= 0)
    bench::fail(QStringLiteral("the postcard sheet was not inserted"));
  QCoreApplication::processEvents();
  doc->runPendingTasks();
  CardPane& pane = *doc->cardPane();
  const int sheet = pane.sheet();
  if (!sheet || doc->shownCardSheet() != sheet || pane.size().isEmpty())
    bench::fail(QStringLiteral("the card pane does not show the postcard"));

  SliceWatch watch;
  steps(*doc, watch, 20, false);  // warm up
  const Steps atStart = steps(*doc, watch, 300, false);
  const Steps cachedAtStart = steps(*doc, watch, 300, true);
  doc->xTableNavi(NaviMode::Absolute, QByteArray(), kRecords - 1000);
  doc->runPendingTasks();
  const Steps atEnd = steps(*doc, watch, 300, false);
  const Steps cachedAtEnd = steps(*doc, watch, 300, true);
  if (doc->recordNumberText().toLongLong() < kRecords - 1000)
    bench::fail(QStringLiteral("the steps near the end ended at record ") + doc->recordNumberText());

  QPicture card;
  recordedCards(*doc, sheet, pane.size(), 5000, 20, &card);  // warm up
  const std::vector<double> recorded = recordedCards(*doc, sheet, pane.size(), 10000, 400, &card);
  const std::vector<double> played = playedCards(card, cardSize(doc->store(), sheet), pane.size(), 400);

  const int interval = doc->store().Init(setting::kTaskInterval, kDocumentId).toInt();
  const QByteArray sliceLimit = QByteArray::number(interval) + " ms";
  std::printf("postcard %s, pane %dx%d px, card cache %d, task interval %d ms\n", qPrintable(kPostcard),
              pane.width(), pane.height(), doc->store().Init(setting::kCardCashSize, kDocumentId).toInt(), interval);
  std::printf("%-72s %9s %9s %7s %8s\n", "measure", "ours ms", "anchor ms", "ratio", "limit");
  rowPair("card recorded and played, a new record each time,", recorded, "16 ms");
  rowPair("cached card played,", played, "16 ms");
  for (const auto& [where, forward, cached] :
       {std::tuple{"from record 21", &atStart, &cachedAtStart}, std::tuple{"from record 999,000", &atEnd, &cachedAtEnd}}) {
    std::printf("-- %s\n", where);
    rowPair("step alone, to a new card,", forward->step, "5 ms");
    rowPair("step alone, back and forth (cached),", cached->step, "5 ms");
    rowPair("new card: its slices run and painted,", forward->card, "");
    rowPair("new card: longest wait between slices,", forward->slice, sliceLimit.constData());
    rowPair("cached card: tasks run and painted,", cached->card, "");
  }
  bench::closeDocument(doc);
  return 0;
}
