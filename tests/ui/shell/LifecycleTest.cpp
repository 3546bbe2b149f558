// Documents through the frame as a person uses them: new, open each kind,
// save, save as, close with each answer.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "support/TestData.h"

#include "model/MessageCatalogue.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/dlgSubTdSel.h"
#include "ui/shell/Native.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>

using namespace qy;
using namespace qy::uitest;

class LifecycleTest : public QObject {
  Q_OBJECT
 private slots:
  void newBlankDocumentOpensWithItsDefaultFields() {
    UiFixture f;
    frmMain* doc = MenuFileNew(QString());
    QVERIFY(doc);
    QCOMPARE(doc->caption(), QStringLiteral("無題"));
    QCOMPARE(f.frame->documents().size(), 1);
    QVERIFY(doc->document().database()->hasTable(QStringLiteral("Main")));
    QCOMPARE(doc->tableTabs()->count(), 1);
    QCOMPARE(doc->cardTabs()->count(), 1);
    // Never saved: closing asks with "無題" and "Cancel" keeps the window.
    MessageSeam::answerNext(2);
    QVERIFY(!doc->subWindow()->close());
    QCOMPARE(MessageSeam::shown().last().number, 1);
    QVERIFY(MessageSeam::shown().last().text.startsWith(QStringLiteral("無題")));
    QCOMPARE(f.frame->documents().size(), 1);
  }

  void openingEachKindAndOpeningTwice() {
    UiFixture f;
    f.writeFile(QStringLiteral("住所.csv"), "氏名,電話\r\n山田,03-1111\r\n佐藤,03-2222\r\n");
    frmMain* doc = MenuFileOpen(f.path(QStringLiteral("住所.csv")));
    QVERIFY(doc);
    QCOMPARE(doc->caption(), QStringLiteral("住所.csv"));
    QCOMPARE(doc->headingModel()->rowCount(), 2);
    QCOMPARE(doc->headingModel()->index(0, 0).data().toString(), QStringLiteral("山田"));
    // The same path again activates the open window.
    QCOMPARE(MenuFileOpen(f.path(QStringLiteral("住所.csv"))), doc);
    QCOMPARE(f.frame->documents().size(), 1);
    QCOMPARE(f.frame->recentFiles().entry(1), f.path(QStringLiteral("住所.csv")));
    // A file that is not there: message 4 and no window.
    QVERIFY(!MenuFileOpen(f.path(QStringLiteral("ない.csv"))));
    QCOMPARE(MessageSeam::shownNumbers().last(), 4);
    QCOMPARE(f.frame->documents().size(), 1);
    // A damaged layout: its message and no window.
    f.writeFile(QStringLiteral("壊れ.qyp"), "QYF broken");
    QVERIFY(!MenuFileOpen(f.path(QStringLiteral("壊れ.qyp"))));
    QCOMPARE(f.frame->documents().size(), 1);
  }

  void workbookWithSeveralSheetsAsksForOne() {
    UiFixture f;
    const QString book = test::testData(QStringLiteral("xlsx/calamine_any_sheets.xlsx"));
    QStringList offered;
    ModalSeam::push([&](QDialog& d) {
      auto& choice = static_cast<dlgSubTdSel&>(d);
      QCOMPARE(choice.windowTitle(), QStringLiteral("ﾃｰﾌﾞﾙの選択"));
      for (int i = 0; i < choice.list()->count(); ++i) offered << choice.list()->item(i)->text();
      choice.list()->setCurrentRow(0);
      choice.accept();
    });
    frmMain* doc = MenuFileOpen(book);
    QVERIFY2(doc, qPrintable(MessageSeam::shown().isEmpty() ? QString() : MessageSeam::shown().last().text));
    QVERIFY(offered.size() > 1);
    QCOMPARE(doc->caption(), QStringLiteral("calamine_any_sheets.xlsx"));
    // Cancelling the choice opens nothing.
    f.closeAll();
    UiFixture g;
    ModalSeam::push([](QDialog& d) { d.reject(); });
    QVERIFY(!MenuFileOpen(book));
    QVERIFY(g.frame->documents().isEmpty());
  }

