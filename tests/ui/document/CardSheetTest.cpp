// Card sheets in the document window: the card wizard with the program's
// own designs, the sheet it makes or replaces, the card drawn for each
// record and kept per record, the zoom, copying the card as a picture, and
// a card sheet saved and opened again.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "render/CardDraw.h"
#include "ui/document/CardPane.h"
#include "ui/document/ClipboardCommands.h"
#include "ui/document/dlgInsFmWizard.h"
#include "ui/shell/dlgOpt.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>

using namespace qy;
using namespace qy::uitest;

namespace {

// 住所録 with 氏名, 郵便番号 and 住所, three records.
frmMain* openAddresses(UiFixture& f) {
  // Opens a document with three text fields (widths 20, 20 and 40) and three records through
  // openFields; the result may be null, so every test checks it with QVERIFY before going on.
  return openFields(f, {{"氏名", fieldtype::kText, 20}, {"郵便番号", fieldtype::kText, 20}, {"住所", fieldtype::kText, 40}},
                    3);
}

// Collects the item texts in row order, so a whole list can be checked against a QStringList in
// one QCOMPARE.
QStringList itemsOf(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// Exactly one item must match the text exactly. QCOMPARE returns from this void helper on a
// mismatch, so setCurrentItem is skipped when the text is missing or appears twice.
void choose(QListWidget* list, const QString& text) {
  const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
  QCOMPARE(found.size(), 1);
  list->setCurrentItem(found.first());
}

// The wizard on the postcard, connections as proposed, then 完了.
void choosePostcard(QDialog& d) {
  // Meant to be pushed on ModalSeam. The cast assumes the next modal dialog is the card wizard.
  // The first click moves from page 1 to page 2, and the second click is 完了, which ends the wizard
  // with the proposed connections.
  auto& w = static_cast<dlgInsFmWizard&>(d);
  choose(w.genreList(), QStringLiteral("はがき"));
  choose(w.cardList(), QStringLiteral("はがき宛名面　(ﾁｬﾝｸ 1)"));
  w.nextButton()->click();
  w.nextButton()->click();
}

// Counts pixels darker than mid-gray (qGray below 128) as a rough measure of how much is drawn.
// The tests compare these counts instead of exact pixels; for example, a longer sender name gives
// a larger count.
int inked(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128;
  return n;
}

}  // namespace

class CardSheetTest : public QObject {
  Q_OBJECT
 private slots:
  // Drives both wizard pages inside the modal callback. It then checks the sheet that the menu
  // entry made, its placeholder map and the card kept per record.
  void theWizardConnectsAndMakesACardSheet() {
    UiFixture f;
    frmMain* doc = openAddresses(f);
    QVERIFY(doc);
    bool shown = false;
    // The callback runs only when the wizard is shown modally. The shown flag makes a wizard that
    // never opens fail the test instead of passing with no checks.
    ModalSeam::push([&](QDialog& d) {
      shown = true;
      auto& w = static_cast<dlgInsFmWizard&>(d);
      QCOMPARE(w.windowTitle(), QStringLiteral("ｶｰﾄﾞ ｳｲｻﾞｰﾄﾞ"));
      QCOMPARE(w.page(), 1);
      const QStringList genres = itemsOf(w.genreList());
      QVERIFY(genres.contains(QStringLiteral("はがき")) && genres.contains(QStringLiteral("ラベル")));
      // The first genre, row 0, is selected when the wizard opens.
      QCOMPARE(w.genreList()->currentRow(), 0);
      choose(w.genreList(), QStringLiteral("ラベル"));
      // Sorted by name.
      QCOMPARE(itemsOf(w.cardList()), QStringList({QStringLiteral("宛名ラベル バーコード付き　(ﾁｬﾝｸ 3)"),
                                                  QStringLiteral("宛名ラベル　(ﾁｬﾝｸ 2)")}));
      choose(w.genreList(), QStringLiteral("はがき"));
      // Choosing a genre refills the card list and selects its first row, which enables next and
      // fills both previews.
      QCOMPARE(w.cardList()->currentRow(), 0);
      QVERIFY(w.nextButton()->isEnabled());
      QVERIFY(w.previewText()->text().contains(QStringLiteral("著作情報 :\tQuillory")));
      QVERIFY(w.previewText()->text().endsWith(QStringLiteral("ﾌｧｲﾙ名 :\tquillory-cards.qyc　(ﾁｬﾝｸ 1)")));
      QVERIFY(!w.previewPicture()->pixmap().isNull());
      w.nextButton()->click();
      QCOMPARE(w.page(), 2);
      QCOMPARE(w.nextButton()->text(), QStringLiteral("完了"));
      // Proposed from the fields' titles; 住所2 has no field like it.
      QCOMPARE(itemsOf(w.itemList()), QStringList({QStringLiteral("郵便番号\t郵便番号"), QStringLiteral("住所\t住所"),
                                                  QStringLiteral("住所2\t(なし)"), QStringLiteral("氏名\t氏名")}));
      // Index 0 of the field box is (なし), meaning no field. The box follows the current item row;
      // row 0 starts connected to 郵便番号.
      QCOMPARE(w.fieldBox()->itemText(0), QStringLiteral("(なし)"));
      QCOMPARE(w.fieldBox()->currentText(), QStringLiteral("郵便番号"));
      // The form sheet is current: there is no card sheet to replace.
      QVERIFY(!w.replaceBox()->isEnabled());
      // Kept to prove that changing a connection redraws the preview picture.
      const QImage before = w.imagePicture()->pixmap().toImage();
      QVERIFY(!before.isNull());
      w.itemList()->setCurrentRow(2);
      QCOMPARE(w.fieldBox()->currentText(), QStringLiteral("(なし)"));
      const int address = w.fieldBox()->findText(QStringLiteral("住所"));
      w.fieldBox()->setCurrentIndex(address);
      // setCurrentIndex does not emit activated, the signal for a user's choice. Emitting it by
      // hand makes the wizard take the new connection, and the row text changes to 住所2\t住所.
      emit w.fieldBox()->activated(address);
      QCOMPARE(w.itemList()->item(2)->text(), QStringLiteral("住所2\t住所"));
      QVERIFY(w.imagePicture()->pixmap().toImage() != before);
      // Back and on again keeps nothing of the first visit but the design.
      w.backButton()->click();
      // Back returns to page 1 with the design still selected.
      QCOMPARE(w.page(), 1);
      w.nextButton()->click();
      // After back and next, row 2 is proposed again as (なし), so the connection from the first
      // visit is gone and must be made again.
      QCOMPARE(w.itemList()->item(2)->text(), QStringLiteral("住所2\t(なし)"));
      w.itemList()->setCurrentRow(2);
      w.fieldBox()->setCurrentIndex(address);
      emit w.fieldBox()->activated(address);
      // This click is 完了 and closes the wizard with 住所2 connected to 住所.
      w.nextButton()->click();
    });
    // Triggering the action runs the same path as the menu; the callback pushed above runs inside
    // this call.
    doc->menuAction(QStringLiteral("mnuInsCard"))->trigger();
    QVERIFY(shown);
    // QTRY_VERIFY polls while processing events, so the sheet may appear after queued work.
    QTRY_VERIFY(doc->shownCardSheet() > 0);
    const int sheet = doc->shownCardSheet();
    PropertyStore& s = doc->store();
    // The sheet is named after the design with 1 appended, and the current card tab shows that
    // name.
    QCOMPARE(s.Init(prop::kName, sheet).toText(), QStringLiteral("はがき宛名面1"));
    QCOMPARE(doc->cardTabs()->tabText(doc->cardTabs()->currentIndex()), QStringLiteral("はがき宛名面1"));
    // Column 3 of rows 1 and 2 of the placeholder map holds the connected field names, including
    // 住所2 from the second visit.
    const Value map = s.Init(cardprop::kPlaceholders, sheet);
    QCOMPARE(map.at(1, 3).toText(), QStringLiteral("住所"));
    QCOMPARE(map.at(2, 3).toText(), QStringLiteral("住所2"));
    // Adding the sheet marks the document as changed.
    QVERIFY(doc->document().dirty());

    // The card is drawn for the record from the task queue and kept.
    CardPane* pane = doc->cardPane();
    // Cards are drawn through the task queue. Running it makes the pane show the current record's
    // card and keep it, so one card is cached.
    doc->runPendingTasks();
    QVERIFY(pane->showsCurrentRecord());
    QCOMPARE(pane->cachedCards(), 1);
    const QImage first = pane->grab().toImage();
    // More than 100 dark pixels shows that something was actually drawn on the card.
    QVERIFY(inked(first) > 100);
    // Moving to the next record draws and keeps a second card, which must differ from the first.
    doc->xTableNavi(NaviMode::Next);
    doc->runPendingTasks();
    QVERIFY(pane->showsCurrentRecord());
    QCOMPARE(pane->cachedCards(), 2);
    const QImage second = pane->grab().toImage();
    QVERIFY(second != first);
    doc->xTableNavi(NaviMode::Previous);
    doc->runPendingTasks();
    // Going back draws nothing new: the cache still holds 2 cards, and the picture equals the
    // first grab pixel for pixel.
    QCOMPARE(pane->cachedCards(), 2);  // played from the cache
    QCOMPARE(pane->grab().toImage(), first);
  }

