// Sorting a sheet's records: the quick commands on the active field, the
// sort dialog, switching the sort off, query sheets, and the sort kept in
// the layout file.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/SheetSort.h"
#include "ui/document/FormSurface.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/dlgTolSort.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

using namespace qy;
using namespace qy::uitest;

namespace {

// 名簿 with 名前1..名前12 and 数 = i % 3.
frmMain* openNumbered(UiFixture& f, int rows = 12) {
  frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}, {"数", fieldtype::kLong, 0}, {"メモ", fieldtype::kMemo, 0}},
                            rows);
  if (!doc) return nullptr;
  doc->document().database()->execute(
      QStringLiteral("UPDATE [名簿] SET [数] = CLng(Mid([名前], 3)) Mod 3"));
  doc->CommitEdit(true);
  return doc;
}

int fieldOf(frmMain& doc, const char* title) {
  return doc.document().model().fields().xFieldToID(QString::fromUtf8(title), 1);
}

// The heading list's texts, top down.
QStringList headings(frmMain& doc) {
  HeadingListModel* m = doc.headingModel();
  QStringList out;
  for (int row = 0; row < m->rowCount(); ++row) out << m->data(m->index(row, 0)).toString();
  return out;
}

QStringList names(std::initializer_list<int> numbers) {
  QStringList out;
  for (int n : numbers) out << QStringLiteral("名前%1").arg(n);
  return out;
}

QString sortOf(frmMain& doc, int id = kMainTableSheetId) { return doc.store().Init(prop::kSortOrder, id).toText(); }
bool sortInForce(frmMain& doc, int id = kMainTableSheetId) { return doc.store().Init(prop::kSortInForce, id).toBool(); }

// Chooses a field in the dialog's left list and adds it with an order.
void addInDialog(dlgTolSort& d, const QString& title, bool descending) {
  const QList<QListWidgetItem*> found = d.fieldList()->findItems(title, Qt::MatchExactly);
  QCOMPARE(found.size(), 1);
  d.fieldList()->setCurrentItem(found.first());
  (descending ? d.descendingButton() : d.ascendingButton())->click();
  QVERIFY(d.addButton()->isEnabled());
  d.addButton()->click();
}

QStringList entryTexts(const dlgTolSort& d) {
  QStringList out;
  for (int i = 0; i < d.sortList()->count(); ++i) out << d.sortList()->item(i)->text();
  return out;
}

}  // namespace

class SortTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void quickSortThenReleaseRestartsAtTheFirstRecord() {
    UiFixture f;
    frmMain* doc = openNumbered(f);
    QVERIFY(doc);
    const int name = fieldOf(*doc, "名前");
    doc->xTableNavi(NaviMode::Absolute, QByteArray(), 5);
    enter(f, *doc, name);
    doc->updateMenuStates();
    QVERIFY(doc->menuAction(QStringLiteral("mnuTolSortDescend"))->isEnabled());
    doc->menuAction(QStringLiteral("mnuTolSortDescend"))->trigger();
    QCOMPARE(sortOf(*doc), QStringLiteral("[名前] DESC"));
    QVERIFY(sortInForce(*doc));
    QCOMPARE(sortEntriesOf(doc->store().Init(prop::kSortFields, kMainTableSheetId)),
             (std::vector<SortEntry>{{QStringLiteral("名前"), true}}));
    QVERIFY(doc->document().dirty());
    // The records in the new order, from the first.
    QCOMPARE(headings(*doc), names({9, 8, 7, 6, 5, 4, 3, 2, 12, 11, 10, 1}));
    QCOMPARE(doc->recordNumberText(), QStringLiteral("1"));
    QCOMPARE(shownText(*doc, name), QStringLiteral("名前9"));
    QCOMPARE(doc->headingList()->currentIndex().row(), 0);
    doc->xTableNavi(NaviMode::Next);
    QCOMPARE(shownText(*doc, name), QStringLiteral("名前8"));

    // Ascending from the heading list: it sorts by the heading field.
    enter(f, *doc, 0);
    doc->toolbarCommand(QStringLiteral("SortAsc"));
    QCOMPARE(sortOf(*doc), QStringLiteral("[名前] ASC"));
    QCOMPARE(headings(*doc), names({1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9}));

