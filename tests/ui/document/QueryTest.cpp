// Query sheets: the extraction wizard driven page by page, the sheet it
// makes, the question when nothing is found, narrowing and replacing the
// current query sheet, conditions the engine refuses, query sheets of a
// document on a server, and the choice list on F4 in the wizard and on a
// card field.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "ui/document/HeadingListModel.h"
#include "ui/document/dlgTolQue.h"
#include "ui/document/dlgTolSort.h"
#include "ui/document/frmFloatList.h"

#include "ui/document/ServerDocumentSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QToolButton>

using namespace qy;
using namespace qy::uitest;
using qy::test::PgCluster;

namespace {

// 名簿 with 名前1..名前6, 数 = i % 3 and 区分 "奇" or "偶".
frmMain* openSix(UiFixture& f) {
  // Builds the shared six-record table. The first UPDATE sets 数 from the digit after 名前, so 名前4
  // gives CLng("4") Mod 3 = 1, and the six records get 1, 2, 0, 1, 2, 0. The tests' expected
  // headings follow from this: 数 = 1 finds 名前1 and 名前4, and 数 >= 1 finds 名前1, 名前2, 名前4 and 名前5.
  frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}, {"数", fieldtype::kLong, 0}, {"区分", fieldtype::kText, 10}}, 6);
  // A null return lets each caller stop at its own QVERIFY(doc) before touching the database.
  if (!doc) return nullptr;
  auto& db = *doc->document().database();
  db.execute(QStringLiteral("UPDATE [名簿] SET [数] = CLng(Mid([名前], 3)) Mod 3"));
  // Odd-numbered names get 奇 and even ones 偶, so 区分 has exactly two distinct values for the F4
  // lists.
  db.execute(QStringLiteral("UPDATE [名簿] SET [区分] = \"奇\" WHERE [名前] In (\"名前1\", \"名前3\", \"名前5\")"));
  db.execute(QStringLiteral("UPDATE [名簿] SET [区分] = \"偶\" WHERE [名前] In (\"名前2\", \"名前4\", \"名前6\")"));
  // Committed before any test step runs, so the wizard and the heading list start from the updated
  // values and the document starts clean, as the refused-conditions test checks.
  doc->CommitEdit(true);
  return doc;
}

// Reads column 0 of every row in model order, so each comparison checks the order of the headings
// as well as which ones are present.
QStringList headings(frmMain& doc) {
  HeadingListModel* m = doc.headingModel();
  QStringList out;
  for (int row = 0; row < m->rowCount(); ++row) out << m->data(m->index(row, 0)).toString();
  return out;
}