  // The user name set in the options dialog appears on the card as the sender. The card is redrawn
  // only when the dialog is accepted.
  void theCardShowsTheSendersDataAsTheOptionsChangeIt() {
    UiFixture f;
    frmMain* doc = openAddresses(f);
    QVERIFY(doc);
    // Set before the sheet is made, so the first drawing uses the short name.
    f.frame->setSetting(setting::kUserName, Value(QStringLiteral("山")));
    ModalSeam::push(choosePostcard);
    // Called directly instead of through the action; choosePostcard answers the wizard.
    doc->mnuInsCard();
    QVERIFY(doc->shownCardSheet() > 0);
    CardPane* pane = doc->cardPane();
    const QImage before = pane->grab().toImage();
    // Cancel changes nothing; OK with a longer name draws the card again.
    ModalSeam::push([](QDialog& d) {
      // A dynamic_cast on a reference throws std::bad_cast if the shown dialog is not dlgOpt.
      auto& o = dynamic_cast<dlgOpt&>(d);
      o.tabs()->setCurrentIndex(dlgOpt::kUser);
      o.userBox(0)->setText(QStringLiteral("差出人の長い名前"));
      // reject throws away the typed name, so the next grab must equal before.
      o.reject();
    });
    doc->menuAction(QStringLiteral("mnuToolOption"))->trigger();
    QCOMPARE(pane->grab().toImage(), before);
    ModalSeam::push([](QDialog& d) {
      auto& o = dynamic_cast<dlgOpt&>(d);
      o.tabs()->setCurrentIndex(dlgOpt::kUser);
      o.userBox(0)->setText(QStringLiteral("差出人の長い名前"));
      o.accept();
    });
    doc->menuAction(QStringLiteral("mnuToolOption"))->trigger();
    // accept stores the new name in the frame's settings, and the card is drawn again with it.
    QCOMPARE(f.frame->setting(setting::kUserName).toText(), QStringLiteral("差出人の長い名前"));
    const QImage after = pane->grab().toImage();
    QVERIFY(after != before);
    // The longer name puts more dark pixels on the card.
    QVERIFY(inked(after) > inked(before));
  }

