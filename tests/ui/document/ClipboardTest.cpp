// Cut, copy and paste in a document window: records through the heading
// list (all or nothing, undone and redone as one step), field definitions
// from one card to another, field content, and the Edit menu's states by
// where the focus is.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/FieldItems.h"
#include "ui/document/EditHistory.h"
#include "ui/document/FormSurface.h"
#include "ui/document/HeadingListModel.h"
#include "ui/shell/BinClipboard.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QTabBar>

using namespace qy;
using namespace qy::uitest;

namespace {

// Table and column names shared by the helpers; rowIds also writes the table name literally in its
// SQL.
const QString kTable = QStringLiteral("名簿");
const QString kName = QStringLiteral("名前");
const QString kAddress = QStringLiteral("住所");
const QString kNumber = QStringLiteral("番号");

// Runs an Edit menu entry as its shortcut or the menu would.
bool run(frmMain& doc, const char* name) {
  // Returns false without triggering when the action is missing or disabled. QVERIFY(run(...))
  // therefore also asserts that the entry is enabled where the focus is.
  QAction* a = doc.menuAction(QString::fromLatin1(name));
  if (!a || !a->isEnabled()) return false;
  a->trigger();
  return true;
}

// Every record as "名前|住所|番号" in the table's order.
QStringList records(frmMain& doc) {
  // Reads a snapshot recordset until EOF and joins each record's three texts with |, so a whole
  // table can be compared in one QCOMPARE.
  QStringList out;
  auto rs = doc.document().database()->openRecordset(kTable, Database::kSnapshot);
  for (; !rs->isEOF(); rs->moveNext())
    out << rs->value(kName).toText() + u'|' + rs->value(kAddress).toText() + u'|' + rs->value(kNumber).toText();
  return out;
}

std::vector<qint64> rowIds(frmMain& doc) {
  std::vector<qint64> ids;
  // Row ids come straight from SQL, so a test can show that redo brings back the same rowid and
  // not just equal values.
  Statement s = doc.document().database()->connection().prepare(QStringLiteral("SELECT rowid FROM 名簿 ORDER BY rowid"));
  while (s.step()) ids.push_back(s.integer(0));
  return ids;
}

// row is 1-based, hence row - 1 for the absolute position. The value is written through a
// recordset, not through the form, and CommitEdit(true) follows.
void setStored(frmMain& doc, int row, const QString& field, const Value& v) {
  auto rs = doc.document().database()->openRecordset(kTable);
  rs->setAbsolutePosition(row - 1);
  rs->edit();
  rs->setValue(field, v);
  rs->update();
  doc.CommitEdit(true);
}

// Text pasted into the heading list, message 33 answered OK.
bool pasteRecords(UiFixture& f, frmMain& doc, const QString& text) {
  // The focus goes into the heading list first, where paste means records. answerNext(0) queues OK
  // for the confirmation shown before the records are added.
  enter(f, doc, 0);
  BinClipboard::putText(text);
  MessageSeam::answerNext(0);
  return run(doc, "mnuEditPaste");
}

// A field shown in another display form, the record loaded into it.
void showAs(frmMain& doc, int fid, int form) {
  // Sets the field's display form, rebuilds its control with Recreate and redraws the form. The
  // record is then loaded again with Stay and the queued tasks are run, so the new control shows
  // data before the test goes on.
  doc.document().model().fields().setXField(fieldcol::kDisplayForm, fid, Value::int16(qint16(form)));
  doc.FieldControlBuild(fid, BuildMode::Recreate);
  doc.FormDraw();
  QVERIFY(doc.xTableNavi(NaviMode::Stay));
  doc.runPendingTasks();
}

}  // namespace

class ClipboardTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs before each test function. It clears queued answers, recorded messages and the clipboard
  // so no test sees what the last one left.
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
    BinClipboard::clear();
  }

  void aRecordWithQuotesAndTabsPastesBackIdenticalAndUndoes() {
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f);
    QVERIFY(doc);
    // Record 2 gets a quote and a tab in its name, CR LF in its address and a negative number.
    setStored(*doc, 2, kName, Value(QStringLiteral("a\"b\tc")));
    setStored(*doc, 2, kAddress, Value(QStringLiteral("一行\r\n二行")));
    setStored(*doc, 2, kNumber, Value::int32(-7));
    QVERIFY(doc->xTableNavi(NaviMode::Absolute, QByteArray(), 2));
    enter(f, *doc, 0);
    QVERIFY(run(*doc, "mnuEditCopy"));
    // Copy puts every field in quotes and doubles an inner quote. Tabs and CR LF stay inside the
    // quotes, fields are separated by tabs, the record ends with CR LF, and -7 is quoted like
    // text.
    QCOMPARE(BinClipboard::text(), QStringLiteral("\"a\"\"b\tc\"\t\"一行\r\n二行\"\t\"-7\"\r\n"));

    MessageSeam::answerNext(0);  // message 33: OK
    QVERIFY(run(*doc, "mnuEditPaste"));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{33});
    const QStringList pasted = records(*doc);
    // The paste appends a fourth record equal to record 2.
    QCOMPARE(pasted.size(), 4);
    QCOMPARE(pasted.last(), pasted.at(1));
    // The pasted record is the current one, and the list shows it.
    QCOMPARE(doc->recordNumberText(), QStringLiteral("4"));
    QCOMPARE(doc->headingModel()->rowCount(), 4);
    // Captured after the paste so that redo can be checked against the same row ids.
    const std::vector<qint64> ids = rowIds(*doc);

    // Undone from the menu, exactly the pasted record goes; redone, it is
    // back with its row id and values.
    QVERIFY(run(*doc, "mnuEditUndo"));
    QCOMPARE(records(*doc).size(), 3);
    QCOMPARE(records(*doc), pasted.mid(0, 3));
    QVERIFY(run(*doc, "mnuEditRedo"));
    QCOMPARE(records(*doc), pasted);
    // Redo inserts the record again under its old row id.
    QCOMPARE(rowIds(*doc), ids);
  }

  void threeLinesPasteThreeRecordsAfterOneQuestion() {
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f, 1);
    QVERIFY(doc);
    // Three lines make three records. The second has an empty field between two tabs, the third
    // has quoted fields with a doubled quote, and the extra fields beyond the three columns are
    // dropped.
    QVERIFY(pasteRecords(f, *doc, QStringLiteral("x1\ty1\t1\r\nx2\t\t2\r\n\"x3\"\t\"y\"\"3\"\t3\t\textra\r\n")));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{33});
    // One question covers the whole block, and its text starts with the count of records.
    QVERIFY(MessageSeam::shown().first().text.startsWith(QStringLiteral("3 件のﾚｺｰﾄﾞを貼り付けます。")));
    QCOMPARE(records(*doc), (QStringList{"名前1|住所1|", "x1|y1|1", "x2||2", "x3|y\"3|3"}));
    // Record 3 is x2, whose address was empty between two tabs.
    QVERIFY(stored(*doc, 3, kAddress).isNull());  // an empty value is Null
    QCOMPARE(doc->recordNumberText(), QStringLiteral("4"));

    // Cancel adds nothing.
    MessageSeam::clear();
    // answerNext(1) is Cancel. run still returns true because the entry is enabled, but no record
    // is added.
    MessageSeam::answerNext(1);
    QVERIFY(run(*doc, "mnuEditPaste"));
    QCOMPARE(records(*doc).size(), 4);
    // Undo takes the three of the first paste away together.
    QVERIFY(doc->history().undo());
    QCOMPARE(records(*doc), QStringList{"名前1|住所1|"});
    QVERIFY(doc->history().redo());
    QCOMPARE(records(*doc).size(), 4);
  }

  void undoTakesAwayWhatIsLeftOfThePasteAsItWasLeft() {
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f, 1);
    QVERIFY(doc);
    QVERIFY(pasteRecords(f, *doc, QStringLiteral("a\t\t1\r\nb\t\t2\r\nc\t\t3\r\n")));
    // One pasted record deleted, another edited, one added after them.
    QVERIFY(doc->xTableNavi(NaviMode::Absolute, QByteArray(), 2));
    QVERIFY(doc->xTableNavi(NaviMode::Delete));
    setStored(*doc, 2, kAddress, Value(QStringLiteral("edited")));
    UiFixture::addRecord(*doc, kName, QStringLiteral("d"));
    QCOMPARE(texts(*doc, kName), (QStringList{"名前1", "b", "c", "d"}));

    // Undo removes the pasted records that are left, b and c, and keeps d, which came after the
    // paste. Redo brings b back with its edit and c as they were when undone.
    QVERIFY(doc->history().undo());
    QCOMPARE(texts(*doc, kName), (QStringList{"名前1", "d"}));
    QVERIFY(doc->history().redo());
    QCOMPARE(records(*doc), (QStringList{"名前1|住所1|", "b|edited|2", "c||3", "d||"}));
  }

  // Each case has a valid first line and a second line that cannot be stored: letters in the
  // number column, or 30 characters in the address.
  void aFailingRowRollsEveryRowBack() {
    struct Case {
      const char* name;
      QString text;
      QString column;
    };
    const Case cases[] = {
        {"not a number", QStringLiteral("a\tb\t1\r\nc\td\tabc\r\n"), kNumber},
        {"too long", QStringLiteral("a\tb\t1\r\nc\t") + QString(30, u'長') + QStringLiteral("\t2\r\n"), kAddress},
    };
    for (const Case& c : cases) {
      UiFixture f;
      frmMain* doc = openNameAddressNumber(f, 2);
      QVERIFY(doc);
      const QStringList before = records(*doc);
      MessageSeam::clear();
      // Only one answer is queued here and pasteRecords queues the other, so both message 33 and
      // the error, message 21, get OK.
      MessageSeam::answerNext(0);  // with the helper's: OK to messages 33 and 21
      QVERIFY(pasteRecords(f, *doc, c.text));
      QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{33, 21}));
      // The error text starts with the failing column's name in brackets; c.name tells which case
      // failed.
      QVERIFY2(MessageSeam::shown().last().text.startsWith(u'[' + c.column + u']'), c.name);
      // The valid first line is rolled back too, and no undo step is left behind.
      QCOMPARE(records(*doc), before);
      QVERIFY(!doc->history().canUndo());
      // The window goes on with the records there are.
      QCOMPARE(doc->headingModel()->rowCount(), 2);
      QVERIFY(doc->xTableNavi(NaviMode::Last));
      QCOMPARE(doc->recordNumberText(), QStringLiteral("2"));
    }
  }

  void theKeysCopyAndPasteWhereTheFocusIs() {
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f);
    QVERIFY(doc);
    enter(f, *doc, 0);
    // Ctrl+C in the heading list copies the current record; field 3 is empty and comes out as "".
    QTest::keyClick(doc->headingList(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(BinClipboard::text(), QStringLiteral("\"名前1\"\t\"住所1\"\t\"\"\r\n"));
    MessageSeam::answerNext(0);
    QTest::keyClick(doc->headingList(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(records(*doc).size(), 4);

    // On the form surface the same keys act on field definitions. Ctrl+X with field 3 selected
    // removes it, and Ctrl+V with field 1 selected pastes it before that field.
    f.focus(doc->formSurface());
    doc->setLayoutSelection({3}, 3);
    QTest::keyClick(doc->formSurface(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(titles(*doc), (QStringList{kName, kAddress}));
    doc->setLayoutSelection({1}, 1);
    QTest::keyClick(doc->formSurface(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(titles(*doc), (QStringList{kNumber, kName, kAddress}));
  }

  void recordsChosenInTheListCopyAsOneLineEach() {
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f);
    QVERIFY(doc);
    enter(f, *doc, 0);
    QItemSelectionModel* chosen = doc->headingList()->selectionModel();
    chosen->clearSelection();
    // Rows are selected as 2 then 0, but the copy lists them in table order, one CR LF line each,
    // and paste appends them in that order.
    for (int row : {2, 0}) chosen->select(doc->headingModel()->index(row, 0), QItemSelectionModel::Select);
    QVERIFY(run(*doc, "mnuEditCopy"));
    QCOMPARE(BinClipboard::text(),
             QStringLiteral("\"名前1\"\t\"住所1\"\t\"\"\r\n\"名前3\"\t\"住所3\"\t\"\"\r\n"));
    MessageSeam::answerNext(0);
    QVERIFY(run(*doc, "mnuEditPaste"));
    QCOMPARE(texts(*doc, kName), (QStringList{"名前1", "名前2", "名前3", "名前1", "名前3"}));
  }

  void cuttingARecordCopiesItAndAsksBeforeDeleting() {
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f);
    QVERIFY(doc);
    QVERIFY(doc->xTableNavi(NaviMode::Absolute, QByteArray(), 2));
    enter(f, *doc, 0);
    // Cut copies first and then asks with message 34. Cancel leaves the copy on the clipboard and
    // keeps all three records.
    MessageSeam::answerNext(1);  // message 34: Cancel
    QVERIFY(run(*doc, "mnuEditCut"));
    QCOMPARE(BinClipboard::text(), QStringLiteral("\"名前2\"\t\"住所2\"\t\"\"\r\n"));
    QCOMPARE(records(*doc).size(), 3);
    MessageSeam::answerNext(0);
    QVERIFY(run(*doc, "mnuEditCut"));
    // Each cut shows the question once; only the second, answered OK, deletes 名前2.
    QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{34, 34}));
    QCOMPARE(texts(*doc, kName), (QStringList{"名前1", "名前3"}));
  }

  void aCounterNumbersThePastedRecordItself() {
    UiFixture f;
    int counter = 0;
    // The pasted record takes the counter value 4, after the highest existing 3, not the copied
    // record's 1.
    frmMain* doc = openCounterWithGap(f, counter);
    QVERIFY(doc);
    QVERIFY(doc->xTableNavi(NaviMode::First));
    enter(f, *doc, 0);
    QVERIFY(run(*doc, "mnuEditCopy"));
    MessageSeam::answerNext(0);
    QVERIFY(run(*doc, "mnuEditPaste"));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{33});
    QCOMPARE(texts(*doc, kName), (QStringList{"名前1", "名前3", "名前1"}));
    QCOMPARE(texts(*doc, kNumber), (QStringList{"1", "3", "4"}));
  }

  void aHyperlinkTravelsAsItsThreeParts() {
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f);
    QVERIFY(doc);
    // Field 2 is shown as a hyperlink, so the paste and cut below act on its three parts.
    showAs(*doc, 2, displayform::kHyperlink);
    auto* link = dynamic_cast<PictureFieldControl*>(doc->fieldControl(2));
    QVERIFY(link);
    enter(f, *doc, 2);
    QVERIFY(run(*doc, "mnuEditCopy"));
    // The hyperlink copies its three parts joined by #. Here the first two are both 住所1 and the
    // third is empty.
    QCOMPARE(BinClipboard::text(), QStringLiteral("住所1#住所1#"));

    struct Case {
      QString text;
      QStringList labels;
      QString stored;
    };
    // Each part of pasted text with # is trimmed, but the third comes out empty and the stored
    // value ends after the second #. Text without # fills the first two parts and is stored
    // unchanged.
    const Case cases[] = {
        {QStringLiteral(" 案内 # http://a.jp/ # 上 "), {"案内", "http://a.jp/", ""},
         QStringLiteral("案内#http://a.jp/#")},
        {QStringLiteral("mailto:a@example.org"), {"mailto:a@example.org", "mailto:a@example.org", ""},
         QStringLiteral("mailto:a@example.org")},
    };
    for (const Case& c : cases) {
      BinClipboard::putText(c.text);
      enter(f, *doc, 2);
      QVERIFY(run(*doc, "mnuEditPaste"));
      QCOMPARE(link->labels(), c.labels);
      QVERIFY(doc->CommitEdit(false));
      QCOMPARE(storedText(*doc, 1, kAddress), c.stored);
    }
    // Cut: copied, then cleared as Del clears it.
    enter(f, *doc, 2);
    QVERIFY(run(*doc, "mnuEditCut"));
    QCOMPARE(BinClipboard::text(), QStringLiteral("mailto:a@example.org#mailto:a@example.org#"));
    QVERIFY(doc->CommitEdit(false));
    QVERIFY(stored(*doc, 1, kAddress).isNull());
  }

  void fieldsCopiedFromOneCardPasteIntoAnother() {
    UiFixture f;
    frmMain* from = openNameAddressNumber(f);
    QVERIFY(from);
    frmMain* to = openFields(f, {{"品名", fieldtype::kText, 20}, {"数量", fieldtype::kLong, 0}}, 2);
    QVERIFY(to && to != from);
    const QStringList toColumns = columns(*to);

    f.frame->activateDocument(from);
    f.focus(from->formSurface());
    from->setLayoutSelection({1, 2}, 1);
    QVERIFY(run(*from, "mnuEditCopy"));
    // Two selected fields go on the clipboard only as a field-items block, with no text.
    QVERIFY(BinClipboard::available(QString::fromLatin1(kFieldItemsMime)));
    QVERIFY(!BinClipboard::hasText());  // text only for one field

    f.frame->activateDocument(to);
    f.focus(to->formSurface());
    // Pasted before field 2 of the target, the two fields land between 品名 and 数量. Both become the
    // selection, with the first of them as the selected field.
    to->setLayoutSelection({2}, 2);
    QVERIFY(run(*to, "mnuEditPaste"));
    QCOMPARE(titles(*to), (QStringList{"品名", kName, kAddress, "数量"}));
    const std::vector<int> chain = to->document().model().fields().chain();
    QCOMPARE(to->document().model().selection(), (std::vector<int>{chain[1], chain[2]}));
    QCOMPARE(to->document().model().selectedField(), chain[1]);
    // No column is made: the pasted fields cannot show data here.
    QCOMPARE(columns(*to), toColumns);
    // The target has no columns for the pasted fields, so they show (接続できません) and no message is
    // shown.
    QCOMPARE(shownText(*to, chain[1]), QStringLiteral("(接続できません)"));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{});
    // One step.
    QVERIFY(to->history().undo());
    QCOMPARE(titles(*to), (QStringList{"品名", "数量"}));
  }

  void cutFieldsLeaveTheirColumnsAndPasteBack() {
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f);
    QVERIFY(doc);
    f.focus(doc->formSurface());
    doc->setLayoutSelection({2}, 2);
    QVERIFY(run(*doc, "mnuEditCut"));
    QCOMPARE(titles(*doc), (QStringList{kName, kNumber}));
    // Cutting a field removes it from the form but leaves its column in the table.
    QCOMPARE(columns(*doc), (QStringList{kName, kAddress, kNumber}));
    // The selection moves to field 3, the one after the cut field.
    QCOMPARE(doc->document().model().selection(), std::vector<int>{3});
    QCOMPARE(BinClipboard::text(), QStringLiteral("住所1"));  // one field: its text too

    // Pasted before the selected field, it shows its data again.
    QVERIFY(run(*doc, "mnuEditPaste"));
    QCOMPARE(titles(*doc), (QStringList{kName, kAddress, kNumber}));
    const int pasted = doc->document().model().fields().chain()[1];
    QCOMPARE(shownText(*doc, pasted), QStringLiteral("住所1"));
    // Two undos take back the paste and then the cut. Afterwards field 2 has a control again.
    QVERIFY(doc->history().undo());
    QVERIFY(doc->history().undo());
    QCOMPARE(titles(*doc), (QStringList{kName, kAddress, kNumber}));
    QVERIFY(doc->fieldControl(2));
  }

  void aDamagedBlockPastesNothing() {
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f);
    QVERIFY(doc);
    f.focus(doc->formSurface());
    doc->setLayoutSelection({1}, 1);
    // Bytes that do not decode, and a table value and a text value encoded as field items. Each
    // gives message 54 and changes neither the fields nor the history.
    const QByteArray damaged[] = {QByteArray("\x10\0\0\0abc", 7),
                                  encodeFieldItems(Value::table(65, 1)),
                                  encodeFieldItems(Value(QStringLiteral("x")))};
    for (const QByteArray& block : damaged) {
      BinClipboard::put(QString::fromLatin1(kFieldItemsMime), block);
      MessageSeam::clear();
      MessageSeam::answerNext(0);
      QVERIFY(run(*doc, "mnuEditPaste"));
      QCOMPARE(MessageSeam::shownNumbers(), QList<int>{54});
      QCOMPARE(titles(*doc), (QStringList{kName, kAddress, kNumber}));
    }
    QVERIFY(!doc->history().canUndo());
  }

  void theEditMenuFollowsTheFocus() {
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f);
    QVERIFY(doc);
    // Field 2 shows its data as a hyperlink.
    showAs(*doc, 2, displayform::kHyperlink);
    enum Focus { List, Surface, SurfaceSelected, TextSelected, TextBare, Link, CardTabs };
    struct Case {
      const char* name;
      Focus focus;
      bool clipboardText, fieldItems;
      // cut, copy, paste, paste special, delete, select field, select all, find, delete sheet
      QList<bool> states;
    };
    // Each list of states follows the order of names below.
    const Case cases[] = {
        {"list", List, true, false, {1, 1, 1, 0, 1, 0, 0, 1, 0}},
        {"list, no text", List, false, true, {1, 1, 0, 0, 1, 0, 0, 1, 0}},
        {"surface, nothing selected", Surface, true, false, {0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"surface, field items", Surface, false, true, {0, 0, 1, 0, 0, 0, 1, 0, 0}},
        {"surface, a field selected", SurfaceSelected, false, false, {1, 1, 0, 0, 1, 0, 1, 1, 0}},
        {"text selected", TextSelected, true, false, {1, 1, 1, 0, 1, 1, 1, 1, 0}},
        {"text, no selection", TextBare, false, true, {0, 0, 0, 0, 0, 1, 1, 1, 0}},
        {"hyperlink", Link, true, false, {1, 1, 1, 0, 1, 1, 1, 0, 0}},
        {"hyperlink, no text", Link, false, true, {1, 1, 0, 0, 1, 1, 1, 0, 0}},
        {"card tabs", CardTabs, true, true, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    const char* names[] = {"mnuEditCut",     "mnuEditCopy",   "mnuEditPaste", "mnuEditPasteSpecial", "mnuEditDel",
                           "mnuEditSelField", "mnuEditSelAll", "mnuEditFind",  "mnuEditDelSheet"};
    for (const Case& c : cases) {
      BinClipboard::clear();
      // A field-items block may carry text "t" as well; an empty QString gives none.
      if (c.fieldItems)
        BinClipboard::put(QString::fromLatin1(kFieldItemsMime), QByteArray("x"), c.clipboardText ? "t" : QString());
      else if (c.clipboardText)
        BinClipboard::putText(QStringLiteral("t"));
      // The layout selection is cleared before each case so it does not carry into the next.
      doc->setLayoutSelection({}, 0);
      switch (c.focus) {
        case List:
          enter(f, *doc, 0);
          break;
        case Surface:
          f.focus(doc->formSurface());
          break;
        case SurfaceSelected:
          f.focus(doc->formSurface());
          doc->setLayoutSelection({1}, 1);
          break;
        case TextSelected:
          enter(f, *doc, 1);  // its text selected
          break;
        case TextBare:
          enter(f, *doc, 1);
          // The first focus widget is taken as field 1's QLineEdit. deselect leaves no selected
          // text, so cut and copy are off.
          static_cast<QLineEdit*>(doc->fieldControl(1)->focusWidgets().first())->deselect();
          break;
        case Link:
          enter(f, *doc, 2);
          break;
        case CardTabs:
          f.focus(doc->cardTabs());
          break;
      }
      // Menu states are recomputed on request here instead of waiting for them to update.
      doc->updateMenuStates();
      QList<bool> states;
      for (const char* name : names) states << doc->menuAction(QString::fromLatin1(name))->isEnabled();
      QVERIFY2(states == c.states, c.name);
      // "ﾚｺｰﾄﾞの削除(&R)" and "ｼﾞｬﾝﾌﾟ(&G)..." whatever the focus.
      QVERIFY(doc->menuAction(QStringLiteral("mnuEditDelRec"))->isEnabled());
      QVERIFY(doc->menuAction(QStringLiteral("mnuEditJump"))->isEnabled());
    }
  }

  void textFieldsCopyAndPasteTheirSelection() {
    for (int form : {displayform::kTextLine, displayform::kTextMulti, displayform::kWideText}) {
      UiFixture f;
      frmMain* doc = openNameAddressNumber(f);
      QVERIFY(doc);
      showAs(*doc, 2, form);
      enter(f, *doc, 1);  // "名前1" selected
      QVERIFY(run(*doc, "mnuEditCopy"));
      QCOMPARE(BinClipboard::text(), QStringLiteral("名前1"));
      enter(f, *doc, 2);
      // The dynamic_cast skips forms whose control is not a TextFieldControl; for those nothing is
      // selected.
      if (auto* text = dynamic_cast<TextFieldControl*>(doc->fieldControl(2))) text->selectAll();
      doc->updateMenuStates();
      QVERIFY(run(*doc, "mnuEditPaste"));
      QCOMPARE(shownText(*doc, 2), QStringLiteral("名前1"));
      QVERIFY(doc->CommitEdit(false));
      QCOMPARE(storedText(*doc, 1, kAddress), QStringLiteral("名前1"));
      doc->runPendingTasks();
      // Cut takes the selection away.
      enter(f, *doc, 2);
      if (auto* text = dynamic_cast<TextFieldControl*>(doc->fieldControl(2))) text->selectAll();
      BinClipboard::clear();
      QVERIFY(run(*doc, "mnuEditCut"));
      QCOMPARE(BinClipboard::text(), QStringLiteral("名前1"));
      // Cut takes the selected text out of the box, leaving it empty.
      QCOMPARE(shownText(*doc, 2), QString());
      // And the keys, in the box that has the focus.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
      QCOMPARE(shownText(*doc, 2), QStringLiteral("名前1名前1"));
    }
  }
};

QY_UI_TEST(ClipboardTest)
#include "ClipboardTest.moc"
