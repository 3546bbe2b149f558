// The form sheet's format dialog: background colour, wallpaper and its
// placement, margins, column gap and wrapping; and the two controls it is
// built from, the colour palette and the drawn command button.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"

#include "model/DocumentModel.h"
#include "model/FieldTable.h"
#include "render/ColourResolve.h"
#include "render/PictureImage.h"
#include "ui/controls/CommandButtonCT.h"
#include "ui/controls/PaletteSelect.h"
#include "ui/document/FormSurface.h"
#include "ui/shell/Native.h"
#include "ui/document/dlgFormFormat.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

using namespace qy;
using namespace qy::uitest;

namespace {

// Tests the form sheet's format dialog together with the palette and command-button controls it
// uses, checking the stored form properties and whether the form was laid out again. withDialog
// queues a handler that lets a test work the dialog, then applies and accepts it, and opens the
// dialog on the given tab. markLayout and laidOutAgain detect a new layout by planting a marker in
// field 1's rectangle that only a relayout replaces. Pictures arrive through the clipboard or
// through a file picked in a queued file dialog. One test saves, closes and reopens the document
// to read the picture back.
frmMain* openFields(UiFixture& f) { return f.openCsv(QStringLiteral("f.csv"), "名前,読み\r\nあ,a\r\n"); }

// A picture of two colours, 100 x 50 pixels: red on its left half.
QImage twoColours() {
  QImage image(100, 50, QImage::Format_RGB32);
  image.fill(Qt::blue);
  // Columns 0 to 49 are red and 50 to 99 blue, so any scaled copy splits at half its width.
  QPainter(&image).fillRect(0, 0, 50, 50, Qt::red);
  return image;
}

Value formProperty(frmMain& doc, int property) { return doc.store().Init(property, kFormSheetId); }

// Marks field 1's block so that a new layout shows by having replaced it.
void markLayout(frmMain& doc) {
  // Field 1's rectangle becomes a one-element list holding -7, which laidOutAgain looks for.
  doc.document().model().fields().setXField(fieldcol::kRect, 1, Value::list({Value::int32(-7)}));
}
bool laidOutAgain(frmMain& doc) {
  const Value rect = doc.document().model().fields().xField(fieldcol::kRect, 1);
  // Returns true once the marker is gone, either because the value is no longer an array or
  // because its first element changed.
  return !(rect.isArray() && rect.at(0).toInt() == -7);
}

// Runs the dialog through the modal seam: `fill` works it, then OK.
void withDialog(frmMain& doc, int tab, const std::function<void(dlgFormFormat&)>& fill) {
  ModalSeam::push([fill](QDialog& d) {
    auto& dialog = dynamic_cast<dlgFormFormat&>(d);
    fill(dialog);
    // fill may close the dialog itself, as the refused-length test does with reject, and then
    // nothing more happens. If apply fails on a dialog that is still open, accept is skipped.
    if (dialog.isVisible() && dialog.apply()) dialog.accept();
  });
  doc.showFormFormat(tab);
}

}  // namespace

class FormFormatTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void paletteChoosesByClickDragAndColour() {
    PaletteSelect palette(QSize(20, 14));
    palette.initialise();
    // After initialise, swatch 1 is selected and reports the system window colour.
    QCOMPARE(palette.selected(), 1);
    QCOMPARE(palette.colour(), syscolour::kWindow);
    QSignalSpy chosen(&palette, &PaletteSelect::colourChosen);
    QTest::mouseClick(&palette, Qt::LeftButton, {}, palette.swatchRect(3).center());
    QCOMPARE(palette.selected(), 3);
    QCOMPARE(palette.colour(), quint32(0xE0E0E0));
    // Dragging chooses each swatch passed over, once.
    QTest::mousePress(&palette, Qt::LeftButton, {}, palette.swatchRect(2).center());
    QMouseEvent move(QEvent::MouseMove, QPointF(palette.swatchRect(41).center()), palette.mapToGlobal(palette.swatchRect(41).center()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&palette, &move);
    QCoreApplication::sendEvent(&palette, &move);
    // The press on swatch 2 and the first move onto 41 each emit colourChosen, but the second move
    // onto the same swatch does not. With the earlier click that makes three, and the colour ends
    // on swatch 41's red.
    QTest::mouseRelease(&palette, Qt::LeftButton, {}, palette.swatchRect(41).center());
    QCOMPARE(palette.colour(), quint32(0xFF0000));
    QCOMPARE(chosen.size(), 3);
    // A colour of the palette selects its swatch; any other none.
    palette.setColour(0x00C000);
    // 0x00C000 is swatch 14, so setColour selects it. 0x123456 is no swatch, so nothing is
    // selected, yet colour() still returns it.
    QCOMPARE(palette.selected(), 2 + 12);
    palette.setColour(0x123456);
    QCOMPARE(palette.selected(), -1);
    QCOMPARE(palette.colour(), quint32(0x123456));
    // "なし" stands for the default colour.
    palette.setDefaultColour(syscolour::kButtonFace);
    // select(1) returns the default colour set just before, no longer the window colour.
    QCOMPARE(palette.select(1), syscolour::kButtonFace);
  }

