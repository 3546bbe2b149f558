// The data tools of the document window: character conversion of field
// values (undone with the history), the fields' language, the check list
// and its transaction, and compaction and repair of the working copy.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "document/Lifecycle.h"
#include "document/WorkingCopy.h"
#include "support/MemorySettings.h"
#include "ui/document/EditHistory.h"
#include "ui/document/FormSurface.h"
#include "ui/document/dlgFormStrConv.h"
#include "ui/document/dlgTolCP.h"
#include "ui/document/dlgTolCheckTable.h"
#include "ui/document/dlgTolFieldFill.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/dlgTolUtility.h"
#include "ui/shell/ProgressWindows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace qy;
using namespace qy::uitest;

namespace {

const QString kTable = QStringLiteral("名簿");
const QString kName = QStringLiteral("名前");
const QString kReading = QStringLiteral("読み");
const QString kDone = QStringLiteral("済");

// Row is 1-based, so row 3 moves the recordset to absolute position 2. The value is written
// through its own recordset, so callers commit or move before they read the form.
void setText(frmMain& doc, int row, const QString& field, const Value& v) {
  auto rs = doc.document().database()->openRecordset(kTable);
  rs->setAbsolutePosition(row - 1);
  rs->edit();
  rs->setValue(field, v);
  rs->update();
}

// Runs the conversion with these options (group, index) on the target.
void convert(frmMain& doc, std::vector<std::pair<int, int>> options, int target) {
  // The handler is queued before the menu command opens the dialog, and ModalSeam runs it in place
  // of a user. Target counts from 1 while the combo box counts from 0, so target 1 selects index
  // 0.
  ModalSeam::push([options, target](QDialog& d) {
    auto& c = static_cast<dlgFormStrConv&>(d);
    for (auto [group, index] : options) c.option(group, index)->setChecked(true);
    c.targetBox()->setCurrentIndex(target - 1);
    c.accept();
  });
  doc.mnuFormStrConv();
}

// A file that cannot be opened gives an empty array, so it compares equal to an empty file.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Spoils the header of a page three quarters into the file, where the
// records' pages lie: SQLite finds the page damaged when it reads it.
void damage(const QString& path) {
  QFile f(path);
  // QVERIFY inside a void helper returns only from the helper. The failure is still recorded for
  // the calling test.
  QVERIFY(f.open(QIODevice::ReadWrite));
  // The offset is rounded down to a 4096-byte page boundary. For a 1,000,000-byte file, 750000 /
  // 4096 = 183 pages, so the eight bytes go at offset 749568, the start of that page.
  QVERIFY(f.seek(f.size() * 3 / 4 / 4096 * 4096));
  f.write(QByteArray(8, '\xAB'));
}

}  // namespace

class DataToolsTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    // Qt Test calls init before every test slot. Clearing both seams means each test's checks of
    // shown messages and pending handlers start from nothing.
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void everyOptionConvertsTheCurrentRecordByItsCode() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 40}}, 2);
    QVERIFY(doc);
    using G = dlgFormStrConv;
    // Code is what xConv reports for the single option checked. Before and after are record 1's
    // text around that conversion.
    struct Case {
      int group, index, code;
      const char16_t* before;
      const char16_t* after;
    } cases[] = {
        {G::Letters, 0, 0, u"aBc dEF", u"aBc dEF"},
        {G::Letters, 1, 2, u"aBc dEF", u"abc def"},
        {G::Letters, 2, 1, u"aBc dEF", u"ABC DEF"},
        {G::Letters, 3, 3, u"aBc dEF", u"Abc Def"},
        {G::Kana, 1, 16, u"ひらがなカナ", u"ヒラガナカナ"},
        {G::Kana, 2, 32, u"カタカナかな", u"かたかなかな"},
        {G::Width, 1, 8, u"ＡＢＣ　カナ", u"ABC ｶﾅ"},
        {G::Width, 2, 4, u"ABC ｶﾞﾅ", u"ＡＢＣ　ガナ"},
    };
    // Each case resets record 1 and runs the dialog on the current record. It then compares the
    // stored text, the shown text and the untouched second record.
    for (const Case& c : cases) {
      const QString before = QString::fromUtf16(c.before);
      setText(*doc, 1, kName, Value(before));
      // The text was written behind the form, so the edit is committed and record 1 entered before
      // the dialog opens.
      doc->CommitEdit(true);
      enter(f, *doc, 1);
      // This is the history size before the run. The first case, code 0, leaves aBc dEF as it is
      // and must add no step; every other case adds exactly one.
      const size_t steps = doc->history().size();
      int code = -1;
      // Capturing by reference works because the handler runs inside mnuFormStrConv, while c and
      // code are still alive.
      ModalSeam::push([&](QDialog& d) {
        auto& dialog = static_cast<dlgFormStrConv&>(d);
        dialog.option(c.group, c.index)->setChecked(true);
        // Index 0 is the current record, which is why the second record's name must stay 名前2.
        dialog.targetBox()->setCurrentIndex(0);
        code = dialog.xConv();
        dialog.accept();
      });
      doc->mnuFormStrConv();
      QCOMPARE(code, c.code);
      QCOMPARE(storedText(*doc, 1, kName), QString::fromUtf16(c.after));
      QCOMPARE(shownText(*doc, 1), QString::fromUtf16(c.after));
      QCOMPARE(storedText(*doc, 2, kName), QStringLiteral("名前2"));  // the other record is left
      // Nothing converted, nothing to undo.
      QCOMPARE(doc->history().size(), c.code == 0 ? steps : steps + 1);
    }
    // None of the eight conversions may show a message box.
    QVERIFY(MessageSeam::shownNumbers().isEmpty());
  }

  void theWholeSheetKeepsWhatNoLongerFitsAndUndoBringsBackEveryValue() {
    UiFixture f;
    // "名前10" and on take 8 bytes in full width, more than the 6 the field holds.
    frmMain* doc = openFields(
        f, {{"名前", fieldtype::kText, 6}, {"読み", fieldtype::kText, 20}, {"番号", fieldtype::kLong, 0}}, 12);
    QVERIFY(doc);
    // A number's text form turns wide and is read back as the same number.
    doc->document().database()->execute(QStringLiteral("UPDATE [名簿] SET [読み] = 'ﾔﾏﾀﾞ ﾀﾛｳ', [番号] = 1234"));
    // Record 3's reading is made null so that the checks below can see a null survive both the
    // conversion and the undo.
    setText(*doc, 3, kReading, Value::null());
    doc->CommitEdit(true);
    // These snapshots are taken before converting and compared after the undo.
    const QStringList names = texts(*doc, kName);
    const QStringList readings = texts(*doc, kReading);
    f.focus(doc->formSurface());
    // All three fields are selected, so the run reaches the two text fields and the number field
    // alike.
    doc->setLayoutSelection({1, 2, 3}, 1);
    convert(*doc, {{dlgFormStrConv::Width, 2}, {dlgFormStrConv::Kana, 1}}, dlgFormStrConv::kWholeSheet);

    // A single message, number 20, is shown even though three names were skipped.
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{20});
    QVERIFY(MessageSeam::shown().front().text.contains(QString::fromUtf16(u"いくつかの項目は変換されませんでした。")));
    const QStringList converted = texts(*doc, kName);
    for (int i = 0; i < 12; ++i)
      QCOMPARE(converted[i], i < 9 ? QStringLiteral("名前") + QChar(char16_t(u'１' + i)) : names[i]);
    // The half-width reading and its space widen in every record except record 3. Its null
    // compares as an empty string here and is checked as a real null on the next line.
    QStringList expected(12, QString::fromUtf16(u"ヤマダ　タロウ"));
    expected[2] = QString();
    QCOMPARE(texts(*doc, kReading), expected);
    QVERIFY(stored(*doc, 3, kReading).isNull());
    // The control of field 2 on the current card shows the converted reading as well.
    QCOMPARE(shownText(*doc, 2), QString::fromUtf16(u"ヤマダ　タロウ"));
    QCOMPARE(texts(*doc, QStringLiteral("番号")), QStringList(12, QStringLiteral("1234")));

    // One undo reverts both fields in all twelve records while record 3's null stays null. Redo
    // then brings back the converted names.
    QVERIFY(doc->history().undo());
    QCOMPARE(texts(*doc, kName), names);
    QCOMPARE(texts(*doc, kReading), readings);
    QVERIFY(stored(*doc, 3, kReading).isNull());
    QVERIFY(doc->history().redo());
    QCOMPARE(texts(*doc, kName), converted);
  }

  void cancellingTheProgressWindowStopsAtTheNextTenRecords() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}}, 25);
    QVERIFY(doc);
    enter(f, *doc, 1);
    ModalSeam::push([](QDialog& d) {
      auto& dialog = static_cast<dlgFormStrConv&>(d);
      dialog.option(dlgFormStrConv::Width, 2)->setChecked(true);
      // Target index 1 takes every record, unlike index 0 in the first test. Cancelling is
      // therefore the only reason for any record to be left unconverted.
      dialog.targetBox()->setCurrentIndex(1);
      // Pressed as soon as the run lets events in.
      QTimer::singleShot(0, [] {
        // The handler finds the visible progress window among the top-level widgets and presses
        // its cancel button.
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* p = qobject_cast<dlgSubMsgEnhance*>(w); p && p->isVisible()) p->cancelButton()->click();
      });
      // The timer was armed before accept, so it fires only once the conversion loop lets events
      // through.
      dialog.accept();
    });
    doc->mnuFormStrConv();
    const QStringList now = texts(*doc, kName);
    // Record 10 (index 9) was converted and record 11 was not: the cancel took effect at the first
    // check after ten records.
    QCOMPARE(now[9], QStringLiteral("名前１０"));
    QCOMPARE(now[10], QStringLiteral("名前11"));
    // The records converted before the stop still form a step that can be undone.
    QVERIFY(doc->history().canUndo());
  }

  void oneFieldChangesInTheChosenRecordsOrTheFilteredOnesAndUndoBringsThemBack() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}, {"読み", fieldtype::kText, 20}, {"番号", fieldtype::kLong, 0}}, 6);
    QVERIFY(doc);
    const QStringList readings = texts(*doc, kReading);
    // Records 2 and 5 chosen in the heading list.
    QListView* list = doc->headingList();
    list->clearSelection();
    for (int row : {1, 4})
      list->selectionModel()->select(doc->headingModel()->index(row, 0), QItemSelectionModel::Select);
    // This helper queues a handler that sets up the field-fill dialog through choose and accepts
    // it, then opens the dialog from the menu.
    const auto fill = [&](const std::function<void(dlgTolFieldFill&)>& choose) {
      ModalSeam::push([choose](QDialog& d) {
        auto& dialog = static_cast<dlgTolFieldFill&>(d);
        choose(dialog);
        dialog.accept();
      });
      doc->mnuTolFieldFill();
    };
    fill([](dlgTolFieldFill& d) {
      // Counters and pictures are not offered; the choice is on by default.
      QCOMPARE(d.fieldBox()->count(), 3);
      QVERIFY(d.chosenButton()->isChecked());
      // The chosen-records button carries the number of selected records in its label, here two.
      QVERIFY(d.chosenButton()->text().contains(QStringLiteral("(2 ")));
      d.fieldBox()->setCurrentText(QString::fromUtf16(u"読み"));
      d.valueBox()->setText(QString::fromUtf16(u"ヤマダ"));
    });
    // One message, number 56, follows the fill.
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{56});
    QStringList expected = readings;
    expected[1] = expected[4] = QString::fromUtf16(u"ヤマダ");
    QCOMPARE(texts(*doc, kReading), expected);

    // Filtered to 名前1 (and 名前1x): a replacement in every shown record,
    // as text.
    list->clearSelection();
    doc->headingFilterBox()->setText(QStringLiteral("4"));
    // QTRY_COMPARE waits until the heading model has applied the filter, leaving the single row
    // 名前4.
    QTRY_COMPARE(doc->headingModel()->rowCount(), 1);
    fill([](dlgTolFieldFill& d) {
      // With nothing selected in the list, the all-records button is on and the chosen-records
      // button is disabled.
      QVERIFY(d.allButton()->isChecked());
      QVERIFY(!d.chosenButton()->isEnabled());
      d.fieldBox()->setCurrentText(QString::fromUtf16(u"名前"));
      d.replaceButton()->click();
      d.soughtBox()->setText(QString::fromUtf16(u"前４"));    // full width finds "前4"
      d.replacementBox()->setText(QStringLiteral("-four"));
    });
    // Only record 4 was shown, so it alone changes: the sought 前４ matched 前4, which became -four.
    QCOMPARE(texts(*doc, kName), QStringList({"名前1", "名前2", "名前3", "名-four", "名前5", "名前6"}));

    // A value the field cannot hold: the engine's message, nothing changed.
    doc->headingFilterBox()->clear();
    QTRY_COMPARE(doc->headingModel()->rowCount(), 6);
    // Messages are cleared so that the next check counts only the engine's refusal.
    MessageSeam::clear();
    fill([](dlgTolFieldFill& d) {
      d.fieldBox()->setCurrentText(QString::fromUtf16(u"番号"));
      d.valueBox()->setText(QStringLiteral("x"));
    });
    QCOMPARE(MessageSeam::shownNumbers().size(), 1);
    // The refused value leaves every number empty, with the filter cleared and all six records in
    // scope.
    QCOMPARE(texts(*doc, QStringLiteral("番号")), QStringList(6, QString()));
    fill([](dlgTolFieldFill& d) {
      d.fieldBox()->setCurrentText(QString::fromUtf16(u"番号"));
      d.valueBox()->setText(QStringLiteral("7"));
    });
    QCOMPARE(texts(*doc, QStringLiteral("番号")), QStringList(6, QStringLiteral("7")));
    // Field 3 on the current card shows the new number too.
    QCOMPARE(shownText(*doc, 3), QStringLiteral("7"));

    // Each change is one step of the history.
    QVERIFY(doc->history().undo());
    QCOMPARE(texts(*doc, QStringLiteral("番号")), QStringList(6, QString()));
    QVERIFY(doc->history().undo());
    QCOMPARE(texts(*doc, kName)[3], QStringLiteral("名前4"));
    QVERIFY(doc->history().undo());
    QCOMPARE(texts(*doc, kReading), readings);
    QVERIFY(doc->history().redo());
    QCOMPARE(texts(*doc, kReading), expected);
  }

  void theLanguageGoesToTheChosenFieldsAndTheDefaults() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}, {"読み", fieldtype::kText, 20}}, 1);
    QVERIFY(doc);
    FieldTable& t = doc->document().model().fields();
    // The two fields start with different code pages, so the dialog opens with none chosen.
    t.setXField(fieldcol::kCodePage, 1, Value::int16(932));
    t.setXField(fieldcol::kCodePage, 2, Value::int16(1252));
    f.focus(doc->formSurface());
    doc->setLayoutSelection({1, 2}, 1);
    ModalSeam::push([](QDialog& d) {
      auto& dialog = static_cast<dlgTolCP&>(d);
      // There are fourteen entries. Row 0 is the system default, row 13 holds 50000 as its user
      // data, and row 6 is stored as 1200.
      QCOMPARE(dialog.list()->count(), 14);
      QCOMPARE(dialog.list()->item(0)->text(), QString::fromUtf16(u"(ｼｽﾃﾑ既定の言語)"));
      QCOMPARE(dialog.list()->item(13)->data(Qt::UserRole).toInt(), 50000);
      QVERIFY(!dialog.codePage());  // the fields differ
      dialog.list()->setCurrentRow(6);  // Unicode
      dialog.accept();
    });
    doc->mnuTolCP();
    // Both selected fields receive the chosen code page.
    QCOMPARE(t.xField(fieldcol::kCodePage, 1).toInt(), 1200);
    QCOMPARE(t.xField(fieldcol::kCodePage, 2).toInt(), 1200);
    // Besides the fields, the form sheet's style defaults for the text-line display form receive
    // 1200.
    const Value defaults = doc->store().Init(prop::kStyleDefaults, kFormSheetId);
    QCOMPARE(defaults.at(fieldcol::kCodePage, displayform::kTextLine).toInt(), 1200);
    // Shared now, it is chosen when the dialog opens.
    ModalSeam::push([](QDialog& d) { QCOMPARE(static_cast<dlgTolCP&>(d).codePage(), std::optional<int>(1200)); });
    doc->mnuTolCP();
    // One undo brings field 2 back to 1252. The second opening, which the handler did not accept,
    // added no step.
    QVERIFY(doc->history().undo());
    QCOMPARE(t.xField(fieldcol::kCodePage, 2).toInt(), 1252);
  }

  void theConversionEntryNeedsAnActiveField() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}}, 1);
    QVERIFY(doc);
    f.focus(doc->formSurface());
    // With no field selected and no field entered, the conversion entry must be off.
    doc->setLayoutSelection({}, 0);
    doc->updateMenuStates();
    QAction* entry = doc->menuAction(QStringLiteral("mnuFormStrConv"));
    QVERIFY(!entry->isEnabled());
    // Selecting one field on the layout is enough to turn it on.
    doc->setLayoutSelection({1}, 1);
    doc->updateMenuStates();
    QVERIFY(entry->isEnabled());
    doc->setLayoutSelection({}, 0);
    // Entering record 1 with the layout selection empty also turns it on.
    enter(f, *doc, 1);
    doc->updateMenuStates();
    QVERIFY(entry->isEnabled());
    // The other three data tools are enabled in this state as well.
    for (const char* name : {"mnuTolCP", "mnuTolCheckTable", "mnuTolUtility"})
      QVERIFY(doc->menuAction(QString::fromLatin1(name))->isEnabled());
  }

  void theCheckListStoresTicksAndCancelRollsThemBack() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}, {"済", fieldtype::kBoolean, 0}}, 6);
    QVERIFY(doc);
    // A boolean field gets the check display form without being asked.
    QCOMPARE(doc->document().model().fields().xField(fieldcol::kDisplayForm, 2).toInt(), int(displayform::kCheck));
    setText(*doc, 2, kDone, Value::boolean(true));
    // Moving to record 5 matters because the list opens with its current row at 4, the same
    // record.
    doc->xTableNavi(NaviMode::Absolute, QByteArray(), 5);
    // This reads every record's tick from a snapshot, in table order.
    const auto ticks = [&] {
      QList<bool> out;
      auto rs = doc->document().database()->openRecordset(kTable, Database::kSnapshot);
      for (; !rs->isEOF(); rs->moveNext()) out << rs->value(kDone).toBool();
      return out;
    };
    const QList<bool> before = ticks();
    ModalSeam::push([](QDialog& d) {
      auto& dialog = static_cast<dlgTolCheckTable&>(d);
      QCOMPARE(dialog.fieldBox()->currentText(), kDone);
      QListWidget* list = dialog.list();
      QCOMPARE(list->count(), 6);
      QCOMPARE(list->currentRow(), 4);
      QCOMPARE(list->item(0)->text(), QStringLiteral("名前1"));
      QCOMPARE(list->item(1)->checkState(), Qt::Checked);
      // The handler toggles two items and checks all of them, then rejects. The rejection must
      // undo all three changes together.
      list->item(0)->setCheckState(Qt::Checked);
      list->item(1)->setCheckState(Qt::Unchecked);
      dialog.checkAllButton()->click();
      for (int i = 0; i < 6; ++i) QCOMPARE(list->item(i)->checkState(), Qt::Checked);
      dialog.reject();
    });
    doc->mnuTolCheckTable();
    // Cancelling leaves the stored ticks exactly as before, check-all included.
    QCOMPARE(ticks(), before);
    ModalSeam::push([](QDialog& d) {
      auto& dialog = static_cast<dlgTolCheckTable&>(d);
      // Only row 4 (record 5) is ticked this time. Record 2 keeps its earlier tick, so indexes 1
      // and 4 are true.
      dialog.list()->item(4)->setCheckState(Qt::Checked);
      dialog.accept();
    });
    doc->mnuTolCheckTable();
    QCOMPARE(ticks(), (QList<bool>{false, true, false, false, true, false}));
    // The card shows what the list stored.
    doc->runPendingTasks();
    QVERIFY(doc->records()->value(kDone).toBool());
  }

  void compactingShowsBothSizesAndKeepsTheRecordsAndTheRecovery() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 200}}, 400);
    QVERIFY(doc);
    Database& db = *doc->document().database();
    // Each name gains 140 x's to make the rows large. The delete keeps only names whose number
    // after 名前 is 50 or less: 名前51xxx… gives Val 51 and goes. That leaves 50 of 400 rows and free
    // space for the compaction.
    db.execute(QStringLiteral("UPDATE [名簿] SET [名前] = [名前] & Replace(Space(140), ' ', 'x')"));
    db.execute(QStringLiteral("DELETE FROM [名簿] WHERE Val(Mid([名前], 3)) > 50"));
    doc->CommitEdit(true);
    const qint64 left = UiFixture::countIn(doc->document().workingCopy(), kTable);
    // A conversion to undo: compacting numbers the rows afresh.
    enter(f, *doc, 1);
    // Letters option 2 turns record 1 upper case, so 名前1xxx… becomes 名前1XXX…, as checked after
    // compacting.
    convert(*doc, {{dlgFormStrConv::Letters, 2}}, dlgFormStrConv::kCurrentRecord);
    QVERIFY(doc->history().canUndo());
    const QString copy = doc->document().workingCopy();
    const QString source = doc->store().Init(prop::kSourcePath, kDocumentId).toText();
    const QByteArray sourceBytes = bytesOf(source);
    qint64 before = 0, after = 0;
    // The sizes are read just before and after the compact button, while the dialog is still up.
    ModalSeam::push([&](QDialog& d) {
      auto& dialog = static_cast<dlgTolUtility&>(d);
      before = QFileInfo(copy).size();
      dialog.compactButton()->click();
      after = QFileInfo(copy).size();
      dialog.closeButton()->click();
    });
    doc->mnuTolUtility();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{41});
    QVERIFY(after < before);
    // Both sizes are shown in whole KiB by integer division; a copy of 10,239 bytes shows as 9.
    QCOMPARE(MessageSeam::shown().front().text,
             QString::fromUtf16(u"最適化が終了しました。\n\n最適化前のｻｲｽﾞは %1Kbyte, 現在のｻｲｽﾞは %2KByteです。")
                 .arg(before / 1024)
                 .arg(after / 1024));
    // No temporary compaction file may be left beside the working copy.
    QVERIFY(!QFileInfo::exists(copy + QStringLiteral(".qycompact")));
    QCOMPARE(QFile::permissions(copy) & 0x0077, QFileDevice::Permissions());  // the owner's alone
    QVERIFY(doc->records() && doc->records()->isOpen());
    // The same number of rows, 50, remains after compacting.
    QCOMPARE(UiFixture::countIn(copy, kTable), left);
    QCOMPARE(storedText(*doc, 1, kName), QStringLiteral("名前1") + QString(140, u'X'));
    // The conversion made before compacting can no longer be undone.
    QVERIFY(!doc->history().canUndo());
    QCOMPARE(bytesOf(source), sourceBytes);  // the user's file waits for a save
    // A crash now: the next start knows the new file as this working copy
    // and restores it.
    test::MemorySettings settings;
    // Fresh settings receive only the recovery entries that name this working copy, as a later
    // start would find them.
    for (const RecoveryRecord& r : recoveryRecords(f.frame->persisted()))
      if (r.workingCopy == copy) settings.write(QStringLiteral("Quillory"), r.key, f.frame->persisted().read(QStringLiteral("Quillory"), r.key, QString()));
    const std::vector<RecoveryRecord> restored = takeRecoverableWorkingCopies(settings);
    // Exactly one working copy is recoverable, and its file is still in place.
    QCOMPARE(restored.size(), size_t(1));
    QVERIFY(QFileInfo::exists(copy));
  }

  void aDamagedWorkingCopyIsLeftAsItWasUntilItIsRepaired() {
    UiFixture f;
    // With 5000 records the file has many pages, so the damage lands among the records.
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}}, 5000);
    QVERIFY(doc);
    const QString copy = doc->document().workingCopy();
    const QString source = doc->store().Init(prop::kSourcePath, kDocumentId).toText();
    const QByteArray sourceBytes = bytesOf(source);
    ModalSeam::push([&](QDialog& d) {
      auto& dialog = static_cast<dlgTolUtility&>(d);
      // The database is closed while the dialog is up.
      damage(copy);
      // The damaged bytes are kept to show that the failed compaction writes nothing.
      const QByteArray damaged = bytesOf(copy);
      dialog.compactButton()->click();
      // Compacting the damaged copy shows message 54 and leaves the file's bytes alone, with no
      // temporary file.
      QCOMPARE(MessageSeam::shownNumbers(), QList<int>{54});
      QCOMPARE(bytesOf(copy), damaged);
      QVERIFY(!QFileInfo::exists(copy + QStringLiteral(".qycompact")));
      dialog.repairButton()->click();
      dialog.compactButton()->click();
      // Repair shows 42, and the compaction after it succeeds with 41, the number seen after the
      // good compaction above.
      QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{54, 42, 41}));
      dialog.closeButton()->click();
    });
    doc->mnuTolUtility();
    // Every queued handler must have been used.
    QCOMPARE(ModalSeam::pending(), 0);
    QVERIFY(doc->records() && doc->records()->isOpen());
    const qint64 count = UiFixture::countIn(copy, kTable);
    // Some records are gone with the damaged page, but the repaired copy still holds some.
    QVERIFY(count > 0 && count < 5000);
    QCOMPARE(storedText(*doc, 1, kName), QStringLiteral("名前1"));
    QCOMPARE(QFile::permissions(copy) & 0x0077, QFileDevice::Permissions());
    QCOMPARE(bytesOf(source), sourceBytes);
  }
};

QY_UI_TEST(DataToolsTest)
#include "DataToolsTest.moc"
