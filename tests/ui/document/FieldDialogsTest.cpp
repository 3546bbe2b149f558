// The placement and display form dialogs, on the selected fields or the
// active one.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/DocumentModel.h"
#include "model/FieldTable.h"
#include "model/FieldTypes.h"
#include "render/ColourResolve.h"
#include "ui/controls/PaletteSelect.h"
#include "ui/document/FieldDialogs.h"
#include "ui/document/dlgFieldFormat.h"
#include "ui/shell/Native.h"

#include <QColorDialog>
#include <QComboBox>
#include <QTabWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

using namespace qy;
using namespace qy::uitest;

namespace {

// Drives the field placement, display form and field format dialogs on a small CSV document, then
// checks what they wrote into the field table and the style defaults. Each test queues a handler
// with withDialog before calling the frmMain command that opens the dialog, because the handler
// runs only when the modal dialog appears. The handler works the controls, applies and closes the
// dialog, and the test then reads the stored columns. init empties both seams, so a handler or
// message left over from one test cannot reach the next.
frmMain* openFields(UiFixture& f) { return f.openCsv(QStringLiteral("f.csv"), "名前,読み,メモ\r\nあ,a,x\r\n"); }

template <typename Dialog>
void withDialog(const std::function<void(Dialog&)>& work) {
  // The handler is queued here and runs on the next modal dialog. The reference dynamic_cast
  // throws std::bad_cast if that dialog is of another type, so the test fails instead of working
  // the wrong dialog.
  ModalSeam::push([work](QDialog& d) { work(dynamic_cast<Dialog&>(d)); });
}

void typeLength(QLineEdit* box, const QString& text) {
  // Clearing first makes the typed text replace the box's value rather than add to it.
  box->clear();
  QTest::keyClicks(box, text);
}

}  // namespace

class FieldDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void placementStoresWhatWasTypedInTwips() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    FieldTable& t = doc->document().model().fields();
    // Field 2 is not in the selection below, so its column 16 must come through unchanged.
    const Value spacingBefore = t.xField(16, 2);
    // Fields 1 and 3 are the targets, and field 1 is the active one.
    doc->setLayoutSelection({1, 3}, 1);
    withDialog<dlgFieldPlacement>([](dlgFieldPlacement& d) {
      // The title's width counts only beside the field, its height above it.
      d.titlePositionList()->setCurrentIndex(1);
      QVERIFY(d.titleWidthBox()->isEnabled() && !d.titleHeightBox()->isEnabled());
      d.titlePositionList()->setCurrentIndex(2);
      QVERIFY(!d.titleWidthBox()->isEnabled() && d.titleHeightBox()->isEnabled());
      // 5 mm is 5 / 25.4 × 1440 ≈ 283.5 twips, which the checks below find stored as 284.
      typeLength(d.spacingBox(1), QStringLiteral("5mm"));
      QVERIFY(d.apply());
      QCOMPARE(d.spacingBox(1)->text(), QStringLiteral("5.0 mm"));  // shown again as stored
      d.accept();
    });
    doc->showFieldPlacement();
    // Title position index 2 was chosen last, and column 18 of both targets holds that 2.
    for (int fid : {1, 3}) {
      QCOMPARE(t.xField(16, fid).at(1).toInt(), 284);
      QCOMPARE(t.xField(18, fid).toInt(), 2);
    }
    QCOMPARE(t.xField(16, 2), spacingBefore);  // not a target
  }

  void theDialogsActOnTheFieldThatHadTheFocusWhenTheyOpened() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    FieldTable& t = doc->document().model().fields();
    const Value untouched = t.xField(16, 1);
    // Field 2 takes the focus before the dialog opens. Inside, the focus moves to the dialog's own
    // box, yet only field 2 changes, so the target is fixed when the dialog opens.
    enter(f, *doc, 2);
    withDialog<dlgFieldPlacement>([](dlgFieldPlacement& d) {
      // The dialog holds the focus while it applies.
      QApplication::setActiveWindow(&d);
      d.spacingBox(1)->setFocus();
      typeLength(d.spacingBox(1), QStringLiteral("5mm"));
      QVERIFY(d.apply());
      d.accept();
    });
    doc->showFieldPlacement();
    QCOMPARE(t.xField(16, 2).at(1).toInt(), 284);
    QCOMPARE(t.xField(16, 1), untouched);
  }

  void placementOutOfRangeAppliesNothing() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    FieldTable& t = doc->document().model().fields();
    const Value before = t.xField(16, 1);
    doc->setLayoutSelection({1}, 1);
    withDialog<dlgFieldPlacement>([](dlgFieldPlacement& d) {
      // 600 mm is past the 512 mm upper bound that the message quotes, so apply refuses and the
      // dialog is cancelled.
      typeLength(d.spacingBox(1), QStringLiteral("600mm"));
      QVERIFY(!d.apply());
      d.reject();
    });
    doc->showFieldPlacement();
    // Exactly one message is shown, number 47, giving the allowed range in millimetres.
    QCOMPARE(MessageSeam::shown().size(), 1);
    QCOMPARE(MessageSeam::shown().first().number, 47);
    QVERIFY(MessageSeam::shown().first().text.contains(QStringLiteral("0.0 mm")));
    QVERIFY(MessageSeam::shown().first().text.contains(QStringLiteral("512.0 mm")));
    QCOMPARE(t.xField(16, 1), before);
  }

  void okMakesThePlacementTheDefaultOfNewFields() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    doc->setLayoutSelection({1}, 1);
    // The style defaults are keyed by display form, so the field's form is read before the dialog
    // can change anything.
    const int form = doc->document().model().fields().xField(fieldcol::kDisplayForm, 1).toInt();
    withDialog<dlgFieldPlacement>([](dlgFieldPlacement& d) {
      typeLength(d.widthBox(), QStringLiteral("40mm"));
      // The button box's first button is clicked as OK; it applies the placement and also stores
      // it as the default.
      QMetaObject::invokeMethod(d.findChild<QDialogButtonBox*>()->buttons().first(), "click");
    });
    doc->showFieldPlacement();
    // The box is as wide as whole pixels allow (15 twips each here).
    QVERIFY(qAbs(doc->document().model().fields().xField(27, 1).toInt() - 2268) < 15);
    QCOMPARE(doc->store().Init(prop::kStyleDefaults, kFormSheetId).at(27, form).toInt(), 2268);
  }

  void displayFormOfTextBoxesFollowsTheirHeight() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    FieldTable& t = doc->document().model().fields();
    QCOMPARE(t.xField(fieldcol::kDisplayForm, 1).toInt(), int(displayform::kWideText));
    // Field 2 is made taller and its control rebuilt, while field 1 keeps its one-line height.
    t.setXField(28, 2, Value::int16(900));  // three lines high
    doc->FieldControlBuild(2, BuildMode::Reapply);
    doc->setLayoutSelection({1, 2}, 1);
    withDialog<dlgFieldDisplayForm>([](dlgFieldDisplayForm& d) {
      QCOMPARE(d.currentLabel()->text(), QStringLiteral("現在の表示形式 : ﾃｷｽﾄ ﾎﾞｯｸｽ形式 (Win98)"));
      // Both targets share one form, so the label names it and row 0 is current among the seven
      // forms offered.
      QCOMPARE(d.formList()->count(), 7);
      QCOMPARE(d.formList()->currentRow(), 0);
      d.formList()->setCurrentRow(1);  // "ﾃｷｽﾄ ﾎﾞｯｸｽ形式 (Win95互換)"
      // A double-click chooses the row and closes the dialog, as OK would.
      emit d.formList()->itemDoubleClicked(d.formList()->currentItem());
    });
    const QPoint before = doc->fieldControl(2)->widget()->pos();
    doc->showFieldDisplayForm();
    // One choice gives two results: the one-line field 1 gets the single-line text form and the
    // taller field 2 the multi-line one.
    QCOMPARE(t.xField(fieldcol::kDisplayForm, 1).toInt(), int(displayform::kTextLine));
    QCOMPARE(t.xField(fieldcol::kDisplayForm, 2).toInt(), int(displayform::kTextMulti));
    QVERIFY(doc->document().dirty());
    // The boxes made anew stand where the layout puts them.
    QCOMPARE(doc->fieldControl(2)->widget()->pos(), before);
    // Targets of different forms: none is named or chosen.
    withDialog<dlgFieldDisplayForm>([](dlgFieldDisplayForm& d) {
      QCOMPARE(d.currentLabel()->text(), QStringLiteral("現在の表示形式 : "));
      QCOMPARE(d.formList()->currentRow(), -1);
      d.reject();
    });
    doc->showFieldDisplayForm();
  }

  void formatDialogFillColours() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    FieldTable& t = doc->document().model().fields();
    // Fields 1 and 2 get different values in column 26, so the palette has no common colour to
    // select.
    t.setXField(26, 1, Value::int32(0xC0C0FF));
    t.setXField(26, 2, Value::int32(0x00FF00));
    const Value titleFill = t.xField(23, 1);
    doc->setLayoutSelection({1, 2}, 1);
    withDialog<dlgFieldFormat>([](dlgFieldFormat& d) {
      // Only the kinds of field the targets have get their tabs.
      QVERIFY(d.tabs()->isTabEnabled(dlgFieldFormat::Input));
      QVERIFY(!d.tabs()->isTabEnabled(dlgFieldFormat::Ole));
      QVERIFY(!d.tabs()->isTabEnabled(dlgFieldFormat::YesNo));
      QCOMPARE(d.colourPalette()->selected(), -1);  // the targets differ
      QTest::mouseClick(d.colourPalette(), Qt::LeftButton, {}, d.colourPalette()->swatchRect(1).center());
      // Swatch 1 puts the default window colour into column 26 of the working format.
      QCOMPARE(d.format().at(26).toInt(), qint32(syscolour::kWindow));
      // Titles: "なし" takes the fill away and leaves the colour.
      d.setTitleMode(true);
      QTest::mouseClick(d.colourPalette(), Qt::LeftButton, {}, d.colourPalette()->swatchRect(2).center());
      QTest::mouseClick(d.colourPalette(), Qt::LeftButton, {}, d.colourPalette()->swatchRect(1).center());
      QCOMPARE(d.format().at(24).toInt(), 0);
      // A colour from the colour dialog that the palette has selects it.
      ModalSeam::push([](QDialog& c) {
        dynamic_cast<QColorDialog&>(c).setCurrentColor(QColor(0xFF, 0xC0, 0xC0));
        c.accept();
      });
      emit d.colourPalette()->otherColourRequested();
      // The colour dialog's RGB FF,C0,C0 matches a palette swatch, so that swatch becomes the
      // selection and column 24 goes back to 1.
      QCOMPARE(d.colourPalette()->selected(), 2 + 2);
      QCOMPARE(d.format().at(24).toInt(), 1);
      d.apply();
      d.accept();
    });
    doc->showFieldFormat();
    for (int fid : {1, 2}) {
      QCOMPARE(quint32(t.xField(26, fid).toInt()), syscolour::kWindow);
      // The stored value keeps red in the low byte, so the RGB FF,C0,C0 picked above reads as
      // 0xC0C0FF.
      QCOMPARE(quint32(t.xField(23, fid).toInt()), quint32(0xC0C0FF));
      QCOMPARE(t.xField(24, fid).toInt(), 1);
    }
    QVERIFY(titleFill != t.xField(23, 1));
    // The format is now the default of new fields.
    QCOMPARE(quint32(doc->store().Init(prop::kStyleDefaults, kFormSheetId).at(23, displayform::kWideText).toInt()),
             quint32(0xC0C0FF));
  }

  void noDialogWithoutAnActiveField() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    // With no selection, no active field, the heading list focused and the heading-field property
    // emptied, none of the four commands may open a dialog, so shownTitles stays empty.
    doc->setLayoutSelection({}, 0);
    f.focus(doc->headingList());
    doc->store().letInit(prop::kHeadingField, kDocumentId, Value(QString()));
    doc->showFieldPlacement();
    doc->showFieldDisplayForm();
    doc->showFieldFormat();
    doc->showFieldProperties();
    QVERIFY(ModalSeam::shownTitles().isEmpty());
  }
};

QY_UI_TEST(FieldDialogsTest)
#include "FieldDialogsTest.moc"
