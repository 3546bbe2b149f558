// The new-document dialog and the documents made from templates.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"

#include "support/SampleTemplate.h"
#include "model/FieldTable.h"
#include "model/FieldTypes.h"
#include "ui/document/HeadingListModel.h"
#include "ui/shell/Native.h"
#include "ui/shell/StartupWindows.h"
#include "ui/shell/dlgFileNew.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>

using namespace qy;
using namespace qy::uitest;

namespace {

// The text box keeps its line breaks as "\n".
const QString kCrlf = QStringLiteral("\n");

// Collects the visible texts of a list in row order, for whole-list comparisons.
QStringList itemTexts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// A template file of three chunks in the categories "A", "a" and "B" in a
// folder of its own below `folder`.
QString writeThreeChunks(const UiFixture& f, const QString& folder) {
  // The template goes in a "below" subfolder, so the dialog's search must look below the folder it
  // is given.
  QDir(f.path(QString())).mkpath(folder + QStringLiteral("/below"));
  // Each chunk is built from its own database file, db1.sqlite to db3.sqlite, holding one record
  // named "<name>の1". The chunks are numbered 1 to 3 in the order of specs.
  std::vector<TemplateChunk> chunks;
  const struct {
    const char* name;
    const char* category;
    const char* authorship;
  } specs[] = {{"住所録", "A", ""}, {"名簿", "a", "山田 太郎"}, {"蔵書", "B", "佐藤"}};
  int n = 0;
  for (const auto& s : specs) {
    // The header takes the template name, a description made from the name, the authorship, the
    // category, the contents text, and 0.
    TemplateHeader h{QString::fromUtf8(s.name), QString::fromUtf8(s.name) + QStringLiteral("を記録します。"),
                     QString::fromUtf8(s.authorship), QString::fromUtf8(s.category), QStringLiteral("氏名, 住所"), 0};
    chunks.push_back(test::makeTemplateChunk(f.path(QStringLiteral("db%1.sqlite").arg(++n)), h,
                                             {QStringLiteral("%1の1").arg(QString::fromUtf8(s.name))}));
  }
  const QString path = f.path(folder + QStringLiteral("/below/名前.qyt"));
  LayoutFailure failure;
  // An empty result tells the caller that writing failed, which the callers check first.
  if (!WriteTemplateFile(path, chunks, &failure)) return QString();
  return path;
}

}  // namespace

class NewDocumentTest : public QObject {
  Q_OBJECT
 private slots:
  void dialogListsTemplatesByCategoryAndAnswers() {
    UiFixture f;
    const QString file = writeThreeChunks(f, QStringLiteral("program"));
    QVERIFY(!file.isEmpty());
    f.writeFile(QStringLiteral("program/壊れ.qyt"), "QYF102");  // listed as nothing

    // The dialog is given only this folder to search, so it lists only the templates written here.
    dlgFileNew dialog({f.path(QStringLiteral("program"))});
    QTabBar* tabs = dialog.tabNew();
    // The fixed "標準" tab comes first. The categories follow, with "A" and "a" merged into one tab
    // under the text "A".
    QCOMPARE(tabs->count(), 3);  // "A" and "a" are one category
    QCOMPARE(tabs->tabText(0), QStringLiteral("標準"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("A"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("B"));
    QCOMPARE(tabs->currentIndex(), 0);
    // Nothing is selected yet, so no preview picture is shown.
    QVERIFY(dialog.picPreview()->isHidden());
    QVERIFY(dialog.picPreview()->pixmap().isNull());

    // The first tab: the blank database alone.
    QListWidget* list = dialog.lstNew();
    QCOMPARE(itemTexts(list), QStringList{QStringLiteral("新しいデータベース")});
    QVERIFY(dialog.lblNew()->isReadOnly());
    // The details box stays empty until a row is picked; picking one fills in the name and the
    // description.
    QVERIFY(dialog.lblNew()->toPlainText().isEmpty());
    list->setCurrentRow(0);
    QCOMPARE(dialog.lblNew()->toPlainText(),
             QStringLiteral("名前 : ") + kCrlf + kCrlf + QStringLiteral("新しいデータベース") + kCrlf + kCrlf +
                 QStringLiteral("内容 : ") + kCrlf +
                 QStringLiteral("テンプレートを使わずにプレーンなデータベースを作成します。"));

    // The details of a template; an empty authorship note says so.
    tabs->setCurrentIndex(1);
    // Switching tabs refills the same list widget and clears the details box.
    QCOMPARE(itemTexts(list), (QStringList{QStringLiteral("住所録"), QStringLiteral("名簿")}));
    QVERIFY(dialog.lblNew()->toPlainText().isEmpty());
    const struct {
      int row;
      const char* authorship;
    } details[] = {{0, "(著作情報はありません)"}, {1, "山田 太郎"}};
    for (const auto& d : details) {
      list->setCurrentRow(d.row);
      const QString name = list->item(d.row)->text();
      // The details name the file and its chunk number (row + 1, since both chunks of this tab
      // come first in the file), then authorship, description and contents.
      QCOMPARE(dialog.lblNew()->toPlainText(),
               QStringLiteral("ﾌｧｲﾙ名 : ") + kCrlf + QStringLiteral("名前.qyt　(ﾁｬﾝｸ %1)").arg(d.row + 1) + kCrlf +
                   kCrlf + QStringLiteral("著作情報 : ") + kCrlf + QString::fromUtf8(d.authorship) + kCrlf + kCrlf +
                   QStringLiteral("説明 : ") + kCrlf + name + QStringLiteral("を記録します。") + kCrlf + kCrlf +
                   kCrlf + QStringLiteral("内容 : ") + kCrlf + QStringLiteral("氏名, 住所"));
    }
    // A click on empty space clears the box; OK then does nothing.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A point near the lower right of the viewport, below the two rows, where no item sits.
    const QPoint empty(list->viewport()->width() - 2, list->viewport()->height() - 2);
    QVERIFY(!list->itemAt(empty));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, empty);
    QVERIFY(dialog.lblNew()->toPlainText().isEmpty());
    // With nothing selected, accept keeps the dialog open and leaves xCmd at 2.
    dialog.accept();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.xCmd, 2);

    // OK with a template: its path and chunk.
    tabs->setCurrentIndex(2);
    QCOMPARE(itemTexts(list), QStringList{QStringLiteral("蔵書")});
    list->setCurrentRow(0);
    // 蔵書 is the third chunk of the file, so the dialog returns the file's path and chunk 3.
    dialog.accept();
    QCOMPARE(dialog.xCmd, 1);
    QCOMPARE(dialog.xFileName, file);
    QCOMPARE(dialog.xChunk, 3);

    // The blank database by a double click; cancel.
    dlgFileNew again({f.path(QStringLiteral("program"))});
    again.lstNew()->setCurrentRow(0);
    // The signal is emitted directly so the double click needs no shown window. It accepts the
    // blank database: no file name and chunk 0.
    emit again.lstNew()->itemDoubleClicked(again.lstNew()->item(0));
    QCOMPARE(again.xCmd, 1);
    QVERIFY(again.xFileName.isEmpty());
    QCOMPARE(again.xChunk, 0);
    dlgFileNew cancelled({f.path(QStringLiteral("program"))});
    cancelled.lstNew()->setCurrentRow(0);
    // Rejecting leaves xCmd at 2 even with a row selected.
    cancelled.reject();
    QCOMPARE(cancelled.xCmd, 2);
  }