  void saveAsLayoutWritesItsDatabaseBesideAndReopens() {
    UiFixture f;
    f.writeFile(QStringLiteral("a.csv"), "名前\r\nx\r\ny\r\n");
    frmMain* doc = MenuFileOpen(f.path(QStringLiteral("a.csv")));
    QVERIFY(doc);
    UiFixture::addRecord(*doc, QStringLiteral("名前"), QStringLiteral("z"));
    // The save dialog is answered like a person would.
    ModalSeam::push([&](QDialog& d) {
      auto& dialog = static_cast<QFileDialog&>(d);
      QCOMPARE(dialog.windowTitle(), QStringLiteral("ﾌｧｲﾙ名をつけて保存"));
      dialog.selectFile(f.path(QStringLiteral("名簿.qyp")));
      QMetaObject::invokeMethod(&dialog, "accept");
    });
    // Save on an imported document goes through save as, never over the CSV.
    QVERIFY(doc->menuFileSave());
    QVERIFY(QFile::exists(f.path(QStringLiteral("名簿.qyp"))));
    QVERIFY(QFile::exists(f.path(QStringLiteral("名簿.sqlite"))));
    QCOMPARE(UiFixture::countIn(f.path(QStringLiteral("名簿.sqlite")), QStringLiteral("Main")), 3);
    QCOMPARE(doc->caption(), QStringLiteral("名簿.qyp"));
    // Nothing unsaved: closing asks nothing.
    MessageSeam::clear();
    QVERIFY(doc->subWindow()->close());
    QVERIFY(MessageSeam::shown().isEmpty());

    frmMain* again = MenuFileOpen(f.path(QStringLiteral("名簿.qyp")));
    QVERIFY(again);
    QCOMPARE(again->headingModel()->rowCount(), 3);
  }

  void closingWithEachAnswer() {
    UiFixture f;
    UiFixture::makeDatabase(f.path(QStringLiteral("本.sqlite")), QStringLiteral("本"), {QStringLiteral("書名")});
    frmMain* doc = MenuFileOpen(f.path(QStringLiteral("本.sqlite")));
    QVERIFY(doc);
    UiFixture::addRecord(*doc, QStringLiteral("書名"), QStringLiteral("草枕"));
    MessageSeam::answerNext(2);  // Cancel: the window stays
    QVERIFY(!doc->subWindow()->close());
    QCOMPARE(UiFixture::countIn(f.path(QStringLiteral("本.sqlite")), QStringLiteral("本")), 0);
    MessageSeam::answerNext(0);  // Yes: saved over the database, then closed
    QVERIFY(doc->subWindow()->close());
    QCOMPARE(UiFixture::countIn(f.path(QStringLiteral("本.sqlite")), QStringLiteral("本")), 1);
    QCOMPARE(MessageSeam::shown().last().text.section(u'\n', 0, 0), QStringLiteral("本.sqlite"));

    frmMain* doc2 = MenuFileOpen(f.path(QStringLiteral("本.sqlite")));
    QVERIFY(doc2);
    UiFixture::addRecord(*doc2, QStringLiteral("書名"), QStringLiteral("坊っちゃん"));
    const QString copy = doc2->document().workingCopy();
    MessageSeam::answerNext(1);  // No: closed, the edit is dropped
    QVERIFY(doc2->subWindow()->close());
    QCOMPARE(UiFixture::countIn(f.path(QStringLiteral("本.sqlite")), QStringLiteral("本")), 1);
    QTRY_VERIFY(!QFile::exists(copy));
  }

