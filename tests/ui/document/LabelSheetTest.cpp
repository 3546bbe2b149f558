// A card sheet laid out for a label sheet chosen by name: from the File menu
// and from the label start dialog on the way to printing; the choice is one
// step of the undo history, Cancel changes nothing.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/LabelPresets.h"
#include "render/CardPagePrint.h"
#include "ui/document/CardPane.h"
#include "ui/document/EditHistory.h"
#include "ui/document/dlgFileLabelSheet.h"
#include "ui/document/dlgFilePrn.h"

#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace qy;
using namespace qy::uitest;

namespace {

// 名簿 shown on the program's address label sheet (2 columns, 6 rows of
// 86.4 x 42.3 mm from (18.6, 21.2) mm on A4).
frmMain* openAddressLabels(UiFixture& f) {
  frmMain* doc = showNewCardSheet(openFields(f, {{"氏名", fieldtype::kText, 20}}, 3), 2);
  if (doc) doc->document().model().setDirty(false);
  return doc;
}

// What a label sheet sets on the card sheet.
struct SheetLayout {
  Value size, position, layout;
  bool operator==(const SheetLayout&) const = default;
};
SheetLayout layoutOf(frmMain* doc) {
  const int id = doc->shownCardSheet();
  return {doc->store().Init(cardprop::kCardSize, id), doc->store().Init(cardprop::kPrintPosition, id),
          doc->store().Init(cardprop::kLabelLayout, id)};
}

// Answers the label-sheet dialog by choosing `name`, then OK or Cancel.
void chooseNext(const QString& name, bool ok) {
  ModalSeam::push([name, ok](QDialog& d) {
    auto& sheet = dynamic_cast<dlgFileLabelSheet&>(d);
    QVERIFY(sheet.choose(name));
    ok ? sheet.accept() : sheet.reject();
  });
}

}  // namespace

class LabelSheetTest : public QObject {
  Q_OBJECT
 private slots:
  void theFileMenuChoosesASheetAsOneUndoableStep() {
    UiFixture f;
    frmMain* doc = openAddressLabels(f);
    QVERIFY(doc);
    QAction* entry = doc->menuAction(QStringLiteral("mnuFileLabelSheet"));
    QVERIFY(entry);
    QCOMPARE(entry->text(), QStringLiteral("ﾗﾍﾞﾙ用紙(&L)..."));
    doc->updateMenuStates();
    QVERIFY(entry->isEnabled());
    const SheetLayout before = layoutOf(doc);

    // The list shows the sheets; the one the card sheet is laid out for
    // comes chosen.
    ModalSeam::push([](QDialog& d) {
      auto& sheet = dynamic_cast<dlgFileLabelSheet&>(d);
      QCOMPARE(sheet.windowTitle(), QStringLiteral("ﾗﾍﾞﾙ用紙"));
      QVERIFY(sheet.list()->topLevelItemCount() >= 60);
      QVERIFY(sheet.chosen());
      QVERIFY(sheet.chosen()->perPage() == 12 && sheet.chosen()->width == 86.4);
      QCOMPARE(sheet.list()->currentItem()->text(3), QStringLiteral("2 × 6"));
      QVERIFY(sheet.choose(QStringLiteral("Hisago ELM011")));
      QCOMPARE(sheet.list()->currentItem()->text(1), QStringLiteral("A4"));
      QCOMPARE(sheet.list()->currentItem()->text(2), QStringLiteral("70 × 42.43 mm"));
      QCOMPARE(sheet.list()->currentItem()->text(3), QStringLiteral("3 × 7"));
      sheet.reject();
    });
    entry->trigger();
    QCOMPARE(ModalSeam::pending(), 0);
    QVERIFY(layoutOf(doc) == before);  // Cancel changes nothing
    QVERIFY(!doc->document().model().dirty());
    QVERIFY(!doc->history().canUndo());

    chooseNext(QStringLiteral("hisago elm011"), true);
    entry->trigger();
    QCOMPARE(ModalSeam::pending(), 0);
    const int id = doc->shownCardSheet();
    const LabelLayout layout = labelLayout(doc->store(), id);
    QCOMPARE(layout.columns, 3);
    QCOMPARE(layout.rows, 7);
    QCOMPARE(layout.pitchX, 70 * 1440 / 25.4);
    QCOMPARE(cardSize(doc->store(), id), QSizeF(70 * 1440 / 25.4, 42.42857 * 1440 / 25.4));
    QCOMPARE(printPosition(doc->store(), id), QPointF(0, 0));
    QVERIFY(doc->document().model().dirty());
    // The card shown takes the new size.
    QCOMPARE(doc->cardPane()->shownCard().isNull(), false);

    QVERIFY(doc->history().canUndo());
    QVERIFY(doc->history().undo());
    QVERIFY(layoutOf(doc) == before);
    QVERIFY(doc->history().redo());
    QCOMPARE(labelLayout(doc->store(), id).perPage(), 21);

    // Only a card sheet shown has a label sheet.
    doc->cardTabClicked(doc->document().model().tabOf(kFormSheetId));
    doc->updateMenuStates();
    QVERIFY(!entry->isEnabled());
  }