// Item texts in list order; the candidate test relies on this to see that added candidates come
// back sorted.
QStringList itemsOf(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

QStringList itemsOf(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

// Must be called on page 1, and the name must match exactly one item. A failed QCOMPARE here
// returns from this helper only, so the test is marked failed but the caller goes on.
void chooseMethod(dlgTolQue& w, const char* name) {
  QCOMPARE(w.page(), 1);
  const QList<QListWidgetItem*> found = w.methodList()->findItems(QString::fromUtf8(name), Qt::MatchExactly);
  QCOMPARE(found.size(), 1);
  w.methodList()->setCurrentItem(found.first());
  w.nextButton()->click();
}

// Only selects the field and does not advance. Selecting it refills the condition list by the
// field's type, so call this before chooseCondition.
void chooseField(dlgTolQue& w, const char* title) {
  const QList<QListWidgetItem*> found = w.fieldList()->findItems(QString::fromUtf8(title), Qt::MatchExactly);
  QCOMPARE(found.size(), 1);
  w.fieldList()->setCurrentItem(found.first());
}

// findText returns -1 for a condition the current field type does not offer, and the QVERIFY then
// fails.
void chooseCondition(dlgTolQue& w, const char* text) {
  const int i = w.conditionList()->findText(QString::fromUtf8(text));
  QVERIFY(i >= 0);
  w.conditionList()->setCurrentIndex(i);
}

// The normal page: field, condition, value; on to the final page.
void normalCondition(dlgTolQue& w, const char* field, const char* condition, const QString& value) {
  // Leaves the wizard on its final page, 10, without finishing. Every caller clicks Next once more
  // to close it with 完了.
  chooseMethod(w, "通常の抽出");
  QCOMPARE(w.page(), 2);
  chooseField(w, field);
  chooseCondition(w, condition);
  w.valueBox()->setText(value);
  w.nextButton()->click();
  QCOMPARE(w.page(), 10);
  QCOMPARE(w.nextButton()->text(), QStringLiteral("完了"));
}

// The table sheet's own tab counts, so a document with no query sheets gives 1.
int queryTabs(frmMain& doc) { return doc.tableTabs()->count(); }

}  // namespace

class QueryTest : public QObject {
  Q_OBJECT
 private slots:
  // Handlers and answers queued but not used by a failed test would otherwise answer the next
  // test's dialogs.
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }
  // A server test's password file goes with its fixture.
  void cleanup() { ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1); }

  void theWizardPageByPageMakesAQuerySheet() {
    UiFixture f;
    frmMain* doc = openSix(f);
    QVERIFY(doc);
    doc->updateMenuStates();
    QVERIFY(doc->menuAction(QStringLiteral("mnuInsQuery"))->isEnabled());
    // The queued handler answers the wizard that the menu trigger below opens. The static_cast
    // assumes that dialog is a dlgTolQue.
    ModalSeam::push([](QDialog& d) {
      auto& w = static_cast<dlgTolQue&>(d);
      QCOMPARE(w.windowTitle(), QStringLiteral("抽出ｸｴﾘｰ ｳｲｻﾞｰﾄﾞ"));
      QCOMPARE(itemsOf(w.methodList()), QStringList({"通常の抽出", "範囲を指定する", "複数の候補を使う", "空白項目の抽出",
                                                    "重複項目の抽出", "ランキング"}));
      // Row 5 is ランキング. Selecting it only changes the explanation, and the wizard stays on page 1
      // with Back disabled.
      w.methodList()->setCurrentRow(5);
      QCOMPARE(w.explanation()->text(), QStringLiteral("\"上位10%\" という条件で抽出できます。"));
      QVERIFY(!w.backButton()->isEnabled());
      // Captions show "//" as a line break.
      for (const QLabel* l : w.findChildren<QLabel*>()) QVERIFY(!l->text().contains(QStringLiteral("//")));

      // The normal page: conditions by the field's type.
      w.methodList()->setCurrentRow(0);
      w.nextButton()->click();
      QCOMPARE(w.page(), 2);
      QCOMPARE(itemsOf(w.fieldList()), QStringList({"名前", "数", "区分"}));
      QCOMPARE(w.fieldList()->currentItem()->text(), QStringLiteral("名前"));  // the heading field's
      QCOMPARE(itemsOf(w.conditionList()), QStringList({"一致", "部分一致", "拡張", "以上", "以下"}));
      // A text field offers five conditions and starts on 拡張, the only one for which the pattern
      // button is enabled.
      QCOMPARE(w.conditionList()->currentText(), QStringLiteral("拡張"));
      QVERIFY(w.patternButton()->isEnabled());
      w.valueBox()->setText(QStringLiteral("名前"));
      chooseCondition(w, "一致");
      // Triggering the first pattern appends "?" to the value, so 名前 becomes 名前?. It also moves
      // the condition from 一致 back to 拡張, since a wildcard needs it.
      const QList<QAction*> patterns = w.patternButton()->menu()->actions();
      QCOMPARE(patterns.size(), 6);
      QCOMPARE(patterns[0]->text(), QStringLiteral("?\t任意の1文字(&C)"));
      patterns[0]->trigger();
      QCOMPARE(w.valueBox()->text(), QStringLiteral("名前?"));
      QCOMPARE(w.conditionList()->currentText(), QStringLiteral("拡張"));
      chooseField(w, "数");
      // A Long field offers only 一致, 以上 and 以下. Switching to it drops 拡張 and disables the pattern
      // menu.
      QCOMPARE(itemsOf(w.conditionList()), QStringList({"一致", "以上", "以下"}));
      QCOMPARE(w.conditionList()->currentText(), QStringLiteral("一致"));
      QVERIFY(!w.patternButton()->isEnabled());
      w.valueBox()->setText(QStringLiteral("1"));
      // Back goes to page 1, and on again.
      w.backButton()->click();
      QCOMPARE(w.page(), 1);
      w.nextButton()->click();
      QCOMPARE(w.page(), 2);
      w.nextButton()->click();
      QCOMPARE(w.page(), 10);
      // On the table sheet there is nothing to narrow, widen or replace.
      QVERIFY(w.joinButton(QueryJoin::New)->isChecked());
      QVERIFY(!w.joinButton(QueryJoin::Narrow)->isEnabled());
      QVERIFY(!w.joinButton(QueryJoin::Widen)->isEnabled());
      QVERIFY(!w.replaceBox()->isEnabled());
      QVERIFY(!w.sortFrame()->isHidden());
      // A sort chosen in the sort dialog, edit-only.
      ModalSeam::push([](QDialog& s) {
        auto& sort = static_cast<dlgTolSort&>(s);
        QVERIFY(sort.xfEditOnly);
        sort.fieldList()->setCurrentRow(0);
        sort.descendingButton()->click();
        sort.addButton()->click();
        sort.accept();
      });
      w.sortButton()->click();
      QCOMPARE(w.xSortSQL, QStringLiteral("[名前] DESC"));
      w.nextButton()->click();
    });
    // Expected: 数 = 1 finds 名前1 and 名前4, and DESC lists 名前4 first. The store keeps the SQL line by
    // line, while the database's query def has the newlines turned into spaces. currentTableTab
    // and TblToID count from 1, whereas tabText's index counts from 0.
    doc->menuAction(QStringLiteral("mnuInsQuery"))->trigger();
    QCOMPARE(queryTabs(*doc), 2);
    QCOMPARE(doc->currentTableTab(), 2);
    QCOMPARE(doc->tableTabs()->tabText(1), QStringLiteral("Sheet1"));
    const int id = doc->document().model().TblToID(2);
    QCOMPARE(doc->document().model().kindOf(id), sheetkind::kQuery);
    QCOMPARE(doc->store().Init(prop::kSql, id).toText(),
             QStringLiteral("SELECT * FROM [名簿]\nWHERE [数] = 1\nORDER BY [名前] DESC\n"));
    QCOMPARE(doc->document().database()->queryDef(QStringLiteral("Sheet1")).sql,
             QStringLiteral("SELECT * FROM [名簿] WHERE [数] = 1 ORDER BY [名前] DESC "));
    QCOMPARE(headings(*doc), QStringList({"名前4", "名前1"}));
    QVERIFY(doc->document().dirty());
    QVERIFY(MessageSeam::shownNumbers().isEmpty());
    QCOMPARE(f.frame->statusPanel(QStringLiteral("Msg"))->text(), QStringLiteral("2 件のﾚｺｰﾄﾞが見つかりました。"));

    // The toolbar's button runs it too; cancelling changes nothing.
    ModalSeam::push([](QDialog& d) { static_cast<dlgTolQue&>(d).cancelButton()->click(); });
    doc->toolbarCommand(QStringLiteral("InsQuery"));
    QCOMPARE(queryTabs(*doc), 2);
  }

  void nothingFoundIsReviewedOrKeptEmpty() {
    UiFixture f;
    frmMain* doc = openSix(f);
    QVERIFY(doc);
    // "条件を見直す": the wizard again on its last page; then a value that
    // finds records.
    ModalSeam::push([](QDialog& d) { normalCondition(static_cast<dlgTolQue&>(d), "数", "一致", QStringLiteral("9")); static_cast<dlgTolQue&>(d).nextButton()->click(); });
    MessageSeam::answerNext(0);
    ModalSeam::push([](QDialog& d) {
      auto& w = static_cast<dlgTolQue&>(d);
      QCOMPARE(w.page(), 10);
      w.backButton()->click();
      QCOMPARE(w.page(), 2);
      w.valueBox()->setText(QStringLiteral("2"));
      w.nextButton()->click();
      w.nextButton()->click();
    });
    doc->mnuInsQuery();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{24});
    QCOMPARE(queryTabs(*doc), 2);
    // Only Sheet1 exists, so the empty first attempt added no query alongside the reviewed one.
    QCOMPARE(doc->document().database()->queryNames(), QStringList{"Sheet1"});
    QCOMPARE(headings(*doc), QStringList({"名前2", "名前5"}));

    // "このまま開く" keeps the empty sheet.
    MessageSeam::clear();
    // 区分 = 無 matches nothing. Answer 1 keeps the empty sheet, which becomes the third tab, Sheet2,
    // with no headings.
    ModalSeam::push([](QDialog& d) { normalCondition(static_cast<dlgTolQue&>(d), "区分", "一致", QStringLiteral("無")); static_cast<dlgTolQue&>(d).nextButton()->click(); });
    MessageSeam::answerNext(1);
    doc->mnuInsQuery();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{24});
    QCOMPARE(queryTabs(*doc), 3);
    QCOMPARE(doc->tableTabs()->tabText(2), QStringLiteral("Sheet2"));
    QCOMPARE(doc->headingModel()->rowCount(), 0);
  }

  void narrowingAndReplacingTheCurrentSheet() {
    UiFixture f;
    frmMain* doc = openSix(f);
    QVERIFY(doc);
    // An empty name lets QueryNew pick the sheet name. The SQL keeps 数 1 and 2, which leaves four
    // records.
    QVERIFY(doc->QueryNew(QString(), QStringLiteral("SELECT * FROM [名簿]\nWHERE [数] >= 1\n")));
    QCOMPARE(headings(*doc), QStringList({"名前1", "名前2", "名前4", "名前5"}));
    f.focus(doc->headingList());

    // Candidates, narrowed by the sheet's condition.
    ModalSeam::push([](QDialog& d) {
      auto& w = static_cast<dlgTolQue&>(d);
      // The candidate page is page 4. Add stays disabled until the box has text, and each add
      // clears the box. Entered as 5, 3, 1, 6, the list keeps them sorted as 1, 3, 5, 6, and
      // removing row 3 drops 名前6.
      chooseMethod(w, "複数の候補を使う");
      QCOMPARE(w.page(), 4);
      chooseField(w, "名前");
      QVERIFY(!w.addCandidateButton()->isEnabled());
      for (const char* v : {"名前5", "名前3", "名前1", "名前6"}) {
        w.candidateBox()->setText(QString::fromUtf8(v));
        w.addCandidateButton()->click();
        QVERIFY(w.candidateBox()->text().isEmpty());
      }
      QCOMPARE(itemsOf(w.candidateList()), QStringList({"名前1", "名前3", "名前5", "名前6"}));
      w.candidateList()->setCurrentRow(3);
      w.removeCandidateButton()->click();
      w.nextButton()->click();
      // On a query sheet the wizard may narrow, widen or replace it.
      QVERIFY(w.joinButton(QueryJoin::Narrow)->isEnabled());
      QVERIFY(w.joinButton(QueryJoin::Widen)->isEnabled());
      QVERIFY(w.replaceBox()->isEnabled());
      w.joinButton(QueryJoin::Narrow)->setChecked(true);
      w.nextButton()->click();
    });
    doc->mnuInsQuery();
    // Narrowing without replacing adds a third tab. Its SQL ANDs the candidates with the current
    // sheet's 数 >= 1. 名前3 has 数 0, so only 名前1 and 名前5 remain.
    QCOMPARE(queryTabs(*doc), 3);
    const int second = doc->document().model().TblToID(3);
    QCOMPARE(doc->store().Init(prop::kSql, second).toText(),
             QStringLiteral("SELECT * FROM [名簿]\nWHERE ([名前] In (\"名前1\",\"名前3\",\"名前5\")) And ([数] >= 1)\n"));
    QCOMPARE(headings(*doc), QStringList({"名前1", "名前5"}));

    // Ranking in place of the current sheet: no widening, no sort.
    f.focus(doc->headingList());
    ModalSeam::push([](QDialog& d) {
      auto& w = static_cast<dlgTolQue&>(d);
      // Ranking by 数 with the bottom button and a count of 1 in records. A ranking offers no
      // widening and hides the sort frame.
      chooseMethod(w, "ランキング");
      chooseField(w, "数");
      w.bottomButton()->setChecked(true);
      w.countBox()->setText(QStringLiteral("1"));
      w.recordsButton()->setChecked(true);
      w.nextButton()->click();
      QVERIFY(!w.joinButton(QueryJoin::Widen)->isEnabled());
      QVERIFY(w.sortFrame()->isHidden());
      w.joinButton(QueryJoin::Narrow)->setChecked(true);
      w.replaceBox()->setChecked(true);
      w.nextButton()->click();
    });
    // With replace checked the tab count stays at 3, and the same sheet ID gets the new SQL. The
    // SQL is written on one line with TOP 1 and ORDER BY [数] DESC. Of 名前1 (1) and 名前5 (2), it
    // keeps 名前5.
    doc->mnuInsQuery();
    QCOMPARE(queryTabs(*doc), 3);
    QCOMPARE(doc->store().Init(prop::kSql, second).toText(),
             QStringLiteral("SELECT TOP 1 * FROM [名簿] WHERE ([名前] In (\"名前1\",\"名前3\",\"名前5\")) And ([数] >= 1) "
                            "ORDER BY [数] DESC "));
    QCOMPARE(headings(*doc), QStringList({"名前5"}));
  }

  void conditionsTheEngineRefusesAddNothing() {
    UiFixture f;
    frmMain* doc = openSix(f);
    QVERIFY(doc);
    // Must start clean so the final dirty() check shows that refused conditions leave no edit
    // behind.
    QVERIFY(!doc->document().dirty());
    // A number that is none: message 54, the wizard again, cancelled.
    ModalSeam::push([](QDialog& d) { normalCondition(static_cast<dlgTolQue&>(d), "数", "以上", QStringLiteral("3x")); static_cast<dlgTolQue&>(d).nextButton()->click(); });
    MessageSeam::answerNext(0);
    ModalSeam::push([](QDialog& d) {
      QCOMPARE(static_cast<dlgTolQue&>(d).page(), 10);
      d.reject();
    });
    doc->mnuInsQuery();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{54});
    // A field the table lacks, and an expression left open.
    for (const QString& sql : {QStringLiteral("SELECT * FROM [名簿]\nWHERE [無い] = 1\n"),
                               QStringLiteral("SELECT * FROM [名簿]\nWHERE (([名前] Like \"*1*\")\n")}) {
      MessageSeam::clear();
      QVERIFY(!doc->QueryNew(QString(), sql));
      QCOMPARE(MessageSeam::shownNumbers(), QList<int>{54});
    }
    // After all three refusals the document is as it was: one tab, no stored queries, not dirty,
    // all six headings.
    QCOMPARE(queryTabs(*doc), 1);
    QVERIFY(doc->document().database()->queryNames().isEmpty());
    QVERIFY(!doc->document().dirty());
    QCOMPARE(doc->headingModel()->rowCount(), 6);
  }

  void aQuerySheetOnAServerDocument() {
    // Skipped unless the shared PostgreSQL cluster could be started; the reason it gives becomes
    // the skip message.
    if (!PgCluster::shared().ok()) QSKIP(qPrintable(PgCluster::shared().problem()));
    UiFixture f;
    ServerConnection server(PgCluster::shared().socketAddress(), QString::fromLatin1(PgCluster::kPassword));
    const QString uri =
        publishOnServer(f, server, QStringLiteral("会員"), {QStringLiteral("氏名"), QStringLiteral("区分")},
                        {QStringLiteral("山田"), QStringLiteral("川田"), QStringLiteral("森"), QStringLiteral("山本")});
    // Opens the published table by its URI. runPendingTasks lets work the open queued finish
    // before the wizard runs.
    frmMain* doc = MenuFileOpen(uri);
    QVERIFY(doc);
    doc->runPendingTasks();

    // From the wizard: a condition, whose records are edited on the card.
    f.focus(doc->headingList());
    ModalSeam::push([](QDialog& d) {
      auto& w = static_cast<dlgTolQue&>(d);
      // 部分一致 on 山 keeps 山田 and 山本 and drops 川田 and 森.
      normalCondition(w, "氏名", "部分一致", QStringLiteral("山"));
      w.nextButton()->click();
    });
    doc->mnuInsQuery();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{});
    QCOMPARE(queryTabs(*doc), 2);
    QCOMPARE(doc->currentTableTab(), 2);
    QCOMPARE(headings(*doc), QStringList({"山田", "山本"}));
    // This query's records can be updated, so the card edit is written to the server table and
    // read back there by ID.
    QVERIFY(doc->records()->updatable());
    const int name = doc->document().model().fields().xFieldToID(QStringLiteral("氏名"), 1);
    typeInto(f, *doc, name, QStringLiteral("山口"));
    QVERIFY(doc->CommitEdit(false));
    QCOMPARE(server.execute(QStringLiteral("SELECT \"氏名\" FROM \"会員\" WHERE \"ID\" = 1")).text(0, 0),
             QStringLiteral("山口"));
    // Another user's record, after a refresh.
    server.execute(QStringLiteral("INSERT INTO \"会員\" (\"氏名\") VALUES ('山下')"));
    QVERIFY(doc->CommitEdit(true));
    QCOMPARE(headings(*doc), QStringList({"山口", "山本", "山下"}));

    // A ranking runs on the server whole: its records are shown, read only.
    QVERIFY(doc->QueryNew(QString(), QStringLiteral("SELECT TOP 2 * FROM [会員]\nORDER BY [ID] DESC\n")));
    QCOMPARE(headings(*doc), QStringList({"山下", "山本"}));
    QVERIFY(!doc->records()->updatable());
    doc->runPendingTasks();
    QCOMPARE(shownText(*doc, name), QStringLiteral("山下"));

    // Saved as a layout and opened again, the sheets read the server.
    const QString layout = f.path(QStringLiteral("会員.qyp"));
    // Saving as a .qyp layout and reopening it must rebuild both query sheets from the server. Tab
    // 2 then also shows the edited 山口 and the inserted 山下.
    QVERIFY(doc->menuFileSaveAs(layout));
    QVERIFY(doc->subWindow()->close());
    doc = MenuFileOpen(layout);
    QVERIFY(doc);
    doc->runPendingTasks();
    doc->tableTabClicked(2);
    QCOMPARE(headings(*doc), QStringList({"山口", "山本", "山下"}));
    doc->tableTabClicked(3);
    QCOMPARE(headings(*doc), QStringList({"山下", "山本"}));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{});
    QVERIFY(doc->subWindow()->close());
  }

  void f4OffersTheFieldsValues() {
    UiFixture f;
    frmMain* doc = openSix(f);
    QVERIFY(doc);
    // In the wizard's value box: the modal list, the box's value chosen.
    ModalSeam::push([](QDialog& d) {
      auto& w = static_cast<dlgTolQue&>(d);
      chooseMethod(w, "通常の抽出");
      chooseField(w, "区分");
      w.valueBox()->setText(QStringLiteral("偶"));
      ModalSeam::push([](QDialog& l) {
        auto& list = static_cast<frmFloatList&>(l);
        QVERIFY(list.modalForm());
        QCOMPARE(itemsOf(list.list()), QStringList({"奇", "偶"}));
        QCOMPARE(list.list()->currentItem()->text(), QStringLiteral("偶"));
        list.list()->setCurrentRow(0);
        QTest::keyClick(list.list(), Qt::Key_Return);
      });
      QTest::keyClick(w.valueBox(), Qt::Key_F4);
      QCOMPARE(w.valueBox()->text(), QStringLiteral("奇"));
      w.reject();
    });
    doc->mnuInsQuery();
    QCOMPARE(ModalSeam::pending(), 0);

    // On a card field: the part between separators around the caret.
    const int fid = doc->document().model().fields().xFieldToID(QStringLiteral("区分"), 1);
    // With ";" as the field's separator, caret position 4 in "ab;cd;ef" lies inside the middle
    // part. F4 therefore selects "cd" and opens the list without making it modal.
    doc->document().model().fields().setXField(fieldcol::kSeparator, fid, Value(QStringLiteral(";")));
    typeInto(f, *doc, fid, QStringLiteral("ab;cd;ef"));
    auto* control = dynamic_cast<TextFieldControl*>(doc->fieldControl(fid));
    QVERIFY(control);
    QWidget* editor = control->focusWidgets().first();
    control->selectInText(control->text(), 4, 0);
    QTest::keyClick(editor, Qt::Key_F4);
    auto* list = doc->findChild<frmFloatList*>();
    QVERIFY(list);
    QVERIFY(list->isVisible());
    QVERIFY(!list->modalForm());
    QCOMPARE(control->selectedText(), QStringLiteral("cd"));
    QCOMPARE(itemsOf(list->list()), QStringList({"奇", "偶"}));
    // Esc closes without a change.
    QTest::keyClick(list->list(), Qt::Key_Escape);
    QVERIFY(!list->isVisible());
    QCOMPARE(control->text(), QStringLiteral("ab;cd;ef"));
    // Alt+Down opens it again; a click takes the value.
    QVERIFY(editor->hasFocus());
    // Caret position 7 lies in the last part, so Alt+Down selects "ef". Clicking item 1 replaces
    // only that part, giving "ab;cd;偶".
    control->selectInText(control->text(), 7, 0);
    QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
    QVERIFY(list->isVisible());
    QCOMPARE(control->selectedText(), QStringLiteral("ef"));
    QListWidget* entries = list->list();
    QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, entries->visualItemRect(entries->item(1)).center());
    QVERIFY(!list->isVisible());
    QCOMPARE(control->text(), QStringLiteral("ab;cd;偶"));
    // The list stands below the field, as wide as it.
    const QRect box(editor->mapToGlobal(QPoint(0, 0)), editor->size());
    QCOMPARE(list->geometry().left(), box.left());
    QCOMPARE(list->geometry().width(), box.width());
    QCOMPARE(list->geometry().top(), box.bottom() + 1);

    // A box at the foot of the screen has the list above it.
    QLineEdit low;
    const QRect screen = low.screen()->availableGeometry();
    low.setGeometry(screen.left() + 10, screen.bottom() - 30, 200, 24);
    low.show();
    frmFloatList above(&low);
    above.DB = doc->document().database();
    above.MyTable = doc->document().mainTable();
    above.MyFields = {QStringLiteral("区分"), QStringLiteral("名前")};
    above.Focus = FloatTarget::of(&low);
    QVERIFY(above.ShowList());
    QCOMPARE(above.list()->count(), 8);  // the UNION of both fields' values
    QCOMPARE(above.geometry().bottom(), low.mapToGlobal(QPoint(0, 0)).y() - 1);
    above.reject();
  }

  void theDropButtonBesideAFieldTogglesItsList() {
    UiFixture f;
    frmMain* doc = openSix(f);
    QVERIFY(doc);
    FieldTable& fields = doc->document().model().fields();
    const int kind = fields.xFieldToID(QStringLiteral("区分"), 1);
    const int name = fields.xFieldToID(QStringLiteral("名前"), 1);
    // Only 区分 gets the choice-list flag, so the drop button appears beside it and is hidden or
    // absent beside 名前.
    fields.setXField(fieldcol::kChoiceList, kind, Value::boolean(true));
    // Shown only beside a field whose format asks for it.
    enter(f, *doc, name);
    QVERIFY(!doc->choiceButton() || !doc->choiceButton()->isVisible());
    enter(f, *doc, kind);
    QToolButton* button = doc->choiceButton();
    QVERIFY(button && button->isVisible());
    QWidget* editor = dynamic_cast<TextFieldControl*>(doc->fieldControl(kind))->focusWidgets().first();
    // The button's left edge is at the editor's right edge.
    QCOMPARE(button->mapToGlobal(QPoint(0, 0)).x(), editor->mapToGlobal(QPoint(editor->width(), 0)).x());
    button->click();
    auto* list = doc->findChild<frmFloatList*>();
    QVERIFY(list && list->isVisible());
    QCOMPARE(itemsOf(list->list()), QStringList({"奇", "偶"}));
    // Pressed again: the list closes, the field keeps the focus and its text.
    QVERIFY(button->isVisible());
    // A second click closes the list. QTRY_VERIFY waits because the focus returns to the editor
    // only after the list has closed.
    button->click();
    QVERIFY(!list->isVisible());
    QTRY_VERIFY(editor->hasFocus());
    // Moving to a field without the flag hides the same button rather than leaving it shown.
    enter(f, *doc, name);
    QVERIFY(!button->isVisible());
  }
};

QY_UI_TEST(QueryTest)
#include "QueryTest.moc"