  void commandButtonFaces() {
    CommandButtonCT button(QStringLiteral("編集(&M)"));
    button.resize(120, 28);
    QVERIFY(button.text().isEmpty());  // the face carries the caption
    // The face is the 120 × 28 button less 4 pixels across and 5 down.
    QCOMPARE(button.face().size(), QSize(116, 23));
    // A swatch of the colour, outlined, with the arrow beside it.
    button.setPictureMode(CommandButtonCT::kArrow);
    button.setStyle(1);
    button.setColor(storedRgb(0, 128, 0));
    const QImage face = button.face();
    // A point a third of the way across and halfway down falls in the swatch and shows the green
    // unchanged.
    QCOMPARE(face.pixelColor(face.width() / 3, face.height() / 2), QColor(0, 128, 0));
    button.setGraphical(false);
    // Outside graphical mode, the caption gives way to a fixed marker text.
    QCOMPARE(button.text(), QStringLiteral("[Wrong Style]"));
    // A click drops the menu down below the button, after saying so.
    button.setGraphical(true);
    QMenu menu;
    menu.addAction(QStringLiteral("x"));
    button.setPopupMenu(&menu);
    QSignalSpy dropping(&button, &CommandButtonCT::menuAboutToDrop);
    button.show();
    button.click();
    QCOMPARE(dropping.size(), 1);
    QVERIFY(menu.isVisible());
    menu.close();
  }

  void aPastedWallpaperSurvivesSavingAndReopening() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    QGuiApplication::clipboard()->setImage(twoColours());
    withDialog(*doc, 0, [](dlgFormFormat& d) {
      d.pasteWallpaper();
      // Pasting names the working picture <Clipboard> instead of a file name.
      QCOMPARE(d.workingName(), QStringLiteral("<Clipboard>"));
      d.placementList()->setCurrentIndex(0);  // once at the top-left
      // The sample shows it at a ninth of its size on the background.
      QCOMPARE(d.sample().pixelColor(2, 2), QColor(Qt::red));
      QCOMPARE(d.sample().pixelColor(8, 2), QColor(Qt::blue));
      QCOMPARE(d.sample().pixelColor(40, 40), resolvedColour(syscolour::kButtonFace));
    });
    QCOMPARE(formProperty(*doc, prop::kWallpaperName).toText(), QStringLiteral("<Clipboard>"));
    // Placement list index 0 is stored as 1.
    QCOMPARE(formProperty(*doc, prop::kWallpaperPlacement).toInt(), 1);
    QVERIFY(doc->document().dirty());
    const QString path = f.path(QStringLiteral("壁紙.qyp"));
    QVERIFY(doc->menuFileSaveAs(path));
    f.closeAll();