  void templateMakesAnUntitledDocumentWithItsRecords() {
    UiFixture f;
    const QString file = writeThreeChunks(f, QStringLiteral("t"));
    // Chunk 2 is 名簿: the new document is untitled, has no file name and holds that chunk's single
    // record.
    frmMain* doc = MenuFileNew(file, 2);
    QVERIFY(doc);
    QCOMPARE(doc->caption(), QStringLiteral("無題"));
    QVERIFY(doc->xFileName.isEmpty());
    QCOMPARE(f.frame->documents().size(), 1);
    QCOMPARE(doc->document().mainTable(), QStringLiteral("名簿"));
    QCOMPARE(doc->headingModel()->rowCount(), 1);
    QCOMPARE(doc->headingModel()->index(0, 0).data().toString(), QStringLiteral("名簿の1"));
    QCOMPARE(doc->tableTabs()->count(), 1);
    // An untitled document from a template has nowhere to save, so its save route is SaveAs.
    QCOMPARE(doc->document().saveRoute(), Document::SaveRoute::SaveAs);
    QVERIFY(MessageSeam::shownNumbers().isEmpty());

    // Templates that cannot be used: their message and no window.
    f.writeFile(QStringLiteral("foreign.qyt"), "QYF102xxxx");
    // cut.qyt holds only the first 200 bytes of the real template file.
    f.writeFile(QStringLiteral("cut.qyt"), [&] {
      QFile in(file);
      in.open(QIODevice::ReadOnly);
      return in.read(200);
    }());
    const struct {
      const char* name;
      int chunk;
      int message;
    } bad[] = {{"foreign.qyt", 1, 3}, {"cut.qyt", 1, 54}, {"none.qyt", 1, 54}};
    for (const auto& b : bad) {
      MessageSeam::clear();
      QVERIFY(!MenuFileNew(f.path(QString::fromUtf8(b.name)), b.chunk));
      QCOMPARE(MessageSeam::shownNumbers(), QList<int>{b.message});
      // The count stays at the one document made above: a failed template opens no window.
      QCOMPARE(f.frame->documents().size(), 1);
    }
  }

