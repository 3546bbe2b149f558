// The heading list over a record set of 1,000,000 records (eight text
// fields) against the same list view over a QStringListModel that holds all
// 1,000,000 texts in memory, the cheapest model Qt has. Offscreen platform,
// uniform item sizes, medians of interleaved turns. Then the same list with
// accessibility active, as an assistive technology reads it: moving the
// current record and reading back the current entry must stay as quick.
//   build/bin/HeadingListBench [folder for the data, kept between runs]
#include "BenchTables.h"
#include "engine/Database.h"
#include "engine/Recordset.h"
#include "ui/document/HeadingListModel.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QRandomGenerator>
#include <QStringListModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace qy;

namespace {

const QString kHeading = QStringLiteral("文字1");

void makeTable(const QString& path, int rows) {
  bench::makeEightTextFieldTable(path, rows, QStringLiteral("(SELECT v FROM w WHERE k = i % 8) || (i * 7919 % 100003)"));
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double percentile95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

std::unique_ptr<QListView> newView() {
  auto view = std::make_unique<QListView>();
  view->setUniformItemSizes(true);
  view->resize(240, 600);
  return view;
}

// The time from an empty view to its first painted picture.
double firstPaint(const std::function<void(QListView&)>& attach) {
  auto view = newView();
  QElapsedTimer t;
  t.start();
  attach(*view);
  view->show();
  (void)view->grab();
  return msSince(t);
}

// Scrolls to the row and paints what the view then shows.
void jumpTo(QListView& view, const QModelIndex& at) {
  view.scrollTo(at, QAbstractItemView::PositionAtCenter);
  QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  view.viewport()->render(&image);
}

// Jumps to random rows; the time of each.
std::vector<double> jumps(QListView& view, int count, quint32 seed) {
  QRandomGenerator random(seed);
  const int rows = view.model()->rowCount();
  std::vector<double> out;
  for (int i = 0; i < count; ++i) {
    const QModelIndex at = view.model()->index(int(random.bounded(rows)), 0);
    QElapsedTimer t;
    t.start();
    jumpTo(view, at);
    out.push_back(msSince(t));
  }
  return out;
}

struct Row {
  const char* what;
  double ours, anchor, limit;
  bool ratio;  // the limit is for ours / anchor, else for ours alone
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir tmp;
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
  const QString path = folder + QStringLiteral("/heading-1m.sqlite");
  if (!QFile::exists(path)) makeTable(path, 1000000);
  auto db = Database::open(path, true);

  // The anchor's texts, in memory before its turns start.
  QStringList texts;
  texts.reserve(1000000);
  {
    Statement s = db->connection().prepare(QStringLiteral("SELECT \"%1\" FROM Main ORDER BY rowid").arg(kHeading));
    while (s.step()) texts << s.text(0);
  }
  QStringListModel anchorModel(texts);

  std::vector<Row> rows;
  {
    std::vector<double> ours, anchor;
    for (int turn = 0; turn < 7; ++turn) {
      HeadingListModel model;
      ours.push_back(firstPaint([&](QListView& view) {
        view.setModel(&model);
        model.setSource(db->openRecordset(QStringLiteral("Main")), kHeading);
      }));
      anchor.push_back(firstPaint([&](QListView& view) { view.setModel(&anchorModel); }));
    }
    rows.push_back({"first paint: open + heading list vs QStringListModel in memory", median(ours), median(anchor), 1.5, true});
  }

  // The whole key set arriving in the background while the event loop runs.
  HeadingListModel model;
  auto view = newView();
  view->setModel(&model);
  {
    QElapsedTimer t;
    t.start();
    model.setSource(db->openRecordset(QStringLiteral("Main")), kHeading);
    view->show();
    (void)view->grab();
    double longest = 0;  // the longest the user waits for the window meanwhile
    while (!model.isComplete()) {
      QElapsedTimer turn;
      turn.start();
      QCoreApplication::processEvents();
      longest = std::max(longest, msSince(turn));
    }
    QCoreApplication::processEvents();
    const double full = msSince(t);
    std::printf("scroll bar complete (all %d rows shown) after %.1f ms; longest pause of the event loop %.1f ms\n",
                model.rowCount(), full, longest);
  }

  {
    auto anchorView = newView();
    anchorView->setModel(&anchorModel);
    anchorView->show();
    (void)anchorView->grab();
    std::vector<double> ours, anchor;
    for (int turn = 0; turn < 5; ++turn) {
      const auto a = jumps(*view, 100, quint32(turn));
      const auto b = jumps(*anchorView, 100, quint32(turn));
      ours.insert(ours.end(), a.begin(), a.end());
      anchor.insert(anchor.end(), b.begin(), b.end());
    }
    rows.push_back({"jump to a random row (scrollTo + repaint), 95th percentile, ms", percentile95(ours),
                    percentile95(anchor), 16, false});
    std::printf("jump medians: ours %.3f ms, QStringListModel %.3f ms\n", median(ours), median(anchor));
  }

  {
    // A jump far ahead of what a fresh list has fetched.
    std::vector<double> far;
    for (int turn = 0; turn < 5; ++turn) {
      HeadingListModel fresh;
      auto v = newView();
      v->setModel(&fresh);
      fresh.setSource(db->openRecordset(QStringLiteral("Main")), kHeading);
      v->show();
      (void)v->grab();
      QElapsedTimer t;
      t.start();
      fresh.fetchTo(900000);
      jumpTo(*v, fresh.index(900000));
      far.push_back(msSince(t));
    }
    std::printf("jump to row 900,000 of a list that has fetched only its first screen: %.1f ms (median)\n", median(far));
  }

  {
    // What a screen reader does as the user moves through the list: it
    // hears of the new current entry and reads its name and place. The
    // list must not hand over all 1,000,000 entries to do that.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.get());
    QString last;
    const auto moves = [&](bool reading) {
      QAccessible::setActive(reading);
      QRandomGenerator random(7);
      std::vector<double> out;
      for (int i = 0; i < 300; ++i) {
        const QModelIndex at = model.index(int(random.bounded(model.rowCount())), 0);
        QElapsedTimer m;
        m.start();
        view->setCurrentIndex(at);
        jumpTo(*view, at);
        if (QAccessibleInterface* current = reading && list ? list->focusChild() : nullptr)
          last = current->text(QAccessible::Name);
        out.push_back(msSince(m));
      }
      QAccessible::setActive(false);
      return out;
    };
    const std::vector<double> quiet = moves(false), read = moves(true);
    QAccessible::setActive(true);
    QElapsedTimer t;
    t.start();
    const int children = list ? list->childCount() : -1;
    const double countMs = msSince(t);
    QAccessible::setActive(false);
    std::printf("accessible: %d children reported in %.3f ms; last entry read: %s\n", children, countMs,
                qPrintable(last));
    rows.push_back({"move to a random record, read by an assistive technology vs none, p95 ms",
                    percentile95(read), percentile95(quiet), 16, false});
  }

  std::printf("%-72s %10s %10s %7s %6s\n", "measure", "ours ms", "anchor ms", "ratio", "limit");
  bool ok = true;
  for (const Row& r : rows) {
    const double ratio = r.ours / r.anchor;
    const bool within = (r.ratio ? ratio : r.ours) <= r.limit;
    ok = ok && within;
    std::printf("%-72s %10.3f %10.3f %7.2f %6.1f%s%s\n", r.what, r.ours, r.anchor, ratio, r.limit,
                r.ratio ? "" : " ms", within ? "" : "  over");
  }
  return ok ? 0 : 1;
}
