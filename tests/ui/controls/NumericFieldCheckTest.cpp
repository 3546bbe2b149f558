/*
 * Drives NumericFieldCheck over a dialog of line edits and editable combo boxes, each with a "Tag"
 * property that may carry a NUMCHK rule made of a kind, a minimum and a maximum. Form builds the
 * dialog and puts each box in its vertical layout unless the box is given a parent page. Each test
 * calls the check with a default unit, then reads what MessageSeam recorded. init clears both
 * seams before every test, so answers queued or messages recorded in one test cannot leak into the
 * next. In the failing rows the check returns false, shows a single message and moves the focus to
 * the first wrong box.
 */
#include "ui/UiTest.h"

#include "model/Units.h"
#include "ui/controls/NumericFieldCheck.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace qy;

namespace {

// A dialog of numeric boxes, each with its tag and text.
class Form : public QDialog {
 public:
  // A box given a parent page becomes that page's child and, as add shows, stays out of the
  // dialog's layout.
  QLineEdit* edit(const QString& tag, const QString& text, QWidget* parent = nullptr) {
    auto* e = new QLineEdit(text, parent ? parent : this);
    e->setProperty("Tag", tag);
    add(e, parent);
    return e;
  }
  // Editable, so the text sits in the edit field with no list of items behind it.
  QComboBox* combo(const QString& tag, const QString& text) {
    auto* c = new QComboBox(this);
    c->setEditable(true);
    c->setEditText(text);
    c->setProperty("Tag", tag);
    add(c, nullptr);
    return c;
  }
  // The wait's result is thrown away; tests that depend on the focus check it afterwards with
  // QTRY_VERIFY.
  void showActive() {
    show();
    activateWindow();
    (void)QTest::qWaitForWindowActive(this);
  }

 private:
  // Only boxes without a parent join the vertical layout; a box on a page goes where its page puts
  // it.
  void add(QWidget* w, QWidget* parent) {
    if (!parent) layout_->addWidget(w);
  }
  QVBoxLayout* layout_ = new QVBoxLayout(this);
};

}  // namespace

class NumericFieldCheckTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  // The rule's key matches in any letter case and may follow other entries after a semicolon, and
  // a box with an empty tag is not checked. "1in" passes the 0 to 512 mm range because a unit
  // written in the text overrides the default unit: 1 in is 25.4 mm.
  void goodValuesPass() {
    Form f;
    f.edit(QStringLiteral("NUMCHK=MILL:0:512"), QStringLiteral("12.5mm"));
    f.edit(QStringLiteral("FID=3;numchk=INT:1:99"), QStringLiteral("99"));
    f.combo(QStringLiteral("NumChk=NUM:0:100"), QStringLiteral("0.5"));
    f.edit(QStringLiteral("NUMCHK=MILL:0:512"), QStringLiteral("1in"));  // 25.4 mm
    f.edit(QString(), QStringLiteral("not checked"));
    QVERIFY(NumericFieldCheck(f, unit::kMillimetre));
    QVERIFY(MessageSeam::shownNumbers().isEmpty());
  }

  // Message 46 is for text that is not a number of the rule's kind, such as 2.5 for INT. Message
  // 47 is for a value out of range, and its text states the range: MILL ranges appear with one
  // decimal and mm, INT and NUM ranges appear bare. 52cm is 520 mm, which is over 512.
  void theFirstWrongBoxIsReportedAndFocused_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("not a number") << "NUMCHK=MILL:0:512" << "abc" << 46 << "\"abc\"の大きさは間違っています。";
    QTest::newRow("too long") << "NUMCHK=MILL:0:512" << "52cm" << 47
                              << "範囲外です : 52cm\n0.0 mm から 512.0 mm の数値を指定してください。";
    QTest::newRow("not whole") << "NUMCHK=INT:1:99" << "2.5" << 46 << "\"2.5\"の大きさは間違っています。";
    QTest::newRow("too small") << "NUMCHK=INT:1:99" << "0" << 47 << "範囲外です : 0\n1 から 99 の数値を指定してください。";
    QTest::newRow("any number") << "NUMCHK=NUM:0:1" << "1.5" << 47 << "範囲外です : 1.5\n0 から 1 の数値を指定してください。";
  }
  // A good box comes first and a second wrong box last, so the message and the focus must both go
  // to the middle box. answerNext(0) supplies the button that the modal message returns, so the
  // test does not block.
  void theFirstWrongBoxIsReportedAndFocused() {
    QFETCH(QString, tag);
    QFETCH(QString, text);
    QFETCH(int, message);
    QFETCH(QString, shown);
    Form f;
    QLineEdit* good = f.edit(QStringLiteral("NUMCHK=INT:0:9"), QStringLiteral("5"));
    QLineEdit* wrong = f.edit(tag, text);
    f.edit(QStringLiteral("NUMCHK=INT:0:9"), QStringLiteral("also wrong"));
    f.showActive();
    good->setFocus();
    MessageSeam::answerNext(0);
    QVERIFY(!NumericFieldCheck(f, unit::kMillimetre));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{message});
    QCOMPARE(MessageSeam::shown().value(0).text, shown);
    // Polled, because the focus may settle only after pending events are processed.
    QTRY_VERIFY(wrong->hasFocus());
  }

  // The text "x" would fail any check, yet the call passes: disabled and read-only boxes are
  // skipped, as are an empty rule and a tag whose key is NUMCHKX.
  void boxesTheUserCannotChangeAreNotChecked() {
    Form f;
    f.edit(QStringLiteral("NUMCHK=INT:0:9"), QStringLiteral("x"))->setEnabled(false);
    f.edit(QStringLiteral("NUMCHK=INT:0:9"), QStringLiteral("x"))->setReadOnly(true);
    f.edit(QStringLiteral("NUMCHK="), QStringLiteral("x"));
    f.edit(QStringLiteral("NUMCHKX=INT:0:9"), QStringLiteral("x"));
    QVERIFY(NumericFieldCheck(f, unit::kMillimetre));
    QVERIFY(MessageSeam::shownNumbers().isEmpty());
  }

  // A bare 5 passes when millimetres are the default. With inches as the default it becomes 127
  // mm, which is over the 100 mm maximum, so message 47 is shown.
  void lengthsWithoutAUnitAreInTheDefaultUnit() {
    Form f;
    f.edit(QStringLiteral("NUMCHK=MILL:0:100"), QStringLiteral("5"));
    QVERIFY(NumericFieldCheck(f, unit::kMillimetre));
    MessageSeam::answerNext(0);
    QVERIFY(!NumericFieldCheck(f, unit::kInch));  // 5 in = 127 mm
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{47});
  }

  // The wrong box sits on the second tab, which is hidden. The check switches the tab widget to
  // that page before focusing the box, so currentIndex goes from 0 to 1.
  void aBoxOnAHiddenPageIsBroughtForward() {
    Form f;
    auto* tabs = new QTabWidget(&f);
    f.layout()->addWidget(tabs);
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    tabs->addTab(page1, QStringLiteral("1"));
    tabs->addTab(page2, QStringLiteral("2"));
    QLineEdit* wrong = f.edit(QStringLiteral("NUMCHK=INT:0:9"), QStringLiteral("99"), page2);
    f.showActive();
    QCOMPARE(tabs->currentIndex(), 0);
    MessageSeam::answerNext(0);
    QVERIFY(!NumericFieldCheck(f, unit::kMillimetre));
    QCOMPARE(tabs->currentIndex(), 1);
    QTRY_VERIFY(wrong->hasFocus());
  }
};

QY_UI_TEST(NumericFieldCheckTest)
#include "NumericFieldCheckTest.moc"