  void theLabelStartDialogChangesTheSheetAndDrawsItAgain() {
    UiFixture f;
    frmMain* doc = openAddressLabels(f);
    QVERIFY(doc);
    // Without a document window there is no sheet to change.
    {
      dlgFilePrnLabel alone(doc->store(), doc->shownCardSheet(), 1);
      alone.show();
      QVERIFY(!alone.sheetButton()->isEnabled());
    }
    dlgFilePrnLabel l(doc->store(), doc->shownCardSheet(), 12);
    l.xForm = doc;
    l.show();
    QCOMPARE(l.sheetButton()->text(), QStringLiteral("用紙(&S)..."));
    QVERIFY(l.sheetButton()->isEnabled());
    const QRect first = l.labelRect(1);

    // Cancelled: the page stays as it was.
    chooseNext(QStringLiteral("A4 44面 48.3×25.4"), false);
    l.sheetButton()->click();
    QCOMPARE(l.labelRect(1), first);
    QVERIFY(!doc->document().model().dirty());

    chooseNext(QStringLiteral("A4 44面 48.3×25.4"), true);
    l.sheetButton()->click();
    QCOMPARE(ModalSeam::pending(), 0);
    QVERIFY(l.labelRect(1) != first);
    QVERIFY(l.labelRect(1).width() < first.width());
    QCOMPARE(l.labelAt(l.labelRect(44).center()), 44);
    QCOMPARE(l.xListIndex, qint16(12));  // the chosen label stays
    QCOMPARE(labelLayout(doc->store(), doc->shownCardSheet()).perPage(), 44);
    QVERIFY(doc->document().model().dirty());
    QVERIFY(doc->history().canUndo());
    l.reject();
  }

  void aSheetOfOneLabelTurnsThePrintDialogsLabelOptionsOff() {
    UiFixture f;
    frmMain* doc = openAddressLabels(f);
    QVERIFY(doc);
    bool seen = false;
    ModalSeam::push([&](QDialog& d) {
      auto& p = dynamic_cast<dlgFilePrn&>(d);
      QVERIFY(p.option(3)->isEnabled());
      ModalSeam::push([](QDialog& d) {
        auto& l = dynamic_cast<dlgFilePrnLabel&>(d);
        chooseNext(QStringLiteral("A4 1面 210×297"), true);
        l.sheetButton()->click();
        QCOMPARE(l.xListIndex, qint16(1));
        l.accept();
      });
      p.labelButton()->click();
      QCOMPARE(p.LabelIndex, qint16(1));
      QVERIFY(!p.option(3)->isEnabled());
      QVERIFY(!p.labelButton()->isEnabled());
      QVERIFY(p.option(1)->isChecked());
      seen = true;
      p.reject();
    });
    doc->xMnuFilePrn();
    QVERIFY(seen);
    QCOMPARE(ModalSeam::pending(), 0);
    QCOMPARE(labelLayout(doc->store(), doc->shownCardSheet()).perPage(), 1);
  }

  void theSampleDrawsThePaperAndItsLabels() {
    UiFixture f;
    frmMain* doc = openAddressLabels(f);
    QVERIFY(doc);
    dlgFileLabelSheet sheet(programLabelPresets(), doc->store(), doc->shownCardSheet());
    sheet.show();
    QVERIFY(sheet.choose(QStringLiteral("A4 65面 38.1×21.2")));
    const QImage image = sheet.sample()->grab().toImage();
    const QRectF a = sheet.sampleLabel(1), b = sheet.sampleLabel(2), last = sheet.sampleLabel(65);
    QVERIFY(!a.isEmpty() && !last.isEmpty());
    QVERIFY(sheet.sampleLabel(66).isEmpty());
    // Labels tinted on white paper.
    QVERIFY(qGray(image.pixel(a.center().toPoint())) < 250);
    QCOMPARE(image.pixel(last.center().toPoint()), image.pixel(a.center().toPoint()));
    // The paper between two labels, the frame around the paper.
    QCOMPARE(QColor(image.pixel(QPointF((a.right() + b.left()) / 2, a.center().y()).toPoint())), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(1, 1)), QColor(Qt::gray));
  }
};

QY_UI_TEST(LabelSheetTest)

#include "LabelSheetTest.moc"
