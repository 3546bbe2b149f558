// Undo and redo of a document window's layout and structure changes: the
// values of deleted and altered fields come back, records deleted or edited
// in between are respected, and the history's kept values stay private and
// out of the saved file.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "document/FieldDefinitions.h"
#include "model/PrivateFolder.h"
#include "ui/document/EditHistory.h"
#include "ui/document/FieldCommands.h"
#include "ui/document/FormSurface.h"
#include "ui/document/HeadingListModel.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <optional>

using namespace qy;
using namespace qy::uitest;

namespace {

const QString kTable = QStringLiteral("名簿");
const QString kName = QStringLiteral("名前");
const QString kAddress = QStringLiteral("住所");

// This opens three records over 名前, 住所 and 番号, as the column and text checks below show.
frmMain* openThree(UiFixture& f, int rows = 3) { return openNameAddressNumber(f, rows); }

// Each wrapper returns whether the history had a step to take.
bool undo(frmMain& doc) { return doc.history().undo(); }
bool redo(frmMain& doc) { return doc.history().redo(); }

}  // namespace

class EditHistoryTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    // Each slot starts with no queued dialog handlers and no recorded messages.
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void aDeletedFieldComesBackWithItsValuesAndIndex() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    Database& db = *doc->document().database();
    db.createIndex(kTable, indexOver(kAddress, {kAddress}));
    const QStringList layout = titles(*doc);
    QVERIFY(!doc->history().canUndo());
    MessageSeam::answerNext(0);  // message 36: the index goes too
    // Field 2, 住所, is deleted with mode 3, which drops its data column. Mode 1 further down
    // removes only the frame.
    QVERIFY(doc->xFieldDel({2}, 3));
    QCOMPARE(columns(*doc), (QStringList{kName, QStringLiteral("番号")}));

    // One undo brings back the column, its values, its index, the layout titles and the control,
    // leaving nothing more to undo.
    QVERIFY(undo(*doc));
    QCOMPARE(columns(*doc), (QStringList{kName, kAddress, QStringLiteral("番号")}));
    QCOMPARE(texts(*doc, kAddress), (QStringList{"住所1", "住所2", "住所3"}));
    QCOMPARE(doc->document().database()->tableDef(kTable).indexes.size(), size_t(1));
    QCOMPARE(titles(*doc), layout);
    QVERIFY(doc->fieldControl(2));
    QCOMPARE(shownText(*doc, 2), QStringLiteral("住所1"));
    QVERIFY(!doc->history().canUndo());

    // Edited after coming back, deleted again and brought back again: the
    // edit is what comes back.
    typeInto(f, *doc, 2, QStringLiteral("new"));
    // Moving to the next record stores the typed value before the redo deletes the field again.
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QVERIFY(redo(*doc));
    QVERIFY(!columns(*doc).contains(kAddress));
    // This undo must restore the typed new, not the 住所1 kept by the first deletion.
    QVERIFY(undo(*doc));
    QCOMPARE(texts(*doc, kAddress), (QStringList{"new", "住所2", "住所3"}));
  }

  void aRecordDeletedMeanwhileGivesItsValuesToNoOtherRecord() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    MessageSeam::answerNext(0);
    QVERIFY(doc->xFieldDel({2}, 3));
    // The last record goes and a new one takes its row id.
    Database& db = *doc->document().database();
    // The direct SQL runs between deactivating and reactivating the table, the same bracket used
    // for the field update further on.
    doc->xTableDeActivate(false);
    db.execute(QStringLiteral("DELETE FROM [名簿] WHERE [名前] = '名前3'"));
    UiFixture::addRecord(*doc, kName, QStringLiteral("後から"));
    doc->xTableActivate(1);
    // The new record 後から takes the deleted record's row id, yet it must not receive 住所3.
    QVERIFY(undo(*doc));
    QCOMPARE(texts(*doc, kName), (QStringList{"名前1", "名前2", "後から"}));
    QCOMPARE(texts(*doc, kAddress), (QStringList{"住所1", "住所2", ""}));
  }

  void anAlteredAndRenamedFieldGoesBackToItsTypeNameAndValues() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    PropertyStore& s = doc->store();
    // The heading field and the sort order both name 名前, so the rename has two properties to carry
    // along.
    s.letInit(prop::kHeadingField, kDocumentId, Value(kName));
    s.letInit(prop::kSortOrder, kMainTableSheetId, Value(QStringLiteral("[名前] DESC")));
    FieldPropertyVector v;
    v.name = QStringLiteral("氏名");
    v.type = fieldtype::kMemo;
    QVERIFY(doc->xFieldAttributes(kName, v));
    // The rename reaches the heading field property at once.
    QCOMPARE(s.Init(prop::kHeadingField, kDocumentId).toText(), QStringLiteral("氏名"));

    QVERIFY(undo(*doc));
    const TableDef def = doc->document().database()->tableDef(kTable);  // kept while its field is read
    const FieldDef* back = def.field(kName);
    QVERIFY(back);
    // Undo restores text of size 20, the column's place, the values, both properties and the
    // field's data name.
    QCOMPARE(back->type, int(fieldtype::kText));
    QCOMPARE(back->size, 20);
    QCOMPARE(columns(*doc).first(), kName);
    QCOMPARE(texts(*doc, kName), (QStringList{"名前1", "名前2", "名前3"}));
    QCOMPARE(s.Init(prop::kHeadingField, kDocumentId).toText(), kName);
    QCOMPARE(s.Init(prop::kSortOrder, kMainTableSheetId).toText(), QStringLiteral("[名前] DESC"));
    QCOMPARE(doc->document().model().fields().dataNames(1), QStringList{kName});

    // Redo makes it a memo named 氏名 again, with the same values and heading.
    QVERIFY(redo(*doc));
    QCOMPARE(doc->document().database()->tableDef(kTable).field(QStringLiteral("氏名"))->type, int(fieldtype::kMemo));
    QCOMPARE(texts(*doc, QStringLiteral("氏名")), (QStringList{"名前1", "名前2", "名前3"}));
    QCOMPARE(s.Init(prop::kHeadingField, kDocumentId).toText(), QStringLiteral("氏名"));
  }

  void editsMadeAfterAChangeOfAFieldSurviveItsUndo() {
    // A rename keeps the field where it is; a new type brings back the
    // values nobody edited since.
    struct Case {
      const char* what;
      std::optional<int> type;
    };
    // There are two runs: one only renames (type left empty) and one also makes the field a memo.
    for (const Case& c : {Case{"renamed", std::nullopt}, Case{"renamed and made a memo", fieldtype::kMemo}}) {
      UiFixture f;
      frmMain* doc = openThree(f);
      QVERIFY(doc);
      FieldPropertyVector v;
      v.name = QStringLiteral("氏名");
      v.type = c.type;
      QVERIFY2(doc->xFieldAttributes(kName, v), c.what);
      // Record 1 is edited and a record is added after the change; both must outlive the undo.
      typeInto(f, *doc, 1, QStringLiteral("edited"));
      QVERIFY(doc->xTableNavi(NaviMode::Next));
      UiFixture::addRecord(*doc, QStringLiteral("氏名"), QStringLiteral("added"));
      QVERIFY2(undo(*doc), c.what);
      // After undo there are the edited first row, the two untouched rows and the added one, under
      // the old name and text type.
      QCOMPARE(texts(*doc, kName), (QStringList{"edited", "名前2", "名前3", "added"}));
      QCOMPARE(doc->document().database()->tableDef(kTable).field(kName)->type, int(fieldtype::kText));
      QVERIFY2(redo(*doc), c.what);
      QCOMPARE(texts(*doc, QStringLiteral("氏名")), (QStringList{"edited", "名前2", "名前3", "added"}));
    }
  }

  void newValuesOfAFieldGoBackWhereTheyAre() {
    // What replacing or converting the values of a field records.
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    Database& db = *doc->document().database();
    db.createIndex(kTable, indexOver(kAddress, {kAddress}));
    {
      // The step names 住所 as the field whose values it records. Everything between its
      // construction and done() becomes one step.
      EditHistory::Step step(doc->history(), true, {kAddress});
      doc->xTableDeActivate(false);
      db.execute(QStringLiteral("UPDATE [名簿] SET [住所] = 'x' & [住所]"));
      doc->xTableActivate(1);
      step.done();
    }
    QCOMPARE(texts(*doc, kAddress), (QStringList{"x住所1", "x住所2", "x住所3"}));
    // Field 2 of record 1 is typed over after the step.
    typeInto(f, *doc, 2, QStringLiteral("edited"));
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QVERIFY(undo(*doc));
    // Undo restores the other two addresses but keeps the edit, and the column order and the one
    // index stay as they were.
    QCOMPARE(texts(*doc, kAddress), (QStringList{"edited", "住所2", "住所3"}));
    QCOMPARE(columns(*doc), (QStringList{kName, kAddress, QStringLiteral("番号")}));
    QCOMPARE(db.tableDef(kTable).indexes.size(), size_t(1));
    QVERIFY(redo(*doc));
    // Redo puts the x prefix back only where nobody edited since.
    QCOMPARE(texts(*doc, kAddress), (QStringList{"edited", "x住所2", "x住所3"}));
  }

  void countersComeBackWithoutDuplicateNumbers() {
    UiFixture f;
    int fid = 0;
    frmMain* doc = openCounterWithGap(f, fid);
    QVERIFY(doc);
    const QString counter = QStringLiteral("番号");
    // Restructuring renumbers the counter from the gap to 1 and 2.
    QVERIFY(doc->xFieldRestruct(counter));
    QCOMPARE(texts(*doc, counter), (QStringList{"1", "2"}));
    UiFixture::addRecord(*doc, kName, QStringLiteral("後から"));
    QCOMPARE(texts(*doc, counter), (QStringList{"1", "2", "3"}));
    QVERIFY(undo(*doc));
    // Undo brings back the old numbers 1 and 3 and moves the added record to 4, past the largest,
    // so no number repeats.
    QCOMPARE(texts(*doc, counter), (QStringList{"1", "3", "4"}));
    QVERIFY(doc->document().database()->tableDef(kTable).field(counter)->isCounter());
    // And the counter's insertion before it.
    QVERIFY(undo(*doc));
    QVERIFY(!columns(*doc).contains(counter));
    // With the counter's insertion undone, one title is left.
    QCOMPARE(titles(*doc).size(), 1);
  }

  void aNameWithPercentSignsKeepsItsOwnValues() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"得点%2", fieldtype::kText, 20}, {"得点1", fieldtype::kText, 20}}, 2);
    QVERIFY(doc);
    MessageSeam::answerNext(0);
    // Deleting and restoring field 1 must not mix values between 得点%2 and 得点1.
    QVERIFY(doc->xFieldDel({1}, 3));
    QVERIFY(undo(*doc));
    QCOMPARE(texts(*doc, QStringLiteral("得点%2")), (QStringList{"得点%21", "得点%22"}));
    QCOMPARE(texts(*doc, QStringLiteral("得点1")), (QStringList{"得点11", "得点12"}));
  }

  void layoutStepsGoBackAndForthInOrder() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    FieldTable& t = doc->document().model().fields();
    struct Change {
      const char* what;
      std::function<void()> make;
    };
    const std::vector<Change> changes = {
        {"move", [&] {
           doc->setLayoutSelection({3}, 3);
           QVERIFY(doc->FieldSelectionMove(1, 0));
         }},
        {"format", [&] {
           doc->setLayoutSelection({1}, 1);
           Value format = doc->xFieldPropertyCommon();
           format.setAt(fieldcol::kBackColour, Value::int32(0x00C0FF));
           doc->xFieldPropertyArray(format);
         }},
        {"insert", [&] { doc->mnuInsFdQuick(2); }},
        {"frame only", [&] { QVERIFY(doc->xFieldDel({2}, 1)); }},
        {"form", [&] {
           // The form colour is changed inside a step made by hand, with false where the
           // field-value step above passed true.
           EditHistory::Step step(doc->history(), false);
           doc->store().letInit(prop::kBackColour, kFormSheetId, Value::int32(0x654321));
           doc->xFormProperty(false);
           step.done();
         }},
    };
    // The starting colour is set outside any step, so the undos below must end at 0x123456.
    doc->store().letInit(prop::kBackColour, kFormSheetId, Value::int32(0x123456));
    // The field table and the form's colour.
    // (Without where the last drawing put the fields.)
    const auto state = [&] {
      return Value::list({EditHistory::withoutDrawing(t.toArray()), doc->store().Init(prop::kBackColour, kFormSheetId)});
    };
    // states[0] is the start, and each change appends the state after it.
    std::vector<Value> states{state()};
    std::vector<QStringList> tables{columns(*doc)};
    for (const Change& c : changes) {
      c.make();
      states.push_back(state());
      tables.push_back(columns(*doc));
      // A change that left the state alone would make its undo check below meaningless.
      QVERIFY2(states.back() != states[states.size() - 2], c.what);
    }
    // One step per change, five in all.
    QCOMPARE(doc->history().size(), changes.size());
    // The undos run in reverse order, each returning the field table, the colour and the columns
    // to what they were before that change.
    for (size_t i = changes.size(); i > 0; --i) {
      QVERIFY2(undo(*doc), changes[i - 1].what);
      QVERIFY2(state() == states[i - 1], changes[i - 1].what);
      QCOMPARE(columns(*doc), tables[i - 1]);
    }
    QCOMPARE(doc->store().Init(prop::kBackColour, kFormSheetId).toInt(), 0x123456);
    for (size_t i = 0; i < changes.size(); ++i) {
      QVERIFY2(redo(*doc), changes[i].what);
      QVERIFY2(state() == states[i + 1], changes[i].what);
    }
    QCOMPARE(doc->store().Init(prop::kBackColour, kFormSheetId).toInt(), 0x654321);
    // Every field shown has its control, and no other is left on the form.
    for (int fid : t.chain()) QVERIFY(doc->fieldControl(fid));
    int boxes = 0;
    // Direct children with the four control names are counted; the count must equal the number of
    // fields in the chain.
    for (QWidget* w : doc->formSurface()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      boxes += QStringList{"txwFD", "txtsFD", "txtmFD", "picFD"}.contains(w->objectName());
    QCOMPARE(boxes, int(t.chain().size()));
    // A new step after undoing forgets what was undone.
    QVERIFY(undo(*doc));
    QVERIFY(undo(*doc));
    // After two undos, a new insertion drops both undone steps: 5 - 2 + 1 = 4 steps remain.
    doc->mnuInsFdQuick(1);
    QVERIFY(!doc->history().canRedo());
    QCOMPARE(doc->history().size(), changes.size() - 1);
  }

  void aFieldsNewDesignAndItsNewDataFieldGoBack() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    FieldTable& t = doc->document().model().fields();
    t.setXField(fieldcol::kReadingField, 2, Value(kName));  // 住所 reads its kana from 名前
    const Value before = t.toArray();
    // A new data field is made first and its name returned; it is undone on its own step.
    const QString made = doc->fieldCommands().xDataFieldNew();
    QVERIFY(!made.isEmpty());
    // Field 1 is redesigned as 氏名 over 名前 and the new data field, with a space between.
    doc->fieldCommands().xFieldDesign(1, FieldDesign{QStringLiteral("氏名"), {kName, made}, Value(QStringLiteral(" ")), false});
    // Field 2's reading reference follows the new title.
    QCOMPARE(t.xField(fieldcol::kReadingField, 2).toText(), QStringLiteral("氏名"));
    // The first undo reverts the design only, so the new column is still there; the second removes
    // it.
    QVERIFY(undo(*doc));
    QCOMPARE(titles(*doc).first(), kName);
    QCOMPARE(t.dataNames(1), QStringList{kName});
    QCOMPARE(t.xField(fieldcol::kReadingField, 2).toText(), kName);
    QVERIFY(columns(*doc).contains(made));
    QVERIFY(undo(*doc));
    QVERIFY(!columns(*doc).contains(made));
    QCOMPARE(t.xField(fieldcol::kTitle, 1), before.at(fieldcol::kTitle, 1));
  }

  void indexesMadeAfterAFieldFollowItBackAndForth() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    const auto indexes = [&] {
      QStringList names;
      for (const IndexDef& i : doc->document().database()->tableDef(kTable).indexes) names << i.name;
      return names;
    };
    doc->mnuInsFdQuick(1);
    // The quick insertion adds its column last.
    const QString made = columns(*doc).last();
    QVERIFY(doc->fieldCommands().xIndexesChange({made, kName}, {}));
    QCOMPARE(indexes(), (QStringList{made, kName}));
    // Both indexes go with one undo, and the field with the next. Two redos bring back the field
    // first, then both indexes.
    QVERIFY(undo(*doc));
    QCOMPARE(indexes(), QStringList());
    QVERIFY(undo(*doc));
    QVERIFY(!columns(*doc).contains(made));
    QVERIFY(redo(*doc));
    QVERIFY(redo(*doc));
    QCOMPARE(indexes(), (QStringList{made, kName}));
    // An index the engine refuses is shown and the others are still made.
    QVERIFY(doc->fieldCommands().xIndexesChange({QStringLiteral("無い"), kAddress}, {}));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{22});
    QVERIFY(indexes().contains(kAddress));
  }

  void failedOrCancelledCommandsRecordNothing() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    FieldPropertyVector bad;
    bad.type = fieldtype::kLong;  // "名前1" is no number
    // The failed change reports false.
    QVERIFY(!doc->xFieldAttributes(kName, bad));
    MessageSeam::answerNext(2);  // message 31 cancelled
    f.focus(doc->formSurface());
    doc->setLayoutSelection({1}, 1);
    doc->mnuEditDel();
    // The cancelled deletion keeps all three columns, and neither command left a step.
    QCOMPARE(columns(*doc).size(), 3);
    QVERIFY(!doc->history().canUndo());
  }

  void theKeysUndoTypingInABoxAndTheLayoutElsewhere() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    // The quick insertion is the step the keys will undo and redo.
    doc->mnuInsFdQuick(1);
    QCOMPARE(titles(*doc).size(), 4);
    QAction* undoEntry = doc->menuAction(QStringLiteral("mnuEditUndo"));
    QVERIFY(undoEntry->isEnabled());
    // Typing in a field: Ctrl+Z takes the typing back, not the field.
    typeInto(f, *doc, 1, QStringLiteral("xy"));
    // The key goes to field 1's own editor widget.
    QWidget* box = doc->fieldControl(1)->focusWidgets().first();
    // The first Ctrl+Z takes back the typing in the box, leaving the fourth field and the old
    // text.
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(titles(*doc).size(), 4);
    QCOMPARE(shownText(*doc, 1), QStringLiteral("名前1"));
    // Nothing typed left to take back: the same keys reach the history.
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(titles(*doc).size(), 3);
    QVERIFY(!undoEntry->isEnabled() || doc->focusKind() == FocusKind::Field);
    f.focus(doc->formSurface());
    // Ctrl+Y on the form surface redoes the insertion.
    QTest::keyClick(doc->formSurface(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(titles(*doc).size(), 4);
  }

  void keptValuesArePrivateOutOfTheSavedFileAndGoWithTheWindow() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    MessageSeam::answerNext(0);
    QVERIFY(doc->xFieldDel({2}, 3));
    QStringList vaults;
    // Each history file in the private folder must have no read or write bits for group or others.
    for (const QFileInfo& fi : QDir(privateFolder()).entryInfoList({QStringLiteral("history-*")}, QDir::Files)) {
      vaults << fi.filePath();
      QCOMPARE(fi.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
               QFile::Permissions());
    }
    // One deletion makes one file.
    QCOMPARE(vaults.size(), 1);
    // Saving opens the database again: the history carries on.
    const QString path = f.path(QStringLiteral("保存.qyp"));
    QVERIFY(doc->menuFileSaveAs(path));
    QVERIFY(undo(*doc));
    QCOMPARE(texts(*doc, kAddress), (QStringList{"住所1", "住所2", "住所3"}));
    QVERIFY(doc->menuFileSave());
    {
      // The saved database lies beside the .qyp file, and neither the history's tables nor p1 may
      // appear in it.
      auto saved = Database::open(QFileInfo(path).dir().filePath(QStringLiteral("保存.sqlite")), true);
      const QStringList tables = saved->tableNames();
      QVERIFY(tables.filter(QStringLiteral("qyvault"), Qt::CaseInsensitive).isEmpty());
      QVERIFY(!tables.contains(QStringLiteral("p1")));
    }
    // Closing every window removes the history file.
    f.closeAll();
    QVERIFY(!QFileInfo::exists(vaults.first()));
  }

  void aStoppedProgramsKeptValuesGoAtTheNextStart() {
    QProcess ended;
    // The pid of a process that has finished stands for a program that stopped.
    ended.start(QStringLiteral("/bin/true"), {});
    const qint64 pid = ended.processId();
    QVERIFY(ended.waitForFinished());
    const QDir folder(privateFolder());
    const QString left = folder.filePath(QStringLiteral("history-%1-x.db").arg(pid));
    const QString ours = folder.filePath(QStringLiteral("history-%1-y.db").arg(QCoreApplication::applicationPid()));
    // One file is named with the ended pid and one with this process's pid; only the first counts
    // as left over.
    for (const QString& path : {left, ours}) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(EditHistory::removeLeftOvers(), 1);
    QVERIFY(!QFileInfo::exists(left));
    // Our own file is still there and is removed by hand.
    QVERIFY(QFile::remove(ours));
  }
};

QY_UI_TEST(EditHistoryTest)
#include "EditHistoryTest.moc"
