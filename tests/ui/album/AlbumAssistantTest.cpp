// The album assistant's menu, the editor of a kind of files and the wizard's
// four pages: what each page needs before it lets the user on, the kinds
// stored as the user edits them, and the settings "開始" hands back.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/FieldTable.h"
#include "ui/album/dlgTolAlbum.h"
#include "ui/album/dlgTolAlbumWiz.h"
#include "ui/document/dlgInsFd.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace qy;
using namespace qy::uitest;

namespace {

QListWidgetItem* itemNamed(QListWidget* list, const QString& text) {
  const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
  return found.isEmpty() ? nullptr : found.first();
}

void choose(QListWidget* list, const QString& text) {
  QListWidgetItem* item = itemNamed(list, text);
  QVERIFY(item);
  list->setCurrentItem(item);
  item->setSelected(true);
}

// 名簿 with an album field added as the Insert menu adds it.
frmMain* openWithAlbumField(UiFixture& f, int* albumField) {
  frmMain* doc = openNameAddressNumber(f, 2);
  if (!doc) return nullptr;
  doc->mnuInsFdQuick(6);
  const FieldTable& t = doc->document().model().fields();
  for (int fid : t.chain())
    if (t.xField(fieldcol::kDisplayForm, fid).toInt() == displayform::kAlbum) *albumField = fid;
  return doc;
}

}  // namespace

class AlbumAssistantTest : public QObject {
  Q_OBJECT
 private slots:
  void theMenuOffersOnlyTheWizardUntilAKindIsSet() {
    dlgTolAlbum menu;
    menu.load(AlbumSettings{});
    QVERIFY(menu.choiceButton(1)->isEnabled());
    for (int n = 2; n <= 4; ++n) QVERIFY(!menu.choiceButton(n)->isEnabled());
    menu.load(AlbumSettings{QStringLiteral("標準の画像"), QStringLiteral("*.JPG"), true, QString(), QString()});
    for (int n = 1; n <= 4; ++n) QVERIFY(menu.choiceButton(n)->isEnabled());
    menu.choiceButton(3)->click();
    QCOMPARE(menu.choice(), 3);
    QCOMPARE(menu.result(), int(QDialog::Accepted));
  }

  void theKindEditorShowsExtensionsAndBuildsPatterns() {
    const std::vector<AlbumKind> kinds{{QStringLiteral("絵"), QStringLiteral("*.BMP;*.DIB"), true}};
    dlgTolAlbumWizPattern edit;
    edit.xMode = dlgTolAlbumWizPattern::kEdit;
    edit.xPat = kinds;
    edit.xID = 1;
    edit.load();
    QCOMPARE(edit.extensionsBox()->text(), QStringLiteral("BMP DIB"));
    QVERIFY(edit.thumbnailsBox()->isChecked());
    edit.extensionsBox()->setText(QStringLiteral("JPG  PNG"));
    edit.thumbnailsBox()->setChecked(false);
    edit.accept();
    QCOMPARE(edit.xCmd, 1);
    QCOMPARE(edit.xPat.size(), size_t(1));
    QCOMPARE(edit.xPat[0].patterns, QStringLiteral("*.JPG;*.;*.PNG"));
    QVERIFY(!edit.xPat[0].thumbnails);

    dlgTolAlbumWizPattern add;
    add.xPat = kinds;
    add.load();
    QVERIFY(add.descriptionBox()->text().isEmpty());
    // Without a description the kind would count as deleted.
    add.accept();
    QCOMPARE(add.xCmd, 2);
    add.descriptionBox()->setText(QStringLiteral("写真"));
    add.extensionsBox()->setText(QStringLiteral("JPG"));
    add.accept();
    QCOMPARE(add.xCmd, 1);
    QCOMPARE(add.xID, 2);
    QCOMPARE(add.xPat.back().patterns, QStringLiteral("*.JPG"));
  }

  void theWizardWalksItsPagesAndHandsBackTheSettings() {
    UiFixture f;
    int album = 0;
    frmMain* doc = openWithAlbumField(f, &album);
    QVERIFY(doc && album);
    const QString albumName = doc->document().model().fields().xField(fieldcol::kTitle, album).toText();
    dlgTolAlbumWiz wiz(*doc, *f.frame);
    wiz.load();
    QCOMPARE(wiz.page(), 0);
    QVERIFY(!wiz.backButton()->isEnabled());
    QVERIFY(!wiz.nextButton()->isEnabled());
    QVERIFY(!wiz.editKindButton()->isEnabled());
    choose(wiz.kindList(), QStringLiteral("標準の画像"));
    QVERIFY(wiz.nextButton()->isEnabled() && wiz.editKindButton()->isEnabled());
    wiz.nextButton()->click();
    QCOMPARE(wiz.page(), 1);

    // A folder that cannot be entered keeps the page, with message 54.
    wiz.folderBox()->setText(f.path(QStringLiteral("ない")));
    wiz.nextButton()->click();
    QCOMPARE(wiz.page(), 1);
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{54});
    wiz.folderBox()->setText(f.path(QString()));
    wiz.nextButton()->click();
    QCOMPARE(wiz.page(), 2);

