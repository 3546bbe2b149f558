/*
 * Checks that execModal gives each modal dialog to the next hook queued with ModalSeam::push,
 * first in first out, and records its title. A hook that leaves the dialog open yields Rejected
 * with the dialog hidden. It also checks the twip conversions, which use the widget's logical
 * vertical DPI at 1440 twips per inch.
 */
#include "ui/UiTest.h"

#include "ui/shell/Modal.h"

#include <QDialog>
#include <QTest>

using namespace qy;

class ModalTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { ModalSeam::clear(); }

  void hooksAnswerDialogsInOrder() {
    ModalSeam::push([](QDialog& d) { d.accept(); });
    ModalSeam::push([](QDialog&) {});  // left open: rejected for the test
    QDialog a, b;
    a.setWindowTitle(QStringLiteral("一"));
    b.setWindowTitle(QStringLiteral("二"));
    QCOMPARE(execModal(a), int(QDialog::Accepted));
    QCOMPARE(execModal(b), int(QDialog::Rejected));
    QVERIFY(!b.isVisible());
    // Both hooks were consumed, one per dialog, and no hook is left for a later dialog.
    QCOMPARE(ModalSeam::pending(), 0);
    QCOMPARE(ModalSeam::shownTitles(), QStringList({QStringLiteral("一"), QStringLiteral("二")}));
  }

  void twipsFollowTheDeviceResolution() {
    QWidget w;
    const int dpi = w.logicalDpiY();
    // One inch is 1440 twips, so 1440 twips convert to exactly the DPI in pixels, and back again
    // after rounding.
    QCOMPARE(twipsToPixels(1440, &w), dpi);
    QCOMPARE(qRound(pixelsToTwips(dpi, &w)), 1440);
  }
};

QY_UI_TEST(ModalTest)
#include "ModalTest.moc"
