// The field commands of a document window: inserting fields quickly and
// through the insert dialog, altering and renaming data fields, deleting,
// combining and dividing fields, and Unicode text on the card.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/Settings.h"
#include "model/SheetSort.h"
#include "ui/document/FormSurface.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/dlgInsFd.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

using namespace qy;
using namespace qy::uitest;

namespace {

// The table behind every document these tests open; the tableDef and queryDef lookups read it by
// this name.
const QString kTable = QStringLiteral("名簿");

// The tests rely on field ids 1, 2 and 3 being 名前, 住所 and 備考 in this order, and on two records,
// which the heading model's row count of 2 confirms.
frmMain* openThree(UiFixture& f) {
  return openFields(f, {{"名前", fieldtype::kText, 20}, {"住所", fieldtype::kText, 20}, {"備考", fieldtype::kMemo, 0}}, 2);
}

// The form surface with the focus and these fields selected.
void selectOnForm(UiFixture& f, frmMain& doc, std::vector<int> fids) {
  // The focus moves to the form surface first so that commands like delete act on the layout
  // selection; with a field's text focused, the same command edits the text instead.
  f.focus(doc.formSurface());
  // An empty list passes 0 as the current field, because front() on an empty vector is undefined;
  // otherwise the first id becomes current, so {1, 2} makes field 1 current.
  doc.setLayoutSelection(fids, fids.empty() ? 0 : fids.front());
}

}  // namespace