    // Only album fields, and on only with one chosen.
    QCOMPARE(wiz.fieldList()->count(), 1);
    QVERIFY(!wiz.nextButton()->isEnabled());
    choose(wiz.fieldList(), albumName);
    QVERIFY(wiz.nextButton()->isEnabled());
    wiz.nextButton()->click();
    QCOMPARE(wiz.page(), 3);
    QVERIFY(!wiz.nextButton()->isEnabled());
    wiz.backButton()->click();
    QCOMPARE(wiz.page(), 2);
    wiz.nextButton()->click();
    wiz.startButton()->click();
    QCOMPARE(wiz.xCmd, 1);
    QCOMPARE(wiz.xAlbum.description, QStringLiteral("標準の画像"));
    QCOMPARE(wiz.xAlbum.patterns, QStringLiteral("*.BMP;*.DIB;*.RLE;*.ICO;*.WMF;*.EMF;*.GIF;*.JPG;*.JPEG"));
    QVERIFY(wiz.xAlbum.thumbnails);
    QCOMPARE(wiz.xAlbum.folder, f.path(QString()));
    QCOMPARE(wiz.xAlbum.field, albumName);
  }

  void kindsAreEditedIntoTheSettingAndTheDocumentsOwnKindStays() {
    UiFixture f;
    int album = 0;
    frmMain* doc = openWithAlbumField(f, &album);
    QVERIFY(doc && album);
    dlgTolAlbumWiz wiz(*doc, *f.frame);
    // A kind the document names that the list of kinds no longer has.
    wiz.xAlbum = AlbumSettings{QStringLiteral("古い種類"), QStringLiteral("*.PIC"), true, QString(), QString()};
    wiz.load();
    QListWidgetItem* own = wiz.kindList()->currentItem();
    QVERIFY(own && own->isSelected());
    QCOMPARE(own->text(), QStringLiteral("古い種類"));
    QVERIFY(!wiz.editKindButton()->isEnabled() && !wiz.deleteKindButton()->isEnabled());

    // Added: stored at once and chosen.
    ModalSeam::push([](QDialog& d) {
      auto& e = dynamic_cast<dlgTolAlbumWizPattern&>(d);
      QCOMPARE(e.windowTitle(), QStringLiteral("ﾃﾞｰﾀ種類の追加"));
      e.descriptionBox()->setText(QStringLiteral("写真"));
      e.extensionsBox()->setText(QStringLiteral("JPG HEIC"));
      e.accept();
    });
    wiz.addKindButton()->click();
    std::vector<AlbumKind> stored = albumKindsOf(f.frame->setting(setting::kAlbums));
    QCOMPARE(stored.size(), size_t(5));
    QCOMPARE(stored[4].patterns, QStringLiteral("*.JPG;*.HEIC"));
    QCOMPARE(wiz.kindList()->currentItem()->text(), QStringLiteral("写真"));
    QVERIFY(itemNamed(wiz.kindList(), QStringLiteral("古い種類")));

    // Deleted after the question: emptied in place, gone from the list.
    choose(wiz.kindList(), QStringLiteral("すべてのミュージック"));
    MessageSeam::answerNext(0);
    wiz.deleteKindButton()->click();
    QCOMPARE(MessageSeam::shownNumbers().last(), 34);
    stored = albumKindsOf(f.frame->setting(setting::kAlbums));
    QCOMPARE(stored.size(), size_t(5));
    QVERIFY(stored[1].description.isEmpty());
    QVERIFY(!itemNamed(wiz.kindList(), QStringLiteral("すべてのミュージック")));
    QVERIFY(!wiz.nextButton()->isEnabled());

    // Started with the document's own kind: its patterns are kept.
    choose(wiz.kindList(), QStringLiteral("古い種類"));
    wiz.nextButton()->click();
    wiz.nextButton()->click();
    // A new album field from the page, chosen at once.
    ModalSeam::push([](QDialog& d) {
      auto& insert = dynamic_cast<dlgInsFd&>(d);
      QCOMPARE(insert.displayForm(), int(displayform::kAlbum));
      insert.accept();
    });
    wiz.newFieldButton()->click();
    QCOMPARE(wiz.fieldList()->count(), 2);
    QVERIFY(wiz.fieldList()->currentItem() && wiz.fieldList()->currentItem()->isSelected());
    const QString made = wiz.fieldList()->currentItem()->text();
    wiz.nextButton()->click();
    wiz.startButton()->click();
    QCOMPARE(wiz.xAlbum.description, QStringLiteral("古い種類"));
    QCOMPARE(wiz.xAlbum.patterns, QStringLiteral("*.PIC"));
    QCOMPARE(wiz.xAlbum.field, made);
  }
};

QY_UI_TEST(AlbumAssistantTest)
#include "AlbumAssistantTest.moc"