  void shippedTemplatesOpenAsEmptyDocuments() {
    UiFixture f;
    // The program's folder is this test's: the templates are built there.
    QStringList categories;
    // Every template found in the program's folders must open without a message.
    for (const TemplateEntry& e : findTemplates(templateFolders())) {
      categories << e.header.category;
      frmMain* doc = MenuFileNew(e.path, e.header.chunk);
      QVERIFY2(doc, qPrintable(e.path));
      QCOMPARE(doc->caption(), QStringLiteral("無題"));
      QCOMPARE(doc->headingModel()->rowCount(), 0);
      // Shipped templates carry no records but at least seven fields in the main table.
      QVERIFY(doc->document().mainTableFieldNames().size() >= 7);
      if (e.header.category == QStringLiteral("アルバム")) {
        // The pictures' field is an album field, in its place on the card.
        const FieldTable& t = doc->document().model().fields();
        // The field is looked up by name in table 1; a result above 0 means it was found.
        const int fid = t.xFieldToID(QStringLiteral("写真"), 1);
        QVERIFY(fid > 0);
        QCOMPARE(t.xField(fieldcol::kDisplayForm, fid).toInt(), int(displayform::kAlbum));
        QCOMPARE(t.dataNames(fid).size(), 3);
        // Position 3 of the field chain is where the album field must sit on the card.
        QCOMPARE(t.chain().at(3), fid);
      }
    }
    categories.sort();
    QCOMPARE(categories, (QStringList{QStringLiteral("アルバム"), QStringLiteral("コレクション"),
                                      QStringLiteral("住所録"), QStringLiteral("読書")}));
    QVERIFY(MessageSeam::shownNumbers().isEmpty());
  }

  void shippedTemplatesBringTheirCardSheetsAndPreviews() {
    UiFixture f;
    dlgFileNew dialog;
    // Selects the tab whose text matches, then the single list item of that exact name. More or
    // fewer matches fail the test.
    const auto pick = [&](const QString& tab, const QString& name) {
      for (int i = 0; i < dialog.findChild<QTabBar*>()->count(); ++i)
        if (dialog.findChild<QTabBar*>()->tabText(i) == tab) dialog.findChild<QTabBar*>()->setCurrentIndex(i);
      auto* list = dialog.findChild<QListWidget*>();
      const auto found = list->findItems(name, Qt::MatchExactly);
      QCOMPARE(found.size(), 1);
      list->setCurrentItem(found.first());
    };
    // The address book: the postcard and the label, with a preview.
    pick(QStringLiteral("住所録"), QStringLiteral("住所録"));
    // isVisibleTo is used because the dialog itself is never shown.
    QVERIFY(dialog.picPreview()->isVisibleTo(&dialog));
    QVERIFY(!dialog.picPreview()->pixmap().isNull());
    pick(QStringLiteral("標準"), QStringLiteral("新しいデータベース"));
    QVERIFY(!dialog.picPreview()->isVisibleTo(&dialog));
    for (const TemplateEntry& e : findTemplates(templateFolders())) {
      if (e.header.category != QStringLiteral("住所録")) continue;
      frmMain* doc = MenuFileNew(e.path, e.header.chunk);
      QVERIFY(doc);
      QStringList sheets;
      for (int i = 0; i < doc->cardTabs()->count(); ++i) sheets << doc->cardTabs()->tabText(i);
      QCOMPARE(sheets, (QStringList{QStringLiteral("Form"), QStringLiteral("はがき宛名面1"), QStringLiteral("宛名ラベル1")}));
      // The placeholders are read for the form numbered 2; the first coordinate picks the row, the
      // second the column.
      const int postcard = doc->document().model().FrmToID(2);
      const Value map = doc->store().Init(cardprop::kPlaceholders, postcard);
      QCOMPARE(map.at(1, 1).toText(), QStringLiteral("郵便番号"));
      QCOMPARE(map.at(1, 4).toText(), QStringLiteral("氏名"));
    }
  }

  void newCommandGoesThroughTheDialog() {
    UiFixture f;
    // Cancel: nothing is made.
    bool shown = false;
    // The hook records whether the dialog opened is dlgFileNew before rejecting it, so a cancelled
    // command makes no document.
    ModalSeam::push([&](QDialog& d) {
      shown = qobject_cast<dlgFileNew*>(&d) != nullptr;
      d.reject();
    });
    QVERIFY(!MenuFileNew());
    QVERIFY(shown);
    QCOMPARE(f.frame->documents().size(), 0);
    // The start-up dialog's template button asks for this dialog.
    dlgTolWelcome welcome({}, QString());
    QVERIFY(welcome.cmdTemplate()->isEnabled());
    welcome.cmdTemplate()->click();
    // The template button closes the start-up dialog with xCmd 3, the code that asks for the
    // new-document dialog.
    QCOMPARE(welcome.xCmd, 3);
    // "新しいデータベース": a blank document, as the blank-database button makes.
    ModalSeam::push([](QDialog& d) {
      auto& dialog = static_cast<dlgFileNew&>(d);
      dialog.tabNew()->setCurrentIndex(0);
      dialog.lstNew()->setCurrentRow(0);
      dialog.accept();
    });
    // Whatever the blank document asks next is answered with OK.
    ModalSeam::push([](QDialog& d) { d.accept(); });
    frmMain* doc = MenuFileNew();
    QVERIFY(doc);
    QCOMPARE(doc->caption(), QStringLiteral("無題"));
    // The blank document holds a table named "Main".
    QVERIFY(doc->document().database()->hasTable(QStringLiteral("Main")));
    QCOMPARE(f.frame->documents().size(), 1);
  }
};

QY_UI_TEST(NewDocumentTest)
#include "NewDocumentTest.moc"