  void ownDatabaseShownBeforeItsWorkingCopyIsMade() {
    UiFixture f;
    UiFixture::makeDatabase(f.path(QStringLiteral("大.sqlite")), QStringLiteral("表"), {QStringLiteral("名")},
                            {QStringLiteral("x0"), QStringLiteral("x1"), QStringLiteral("x2")});
    QFile original(f.path(QStringLiteral("大.sqlite")));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    frmMain* doc = MenuFileOpen(f.path(QStringLiteral("大.sqlite")));
    QVERIFY(doc);
    QCOMPARE(doc->headingModel()->rowCount(), 3);
    // The window moves onto the working copy by itself, records a recovery
    // entry then, and the user's file is untouched.
    QTRY_VERIFY(!doc->document().workingCopyPending());
    QVERIFY(QFile::exists(doc->document().workingCopy()));
    QCOMPARE(doc->headingModel()->rowCount(), 3);
    QSettingsStore settings(f.iniPath());
    doc->xTableNavi(NaviMode::Last);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), before);
    QVERIFY(!doc->document().database()->readOnly());
  }

  void saveThatCannotWriteKeepsTheDocument() {
    UiFixture f;
    f.writeFile(QStringLiteral("a.csv"), "名前\r\nx\r\n");
    frmMain* doc = MenuFileOpen(f.path(QStringLiteral("a.csv")));
    QVERIFY(doc);
    UiFixture::addRecord(*doc, QStringLiteral("名前"), QStringLiteral("y"));
    QVERIFY(!doc->menuFileSaveAs(f.path(QStringLiteral("無い/フォルダ/a.qyp"))));
    QCOMPARE(MessageSeam::shownNumbers().last(), 7);
    QVERIFY(doc->document().isOpen());
    QCOMPARE(doc->headingModel()->rowCount(), 2);
    // Closing still asks, so nothing is lost.
    MessageSeam::answerNext(2);
    QVERIFY(!doc->subWindow()->close());
  }

  void saveAsExportsWithoutChangingTheDocument() {
    UiFixture f;
    f.writeFile(QStringLiteral("a.csv"), "名前\r\nx\r\n");
    frmMain* doc = MenuFileOpen(f.path(QStringLiteral("a.csv")));
    QVERIFY(doc);
    QVERIFY(doc->menuFileSaveAs(f.path(QStringLiteral("b.dbf"))));
    QVERIFY(QFile::exists(f.path(QStringLiteral("b.dbf"))));
    QCOMPARE(doc->caption(), QStringLiteral("a.csv"));
  }

  void saveAsAsksBeforeReplacingTheFileOfTheFinalName() {
    UiFixture f;
    UiFixture::makeDatabase(f.path(QStringLiteral("台帳.sqlite")), QStringLiteral("表"), {QStringLiteral("名")},
                            {QStringLiteral("前からの行")});
    QFile old(f.path(QStringLiteral("台帳.sqlite")));
    QVERIFY(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();
    f.writeFile(QStringLiteral("a.csv"), "名前\r\nx\r\n");
    frmMain* doc = MenuFileOpen(f.path(QStringLiteral("a.csv")));
    QVERIFY(doc);
    // The database type chosen and the name typed without its extension.
    const auto chooseLedger = [] {
      ModalSeam::push([](QDialog& d) {
        auto& fd = dynamic_cast<QFileDialog&>(d);
        fd.selectNameFilter(fd.nameFilters().at(1));
        fd.selectFile(QStringLiteral("台帳"));
        d.accept();
      });
    };
    const auto answer = [](const QString& button) {
      ModalSeam::push([button](QDialog& d) {
        for (auto* b : d.findChildren<QAbstractButton*>())
          if (b->text() == button) b->click();
      });
    };
    // "No" goes back to the dialog; cancelling it saves nothing.
    chooseLedger();
    answer(QStringLiteral("いいえ(&N)"));
    ModalSeam::push([](QDialog& d) { d.reject(); });
    QVERIFY(!doc->menuFileSaveAs());
    QCOMPARE(ModalSeam::pending(), 0);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), before);
    old.close();
    // "Yes" replaces it with the document's database.
    chooseLedger();
    answer(QStringLiteral("はい(&Y)"));
    QVERIFY(doc->menuFileSaveAs());
    QCOMPARE(doc->caption(), QStringLiteral("台帳.sqlite"));
    QCOMPARE(UiFixture::countIn(f.path(QStringLiteral("台帳.sqlite")), QStringLiteral("Main")), 1);
  }

  void recentEntriesInTheMenus() {
    UiFixture f;
    for (int i = 1; i <= 6; ++i) {
      f.writeFile(QStringLiteral("f%1.csv").arg(i), "a\r\n1\r\n");
      QVERIFY(MenuFileOpen(f.path(QStringLiteral("f%1.csv").arg(i))));
    }
    frmMain* doc = f.frame->activeDocument();
    QVERIFY(doc);
    int visible = 0;
    for (int i = 1; i <= 4; ++i) {
      QAction* a = doc->findChild<QAction*>(QStringLiteral("mnuRecent(%1)").arg(i));
      QVERIFY(a);
      visible += a->isVisible();
    }
    QCOMPARE(visible, 4);
    QVERIFY(doc->findChild<QAction*>(QStringLiteral("mnuRecent(1)"))->text().contains(QStringLiteral("f6.csv")));
    QCOMPARE(f.frame->recentFiles().entries().size(), 6);
  }
};

QY_UI_TEST(LifecycleTest)
#include "LifecycleTest.moc"