    UiFixture g;
    // The saved file is reopened through the file menu under a fresh fixture.
    frmMain* again = MenuFileOpen(path);
    QVERIFY(again);
    QCOMPARE(formProperty(*again, prop::kWallpaperName).toText(), QStringLiteral("<Clipboard>"));
    // Once converted to the same format, the stored bytes decode back to exactly the two-colour
    // picture.
    QCOMPARE(imageFromPictureBytes(formProperty(*again, prop::kWallpaperBytes).byteArray()).convertToFormat(QImage::Format_RGB32),
             twoColours());
    const QImage shown = again->formSurface()->grab().toImage();
    // The wallpaper is drawn at full size from the top-left: x 10 is red, x 70 is blue, and x 150
    // is past its 100-pixel width, on the background.
    QCOMPARE(shown.pixelColor(10, 10), QColor(Qt::red));
    QCOMPARE(shown.pixelColor(70, 10), QColor(Qt::blue));
    QCOMPARE(shown.pixelColor(150, 10), resolvedColour(syscolour::kButtonFace));
  }

  void deletingTheWallpaperStoresNoNameAndNoPicture() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    QGuiApplication::clipboard()->setImage(twoColours());
    withDialog(*doc, 0, [](dlgFormFormat& d) { d.pasteWallpaper(); });
    QVERIFY(!formProperty(*doc, prop::kWallpaperBytes).isEmpty());
    withDialog(*doc, 0, [](dlgFormFormat& d) {
      QCOMPARE(d.workingName(), QStringLiteral("<Clipboard>"));  // the stored one, loaded
      // The menu's entries follow what there is.
      emit d.wallpaperButton()->menuAboutToDrop(d.wallpaperMenu());
      QVERIFY(d.wallpaperMenu()->actions()[0]->isEnabled());
      d.deleteWallpaper();
      emit d.wallpaperButton()->menuAboutToDrop(d.wallpaperMenu());
      QVERIFY(!d.wallpaperMenu()->actions()[0]->isEnabled());
    });
    QCOMPARE(formProperty(*doc, prop::kWallpaperName).toText(), QString());
    QVERIFY(formProperty(*doc, prop::kWallpaperBytes).isEmpty());
  }

  void aFileThatIsNoPictureLeavesNoWallpaper() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    f.writeFile(QStringLiteral("not.bmp"), "this is not a picture");
    const QString notAPicture = f.path(QStringLiteral("not.bmp"));
    QGuiApplication::clipboard()->setImage(twoColours());
    withDialog(*doc, 0, [&](dlgFormFormat& d) {
      // Pasting first gives a working picture, so the failed open is seen to clear it instead of
      // keeping it.
      d.pasteWallpaper();
      // The file dialog is queued before openWallpaper opens it.
      ModalSeam::push([&](QDialog& fd) {
        QCOMPARE(fd.windowTitle(), QStringLiteral("ﾋﾟｸﾁｬの参照"));
        dynamic_cast<QFileDialog&>(fd).selectFile(notAPicture);
        fd.accept();
      });
      d.openWallpaper();
      QVERIFY(d.workingPicture().isNull());
      QVERIFY(d.workingName().isEmpty());
    });
    QCOMPARE(formProperty(*doc, prop::kWallpaperName).toText(), QString());
  }

  void theColourAloneDoesNotLayTheFormOutAgainAMarginDoes() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    markLayout(*doc);
    withDialog(*doc, 0, [](dlgFormFormat& d) {
      // Swatch 2 makes the background 0xFFFFFF, which the surface shows at once without a
      // relayout.
      QTest::mouseClick(d.colourPalette(), Qt::LeftButton, {}, d.colourPalette()->swatchRect(2).center());
    });
    QCOMPARE(quint32(formProperty(*doc, prop::kBackColour).toInt()), quint32(0xFFFFFF));
    QVERIFY(!laidOutAgain(*doc));
    QCOMPARE(doc->formSurface()->grab().toImage().pixelColor(1, 1), QColor(Qt::white));

    withDialog(*doc, 1, [](dlgFormFormat& d) {
      QCOMPARE(d.tabs()->currentIndex(), 1);
      d.marginBox(0)->clear();
      QTest::keyClicks(d.marginBox(0), QStringLiteral("5mm"));
    });
    // 5 mm ≈ 283.5 twips, stored as 284, and the changed margin makes the form lay out again.
    QCOMPARE(formProperty(*doc, prop::kMargins).at(0).toInt(), 284);
    QCOMPARE(formProperty(*doc, prop::kMargins).at(1).toInt(), 200);  // untouched
    QVERIFY(laidOutAgain(*doc));
  }

  void aLengthOutOfRangeStoresNothing() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    const Value before = formProperty(*doc, prop::kMargins);
    const int gapBefore = formProperty(*doc, prop::kColumnGap).toInt();
    withDialog(*doc, 1, [](dlgFormFormat& d) {
      d.gapBox()->clear();
      // The 10 mm gap is valid but the 600 mm margin 3 is not, and one bad box keeps apply from
      // storing either value.
      QTest::keyClicks(d.gapBox(), QStringLiteral("10mm"));
      d.marginBox(3)->clear();
      QTest::keyClicks(d.marginBox(3), QStringLiteral("600mm"));
      QVERIFY(!d.apply());
      // Nothing was applied, so Cancel stays enabled.
      QVERIFY(d.cancelButton()->isEnabled());
      d.reject();
    });
    QCOMPARE(MessageSeam::shown().size(), 1);
    QCOMPARE(MessageSeam::shown().first().number, 47);
    QVERIFY(MessageSeam::shown().first().text.contains(QStringLiteral("512")));
    QCOMPARE(formProperty(*doc, prop::kMargins), before);
    QCOMPARE(formProperty(*doc, prop::kColumnGap).toInt(), gapBefore);
  }

  void wrappingAndTheGapFromThePageTab() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    markLayout(*doc);
    withDialog(*doc, 1, [](dlgFormFormat& d) {
      QVERIFY(d.wrapBox()->isChecked());
      QTest::mouseClick(d.wrapBox(), Qt::LeftButton);
      d.gapBox()->clear();
      // 1 cm is 1440 / 2.54 ≈ 566.9 twips, stored as 567.
      QTest::keyClicks(d.gapBox(), QStringLiteral("1cm"));
      // "更新(&A)" applies and keeps the dialog; Cancel is then greyed.
      QTest::mouseClick(d.applyButton(), Qt::LeftButton);
      QVERIFY(!d.cancelButton()->isEnabled());
    });
    // withDialog also applied and accepted the still-open dialog. Wrapping is stored off and the
    // gap as 567 twips.
    QVERIFY(!formProperty(*doc, prop::kWrap).toBool());
    QCOMPARE(formProperty(*doc, prop::kColumnGap).toInt(), 567);
    QVERIFY(laidOutAgain(*doc));
  }
};

QY_UI_TEST(FormFormatTest)
#include "FormFormatTest.moc"