    doc->xTableNavi(NaviMode::Absolute, QByteArray(), 4);
    doc->menuAction(QStringLiteral("mnuTolSortRelease"))->trigger();
    QVERIFY(!sortInForce(*doc));
    // The sort itself is kept for the dialog.
    QCOMPARE(sortOf(*doc), QStringLiteral("[名前] ASC"));
    QCOMPARE(headings(*doc), names({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    QCOMPARE(doc->recordNumberText(), QStringLiteral("1"));
    QCOMPARE(shownText(*doc, name), QStringLiteral("名前1"));
  }

  void theQuickFilterNarrowsTheSortedListAsTheUserTypes() {
    UiFixture f;
    frmMain* doc = openNumbered(f);
    QVERIFY(doc);
    const int name = fieldOf(*doc, "名前");
    enter(f, *doc, name);
    doc->menuAction(QStringLiteral("mnuTolSortDescend"))->trigger();
    // Full-width digits find the half-width ones; the sort order stays.
    doc->headingFilterBox()->setText(QString::fromUtf16(u"名前１"));
    QTRY_COMPARE(headings(*doc), names({12, 11, 10, 1}));
    QCOMPARE(doc->headingList()->currentIndex().row(), -1);  // 名前9 is not shown
    const QRect second = doc->headingList()->visualRect(doc->headingModel()->index(1, 0));
    QTest::mouseClick(doc->headingList()->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(shownText(*doc, name), QStringLiteral("名前11"));
    QCOMPARE(doc->headingList()->currentIndex().row(), 1);
    // Storing an edit keeps the filter.
    QVERIFY(doc->CommitEdit(true));
    QCOMPARE(headings(*doc), names({12, 11, 10, 1}));
    doc->headingFilterBox()->clear();
    QTRY_COMPARE(doc->headingModel()->rowCount(), 12);
    QCOMPARE(doc->headingList()->currentIndex().row(), 9);
  }

  void onlyFieldsOfSortableTypesAreOffered() {
    UiFixture f;
    frmMain* doc = openFields(f,
                              {{"文字", fieldtype::kText, 10},
                               {"数", fieldtype::kDouble, 0},
                               {"日付", fieldtype::kDate, 0},
                               {"可否", fieldtype::kBoolean, 0},
                               {"メモ", fieldtype::kMemo, 0}},
                              3);
    QVERIFY(doc);
    const struct {
      const char* title;
      bool sortable;
    } cases[] = {{"文字", true}, {"数", true}, {"日付", true}, {"可否", true}, {"メモ", false}};
    for (const auto& c : cases) {
      enter(f, *doc, fieldOf(*doc, c.title));
      doc->updateMenuStates();
      QCOMPARE(doc->menuAction(QStringLiteral("mnuTolSortAscend"))->isEnabled(), c.sortable);
      QCOMPARE(doc->menuAction(QStringLiteral("mnuTolSortDescend"))->isEnabled(), c.sortable);
      QCOMPARE(f.frame->toolbarButton(QStringLiteral("SortAsc"))->isEnabled(), c.sortable);
      QCOMPARE(f.frame->toolbarButton(QStringLiteral("SortDsc"))->isEnabled(), c.sortable);
      // The command itself passes such a field over.
      doc->mnuTolSortQuick(false);
      QCOMPARE(sortInForce(*doc), c.sortable);
      if (c.sortable) QCOMPARE(sortOf(*doc), QStringLiteral("[%1] ASC").arg(QString::fromUtf8(c.title)));
      setSheetSort(doc->store(), kMainTableSheetId, {});
    }
    // Without an active field there is nothing to sort by.
    f.focus(doc->formSurface());
    doc->updateMenuStates();
    QVERIFY(!doc->menuAction(QStringLiteral("mnuTolSortAscend"))->isEnabled());
    QVERIFY(!f.frame->toolbarButton(QStringLiteral("SortAsc"))->isEnabled());
    QVERIFY(doc->menuAction(QStringLiteral("mnuTolSortCust"))->isEnabled());
    // Nor does the dialog offer the memo.
    ModalSeam::push([](QDialog& d) {
      auto& dialog = static_cast<dlgTolSort&>(d);
      QCOMPARE(dialog.fieldList()->count(), 4);
      QVERIFY(dialog.fieldList()->findItems(QStringLiteral("メモ"), Qt::MatchExactly).isEmpty());
      d.reject();
    });
    doc->mnuTolSortCust();
    QCOMPARE(ModalSeam::shownTitles(), QStringList{QStringLiteral("並べ替え")});
  }

  void theDialogSortsByTwoFieldsTheSecondDescending() {
    UiFixture f;
    frmMain* doc = openNumbered(f, 6);
    QVERIFY(doc);
    ModalSeam::push([](QDialog& d) {
      auto& dialog = static_cast<dlgTolSort&>(d);
      QCOMPARE(dialog.windowTitle(), QStringLiteral("並べ替え"));
      QVERIFY(dialog.sortList()->count() == 0);
      QVERIFY(dialog.ascendingButton()->isChecked());
      QVERIFY(!dialog.addButton()->isEnabled());
      QVERIFY(!dialog.removeButton()->isEnabled());
      addInDialog(dialog, QStringLiteral("数"), false);
      addInDialog(dialog, QStringLiteral("名前"), true);
      QCOMPARE(entryTexts(dialog), (QStringList{QStringLiteral("数\t昇順"), QStringLiteral("名前\t降順")}));
      d.accept();
    });
    doc->menuAction(QStringLiteral("mnuTolSortCust"))->trigger();
    QCOMPARE(sortOf(*doc), QStringLiteral("[数] ASC,[名前] DESC"));
    QVERIFY(sortInForce(*doc));
    const Value fields = doc->store().Init(prop::kSortFields, kMainTableSheetId);
    QCOMPARE(fields.lowerBound(0), 1);
    QCOMPARE(fields.at(2, 0).toText(), QStringLiteral("名前"));
    QCOMPARE(fields.at(2, 1).toText(), QStringLiteral("1"));
    QCOMPARE(headings(*doc), names({6, 3, 4, 1, 5, 2}));
    QCOMPARE(doc->recordNumberText(), QStringLiteral("1"));
  }

  void theDialogEditsItsEntries() {
    UiFixture f;
    frmMain* doc = openNumbered(f, 3);
    QVERIFY(doc);
    // A sort in force, one of whose fields no card field shows any more.
    setSheetSort(doc->store(), kMainTableSheetId,
                 {{QStringLiteral("名前"), true}, {QStringLiteral("消えた"), false}, {QStringLiteral("数"), false}});
    ModalSeam::push([](QDialog& d) {
      auto& dialog = static_cast<dlgTolSort&>(d);
      QCOMPARE(entryTexts(dialog), (QStringList{QStringLiteral("名前\t降順"), QStringLiteral("数\t昇順")}));
      QVERIFY(dialog.ascendingButton()->isChecked());
      // Choosing an entry shows its order, and clears the choice of field.
      dialog.fieldList()->setCurrentRow(0);
      dialog.sortList()->setCurrentRow(0);
      QVERIFY(dialog.fieldList()->selectedItems().isEmpty());
      QVERIFY(!dialog.addButton()->isEnabled());
      QVERIFY(dialog.descendingButton()->isChecked());
      // Choosing an order changes the chosen entry.
      dialog.ascendingButton()->click();
      QCOMPARE(dialog.sortList()->item(0)->text(), QStringLiteral("名前\t昇順"));
      // The same field may come twice; a double click adds or takes back.
      dialog.fieldList()->setCurrentRow(1);
      QVERIFY(dialog.sortList()->selectedItems().isEmpty());
      emit dialog.fieldList()->itemDoubleClicked(dialog.fieldList()->item(1));
      QCOMPARE(entryTexts(dialog).size(), 3);
      dialog.sortList()->setCurrentRow(1);
      emit dialog.sortList()->itemDoubleClicked(dialog.sortList()->item(1));
      QCOMPARE(entryTexts(dialog), (QStringList{QStringLiteral("名前\t昇順"), QStringLiteral("数\t昇順")}));
      dialog.clearButton()->click();
      QCOMPARE(dialog.sortList()->count(), 0);
      QVERIFY(!dialog.removeButton()->isEnabled());
      d.reject();
    });
    doc->mnuTolSortCust();
    // Cancelled: the sort is as it was.
    QCOMPARE(sortOf(*doc), QStringLiteral("[名前] DESC,[消えた] ASC,[数] ASC"));

    // OK with no entries switches the sort off and keeps what it was.
    doc->document().model().setDirty(false);
    ModalSeam::push([](QDialog& d) {
      static_cast<dlgTolSort&>(d).clearButton()->click();
      d.accept();
    });
    doc->mnuTolSortCust();
    QVERIFY(!sortInForce(*doc));
    QCOMPARE(sortOf(*doc), QStringLiteral("[名前] DESC,[消えた] ASC,[数] ASC"));
    QCOMPARE(headings(*doc), names({1, 2, 3}));
    QVERIFY(doc->document().dirty());
    // While the sort is off the dialog starts empty.
    ModalSeam::push([](QDialog& d) {
      QCOMPARE(static_cast<dlgTolSort&>(d).sortList()->count(), 0);
      d.reject();
    });
    doc->mnuTolSortCust();
  }

  void theDialogOnlyReturnsASortInEditOnlyMode() {
    UiFixture f;
    frmMain* doc = openNumbered(f, 3);
    QVERIFY(doc);
    dlgTolSort dialog(*doc);
    dialog.xfEditOnly = true;
    dialog.xSortFDs = sortFieldsValue({{QStringLiteral("数"), true}});
    dialog.load(kMainTableSheetId);
    QCOMPARE(entryTexts(dialog), QStringList{QStringLiteral("数\t降順")});
    addInDialog(dialog, QStringLiteral("名前"), false);
    dialog.accept();
    QCOMPARE(dialog.xCmd, 1);
    QCOMPARE(dialog.xSortSQL, QStringLiteral("[数] DESC,[名前] ASC"));
    QCOMPARE(sortEntriesOf(dialog.xSortFDs),
             (std::vector<SortEntry>{{QStringLiteral("数"), true}, {QStringLiteral("名前"), false}}));
    QVERIFY(!sortInForce(*doc));
  }

  void aQuerySheetsOwnOrderIsReplaced() {
    UiFixture f;
    frmMain* doc = openNumbered(f, 6);
    QVERIFY(doc);
    const QString sql = QStringLiteral("SELECT * FROM [名簿] WHERE [数] <> 2 ORDER BY [名前] DESC");
    const int q = addQuerySheet(*doc, QStringLiteral("二以外"), sql);
    doc->tableTabClicked(2);
    QCOMPARE(headings(*doc), names({6, 4, 3, 1}));
    enter(f, *doc, fieldOf(*doc, "数"));
    doc->mnuTolSortQuick(false);
    QCOMPARE(sortOf(*doc, q), QStringLiteral("[数] ASC"));
    QVERIFY(!sortInForce(*doc));  // the table sheet's sort is its own
    QCOMPARE(headings(*doc), names({3, 6, 1, 4}));
    QCOMPARE(doc->store().Init(prop::kSql, q).toText(), sql);
    doc->mnuTolSortRelease();
    QCOMPARE(headings(*doc), names({6, 4, 3, 1}));
  }

  void theRecordBeingEditedIsStoredFirst() {
    UiFixture f;
    frmMain* doc = openNumbered(f, 3);
    QVERIFY(doc);
    const int name = fieldOf(*doc, "名前");
    doc->xTableNavi(NaviMode::Absolute, QByteArray(), 2);
    typeInto(f, *doc, name, QStringLiteral("zz"));
    doc->mnuTolSortQuick(false);
    QCOMPARE(headings(*doc), (QStringList{QStringLiteral("zz"), QStringLiteral("名前1"), QStringLiteral("名前3")}));
    QCOMPARE(storedText(*doc, 2, QStringLiteral("名前")), QStringLiteral("zz"));
  }

  void theSortIsSavedWithTheDocument() {
    UiFixture f;
    frmMain* doc = openNumbered(f, 6);
    QVERIFY(doc);
    setSheetSort(doc->store(), kMainTableSheetId, {{QStringLiteral("数"), true}, {QStringLiteral("名前"), false}});
    const QString path = f.path(QStringLiteral("並べ替え.qyp"));
    QVERIFY(doc->menuFileSaveAs(path));
    QVERIFY(doc->subWindow()->close());
    frmMain* again = MenuFileOpen(path);
    QVERIFY(again);
    again->runPendingTasks();
    QCOMPARE(sortOf(*again), QStringLiteral("[数] DESC,[名前] ASC"));
    QVERIFY(sortInForce(*again));
    QCOMPARE(sortEntriesOf(again->store().Init(prop::kSortFields, kMainTableSheetId)),
             (std::vector<SortEntry>{{QStringLiteral("数"), true}, {QStringLiteral("名前"), false}}));
    QCOMPARE(headings(*again), names({2, 5, 1, 4, 3, 6}));
    ModalSeam::push([](QDialog& d) {
      QCOMPARE(entryTexts(static_cast<dlgTolSort&>(d)),
               (QStringList{QStringLiteral("数\t降順"), QStringLiteral("名前\t昇順")}));
      d.reject();
    });
    again->mnuTolSortCust();
  }
};

QY_UI_TEST(SortTest)
#include "SortTest.moc"
