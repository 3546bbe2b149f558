// Finding and replacing text from the Edit menu's dialogs: the match shown
// selected on the card, the cursor going on from it, the dialogs keeping
// what they hold, replacing one match and all of them with the messages
// that say how it went, a refusal that changes nothing, and Ctrl+Z after a
// replace-all.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "ui/controls/TextBoxW.h"
#include "ui/document/EditHistory.h"
#include "ui/document/SearchCommands.h"
#include "ui/document/dlgEditSearch.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace qy;
using namespace qy::uitest;

namespace {

const QString kName = QStringLiteral("名前");
const QString kAddress = QStringLiteral("住所");

// 名前 (text 20), 住所 (text 10) and 番号 (long), three records, the caret in
// 名前 of the first.
frmMain* openThree(UiFixture& f) {
  frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}, {"住所", fieldtype::kText, 10}, {"番号", fieldtype::kLong, 0}}, 3);
  if (doc) enter(f, *doc, 1);
  return doc;
}

void set(frmMain& doc, int row, const QString& field, const Value& v) {
  auto rs = doc.document().database()->openRecordset(QStringLiteral("名簿"));
  rs->setAbsolutePosition(row - 1);
  rs->edit();
  rs->setValue(field, v);
  rs->update();
}

// The dialog opened from the Edit menu, with the keyboard.
dlgEditSearch* openDialog(frmMain& doc, bool replace) {
  doc.menuAction(replace ? QStringLiteral("mnuEditReplace") : QStringLiteral("mnuEditFind"))->trigger();
  dlgEditSearch* d = replace ? doc.search().replaceDialog() : doc.search().findDialog();
  if (d) (void)QTest::qWaitForWindowActive(d);
  return d;
}

// Fields selected on the form, the keyboard in the heading list.
void selectFields(UiFixture& f, frmMain& doc, std::vector<int> fids) {
  enter(f, doc, 0);
  doc.setLayoutSelection(std::move(fids), 1);
}

QString selection(frmMain& doc, int fid) { return static_cast<TextFieldControl*>(doc.fieldControl(fid))->selectedText(); }

QStringList column(frmMain& doc, const QString& field) {
  QStringList out;
  for (int row = 1; row <= 3; ++row) out << storedText(doc, row, field);
  return out;
}

}  // namespace

class SearchReplaceTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void findNextShowsEachMatchSelectedUntilTheEnd() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    set(*doc, 3, kName, Value(QStringLiteral("NAME 名前3")));
    dlgEditSearch* d = openDialog(*doc, false);
    QVERIFY(d && d->isVisible());
    QVERIFY(!d->findNextButton()->isEnabled());
    // As text, "name" finds "NAME" and selects exactly its four characters.
    d->findBox()->setText(QStringLiteral("name"));
    QVERIFY(d->findNextButton()->isEnabled());
    d->findNextButton()->click();
    QCOMPARE(doc->recordNumberText(), QStringLiteral("3"));
    QCOMPARE(selection(*doc, 1), QStringLiteral("NAME"));
    // "名前" from there: the same field after the match, then the end.
    d->findBox()->setText(QStringLiteral("名前"));
    d->findNextButton()->click();
    QCOMPARE(doc->recordNumberText(), QStringLiteral("3"));
    QCOMPARE(selection(*doc, 1), QStringLiteral("名前"));
    MessageSeam::answerNext(0);
    d->findNextButton()->click();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{30});
    // Upwards from the current record, by codes: "NAME" is not "name".
    d->exactBox()->setChecked(true);
    d->directionBox()->setCurrentIndex(1);
    QVERIFY(d->firstSearch());
    d->findBox()->setText(QStringLiteral("名前1"));
    d->findNextButton()->click();
    QCOMPARE(doc->recordNumberText(), QStringLiteral("1"));
    QCOMPARE(selection(*doc, 1), QStringLiteral("名前1"));
    // Closed and opened again, it holds what it held.
    d->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    d = openDialog(*doc, false);
    QCOMPARE(d->findBox()->Text(), QStringLiteral("名前1"));
    QCOMPARE(d->directionBox()->currentIndex(), 1);
    QVERIFY(d->exactBox()->isChecked());
    QVERIFY(d->firstSearch());
  }

  void specialCodesFindTabsAndReplaceWithLineBreaks() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    makeMultiLine(*doc, 1);
    set(*doc, 2, kName, Value(QStringLiteral("一\t二")));
    enter(f, *doc, 1);
    dlgEditSearch* d = openDialog(*doc, true);
    // The special characters' menu types a code where the caret is.
    d->findBox()->SetFocus();
    QAction* tab = d->specialButton()->menu()->actions().at(1);
    QCOMPARE(tab->text(), QString::fromUtf16(u"^t\tﾀﾌﾞ文字(&T)"));
    tab->trigger();
    d->replaceBox()->SetFocus();
    d->specialButton()->menu()->actions().at(0)->trigger();
    QCOMPARE(d->findBox()->Text(), QStringLiteral("^t"));
    QCOMPARE(d->replaceBox()->Text(), QStringLiteral("^p"));
    d->findNextButton()->click();
    QCOMPARE(doc->recordNumberText(), QStringLiteral("2"));
    QCOMPARE(selection(*doc, 1), QStringLiteral("\t"));
    MessageSeam::answerNext(0);  // the end, after the one replaced
    d->replaceButton()->click();
    QCOMPARE(storedText(*doc, 2, kName), QStringLiteral("一\r\n二"));
    QCOMPARE(shownText(*doc, 1), QStringLiteral("一\n二"));
  }

  void replacingOneNeedsAMatchFoundAndStoresIt() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    dlgEditSearch* d = openDialog(*doc, true);
    d->findBox()->setText(QStringLiteral("前"));
    d->replaceBox()->setText(QStringLiteral("まえ"));
    MessageSeam::answerNext(0);
    d->replaceButton()->click();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{45});
    d->findNextButton()->click();
    QCOMPARE(selection(*doc, 1), QStringLiteral("前"));
    // Replaced and stored, and the next match is shown.
    d->replaceButton()->click();
    QCOMPARE(storedText(*doc, 1, kName), QStringLiteral("名まえ1"));
    QCOMPARE(doc->recordNumberText(), QStringLiteral("2"));
    QCOMPARE(selection(*doc, 1), QStringLiteral("前"));
    // A selection that is not the text any more is left alone.
    static_cast<TextFieldControl*>(doc->fieldControl(1))->selectInText(QStringLiteral("名前2"), 0, 1);
    d->replaceButton()->click();
    QCOMPARE(storedText(*doc, 2, kName), QStringLiteral("名前2"));
  }

  void replaceAllSaysWhatItDidAndCtrlZTakesItBack() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    // 住所 holds 10 bytes: "住所1" made "住所abcd1" still fits, "住所長い"
    // made "住所abcd長い" does not.
    set(*doc, 2, kAddress, Value(QStringLiteral("住所長い")));
    selectFields(f, *doc, {1, 2});
    const QStringList names = column(*doc, kName), addresses = column(*doc, kAddress);
    dlgEditSearch* d = openDialog(*doc, true);
    d->findBox()->setText(QStringLiteral("所"));
    d->replaceBox()->setText(QStringLiteral("所abcd"));
    MessageSeam::answerNext(0);
    MessageSeam::answerNext(0);
    d->replaceAllButton()->click();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>({20, 40}));
    QVERIFY(MessageSeam::shown().last().text.contains(QStringLiteral("2 件の項目が置換されました。")));
    QCOMPARE(column(*doc, kAddress), QStringList({"住所abcd1", "住所長い", "住所abcd3"}));
    QCOMPARE(shownText(*doc, 2), QStringLiteral("住所abcd1"));
    QVERIFY(doc->history().undo());
    QCOMPARE(column(*doc, kAddress), addresses);
    QCOMPARE(column(*doc, kName), names);
    QCOMPARE(shownText(*doc, 2), QStringLiteral("住所1"));

    // Nothing to replace: message 30 alone, and no step to undo.
    MessageSeam::clear();
    selectFields(f, *doc, {1, 2});
    d->findBox()->setText(QStringLiteral("無"));
    MessageSeam::answerNext(0);
    d->replaceAllButton()->click();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{30});
    QVERIFY(!doc->history().canUndo());
  }

  void aValueAFieldCannotTakeStopsItWithNothingChanged() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    set(*doc, 1, kName, Value(QStringLiteral("3")));
    set(*doc, 3, QStringLiteral("番号"), Value::int32(3));
    selectFields(f, *doc, {1, 3});
    // "3" made "x" in 名前 of the first record would do; in 番号 of the
    // third it is no number.
    dlgEditSearch* d = openDialog(*doc, true);
    d->findBox()->setText(QStringLiteral("3"));
    d->replaceBox()->setText(QStringLiteral("x"));
    MessageSeam::answerNext(0);
    d->replaceAllButton()->click();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{54});
    QCOMPARE(storedText(*doc, 1, kName), QStringLiteral("3"));
    QCOMPARE(storedText(*doc, 3, QStringLiteral("番号")), QStringLiteral("3"));
    QCOMPARE(storedText(*doc, 3, kName), QStringLiteral("名前3"));
    QVERIFY(!doc->history().canUndo());
  }
};

QY_UI_TEST(SearchReplaceTest)
#include "SearchReplaceTest.moc"