// Each private slot is one test that builds its own fixture, so the tests do not share documents.
class FieldCommandsTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs before every test slot; clearing both seams empties the message lists that the tests
  // compare, which is why a test can expect an empty list before any message.
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  // Quick entry 1 appends a text field at the end of both the card order and the table's columns,
  // with length 20 and the wide-text form, and marks the document dirty.
  void quickInsertingATextFieldAppendsItWithTheDefaults() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    doc->mnuInsFdQuick(1);
    // The default name counts inserted fields, not columns: the first insert into a three-field
    // document is number 1.
    const QString name = QString::fromUtf16(u"フィールド 1");
    QCOMPARE(titles(*doc), (QStringList{QStringLiteral("名前"), QStringLiteral("住所"), QStringLiteral("備考"), name}));
    QCOMPARE(columns(*doc).last(), name);
    const TableDef def = doc->document().database()->tableDef(kTable);
    const FieldDef* made = def.field(name);
    QCOMPARE(made->type, int(fieldtype::kText));
    QCOMPARE(made->size, 20);
    // chain() is the card order, so back() is the field just appended.
    const int fid = doc->document().model().fields().chain().back();
    QCOMPARE(doc->document().model().fields().xField(fieldcol::kDisplayForm, fid).toInt(), int(displayform::kWideText));
    QVERIFY(doc->fieldControl(fid));
    QVERIFY(doc->document().dirty());
    // The card still shows the records and writes into the new field.
    QCOMPARE(doc->headingModel()->rowCount(), 2);
    typeInto(f, *doc, fid, QStringLiteral("abc"));
    // Moving to the next record stores the current one, so record 1 then holds "abc" in the new
    // column.
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QCOMPARE(storedText(*doc, 1, name), QStringLiteral("abc"));
  }

  // Each quick index maps to one display form and the types of the columns it creates; index 6,
  // the album, spans three columns.
  void everyQuickTypeMakesItsColumnsAndForm() {
    struct Case {
      int index;
      int form;
      QList<int> types;  // of the columns made
    };
    // All six inserts run on one document, so each lands after the previous one and the column
    // count before each insert is read afresh.
    const Case cases[] = {
        {1, displayform::kWideText, {fieldtype::kText}},
        {2, displayform::kWideText, {fieldtype::kMemo}},
        {3, displayform::kWideText, {fieldtype::kDate}},
        {4, displayform::kCheck, {fieldtype::kBoolean}},
        {5, displayform::kOle, {fieldtype::kLongBinary}},
        {6, displayform::kAlbum, {fieldtype::kLongBinary, fieldtype::kText, fieldtype::kDate}},
    };
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    for (const Case& c : cases) {
      const int before = columns(*doc).size();
      doc->mnuInsFdQuick(c.index);
      const FieldTable& t = doc->document().model().fields();
      const int fid = t.chain().back();
      // dataNames lists the table columns behind one card field, in the same order as the expected
      // types.
      const QStringList names = t.dataNames(fid);
      QCOMPARE(names.size(), c.types.size());
      QCOMPARE(columns(*doc).size(), before + c.types.size());
      for (int i = 0; i < names.size(); ++i)
        QCOMPARE(doc->document().database()->tableDef(kTable).field(names[i])->type, c.types[i]);
      const int form = t.xField(fieldcol::kDisplayForm, fid).toInt();
      QCOMPARE(form, c.form);
      // A memo takes the defaults of the multi-line box.
      if (c.types.first() == fieldtype::kMemo) QVERIFY(t.xField(39, fid).toBool());
      // A field's data type is the type of its first column, so the album reports long binary.
      QCOMPARE(t.xField(fieldcol::kDataType, fid).toInt(), c.types.first());
    }
    // The album is the sixth insert and is therefore number 6; its three columns are the field
    // name plus a suffix, in the order of its types.
    const QString album = QString::fromUtf16(u"フィールド 6");
    QCOMPARE(columns(*doc).mid(columns(*doc).size() - 3),
             (QStringList{album + QString::fromUtf16(u"のサムネイル"), album + QString::fromUtf16(u"のリンク"),
                          album + QString::fromUtf16(u"の更新日")}));
  }

  // With field 2 selected on the card, the quick insert goes before it, and the table column is
  // placed in the same position.
  void aFieldSelectedOnTheCardGetsTheNewFieldBeforeIt() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    selectOnForm(f, *doc, {2});
    // As the menu opens it takes the keyboard; the entry still counts the
    // form's focus.
    f.frame->menuBar()->setFocus(Qt::MenuBarFocusReason);
    doc->updateMenuStates();
    QVERIFY(doc->menuAction(QStringLiteral("mnuInsField"))->isEnabled());
    QVERIFY(doc->menuAction(QStringLiteral("mnuInsField"))->menu<QMenu*>()->isEnabled());  // not shown greyed
    // The focus goes back to the form before the trigger, so the insert acts on the form's
    // selection.
    f.focus(doc->formSurface());
    QAction* quick = doc->menuAction(QStringLiteral("mnuInsFdQuick4"));
    QCOMPARE(quick->text(), QString::fromUtf16(u"Yes/No型ﾌｨｰﾙﾄﾞ(&B)"));
    quick->trigger();
    const QString name = QString::fromUtf16(u"フィールド 1");
    QCOMPARE(titles(*doc), (QStringList{QStringLiteral("名前"), name, QStringLiteral("住所"), QStringLiteral("備考")}));
    // The table's order follows the card's.
    QCOMPARE(columns(*doc), (QStringList{QStringLiteral("名前"), name, QStringLiteral("住所"), QStringLiteral("備考")}));
    // The new field sits at chain position 1, between 名前 and 住所, and becomes the only selected
    // field.
    const int fid = doc->document().model().fields().chain()[1];
    QCOMPARE(doc->document().model().selection(), std::vector<int>{fid});
  }

  // The temporary trigger aborts every insert into QySysFields, so the three-column album insert
  // fails; none of its columns, ids or titles may remain.
  void aNewFieldTheEngineRefusesChangesNothing() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    doc->document().database()->connection().exec(QStringLiteral(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON QySysFields BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    const QStringList before = columns(*doc);
    // highestId must not advance; a raised id would show that an id was used even though the
    // insert failed.
    const int highest = doc->document().model().fields().highestId();
    doc->mnuInsFdQuick(6);
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{54});
    QCOMPARE(columns(*doc), before);
    QCOMPARE(doc->document().model().fields().highestId(), highest);
    QCOMPARE(titles(*doc).size(), 3);
    QCOMPARE(doc->headingModel()->rowCount(), 2);
  }

  // The checks run inside the handler pushed onto ModalSeam, which receives the dialog when
  // mnuInsFd shows it modally.
  void theInsertDialogAsksForANameAndMakesTheChosenType() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    ModalSeam::push([](QDialog& d) {
      auto& dialog = static_cast<dlgInsFd&>(d);
      QCOMPARE(dialog.windowTitle(), QString::fromUtf16(u"ﾌｨｰﾙﾄﾞの挿入"));
      // The insert dialog offers 13 types, while the edit form of the same dialog offers 11.
      QCOMPARE(dialog.typeList()->count(), 13);
      QCOMPARE(dialog.typeList()->currentItem()->text(), QString::fromUtf16(u"ﾃｷｽﾄ型"));
      QCOMPARE(dialog.nameBox()->text(), QString::fromUtf16(u"フィールド 1"));
      QCOMPARE(dialog.lengthBox()->text(), QStringLiteral("20"));
      QVERIFY(dialog.lengthBox()->isEnabled());
      // An empty name: message 28, the dialog stays.
      dialog.nameBox()->clear();
      dialog.accept();
      QCOMPARE(MessageSeam::shownNumbers(), QList<int>{28});
      QCOMPARE(dialog.result(), 0);
      // A length out of range: message 47, the dialog stays.
      dialog.nameBox()->setText(QStringLiteral("単価"));
      dialog.lengthBox()->setText(QStringLiteral("300"));
      dialog.accept();
      QCOMPARE(MessageSeam::shownNumbers().last(), 47);
      QCOMPARE(dialog.result(), 0);
      // The long integer: its description, its fixed length, and the options.
      dialog.typeList()->setCurrentRow(5);
      QVERIFY(dialog.description()->text().startsWith(QString::fromUtf16(u"2億までの整数")));
      QCOMPARE(dialog.lengthBox()->text(), QStringLiteral("4"));
      QVERIFY(!dialog.lengthBox()->isEnabled());
      QVERIFY(dialog.optionButton()->isEnabled());
      // A nested handler takes the options dialog that the option button opens from inside the
      // insert dialog.
      ModalSeam::push([](QDialog& o) {
        auto& options = static_cast<dlgInsFdOpt&>(o);
        QVERIFY(options.optUnique()->isEnabled());
        // Choosing sequential numbering also checks the unique option, as the next assertion
        // expects.
        options.optSequential()->click();
        QVERIFY(options.optUnique()->isChecked());
        options.chkRequired()->setChecked(true);
        options.chkPrintCheck()->setChecked(true);
        options.accept();
      });
      dialog.optionButton()->click();
      dialog.accept();
    });
    doc->mnuInsFd();
    const TableDef def = doc->document().database()->tableDef(kTable);
    const FieldDef* made = def.field(QStringLiteral("単価"));
    QVERIFY(made);
    QCOMPARE(made->type, int(fieldtype::kLong));
    // The field is made a counter, so the two existing records are numbered and record 2 holds 2.
    QVERIFY(made->isCounter());
    QVERIFY(made->required);
    QVERIFY(made->properties.value(QStringLiteral("PrintCheck")).toBool());
    QCOMPARE(storedText(*doc, 2, QStringLiteral("単価")), QStringLiteral("2"));
    QCOMPARE(titles(*doc).last(), QStringLiteral("単価"));
  }

  // The options dialog is built directly from a property vector; v is reused, and each block
  // changes its type or attributes before building a new dialog.
  void theOptionDialogShowsAndGivesTheDefaultChoices() {
    FieldPropertyVector v;
    v.type = fieldtype::kText;
    v.defaultValue = QStringLiteral("=Date()");
    v.validationText = QStringLiteral("だめ");
    {
      // A default that is not one of the fixed choices, =Date(), selects the other entry and
      // appears in both text boxes.
      dlgInsFdOpt options(v, true);
      QVERIFY(options.optOther()->isChecked());
      QCOMPARE(options.txtDefault()->text(), QStringLiteral("=Date()"));
      QCOMPARE(options.txtCurrent()->text(), QStringLiteral("=Date()"));
      QVERIFY(!options.optUnique()->isEnabled());  // only for a new long field
      // A non-empty validation text shows as a checked rule-text box.
      QVERIFY(options.chkRuleText()->isChecked());
      QVERIFY(!options.chkZeroLength()->isEnabled());
      // Picking the present year chooses the date entry.
      options.cmbDate()->setCurrentIndex(2);
      // In Qt, setCurrentIndex does not emit activated, and the dialog reacts to activated, so the
      // test emits the signal itself; index 2 yields =Year(Now).
      emit options.cmbDate()->activated(2);
      QVERIFY(options.optDate()->isChecked());
      // Unchecking the rule text gives a null validation text on accept.
      options.chkRuleText()->setChecked(false);
      options.accept();
      QCOMPARE(options.vector().defaultValue, QStringLiteral("=Year(Now)"));
      QCOMPARE(options.vector().validationText, QString());
    }
    v.type = fieldtype::kLong;
    // Counter plus updatable goes in and only counter comes out, so accepting drops the updatable
    // bit.
    v.attributes = fieldattr::kCounter | fieldattr::kUpdatable;
    {
      dlgInsFdOpt options(v, false);
      QCOMPARE(options.txtCurrent()->text(), QString::fromUtf16(u"(ｶｳﾝﾀ)"));
      QVERIFY(!options.newSettings()->isEnabled());
      options.accept();
      QCOMPARE(options.vector().attributes, qint32(fieldattr::kCounter));
    }
    v.attributes = 0;
    {
      dlgInsFdOpt options(v, true);
      // The random choice sets the =GenUniqueId() default and leaves no attributes.
      options.optRandom()->click();
      options.accept();
      QCOMPARE(options.vector().defaultValue, QStringLiteral("=GenUniqueId()"));
      QCOMPARE(options.vector().attributes, 0);
    }
  }

  // The edited vector equals a default vector with only size set to 40, so an edit passes on just
  // the properties the user changed.
  void editingADataFieldGivesOnlyWhatChanged() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    const FieldPropertyVector v = readFieldProperties(*doc->document().database()->tableDef(kTable).field(QStringLiteral("名前")));
    dlgInsFd dialog(doc->document().model(), 20);
    dialog.loadForEdit(v, displayform::kWideText);
    QCOMPARE(dialog.typeList()->count(), 11);
    QCOMPARE(dialog.nameBox()->text(), QStringLiteral("名前"));
    QCOMPARE(dialog.lengthBox()->text(), QStringLiteral("20"));
    dialog.lengthBox()->setText(QStringLiteral("40"));
    dialog.accept();
    FieldPropertyVector expected;
    expected.size = 40;
    QCOMPARE(dialog.vector() == expected, true);
  }

  // Renaming 名前 to 氏名 must rewrite every stored reference: the query sheet's SQL, the saved query,
  // the sort expression, the sort field list and the heading field.
  void renamingADataFieldCarriesTheNameIntoTheLayout() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    // Only bracketed names are rewritten; the string literal '名*' in the query stays as it is.
    const int q = addQuerySheet(*doc, QStringLiteral("東"), QStringLiteral("SELECT * FROM [名簿] WHERE [名前] Like '名*' ORDER BY [名前]"));
    PropertyStore& s = doc->store();
    s.letInit(8, kMainTableSheetId, Value(QStringLiteral("[名前] DESC")));
    s.letInit(prop::kSortFields, kMainTableSheetId, sortFieldsValue({{QStringLiteral("名前"), true}}));
    s.letInit(prop::kHeadingField, kDocumentId, Value(QStringLiteral("名前")));
    FieldPropertyVector v;
    v.name = QStringLiteral("氏名");
    // A length of 300 is stored as 255 with no message shown, as the checks below expect.
    v.size = 300;
    QVERIFY(doc->xFieldAttributes(QStringLiteral("名前"), v));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{});
    const QString sql = QStringLiteral("SELECT * FROM [名簿] WHERE [氏名] Like '名*' ORDER BY [氏名]");
    // Both the store's copy of the query text and the saved query in the database must change
    // together.
    QCOMPARE(s.Init(11, q).toText(), sql);
    QCOMPARE(doc->document().database()->queryDef(QStringLiteral("東")).sql, sql);
    QCOMPARE(s.Init(8, kMainTableSheetId).toText(), QStringLiteral("[氏名] DESC"));
    QCOMPARE(sortEntriesOf(s.Init(prop::kSortFields, kMainTableSheetId)),
             (std::vector<SortEntry>{{QStringLiteral("氏名"), true}}));
    QCOMPARE(s.Init(prop::kHeadingField, kDocumentId).toText(), QStringLiteral("氏名"));
    QCOMPARE(doc->document().model().fields().dataNames(1), QStringList{QStringLiteral("氏名")});
    QCOMPARE(doc->document().database()->tableDef(kTable).field(QStringLiteral("氏名"))->size, 255);
    // The title is the user's and stays.
    QCOMPARE(titles(*doc).first(), QStringLiteral("名前"));
    // The heading list and the card show record values, so 名前1 is still shown after the rename.
    QCOMPARE(doc->headingModel()->index(0, 0).data().toString(), QStringLiteral("名前1"));
    QCOMPARE(shownText(*doc, 1), QStringLiteral("名前1"));
  }

  // Two failures in turn, conversion and then a refused query update; after both, the column, its
  // type, the layout's data names, the query and the shown value must match the start.
  void aFailedAlterationLeavesTableAndLayoutAsTheyWere() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    const int q = addQuerySheet(*doc, QStringLiteral("東"), QStringLiteral("SELECT * FROM [名簿] WHERE [名前] = 'x'"));
    // A conversion that fails: message 17.
    FieldPropertyVector number;
    number.name = QStringLiteral("氏名");
    number.type = fieldtype::kLong;
    QVERIFY(!doc->xFieldAttributes(QStringLiteral("名前"), number));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{17});
    // A refusal of the engine on the saved query: message 54.
    doc->document().database()->connection().exec(QStringLiteral(
        "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON QySysQueries BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    FieldPropertyVector rename;
    rename.name = QStringLiteral("氏名");
    QVERIFY(!doc->xFieldAttributes(QStringLiteral("名前"), rename));
    QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{17, 54}));
    QCOMPARE(columns(*doc).first(), QStringLiteral("名前"));
    QCOMPARE(doc->document().database()->tableDef(kTable).field(QStringLiteral("名前"))->type, int(fieldtype::kText));
    QCOMPARE(doc->document().model().fields().dataNames(1), QStringList{QStringLiteral("名前")});
    QCOMPARE(doc->store().Init(11, q).toText(), QStringLiteral("SELECT * FROM [名簿] WHERE [名前] = 'x'"));
    QCOMPARE(shownText(*doc, 1), QStringLiteral("名前1"));
  }

  // answer31 replies to message 31; answer36 replies to the follow-up 36, which is asked only
  // after the answer for complete deletion.
  void deletingSelectedFieldsAsksHowAndSelectsTheNext() {
    struct Case {
      int answer31;      // 0 completely, 1 frames only, 2 cancel
      int answer36;      // OK 0, Cancel 1; -1 not asked
      bool columnsGone;
      bool removed;
    };
    // {0,0} removes the fields, columns and index; {0,1} cancels at message 36 and keeps
    // everything; {1,-1} removes only the card frames; {2,-1} cancels at once.
    const Case cases[] = {
        {0, 0, true, true},
        {0, 1, false, false},
        {1, -1, false, true},
        {2, -1, false, false},
    };
    // Each case gets a fresh fixture, because earlier cases remove fields.
    for (const Case& c : cases) {
      UiFixture f;
      frmMain* doc = openThree(f);
      QVERIFY(doc);
      // The index on 名前 must disappear exactly when the columns go, so an empty index list tracks
      // columnsGone.
      doc->document().database()->createIndex(kTable, indexOver(QStringLiteral("名前"), {QStringLiteral("名前")}));
      selectOnForm(f, *doc, {1, 2});
      // Answers are queued in the order the messages appear.
      MessageSeam::answerNext(c.answer31);
      if (c.answer36 >= 0) MessageSeam::answerNext(c.answer36);
      doc->menuAction(QStringLiteral("mnuEditDel"))->trigger();
      QCOMPARE(MessageSeam::shown().first().number, 31);
      // With more than one field selected, the question gives their count.
      QVERIFY(MessageSeam::shown().first().text.startsWith(QString::fromUtf16(u"これらの 2個のﾌｨｰﾙﾄﾞ を削除しますか? ")));
      QCOMPARE(MessageSeam::shownNumbers().size(), c.answer36 >= 0 ? 2 : 1);
      QCOMPARE(columns(*doc).contains(QStringLiteral("住所")), !c.columnsGone);
      QCOMPARE(doc->document().database()->tableDef(kTable).indexes.empty(), c.columnsGone);
      if (c.removed) {
        QCOMPARE(titles(*doc), QStringList{QStringLiteral("備考")});
        // After fields 1 and 2 are gone, the next remaining field, 3, is selected.
        QCOMPARE(doc->document().model().selection(), std::vector<int>{3});
        QVERIFY(!doc->fieldControl(1));
        QCOMPARE(shownText(*doc, 3), QString());
      } else {
        QCOMPARE(titles(*doc).size(), 3);
      }
      QCOMPARE(doc->headingModel()->rowCount(), 2);
      // init runs once per slot and not per case, so the seams are cleared here before the next
      // case.
      MessageSeam::clear();
    }
  }

  // When the last card field is deleted, the one before it, 2, is selected; with frames only, all
  // three columns stay.
  void deletingTheLastFieldSelectsTheOneBefore() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    selectOnForm(f, *doc, {3});
    MessageSeam::answerNext(1);  // the frame only
    doc->mnuEditDel();
    // A single field is named in quotes rather than counted.
    QVERIFY(MessageSeam::shown().first().text.startsWith(QString::fromUtf16(u"ﾌｨｰﾙﾄﾞ  '備考' を削除しますか? ")));
    QCOMPARE(titles(*doc), (QStringList{QStringLiteral("名前"), QStringLiteral("住所")}));
    QCOMPARE(doc->document().model().selection(), std::vector<int>{2});
    QCOMPARE(columns(*doc).size(), 3);
  }

  // The helper sets fid and opens a counter with a gap, so record 2 holds 3 until the renumber
  // makes it 2.
  void renumberingACounterNumbersTheRecordsAgain() {
    UiFixture f;
    int fid = 0;
    frmMain* doc = openCounterWithGap(f, fid);
    QVERIFY(doc);
    QCOMPARE(storedText(*doc, 2, QStringLiteral("番号")), QStringLiteral("3"));
    QVERIFY(doc->xFieldRestruct(QStringLiteral("番号")));
    QCOMPARE(storedText(*doc, 2, QStringLiteral("番号")), QStringLiteral("2"));
    QCOMPARE(columns(*doc), (QStringList{QStringLiteral("名前"), QStringLiteral("番号")}));
    // A refusal of the engine: message 54, the numbers as they were.
    doc->document().database()->execute(QStringLiteral("DELETE FROM [名簿] WHERE [名前] = '名前1'"));
    doc->document().database()->connection().exec(QStringLiteral(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON QySysFields BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    QVERIFY(!doc->xFieldRestruct(QStringLiteral("番号")));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{54});
    QCOMPARE(storedText(*doc, 1, QStringLiteral("番号")), QStringLiteral("2"));
    QCOMPARE(columns(*doc), (QStringList{QStringLiteral("名前"), QStringLiteral("番号")}));
    // Even after the failure, the document's record set must be open again.
    QVERIFY(doc->records() && doc->records()->isOpen());
  }

  // The trigger refuses only the row for 住所, so deleting {1, 2} fails on the second field; field 1
  // must also stay, and message 55 ends with the refused name.
  void aDeletionTheEngineRefusesNamesTheFieldAndChangesNothing() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    doc->document().database()->connection().exec(QStringLiteral(
        "CREATE TEMP TRIGGER refuse BEFORE DELETE ON QySysFields WHEN old.name = '住所' "
        "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    selectOnForm(f, *doc, {3});
    QVERIFY(!doc->xFieldDel({1, 2}, 3));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{55});
    QVERIFY(MessageSeam::shown().first().text.endsWith(QStringLiteral("住所")));
    QCOMPARE(columns(*doc), (QStringList{QStringLiteral("名前"), QStringLiteral("住所"), QStringLiteral("備考")}));
    QCOMPARE(titles(*doc).size(), 3);
    QVERIFY(doc->fieldControl(1));
  }

  // With text selected in a focused field, the delete command clears that text, and no field is
  // deleted.
  void theDeleteCommandClearsTheTextOfAFocusedField() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    typeInto(f, *doc, 1, QString());
    typeKeys(doc->fieldControl(1)->focusWidgets().first(), QStringLiteral("abc"));
    static_cast<TextFieldControl*>(doc->fieldControl(1))->selectAll();
    doc->mnuEditDel();
    QCOMPARE(static_cast<TextFieldControl*>(doc->fieldControl(1))->text(), QString());
    QCOMPARE(titles(*doc).size(), 3);
    // A hyperlink loses its link with the record's next store.
    doc->xTableNavi(NaviMode::Stay);
    FieldTable& t = doc->document().model().fields();
    t.setXField(fieldcol::kDisplayForm, 2, Value::int16(displayform::kHyperlink));
    doc->FieldControlBuild(2, BuildMode::Recreate);
    doc->xTableNavi(NaviMode::Stay);
    doc->runPendingTasks();
    auto* link = static_cast<PictureFieldControl*>(doc->fieldControl(2));
    QCOMPARE(link->labels().value(0), QStringLiteral("住所1"));
    f.focus(link->focusWidgets().first());
    doc->mnuEditDel();
    QCOMPARE(link->labels().value(0), QString());
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    // A cleared link is stored as null, not as an empty string.
    QVERIFY(stored(*doc, 1, QStringLiteral("住所")).isNull());
  }

  // With the caret at the start of 名前1, Del removes the first character and leaves 前1; no message
  // appears and no field is removed.
  void theDelKeyInAFieldDeletesTheCharacterAfterTheCaret() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    auto* text = static_cast<TextFieldControl*>(doc->fieldControl(1));
    enter(f, *doc, 1);
    text->caretToStart();
    QTest::keyClick(text->focusWidgets().first(), Qt::Key_Delete);
    QCOMPARE(text->text(), QStringLiteral("前1"));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{});
    QCOMPARE(titles(*doc).size(), 3);
  }

  // The three names are one already in use, one with a dot and one of 65 characters; each must
  // fail as a new field and as a rename with message 54, and change nothing.
  void badNamesOfNewAndRenamedFieldsChangeNothing() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    const QStringList before = columns(*doc);
    for (const QString& name : {QStringLiteral("住所"), QStringLiteral("a.b"), QString(65, u'長')}) {
      // Clearing per name makes the {54, 54} check count only this round's messages.
      MessageSeam::clear();
      ModalSeam::push([name](QDialog& d) {
        auto& dialog = static_cast<dlgInsFd&>(d);
        dialog.nameBox()->setText(name);
        dialog.accept();
      });
      doc->mnuInsFd();
      QCOMPARE(MessageSeam::shownNumbers(), QList<int>{54});
      QCOMPARE(columns(*doc), before);
      QCOMPARE(titles(*doc).size(), 3);
      FieldPropertyVector rename;
      rename.name = name;
      QVERIFY(!doc->xFieldAttributes(QStringLiteral("名前"), rename));
      QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{54, 54}));
      QCOMPARE(columns(*doc), before);
      QCOMPARE(doc->document().model().fields().dataNames(1), QStringList{QStringLiteral("名前")});
    }
  }

  // Inserted in the order album then text, the album is numbered 1 and the text field 2; after
  // saving and reopening, names, order, columns and the album form are the same.
  void insertedFieldsSurviveSavingAndOpening() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    doc->mnuInsFdQuick(6);
    doc->mnuInsFdQuick(1);
    const QString path = f.path(QStringLiteral("保存.qyp"));
    QVERIFY(doc->menuFileSaveAs(path));
    f.closeAll();
    UiFixture g;
    frmMain* again = MenuFileOpen(path);
    QVERIFY(again);
    const QString album = QString::fromUtf16(u"フィールド 1");
    QCOMPARE(titles(*again), (QStringList{QStringLiteral("名前"), QStringLiteral("住所"), QStringLiteral("備考"), album,
                                          QString::fromUtf16(u"フィールド 2")}));
    const FieldTable& t = again->document().model().fields();
    QCOMPARE(t.dataNames(t.chain()[3]), albumFieldNames(album));
    QCOMPARE(t.xField(fieldcol::kDisplayForm, t.chain()[3]).toInt(), int(displayform::kAlbum));
  }

  void combiningAndDividingKeepPlaceAndOrder() {
    UiFixture f;
    frmMain* doc = openFields(f,
                              {{"姓", fieldtype::kText, 20}, {"名", fieldtype::kText, 20}, {"年", fieldtype::kLong, 0},
                               {"備考", fieldtype::kMemo, 0}, {"末", fieldtype::kText, 20}},
                              2);
    QVERIFY(doc);
    // A memo cannot be combined.
    selectOnForm(f, *doc, {3, 4});
    doc->mnuFormFieldComb();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{48});
    QCOMPARE(titles(*doc).size(), 5);
    // Three fields become the first of them.
    selectOnForm(f, *doc, {1, 2, 3});
    doc->updateMenuStates();
    QVERIFY(doc->menuAction(QStringLiteral("mnuFormFieldComb"))->isEnabled());
    doc->menuAction(QStringLiteral("mnuFormFieldComb"))->trigger();
    const FieldTable& t = doc->document().model().fields();
    QCOMPARE(titles(*doc), (QStringList{QStringLiteral("姓"), QStringLiteral("備考"), QStringLiteral("末")}));
    QCOMPARE(t.dataNames(1), (QStringList{QStringLiteral("姓"), QStringLiteral("名"), QStringLiteral("年")}));
    QCOMPARE(t.xField(fieldcol::kDisplayForm, 1).toInt(), int(displayform::kWideText));
    QCOMPARE(doc->document().model().selection(), std::vector<int>{1});
    QCOMPARE(columns(*doc).size(), 5);  // the data stays in the table
    // Divided again from inside the field: three fields in its place, in its
    // order, selected.
    doc->setLayoutSelection({}, 0);
    enter(f, *doc, 1);
    doc->mnuFormFieldDiv();
    // Field 1's control is gone; three new fields take its place in column order, the first of
    // them is current, and chain[2] keeps the long type of 年.
    QVERIFY(!doc->fieldControl(1));
    QCOMPARE(titles(*doc), (QStringList{QStringLiteral("姓"), QStringLiteral("名"), QStringLiteral("年"),
                                        QStringLiteral("備考"), QStringLiteral("末")}));
    const std::vector<int> chain = t.chain();
    QCOMPARE(doc->document().model().selection().size(), size_t(3));
    QCOMPARE(doc->document().model().selectedField(), chain[0]);
    QCOMPARE(t.xField(fieldcol::kDataType, chain[2]).toInt(), int(fieldtype::kLong));
    QCOMPARE(shownText(*doc, chain[1]), QStringLiteral("名1"));
  }

  // Row 12 is Unicode text, which has no length; its column is long binary, and the stored bytes
  // must equal unicodeTextBytes of the typed text.
  void unicodeTextRoundTripsThroughTheCard() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    ModalSeam::push([](QDialog& d) {
      auto& dialog = static_cast<dlgInsFd&>(d);
      dialog.nameBox()->setText(QStringLiteral("多言語"));
      dialog.typeList()->setCurrentRow(12);
      QCOMPARE(dialog.typeList()->currentItem()->text(), QString::fromUtf16(u"Unicode ﾃｷｽﾄ型"));
      QCOMPARE(dialog.lengthBox()->text(), QString());
      dialog.accept();
    });
    doc->mnuInsFd();
    const int fid = doc->document().model().fields().chain().back();
    QCOMPARE(doc->document().model().fields().xField(fieldcol::kDisplayForm, fid).toInt(), int(displayform::kWideText));
    QCOMPARE(doc->document().database()->tableDef(kTable).field(QStringLiteral("多言語"))->type, int(fieldtype::kLongBinary));
    const QString text = QString::fromUtf16(u"中文 한글");
    typeInto(f, *doc, fid, text);
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    // The helper is called with its namespace because the local variable stored hides it.
    const Value stored = qy::uitest::stored(*doc, 1, QStringLiteral("多言語"));
    QCOMPARE(stored.byteArray(), unicodeTextBytes(text));
    // Returning to record 1 reloads it from the table, so the shown text proves the round trip.
    QVERIFY(doc->xTableNavi(NaviMode::Previous));
    QCOMPARE(shownText(*doc, fid), text);
  }
};

// QY_UI_TEST takes this class; the moc include below supplies the meta-object code that Q_OBJECT
// needs for a class declared in a .cpp file.
QY_UI_TEST(FieldCommandsTest)
#include "FieldCommandsTest.moc"