  // Takes one sheet through zoom, copying as a picture, replacement by another design, and a save
  // that is opened again.
  void zoomCopyReplaceSaveAndOpenAgain() {
    UiFixture f;
    frmMain* doc = openAddresses(f);
    QVERIFY(doc);
    ModalSeam::push(choosePostcard);
    doc->mnuInsCard();
    const int sheet = doc->shownCardSheet();
    QVERIFY(sheet > 0);
    CardPane* pane = doc->cardPane();
    // The card size is in twips: the checks below convert it with twipsToPixels and use 1440 twips
    // per inch.
    const QSizeF card = cardSize(doc->store(), sheet);

    // Zoom 50: half the card; fitted: within the client area.
    ModalSeam::push([](QDialog& d) {
      // The dialog opens at 100% with optZoom(0), the fitted choice, checked. Moving the slider
      // updates the label and checks optZoom(1).
      QCOMPARE(d.findChild<QLabel*>(QStringLiteral("lblZoom"))->text(), QStringLiteral("100%"));
      QVERIFY(d.findChild<QRadioButton*>(QStringLiteral("optZoom(0)"))->isChecked());
      d.findChild<QSlider*>(QStringLiteral("sldZoom"))->setValue(50);
      QCOMPARE(d.findChild<QLabel*>(QStringLiteral("lblZoom"))->text(), QStringLiteral("50%"));
      QVERIFY(d.findChild<QRadioButton*>(QStringLiteral("optZoom(1)"))->isChecked());
      d.accept();
    });
    doc->mnuViewZoom();
    // Zoom 50 is stored on the sheet, and the pane gets half the card's twips, rounded before
    // conversion. For example, a card 8000 twips wide is shown 4000 twips wide.
    QCOMPARE(doc->store().Init(cardprop::kZoom, sheet).toInt(), 50);
    QCOMPARE(pane->width(), twipsToPixels(std::round(card.width() / 2), pane));
    QCOMPARE(pane->height(), twipsToPixels(std::round(card.height() / 2), pane));
    ModalSeam::push([](QDialog& d) {
      d.findChild<QRadioButton*>(QStringLiteral("optZoom(0)"))->setChecked(true);
      d.accept();
    });
    doc->mnuViewZoom();
    // Zoom 0 means fitted, so the pane's height stays within its parent's client area.
    QCOMPARE(doc->store().Init(cardprop::kZoom, sheet).toInt(), 0);
    QVERIFY(pane->height() <= pane->parentWidget()->height());
    // Cross-multiplied to avoid division. Divided by the card height, this says the pane is wider
    // than height × card width / card height by less than card width / card height pixels. Only
    // the too-wide side is bounded.
    QVERIFY(pane->width() * card.height() - pane->height() * card.width() < card.width());  // its shape kept

    // Copied as a picture: PNG and SVG, the card's size.
    f.focus(pane);
    // Cleared first so the checks see only what this copy puts on the clipboard.
    QGuiApplication::clipboard()->clear();
    ClipboardCommands(*doc).copy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied && copied->hasImage());
    QVERIFY(copied->data(QStringLiteral("image/svg+xml")).contains("<svg"));
    const QImage image = qvariant_cast<QImage>(copied->imageData());
    // The width is card twips × 2/15. At 1440 twips per inch and 96 dots per inch, a pixel is 15
    // twips, so this is twice that resolution; 4500 twips gives 600 pixels.
    QCOMPARE(image.width(), int(std::lround(card.width() * 2 / 15)));

