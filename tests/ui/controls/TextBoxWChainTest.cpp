// The wide text box in a window's focus chain: Tab reaches the boxes after
// it, whatever was rebuilt or reordered.
#include "ui/UiTest.h"

#include "ui/controls/TextBoxW.h"

#include <QLineEdit>
#include <QTest>

using namespace qy;

namespace {

// The widgets that take the focus, in focus-chain order from `from`, until
// the chain comes back to it (at most 50).
QList<QWidget*> chainFrom(QWidget* from) {
  QList<QWidget*> out;
  QWidget* w = from;
  for (int i = 0; i < 50; ++i) {
    if (w->focusPolicy() & Qt::TabFocus) out << w;
    w = w->nextInFocusChain();
    if (w == from) break;
  }
  return out;
}

}  // namespace

class TextBoxWChainTest : public QObject {
  Q_OBJECT
 private slots:
  void chainStaysWhole() {
    QWidget top;
    auto* a = new QLineEdit(&top);
    auto* t = new TextBoxW(&top);
    auto* b = new QLineEdit(&top);
    QList<QWidget*> chain = chainFrom(a);
    QVERIFY(chain.contains(b));
    QVERIFY(chain.contains(t->hWnd()));
    QVERIFY(chain.indexOf(t->hWnd()) < chain.indexOf(b));
    t->setMultiLine(true);
    chain = chainFrom(a);
    QVERIFY(chain.contains(b));
    QVERIFY(chain.indexOf(t->hWnd()) < chain.indexOf(b));
    // Reordered: b before the box.
    QWidget::setTabOrder(b, t->hWnd());
    chain = chainFrom(a);
    QVERIFY(chain.indexOf(b) < chain.indexOf(t->hWnd()));
    // From the box itself the chain goes on to the other boxes.
    chain = chainFrom(t);
    QVERIFY(chain.contains(a));
    QVERIFY(chain.contains(b));
  }
};

QY_UI_TEST(TextBoxWChainTest)
#include "TextBoxWChainTest.moc"
