// Editing records on the card as a person does it: typing into fields,
// leaving and re-entering them, the menu bar taking the focus, clicking
// yes/no boxes, values the table refuses, new and deleted records, keys, and
// saving with the caret still in a field.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"

#include "model/FieldTypes.h"
#include "ui/document/FieldControls.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/RecordEditingSupport.h"

#include <sqlite3.h>

#include <QCheckBox>
#include <QListView>
#include <QMenuBar>

using namespace qy;
using namespace qy::uitest;

class RecordEditingTest : public QObject {
  Q_OBJECT
 private slots:
  void anEditBeforeTheCardIsFilledIsKept() {
    // A move queues the filling of the card; typing into a field before it
    // has run must not be undone when it does: the field is filled as it is
    // entered, and the filling leaves it alone.
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f, 3);
    QVERIFY(doc);
    for (const bool slices : {false, true}) {
      // With a time slice of 1 ms the card is filled a field at a time, the
      // input waiting in between handled as it comes.
      doc->store().letInit(setting::kTaskInterval, kDocumentId, Value::int32(slices ? 1 : 40));
      QVERIFY(doc->xTableNavi(NaviMode::Next));
      enter(f, *doc, 2);
      auto* address = dynamic_cast<TextFieldControl*>(doc->fieldControl(2));
      QVERIFY(address);
      const QString before = address->text();
      QCOMPARE(before, QStringLiteral("住所%1").arg(slices ? 3 : 2));  // the record moved to, not the one left
      address->selectAll();
      typeKeys(address->focusWidgets().first(), QStringLiteral("new"));
      doc->runPendingTasks();
      QCOMPARE(address->text(), QStringLiteral("new"));
      QCOMPARE(shownText(*doc, 1), QStringLiteral("名前%1").arg(slices ? 3 : 2));
      QVERIFY(doc->CommitEdit(false));
      QCOMPARE(storedText(*doc, slices ? 3 : 2, QStringLiteral("住所")), QStringLiteral("new"));
    }
    // The focus kept in the field through a move: the field shows the record
    // moved to at once, and what is typed there then is kept.
    QVERIFY(doc->xTableNavi(NaviMode::First));
    doc->runPendingTasks();
    enter(f, *doc, 2);
    auto* address = dynamic_cast<TextFieldControl*>(doc->fieldControl(2));
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QVERIFY(address->focusWidgets().first()->hasFocus());
    QCOMPARE(address->text(), QStringLiteral("new"));  // record 2, typed above
    address->selectAll();
    typeKeys(address->focusWidgets().first(), QStringLiteral("kept"));
    doc->runPendingTasks();
    QCOMPARE(address->text(), QStringLiteral("kept"));
    QVERIFY(doc->CommitEdit(false));
    QCOMPARE(storedText(*doc, 2, QStringLiteral("住所")), QStringLiteral("kept"));
    QCOMPARE(storedText(*doc, 1, QStringLiteral("住所")), QStringLiteral("住所1"));
  }

  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void editsSurviveLeavingAndReenteringFields() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 50}, {"住所", fieldtype::kText, 50}}, 2);
    QVERIFY(doc);
    typeInto(f, *doc, 1, QStringLiteral("山田"));
    enter(f, *doc, 2);
    enter(f, *doc, 1);  // back in, nothing typed
    enter(f, *doc, 2);
    // The menu bar takes the focus from the keyboard and gives it back.
    enter(f, *doc, 1);
    f.frame->menuBar()->setFocus(Qt::MenuBarFocusReason);
    enter(f, *doc, 1);
    enter(f, *doc, 2);
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QCOMPARE(storedText(*doc, 1, QStringLiteral("名前")), QStringLiteral("山田"));
    QCOMPARE(storedText(*doc, 1, QStringLiteral("住所")), QStringLiteral("住所1"));
  }

  void savingFromTheMenuWithTheCaretInAFieldKeepsTheEdit() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 50}}, 2);
    QVERIFY(doc);
    typeInto(f, *doc, 1, QStringLiteral("佐藤"));
    f.frame->menuBar()->setFocus(Qt::MenuBarFocusReason);
    enter(f, *doc, 1);  // the menu closes, the focus comes back
    QVERIFY(doc->menuFileSaveAs(f.path(QStringLiteral("保存.qyp"))));
    QCOMPARE(textIn(f.path(QStringLiteral("保存.sqlite")), 1, QStringLiteral("名前")), QStringLiteral("佐藤"));
  }

  void closingWithAnEditAsksFirst() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 50}}, 2);
    QVERIFY(doc);
    typeInto(f, *doc, 1, QStringLiteral("鈴木"));
    f.frame->menuBar()->setFocus(Qt::MenuBarFocusReason);
    enter(f, *doc, 1);
    MessageSeam::answerNext(2);  // Cancel: the document stays open
    QVERIFY(!doc->subWindow()->close());
    QCOMPARE(MessageSeam::shown().size(), 1);
    QCOMPARE(storedText(*doc, 1, QStringLiteral("名前")), QStringLiteral("鈴木"));
  }

  void openingALayoutSavedWithTheCaretInAFieldChangesNothing() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 50}, {"住所", fieldtype::kText, 50}}, 3);
    QVERIFY(doc);
    QVERIFY(doc->xTableNavi(NaviMode::Absolute, QByteArray(), 2));
    doc->runPendingTasks();
    enter(f, *doc, 2);  // a click into the field is enough
    const QString path = f.path(QStringLiteral("caret.qyp"));
    QVERIFY(doc->menuFileSaveAs(path));
    f.closeAll();

    UiFixture g;
    frmMain* again = MenuFileOpen(path);
    QVERIFY(again);
    QVERIFY(again->xTableNavi(NaviMode::Next));
    QVERIFY(again->xTableNavi(NaviMode::First));
    for (int row = 1; row <= 3; ++row)
      QCOMPARE(storedText(*again, row, QStringLiteral("住所")), QStringLiteral("住所%1").arg(row));
  }

  void enteringAndLeavingAFieldWritesNothing() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 50}}, 1);
    QVERIFY(doc);
    // A value with spaces round it and a bare line feed: shown, not touched.
    auto rs = doc->document().database()->openRecordset(QStringLiteral("名簿"));
    rs->edit();
    rs->setValue(QStringLiteral("名前"), Value(QStringLiteral("  前後に空白\n ")));
    rs->update();
    QVERIFY(doc->CommitEdit(true));
    doc->runPendingTasks();
    enter(f, *doc, 1);
    QVERIFY(doc->xTableNavi(NaviMode::Next));  // Ctrl+PageDown with the caret in the field
    QCOMPARE(storedText(*doc, 1, QStringLiteral("名前")), QStringLiteral("  前後に空白\n "));
    QCOMPARE(doc->records()->recordCount(), 1);
  }

  void aYesNoBoxClickedTurnsOnAndOff() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 50}, {"済", fieldtype::kBoolean, 0}}, 1);
    QVERIFY(doc);
    doc->runPendingTasks();
    auto* check = dynamic_cast<CheckFieldControl*>(doc->fieldControl(2));
    QVERIFY(check);
    QCOMPARE(check->value(0), 2);  // no value yet: grey
    QCheckBox* box = check->checks().first();
    f.focus(box);
    for (const int expected : {1, 0, 1}) {
      QTest::mouseClick(box, Qt::LeftButton);
      QCOMPARE(check->value(0), expected);
    }
    enter(f, *doc, 1);
    QVERIFY(doc->xTableNavi(NaviMode::First));
    QCOMPARE(stored(*doc, 1, QStringLiteral("済")).toBool(), true);
  }

  void aValueOfTheWrongTypeAnsweredOk() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 50}, {"番号", fieldtype::kLong, 0}}, 3);
    QVERIFY(doc);
    typeInto(f, *doc, 1, QStringLiteral("新しい名前"));
    typeInto(f, *doc, 2, QStringLiteral("abc"));
    enter(f, *doc, 1);
    MessageSeam::answerNext(0);  // OK: the number is not stored, the rest is
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{19});
    QCOMPARE(storedText(*doc, 1, QStringLiteral("名前")), QStringLiteral("新しい名前"));
    QVERIFY(stored(*doc, 1, QStringLiteral("番号")).isNull());
    QCOMPARE(doc->recordNumberText(), QStringLiteral("2"));
    QCOMPARE(shownText(*doc, 1), QStringLiteral("名前2"));
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QCOMPARE(doc->recordNumberText(), QStringLiteral("4"));  // the new record after the third
    QCOMPARE(doc->records()->editMode(), EditMode::Add);
  }

  void aValueOfTheWrongTypeAnsweredCancel() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 50}, {"番号", fieldtype::kLong, 0}}, 3);
    QVERIFY(doc);
    typeInto(f, *doc, 1, QStringLiteral("新しい名前"));
    typeInto(f, *doc, 2, QStringLiteral("abc"));
    enter(f, *doc, 1);
    MessageSeam::answerNext(1);  // Cancel: stay, the text stays
    QVERIFY(!doc->xTableNavi(NaviMode::Next));
    QCOMPARE(doc->recordNumberText(), QStringLiteral("1"));
    doc->runPendingTasks();
    QCOMPARE(shownText(*doc, 2), QStringLiteral("abc"));
    QCOMPARE(storedText(*doc, 1, QStringLiteral("名前")), QStringLiteral("新しい名前"));
    // Corrected, it is stored with the next move; so is the name, emptied
    // again after it was stored.
    typeInto(f, *doc, 2, QStringLiteral("42"));
    typeInto(f, *doc, 1, QString());
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QCOMPARE(stored(*doc, 1, QStringLiteral("番号")).toInt(), 42);
    QVERIFY(stored(*doc, 1, QStringLiteral("名前")).isNull());
  }

  // Whatever is answered about a new record's bad value, the records that
  // were there keep theirs, and a later write reaches only the new one.
  void aFailedNewRecordNeverOverwritesAnother() {
    struct Case {
      int answer;       // OK or Cancel of message 19
      bool nameTyped;   // a valid value typed beside the bad one
      qint64 count;     // records afterwards
      const char* number;
    };
    const Case cases[] = {{0, true, 3, "4"}, {1, true, 3, "3"}, {0, false, 2, "3"}, {1, false, 2, "3"}};
    for (const Case& c : cases) {
      UiFixture f;
      frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 50}, {"番号", fieldtype::kLong, 0}}, 2);
      QVERIFY(doc);
      QVERIFY(doc->xTableNavi(NaviMode::New));
      if (c.nameTyped) typeInto(f, *doc, 1, QStringLiteral("新人"));
      typeInto(f, *doc, 2, QStringLiteral("abc"));
      enter(f, *doc, 1);
      MessageSeam::answerNext(c.answer);
      doc->xTableNavi(NaviMode::Next);
      QCOMPARE(doc->records()->recordCount(), c.count);
      QCOMPARE(doc->recordNumberText(), QString::fromLatin1(c.number));
      for (int row = 1; row <= 2; ++row) {
        QCOMPARE(storedText(*doc, row, QStringLiteral("名前")), QStringLiteral("名前%1").arg(row));
        QVERIFY(stored(*doc, row, QStringLiteral("番号")).isNull());
      }
      if (c.answer == 1) {
        // Corrected on the spot: stored in the new record alone.
        typeInto(f, *doc, 2, QStringLiteral("7"));
        enter(f, *doc, 1);
        QVERIFY(doc->xTableNavi(NaviMode::First));
        QCOMPARE(doc->records()->recordCount(), 3);
        QCOMPARE(stored(*doc, 3, QStringLiteral("番号")).toInt(), 7);
        QVERIFY(stored(*doc, 1, QStringLiteral("番号")).isNull());
      }
    }
  }

  void tooLongTextBecomesMemoOrIsCut() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 50}}, 2);
    QVERIFY(doc);
    const QString longText(300, QChar(u'あ'));
    typeInto(f, *doc, 1, longText);
    enter(f, *doc, 0);
    MessageSeam::answerNext(0);  // Yes: the field becomes memo
    MessageSeam::answerNext(0);
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{11, 13}));
    QCOMPARE(doc->document().database()->tableDef(QStringLiteral("名簿")).field(QStringLiteral("名前"))->type,
             fieldtype::kMemo);
    QCOMPARE(storedText(*doc, 1, QStringLiteral("名前")), longText);
    QCOMPARE(storedText(*doc, 2, QStringLiteral("名前")), QStringLiteral("名前2"));
    QCOMPARE(doc->recordNumberText(), QStringLiteral("2"));
  }

  void enlargingCountsLineBreaksAsStored() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 10}}, 1);
    QVERIFY(doc);
    makeMultiLine(*doc, 1);
    typeInto(f, *doc, 1, QStringLiteral("あいう"));
    QTest::keyClick(doc->fieldControl(1)->focusWidgets().first(), Qt::Key_Return);
    typeKeys(doc->fieldControl(1)->focusWidgets().first(), QStringLiteral("えお"));
    enter(f, *doc, 0);
    MessageSeam::answerNext(0);  // Yes: 12 bytes (ten of text, CR LF)
    MessageSeam::answerNext(0);
    QVERIFY(doc->xTableNavi(NaviMode::New));
    QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{10, 12}));
    QCOMPARE(MessageSeam::shown().at(1).text.contains(QStringLiteral("12")), true);
    QCOMPARE(storedText(*doc, 1, QStringLiteral("名前")), QStringLiteral("あいう\r\nえお"));
  }

  void aFieldThatCannotBeEnlargedKeepsWhatWasTyped() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 6}}, 2);
    QVERIFY(doc);
    typeInto(f, *doc, 1, QStringLiteral("abcdefghij"));
    enter(f, *doc, 0);
    // Another connection holds the working copy: the field cannot be changed.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(doc->document().workingCopy().toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    MessageSeam::answerNext(0);  // Yes: enlarge
    const bool moved = doc->xTableNavi(NaviMode::Next);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(!moved);
    QCOMPARE(doc->recordNumberText(), QStringLiteral("1"));
    QCOMPARE(shownText(*doc, 1), QStringLiteral("abcdefghij"));
    // Once the field can be enlarged, the text goes in whole.
    MessageSeam::answerNext(0);
    MessageSeam::answerNext(0);
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QCOMPARE(storedText(*doc, 1, QStringLiteral("名前")), QStringLiteral("abcdefghij"));
  }

  void tooLongTextCutWhenAnsweredNo() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 6}}, 2);
    QVERIFY(doc);
    typeInto(f, *doc, 1, QStringLiteral("abcdefghij"));
    enter(f, *doc, 0);
    MessageSeam::answerNext(1);  // No: cut to the field's six bytes
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QCOMPARE(storedText(*doc, 1, QStringLiteral("名前")), QStringLiteral("abcdef"));
    QCOMPARE(doc->recordNumberText(), QStringLiteral("2"));
  }

  void typingAfterDeletingTheLastRecordIsKept() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 50}}, 1);
    QVERIFY(doc);
    MessageSeam::answerNext(0);
    doc->deleteRecordAsked();
    QCOMPARE(doc->records()->recordCount(), 0);
    typeInto(f, *doc, 1, QStringLiteral("また一人"));
    // Saved from the keyboard with the caret still in the field.
    QVERIFY(doc->menuFileSaveAs(f.path(QStringLiteral("一人.qyp"))));
    QCOMPARE(UiFixture::countIn(f.path(QStringLiteral("一人.sqlite")), QStringLiteral("名簿")), 1);
    QCOMPARE(textIn(f.path(QStringLiteral("一人.sqlite")), 1, QStringLiteral("名前")), QStringLiteral("また一人"));
  }

  void keysInWideTextFields() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 50}}, 2);
    QVERIFY(doc);
    QWidget* editor = doc->fieldControl(1)->focusWidgets().first();
    QVERIFY(editor != doc->fieldControl(1)->widget());  // the wide text box's inner editor
    // Esc puts the record's value back.
    typeInto(f, *doc, 1, QStringLiteral("間違い"));
    QTest::keyClick(editor, Qt::Key_Escape);
    doc->runPendingTasks();
    QCOMPARE(shownText(*doc, 1), QStringLiteral("名前1"));
    // Ctrl with the keys of ":" and ";" (";" and "=" on keyboards of other
    // layouts) puts the time and the date in.
    typeInto(f, *doc, 1, QString());
    for (const Qt::Key key : {Qt::Key_Semicolon, Qt::Key_Colon, Qt::Key_Equal})
      QTest::keyClick(editor, key, Qt::ControlModifier);
    QVERIFY(shownText(*doc, 1).contains(u'/'));
    QVERIFY(shownText(*doc, 1).contains(u':'));
    // Ctrl with the keypad's minus deletes nothing; the main minus asks.
    QTest::keyClick(editor, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    QVERIFY(MessageSeam::shown().isEmpty());
    MessageSeam::answerNext(1);  // Cancel
    QTest::keyClick(editor, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{34});
    QCOMPARE(doc->records()->recordCount(), 2);
  }

  void switchingTheTableTabStoresTheEdit() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 50}}, 2);
    QVERIFY(doc);
    addQuerySheet(*doc, QStringLiteral("全員"), QStringLiteral("SELECT * FROM [名簿]"));
    typeInto(f, *doc, 1, QStringLiteral("書き換え"));
    doc->tableTabClicked(2);
    QCOMPARE(doc->currentTableTab(), 2);
    QCOMPARE(storedText(*doc, 1, QStringLiteral("名前")), QStringLiteral("書き換え"));
    // A value that cannot be stored keeps the user on the sheet.
    doc->tableTabClicked(1);
    QVERIFY(doc->xTableNavi(NaviMode::First));
    typeInto(f, *doc, 1, QString(60, u'x'));
    MessageSeam::answerNext(2);  // Cancel
    doc->tableTabClicked(2);
    QCOMPARE(doc->currentTableTab(), 1);
    doc->runPendingTasks();
    QCOMPARE(shownText(*doc, 1), QString(60, u'x'));
  }
};

QY_UI_TEST(RecordEditingTest)
#include "RecordEditingTest.moc"
