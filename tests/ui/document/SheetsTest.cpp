// The sheets of a document window: switching, deleting, renaming, moving,
// the splitter, the placement and the sheet dialogs.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "ui/document/HeadingListModel.h"
#include "ui/document/SheetDialogs.h"
#include "ui/shell/Native.h"
#include "ui/shell/ProgressWindows.h"

#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTabBar>

using namespace qy;
using namespace qy::uitest;

namespace {

// Four records with fields 氏名 and 区; 山田 and 鈴木 are in 北, so a query for 北 finds two records and
// one for 南 finds only 佐藤.
frmMain* openNames(UiFixture& f) {
  f.writeFile(QStringLiteral("名簿.csv"), "氏名,区\r\n山田,北\r\n佐藤,南\r\n鈴木,北\r\n田中,東\r\n");
  return MenuFileOpen(f.path(QStringLiteral("名簿.csv")));
}

}  // namespace

class SheetsTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void returningToTheTableSheetShowsItsRecordAgain() {
    UiFixture f;
    frmMain* doc = openNames(f);
    QVERIFY(doc);
    addQuerySheet(*doc, QStringLiteral("北"), QStringLiteral("SELECT * FROM [Main] WHERE [区] = '北'"));
    // Position 3 given to xTableNavi reads back as absolutePosition 2: the navigation position is
    // one-based and absolutePosition is zero-based.
    doc->xTableNavi(NaviMode::Absolute, QByteArray(), 3);
    QCOMPARE(doc->records()->absolutePosition(), 2);
    // tableTabClicked and currentTableTab count sheets from 1 (1 is the table sheet, 2 the first
    // query), while tabText counts from 0.
    doc->tableTabClicked(2);
    QCOMPARE(doc->currentTableTab(), 2);
    QCOMPARE(doc->headingModel()->rowCount(), 2);
    // Moves on the query sheet must not disturb the table sheet's own record, which is still
    // position 2 and heading row 2 when tab 1 is clicked again.
    doc->xTableNavi(NaviMode::Absolute, QByteArray(), 2);
    doc->tableTabClicked(1);
    QCOMPARE(doc->records()->absolutePosition(), 2);
    QCOMPARE(doc->headingList()->currentIndex().row(), 2);
    QCOMPARE(doc->headingModel()->rowCount(), 4);
  }

  void deletingTheOnlyQuerySheetLeavesTheTableSheet() {
    UiFixture f;
    frmMain* doc = openNames(f);
    QVERIFY(doc);
    addQuerySheet(*doc, QStringLiteral("北"), QStringLiteral("SELECT * FROM [Main] WHERE [区] = '北'"));
    doc->tableTabClicked(2);
    f.focus(doc->headingList());
    // Cancel first: nothing happens.
    MessageSeam::answerNext(1);
    doc->sheetDelete();
    QCOMPARE(doc->tableTabs()->count(), 2);
    MessageSeam::answerNext(0);
    doc->sheetDelete();
    // Two messages in all, one confirmation per sheetDelete call.
    QCOMPARE(MessageSeam::shown().size(), 2);
    QCOMPARE(MessageSeam::shown().last().text, QStringLiteral("' 北 ' を削除します。"));
    QCOMPARE(doc->tableTabs()->count(), 1);
    // With its query gone, the table sheet (tab 1) becomes current and the heading list again
    // shows all four records.
    QCOMPARE(doc->currentTableTab(), 1);
    QVERIFY(doc->records());
    QCOMPARE(doc->headingModel()->rowCount(), 4);
    QVERIFY(!doc->document().database()->hasQuery(QStringLiteral("北")));
    // The table sheet itself cannot be deleted.
    MessageSeam::clear();
    f.focus(doc->headingList());
    // No confirmation is shown for the table sheet, so the empty message list proves the request
    // was refused outright.
    doc->sheetDelete();
    QVERIFY(MessageSeam::shown().isEmpty());
    QCOMPARE(doc->tableTabs()->count(), 1);
  }

  void aQueryTheDatabaseCannotDeleteKeepsItsSheet() {
    UiFixture f;
    frmMain* doc = openNames(f);
    QVERIFY(doc);
    addQuerySheet(*doc, QStringLiteral("北"), QStringLiteral("SELECT * FROM [Main] WHERE [区] = '北'"));
    doc->tableTabClicked(2);
    // The database refuses to let the query go, as a full or damaged disk would.
    doc->document().database()->connection().exec(QStringLiteral(
        "CREATE TEMP TRIGGER refuse BEFORE DELETE ON QySysQueries BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    f.focus(doc->headingList());
    MessageSeam::answerNext(0);
    doc->sheetDelete();
    // The confirmation, then error 54; the sheet, its tab and its two headings are all kept.
    QCOMPARE(MessageSeam::shown().size(), 2);
    QCOMPARE(MessageSeam::shown().last().number, 54);
    QCOMPARE(doc->tableTabs()->count(), 2);
    QCOMPARE(doc->currentTableTab(), 2);
    QCOMPARE(doc->headingModel()->rowCount(), 2);
    QVERIFY(doc->document().database()->hasQuery(QStringLiteral("北")));
  }

  void renamingTheMainTableCorrectsTheQueriesFromParts() {
    UiFixture f;
    frmMain* doc = openNames(f);
    QVERIFY(doc);
    // [Main] here is both the table in FROM and a column qualifier; the expected text shows that
    // renaming rewrites only the FROM part.
    const int q = addQuerySheet(*doc, QStringLiteral("北"),
                                QStringLiteral("SELECT [Main].[氏名] FROM [Main] WHERE [区] = '北'"));
    f.focus(doc->headingList());
    ModalSeam::push([](QDialog& d) {
      auto& box = static_cast<dlgSubName&>(d);
      QCOMPARE(box.windowTitle(), QStringLiteral("名前の変更"));
      box.textBox()->setText(QStringLiteral("住所録"));
      box.accept();
    });
    doc->sheetRename();
    QCOMPARE(doc->tableTabs()->tabText(0), QStringLiteral("住所録"));
    QCOMPARE(doc->document().mainTable(), QStringLiteral("住所録"));
    // The new name reaches the document's stored main-table property, the query's stored SQL and
    // the database's query definition alike.
    QCOMPARE(doc->store().Init(prop::kMainTable, kDocumentId).toText(), QStringLiteral("住所録"));
    const QString expected = QStringLiteral("SELECT [Main].[氏名] FROM [住所録] WHERE [区] = '北'");
    QCOMPARE(doc->store().Init(prop::kSql, q).toText(), expected);
    QCOMPARE(doc->document().database()->queryDef(QStringLiteral("北")).sql, expected);
    QCOMPARE(doc->headingModel()->rowCount(), 4);
    // A name the engine refuses changes nothing.
    ModalSeam::push([](QDialog& d) {
      auto& box = static_cast<dlgSubName&>(d);
      // The name of an existing query is refused with error 54, and the tab and headings stay as
      // they were.
      box.textBox()->setText(QStringLiteral("北"));  // the query's name
      box.accept();
    });
    f.focus(doc->headingList());
    doc->sheetRename();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{54});
    QCOMPARE(doc->tableTabs()->tabText(0), QStringLiteral("住所録"));
    QCOMPARE(doc->headingModel()->rowCount(), 4);
  }

  void movingASheetToTheEnd() {
    UiFixture f;
    frmMain* doc = openNames(f);
    QVERIFY(doc);
    addQuerySheet(*doc, QStringLiteral("北"), QStringLiteral("SELECT * FROM [Main] WHERE [区] = '北'"));
    addQuerySheet(*doc, QStringLiteral("南"), QStringLiteral("SELECT * FROM [Main] WHERE [区] = '南'"));
    doc->tableTabClicked(2);
    f.focus(doc->headingList());
    ModalSeam::push([](QDialog& d) {
      auto& move = static_cast<dlgFormSheetMove&>(d);
      QCOMPARE(move.list()->count(), 4);
      // Three sheets plus the last entry "(末尾へ移動)"; choosing that entry moves the current sheet,
      // 北, after every other sheet.
      QCOMPARE(move.list()->item(3)->text(), QStringLiteral("(末尾へ移動)"));
      move.list()->setCurrentRow(3);
      move.accept();
    });
    doc->sheetMove();
    QCOMPARE(doc->tableTabs()->tabText(1), QStringLiteral("南"));
    QCOMPARE(doc->tableTabs()->tabText(2), QStringLiteral("北"));
    // 北 now follows 南, and the current sheet moves with it to one-based position 3.
    QCOMPARE(doc->currentTableTab(), 3);
  }

  void splitterStopsAtItsMarginAndStoresTheBarsEdge() {
    UiFixture f;
    frmMain* doc = openNames(f);
    QVERIFY(doc);
    QWidget* grip = doc->findChild<QWidget*>(QStringLiteral("imgSplitter"));
    QVERIFY(grip);
    // Pressed 5 pixels down in the middle of the grip, dragged to 50 pixels left of the window's
    // left edge, then released.
    const QPointF inGrip(grip->width() / 2.0, 5);
    QMouseEvent press(QEvent::MouseButtonPress, inGrip, grip->mapToGlobal(inGrip), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(grip, &press);
    const QPointF farLeft = grip->mapFrom(doc, QPoint(-50, 5));
    QMouseEvent move(QEvent::MouseMove, farLeft, grip->mapToGlobal(farLeft), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, farLeft, grip->mapToGlobal(farLeft), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grip, &release);
    // The drag stops at a 400-twip margin; the stored setting is the grip's left edge converted
    // from pixels back to twips and rounded, so it need not be exactly 400.
    const int margin = twipsToPixels(400, doc);
    QCOMPARE(grip->x(), margin);
    QCOMPARE(f.frame->setting(setting::kWinPosSplit).toInt(), qRound(pixelsToTwips(margin, doc)));
  }

  void storedPlacementOfZerosOpensMaximised() {
    UiFixture f;
    // A stored placement of five zeros carries no usable size, and the window opens maximised.
    f.frame->setSetting(setting::kWinPosMain, Value(QStringLiteral("0,0,0,0,0")));
    frmMain* doc = openNames(f);
    QVERIFY(doc);
    QVERIFY(doc->subWindow()->isMaximized());
  }

  void sheetPropertyDialogs() {
    UiFixture f;
    frmMain* doc = openNames(f);
    QVERIFY(doc);
    const int q = addQuerySheet(*doc, QStringLiteral("北"), QStringLiteral("SELECT * FROM [Main] WHERE [区] = '北'"));
    // The table sheet's dialog counts all four records and has a single tab; the query's dialog
    // counts its two and shows only the WHERE condition of its SQL.
    dlgFormPropQuery table(*doc, kMainTableSheetId);
    QCOMPARE(table.recordCountText(), QStringLiteral("4 ﾚｺｰﾄﾞ"));
    QCOMPARE(table.tabs()->count(), 1);
    dlgFormPropQuery query(*doc, q);
    QCOMPARE(query.recordCountText(), QStringLiteral("2 ﾚｺｰﾄﾞ"));
    QCOMPARE(query.whereBox()->toPlainText(), QStringLiteral("[区] = '北'"));
    dlgFormPropForm form(*doc, kFormSheetId);
    // Both of the CSV's two fields count as data fields.
    QCOMPARE(form.fieldCountText(), QStringLiteral("2 ﾌｨｰﾙﾄﾞ (2 ﾃﾞｰﾀﾌｨｰﾙﾄﾞ)"));

    // Changing the condition to one no record meets asks first; "見直す"
    // shows the dialog again, cancelling it keeps the query.
    doc->tableTabClicked(2);
    f.focus(doc->headingList());
    ModalSeam::push([](QDialog& d) {
      auto& p = static_cast<dlgFormPropQuery&>(d);
      // No record has 区 '西', so message 24 asks first; answer 0 ("見直す") shows the dialog again.
      p.whereBox()->setPlainText(QStringLiteral("[区] = '西'"));
      p.accept();
    });
    MessageSeam::answerNext(0);
    // This second hook answers the dialog shown again; rejecting it keeps the old SQL and the two
    // headings.
    ModalSeam::push([](QDialog& d) { d.reject(); });
    doc->sheetProperties();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{24});
    QCOMPARE(doc->store().Init(prop::kSql, q).toText(), QStringLiteral("SELECT * FROM [Main] WHERE [区] = '北'"));
    QCOMPARE(doc->headingModel()->rowCount(), 2);
    // A condition that finds records is taken.
    ModalSeam::push([](QDialog& d) {
      auto& p = static_cast<dlgFormPropQuery&>(d);
      // '南' matches only 佐藤, so no message is shown and the new SQL is taken at once.
      p.whereBox()->setPlainText(QStringLiteral("[区] = '南'"));
      p.accept();
    });
    f.focus(doc->headingList());
    doc->sheetProperties();
    QCOMPARE(doc->store().Init(prop::kSql, q).toText(), QStringLiteral("SELECT * FROM [Main] WHERE [区] = '南'"));
    QCOMPARE(doc->headingModel()->rowCount(), 1);
    QCOMPARE(doc->headingModel()->index(0, 0).data().toString(), QStringLiteral("佐藤"));
  }

  void changingTheHeadingField() {
    UiFixture f;
    frmMain* doc = openNames(f);
    QVERIFY(doc);
    QCOMPARE(doc->headingModel()->index(0, 0).data().toString(), QStringLiteral("山田"));
    ModalSeam::push([](QDialog& d) {
      auto& picker = static_cast<dlgSubFdSel&>(d);
      QCOMPARE(picker.windowTitle(), QStringLiteral("見出しﾌｨｰﾙﾄﾞの選択"));
      // Row 0 is current because 氏名 is the heading field; row 1 is 区.
      QCOMPARE(picker.list()->currentRow(), 0);  // the field showing the heading field
      picker.list()->setCurrentRow(1);
      picker.accept();
    });
    doc->changeHeadingField();
    QCOMPARE(doc->store().Init(prop::kHeadingField, kDocumentId).toText(), QStringLiteral("区"));
    // The first record's heading becomes its 区 value, 山田's 北, and the change marks the document as
    // unsaved.
    QCOMPARE(doc->headingModel()->index(0, 0).data().toString(), QStringLiteral("北"));
    QVERIFY(doc->document().dirty());
  }
};

QY_UI_TEST(SheetsTest)
#include "SheetsTest.moc"
