// ToolTip: tools over rectangles of a control, shown when the pointer rests
// on one, limited in width, and gone with the target's tools when made anew.
#include "ui/UiTest.h"

#include "ui/controls/ToolTip.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QWidget>

using namespace qy;

class ToolTipTest : public QObject {
  Q_OBJECT
 private slots:
  void toolsAreFoundByPlaceAndShownOnHover() {
    QWidget target;
    target.resize(400, 100);
    target.show();
    ToolTip tip;
    QCOMPARE(tip.AddTool(QStringLiteral("none"), QRect(0, 0, 10, 10)), 0);  // no target yet
    tip.Create(&target);
    QVERIFY(!tip.fAdded());
    QCOMPARE(tip.AddTool(QStringLiteral(" a\r\n b "), QRect(0, 0, 200, 100)), 1);
    QCOMPARE(tip.AddTool(QStringLiteral("c"), QRect(150, 0, 100, 100)), 2);
    QVERIFY(tip.fAdded());
    QCOMPARE(tip.toolAt(QPoint(10, 50)), 1);
    // Where tools overlap the last one added is on top.
    QCOMPARE(tip.toolAt(QPoint(180, 50)), 2);
    QCOMPARE(tip.toolAt(QPoint(300, 50)), 0);
    // The tool tip event the pointer's rest sends.
    const auto rest = [&](QPoint pos) {
      QHelpEvent e(QEvent::ToolTip, pos, target.mapToGlobal(pos));
      QApplication::sendEvent(&target, &e);
    };
    rest(QPoint(10, 50));
    QVERIFY(tip.tipWindow() && tip.tipWindow()->isVisible());
    QCOMPARE(tip.tipWindow()->text(), QStringLiteral(" a\n b "));
    rest(QPoint(300, 50));
    QVERIFY(!tip.tipWindow()->isVisible());
    rest(QPoint(180, 50));
    QCOMPARE(tip.tipWindow()->text(), QStringLiteral("c"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&target, &leave);
    QVERIFY(!tip.tipWindow()->isVisible());
  }

  void aLongTextWrapsAtTheMaximumWidth() {
    QWidget target;
    target.resize(100, 100);
    target.show();
    ToolTip tip;
    tip.Create(&target);
    tip.setMaxWidth(120);
    tip.setBackColor(QColor(255, 255, 225));
    tip.AddTool(QStringLiteral("word ").repeated(60), QRect(0, 0, 100, 100));
    tip.showAt(QPoint(5, 5));
    QVERIFY(tip.tipWindow()->isVisible());
    QVERIFY(tip.tipWindow()->width() <= 120);
    QVERIFY(tip.tipWindow()->wordWrap());
    QCOMPARE(tip.tipWindow()->palette().color(QPalette::ToolTipBase), QColor(255, 255, 225));
  }

  void creatingAnewDropsTheTools() {
    QWidget first, second;
    ToolTip tip;
    tip.Create(&first);
    tip.AddTool(QStringLiteral("x"), QRect(0, 0, 10, 10));
    tip.Create(&second);
    QCOMPARE(tip.toolCount(), 0);
    QCOMPARE(tip.target(), &second);
    // The first control no longer shows the tip.
    QHelpEvent e(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&first, &e);
    QVERIFY(!tip.tipWindow());
    tip.Destroy();
    QVERIFY(!tip.target());
  }
};

QY_UI_TEST(ToolTipTest)
#include "ToolTipTest.moc"
