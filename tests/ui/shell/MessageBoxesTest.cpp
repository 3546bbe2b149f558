/*
 * Exercises the message and status boxes through the seams that stand in for the user.
 * MessageSeam::answerNext queues the button index the next message box will take, and records each
 * box shown. ModalSeam::push queues a hook that acts on the next modal dialog. The numbered
 * messages are checked for their answers, their texts and the layout of custom buttons. The status
 * numbers are checked for the panel text, the simple box and the progress window. cleanup resets
 * both seams and closes progress windows, so no queued hook or open window carries over into the
 * next test function.
 */
#include "ui/UiTest.h"

#include "model/MessageCatalogue.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/ProgressWindows.h"
#include "ui/shell/dlgSubMsgCust.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace qy;

class MessageBoxesTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest runs this after every test function; a hook left unused in one test would otherwise
  // answer a dialog in the next.
  void cleanup() {
    ModalSeam::clear();
    MessageSeam::clear();
    closeProgressWindows();
  }

  // Each row is a message number, the button index to press and the answer expected. Messages 1
  // and 34 map the index to answer constants, message 7 answers 0, and message 31 returns the
  // index itself.
  void answersFollowTheBoxKind_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("answer");
    QTest::newRow("1 Yes") << 1 << 0 << kAnswerYes;
    QTest::newRow("1 No") << 1 << 1 << kAnswerNo;
    QTest::newRow("1 Cancel") << 1 << 2 << kAnswerCancel;
    QTest::newRow("34 OK") << 34 << 0 << kAnswerOk;
    QTest::newRow("34 Cancel") << 34 << 1 << kAnswerCancel;
    QTest::newRow("7 informs only") << 7 << 0 << 0;
    QTest::newRow("31 custom index") << 31 << 1 << 1;
  }
  void answersFollowTheBoxKind() {
    QFETCH(int, number);
    QFETCH(int, button);
    QFETCH(int, answer);
    // The queued index stands for the user's click; shownNumbers then proves exactly one box was
    // shown, with that number.
    MessageSeam::answerNext(button);
    QCOMPARE(ShowMessage(number, Value(QStringLiteral("/home/me/住所録.qyp"))), answer);
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{number});
  }

  void closingTheBoxCountsAsItsCancelButton() {
    // Message 24's cancel button is its first: the close box answers 0.
    ModalSeam::push([](QDialog& d) { d.close(); });
    QCOMPARE(ShowMessage(24), 0);
    // For message 1, closing the box gives the same answer as its Cancel button, kAnswerCancel,
    // not an index.
    ModalSeam::push([](QDialog& d) { d.close(); });
    QCOMPARE(ShowMessage(1, Value()), kAnswerCancel);
  }

  void untitledAndFileNamesInTheText() {
    MessageSeam::answerNext(2);
    // An empty file name is shown as "無題" on the first line; a full path is cut down to its file
    // name, as the next two checks read.
    ShowMessage(1, Value(QString()));
    MessageSeam::answerNext(2);
    ShowMessage(1, Value(QStringLiteral("/home/me/data/住所録.qyp")));
    const auto shown = MessageSeam::shown();
    QVERIFY(shown[0].text.startsWith(QStringLiteral("無題\n")));
    QVERIFY(shown[1].text.startsWith(QStringLiteral("住所録.qyp\n")));
  }

  // These numbers have no catalogue entry: ShowMessage answers 0 without opening any modal dialog,
  // so no title is recorded.
  void numbersOutsideTheCatalogueShowNothing() {
    QCOMPARE(ShowMessage(38), 0);
    QCOMPARE(ShowMessage(51), 0);
    QCOMPARE(ShowMessage(999), 0);
    QVERIFY(ModalSeam::shownTitles().isEmpty());
  }

  void customButtonsAreWideEnoughAndCentred() {
    dlgSubMsgCust box;
    box.Prompt = QStringLiteral("テスト");
    box.Buttons = {QStringLiteral("とても長いボタンの表題がここにあります(&L)"), QStringLiteral("短(&S)")};
    box.MsgIcon = QStringLiteral("Question");
    box.load();
    const auto& b = box.buttons();
    QCOMPARE(b.size(), 2);
    // A label wider than the 1200-twip minimum makes its button wider; the short label keeps
    // exactly 1200 twips.
    QVERIFY(pixelsToTwips(b[0]->width(), &box) > 1200);
    QCOMPARE(b[1]->width(), twipsToPixels(1200, &box));
    QCOMPARE(b[0]->y(), b[1]->y());
    // Buttons share one row with a gap of 100 twips. geometry().right() is the last pixel inside
    // the button, hence the extra 1.
    QCOMPARE(b[1]->x() - b[0]->geometry().right() - 1, twipsToPixels(100, &box));
    const int leftGap = b[0]->x();
    const int rightGap = box.width() - (b[1]->x() + b[1]->width());
    // The row is centred: the left and right margins differ by at most one pixel of rounding.
    QVERIFY(qAbs(leftGap - rightGap) <= 1);
    // The buttons sit at least 300 twips below the prompt label, allowing one pixel of rounding.
    QVERIFY(b[0]->y() >= box.promptLabel()->geometry().bottom() + twipsToPixels(300, &box) - 1);
  }

  void statusTextsAndProgressWindows() {
    QString panel;
    // The writer catches what would go to the status panel, so each ShowStatus call can be checked
    // by its text.
    setStatusPanelWriter([&](const QString& t) { panel = t; });
    ShowStatus(3);
    QCOMPARE(panel, statusSpec(3, Value()).text);
    ShowStatus(4);  // the simple box
    QVERIFY(simpleBoxShown());
    // Status 1 closes the simple box and clears the panel text.
    ShowStatus(1);
    QVERIFY(!simpleBoxShown());
    QCOMPARE(panel, QString());

    Value arg;
    ShowStatus(11, arg);  // closing a channel without a progress window: nothing
    QVERIFY(!progressWindow());
    QVERIFY(arg.isEmpty());

    // The panel is set beforehand so the check below proves that opening the progress window
    // clears it.
    panel = QStringLiteral("x");
    ShowStatus(15, arg);
    QVERIFY(progressWindow());
    QCOMPARE(panel, QString());
    // Status 15 fills the argument: its first item is the application title, and its fourth is
    // true.
    QCOMPARE(arg.at(0).toText(), kApplicationTitle);
    QVERIFY(arg.at(3).toBool());
    // A click on Cancel only raises the xfCancel flag for the running work to poll; the window
    // stays.
    progressWindow()->cancelButton()->click();
    QVERIFY(progressWindow()->xfCancel);
    progressWindow()->close();  // stays open: the work ends itself
    QVERIFY(progressWindow());
    // Status 1 closes the progress window as well.
    ShowStatus(1);
    QVERIFY(!progressWindow());
    setStatusPanelWriter({});
  }

  // A status box announces work that then holds the program: it must be
  // on the screen, painted, when ShowStatus returns, for nothing paints it
  // until the work ends.
  void statusWindowsArePaintedBeforeTheWork_data() {
    QTest::addColumn<int>("number");
    QTest::newRow("4 simple box") << 4;
    QTest::newRow("15 progress window") << 15;
  }
  void statusWindowsArePaintedBeforeTheWork() {
    QFETCH(int, number);
    // Counts paint events that reach either status window or any of its children, while the filter
    // is installed.
    struct PaintCount : QObject {
      int paints = 0;
      bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (e->type() == QEvent::Paint && w &&
            (qobject_cast<dlgSubMsgSimple*>(w->window()) || qobject_cast<dlgSubMsgEnhance*>(w->window())))
          ++paints;
        // The filter only counts. Returning false lets every event through, so the windows paint
        // as usual.
        return false;
      }
    } count;
    // The filter is installed only around the call, so only paints done before ShowStatus returns
    // are counted.
    qApp->installEventFilter(&count);
    ShowStatus(number);
    qApp->removeEventFilter(&count);
    QWidget* shown = progressWindow();
    // The simple box has no accessor, so it is found among the visible top-level widgets.
    if (!shown)
      for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<dlgSubMsgSimple*>(w) && w->isVisible()) shown = w;
    QVERIFY(shown);
    QVERIFY(shown->windowHandle()->isExposed());
    QVERIFY(count.paints > 0);
    ShowStatus(1);
  }

  void inputBox() {
    dlgSubName box;
    box.xTitle = QStringLiteral("名前の変更");
    box.xPrompt = QStringLiteral("ｼｰﾄの名前(&N)");
    box.xText = QStringLiteral("ﾌｫｰﾑ");
    box.load();
    // The hook sees the dialog while it is open: the old text is preselected, then replaced and
    // accepted.
    ModalSeam::push([](QDialog& d) {
      auto& b = static_cast<dlgSubName&>(d);
      QCOMPARE(b.textBox()->selectedText(), QStringLiteral("ﾌｫｰﾑ"));
      b.textBox()->setText(QStringLiteral("住所"));
      b.accept();
    });
    ShowCentered(box, 1);
    QCOMPARE(box.xCmd, 1);
    QCOMPARE(box.xText, QStringLiteral("住所"));
    QCOMPARE(box.windowTitle(), QStringLiteral("名前の変更"));
    // Closing the dialog instead of accepting it leaves xCmd at 2.
    ModalSeam::push([](QDialog& d) { d.close(); });
    ShowCentered(box, 1);
    QCOMPARE(box.xCmd, 2);
  }
};

QY_UI_TEST(MessageBoxesTest)
#include "MessageBoxesTest.moc"
