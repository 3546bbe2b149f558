// ListBoxEx: the grid's geometry and hit tests, the keys that move the
// selection, the scroll bar that follows the rows, and drawing only what is
// in view; VScrollBarL stepping by its changes at any range.
#include "ui/UiTest.h"

#include "ui/controls/ListBoxEx.h"

#include <QApplication>
#include <QPainter>
#include <QWheelEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <set>

using namespace qy;

namespace {

// 3 items of 127 pixels fit beside the scroll bar; rows of 50 pixels, 4
// whole rows and a partly visible fifth.
struct Grid {
  ListBoxEx list;
  std::set<int> drawn;
  Grid(int count) {
    list.setItemWidth(127);
    list.setItemHeight(50);
    list.resize(3 * 127 + 20 + list.scrollBar()->width(), 4 * 50 + 20);
    list.setDrawItem([this](int i, QPainter&, int, int, int) { drawn.insert(i); });
    list.setListCount(count);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
  }
};

}  // namespace

class ListBoxExTest : public QObject {
  Q_OBJECT
 private slots:
  void itemsAreLaidOutRowByRowAndHitByPlace() {
    Grid g(100);
    QCOMPARE(g.list.VisibleRow(), 3);
    QCOMPARE(g.list.VisibleCount(), 15);
    QCOMPARE(g.list.HitTest(QPoint(10, 10)), 0);
    QCOMPARE(g.list.HitTest(QPoint(2 * 127 + 10, 60)), 5);
    // Right of the third column, past the last item, outside the list.
    QCOMPARE(g.list.HitTest(QPoint(3 * 127 + 5, 10)), -1);
    QCOMPARE(g.list.HitTest(QPoint(10, -1)), -1);
    Grid few(4);
    QCOMPARE(few.list.HitTest(QPoint(127 + 10, 60)), -1);
    // Only the items in view are drawn.
    QTRY_VERIFY(!g.drawn.empty());
    QCOMPARE(*g.drawn.rbegin(), 14);
  }

  void keysMoveTheSelectionAndScrollItIntoView_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("click");
    QTest::newRow("right") << 4 << int(Qt::Key_Right) << 5 << true;
    QTest::newRow("right at the end") << 99 << int(Qt::Key_Right) << 99 << true;
    QTest::newRow("left at the start") << 0 << int(Qt::Key_Left) << 0 << true;
    QTest::newRow("down a row") << 4 << int(Qt::Key_Down) << 7 << true;
    QTest::newRow("down to the last item") << 97 << int(Qt::Key_Down) << 99 << true;
    QTest::newRow("down in the last row") << 99 << int(Qt::Key_Down) << 99 << true;
    QTest::newRow("up in the first row") << 2 << int(Qt::Key_Up) << 2 << true;
    QTest::newRow("up a row") << 5 << int(Qt::Key_Up) << 2 << true;
    // (15 - 2) / 3 = 4 rows a page.
    QTest::newRow("page down") << 1 << int(Qt::Key_PageDown) << 13 << true;
    QTest::newRow("page down on the last page") << 95 << int(Qt::Key_PageDown) << 99 << true;
    QTest::newRow("page up past the top") << 5 << int(Qt::Key_PageUp) << 0 << true;
    QTest::newRow("end") << 5 << int(Qt::Key_End) << 99 << false;
    QTest::newRow("home") << 50 << int(Qt::Key_Home) << 0 << false;
  }
  void keysMoveTheSelectionAndScrollItIntoView() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    QFETCH(bool, click);
    Grid g(100);
    g.list.setListIndex(start);
    QSignalSpy clicks(&g.list, &ListBoxEx::Click);
    QTest::keyClick(&g.list, Qt::Key(key));
    QCOMPARE(g.list.ListIndex(), expected);
    QCOMPARE(clicks.count(), click ? 1 : 0);
    // The selection's row is in view: between the top row and the last
    // whole row.
    const int row = expected / 3, top = g.list.TopIndex() / 3;
    QVERIFY(row >= top && row <= top + 3);
    QCOMPARE(g.list.scrollBar()->Value(), top);
  }

  void theScrollBarCountsTheRowsThatDoNotFit() {
    Grid few(12);  // 4 whole rows: everything fits
    QVERIFY(!few.list.scrollBar()->isVisible());
    Grid g(100);  // 34 rows, 4 whole ones
    QVERIFY(g.list.scrollBar()->isVisible());
    QCOMPARE(g.list.scrollBar()->Max(), 30);
    QCOMPARE(g.list.scrollBar()->LargeChange(), 4);
    g.drawn.clear();
    g.list.scrollBar()->setValue(10);
    QCOMPARE(g.list.TopIndex(), 30);
    QTRY_VERIFY(g.drawn.count(30));
    QVERIFY(!g.drawn.count(29));
    // Out-of-range selections are held to the list.
    g.list.setListIndex(500);
    QCOMPARE(g.list.ListIndex(), 99);
    QCOMPARE(g.list.TopIndex(), 90);
    g.list.setListIndex(-7);
    QCOMPARE(g.list.ListIndex(), -1);
  }

  void theWheelAndAGrowingListKeepEveryRowReachable() {
    Grid g(100);
    // The scroll bar runs the list's whole height.
    QCOMPARE(g.list.scrollBar()->bar()->height(), g.list.height());
    QWheelEvent down(QPointF(10, 10), g.list.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -240), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&g.list, &down);
    QCOMPARE(g.list.TopIndex(), 6);
    QCOMPARE(g.list.scrollBar()->Value(), 2);
    // Selected far down in a small list, then made large enough for all:
    // the first rows come back into view.
    ListBoxEx list;
    list.setItemWidth(100);
    list.setItemHeight(50);
    list.setListCount(7);
    list.resize(120 + list.scrollBar()->width(), 60);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.setListIndex(5);
    QVERIFY(list.TopIndex() > 0);
    list.resize(3 * 100 + list.scrollBar()->width(), 3 * 50 + 10);
    QCOMPARE(list.TopIndex(), 0);
    QCOMPARE(list.ListIndex(), 5);
    // Two whole rows and part of a third: the bar stays to reach it.
    list.resize(3 * 100 + list.scrollBar()->width(), 2 * 50 + 20);
    QVERIFY(list.scrollBar()->isVisible());
    QCOMPARE(list.scrollBar()->Max(), 1);
  }

  void aPressSelectsAndADoubleClickIsReported() {
    Grid g(100);
    QSignalSpy clicks(&g.list, &ListBoxEx::Click), doubles(&g.list, &ListBoxEx::DblClick);
    QTest::mouseClick(&g.list, Qt::LeftButton, {}, QPoint(127 + 10, 60));
    QCOMPARE(g.list.ListIndex(), 4);
    QCOMPARE(clicks.count(), 1);
    QTest::mouseDClick(&g.list, Qt::LeftButton, {}, QPoint(127 + 10, 60));
    QCOMPARE(doubles.count(), 1);
  }

  void aLongScrollBarStepsByItsChanges() {
    VScrollBarL bar;
    bar.setMax(10'000'000);
    bar.setSmallChange(7);
    bar.setLargeChange(1000);
    bar.setValue(5'000'000);
    QSignalSpy changes(&bar, &VScrollBarL::Change);
    bar.bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(bar.Value(), 5'000'007);
    bar.bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCOMPARE(bar.Value(), 4'999'007);
    QCOMPARE(changes.count(), 2);
    bar.setValue(20'000'000);
    QCOMPARE(bar.Value(), 10'000'000);
  }
};

QY_UI_TEST(ListBoxExTest)
#include "ListBoxExTest.moc"