    // Replaced by the label design: the same sheet, no new tab.
    const int tabs = doc->cardTabs()->count();
    ModalSeam::push([](QDialog& d) {
      auto& w = static_cast<dlgInsFmWizard&>(d);
      choose(w.genreList(), QStringLiteral("ラベル"));
      choose(w.cardList(), QStringLiteral("宛名ラベル　(ﾁｬﾝｸ 2)"));
      w.nextButton()->click();
      // A card sheet is current now, so the replace box is enabled, unlike in the first test.
      QVERIFY(w.replaceBox()->isEnabled());
      w.replaceBox()->setChecked(true);
      w.nextButton()->click();
    });
    doc->mnuInsCard();
    QCOMPARE(doc->cardTabs()->count(), tabs);
    QCOMPARE(doc->shownCardSheet(), sheet);
    // Replacing keeps the sheet id and its name and changes only the design. The width becomes the
    // label's 86.4 mm in twips: 86.4 × 1440 / 25.4 ≈ 4898.3, rounded to 4898.
    QCOMPARE(doc->store().Init(prop::kName, sheet).toText(), QStringLiteral("はがき宛名面1"));
    QCOMPARE(cardSize(doc->store(), sheet).width(), std::round(86.4 * 1440 / 25.4));
    // The label card is drawn from the queue before it is grabbed for comparison with the reopened
    // file.
    doc->runPendingTasks();
    const QImage label = pane->grab().toImage();

    // Saved and opened again: the card sheet draws the same card.
    const QString path = f.path(QStringLiteral("宛名.qyp"));
    // Saved under the fixture's path. The windows are then closed and a second fixture opens the
    // file.
    QVERIFY(doc->menuFileSaveAs(path));
    f.closeAll();
    UiFixture g;
    frmMain* again = MenuFileOpen(path);
    QVERIFY(again);
    // The sheet keeps its id through the save, so tabOf(sheet) finds its tab in the reopened
    // model, and clicking the tab shows the sheet.
    again->cardTabClicked(again->document().model().tabOf(sheet));
    again->runPendingTasks();
    QCOMPARE(again->shownCardSheet(), sheet);
    QVERIFY(again->cardPane()->isVisible());
    // The reopened card must equal, pixel for pixel, the label card grabbed before saving.
    QCOMPARE(again->cardPane()->grab().toImage(), label);
  }
};

QY_UI_TEST(CardSheetTest)
#include "CardSheetTest.moc"
