// The print preview (its pages, paging, zoom, handing the frame back and
// printing from it), page setup (the margins shown, another printer and
// paper taken) and a printer's calibration (the test page's marks, the
// measures turned into a correction, printing corrected by it).
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/SettingsStore.h"
#include "render/CardPagePrint.h"
#include "ui/document/FormSurface.h"
#include "ui/document/cPageSetupDlg.h"
#include "ui/document/dlgFilePrn.h"
#include "ui/document/dlgFilePrnPrev.h"
#include "ui/shell/MessageBoxes.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>

using namespace qy;
using namespace qy::uitest;

namespace {

frmMain* openLabelSheet(UiFixture& f, int rows) {
  return showNewCardSheet(openFields(f, {{"氏名", fieldtype::kText, 20}}, rows), 2);
}

// Page setup offers these printers, and pages go to PDF files whichever is
// chosen (as they do in every test).
void offerPrinters(const QStringList& names) {
  ProgramPrinter::instance().reset();
  ProgramPrinter::printersSeam() = [names] { return names; };
}

// The preview window open now, if any.
dlgFilePrnPrev* openPreview() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<dlgFilePrnPrev*>(w); p && p->isVisible()) return p;
  return nullptr;
}

// The preview opened with record `current` the document's current one.
dlgFilePrnPrev* previewAt(frmMain* doc, int current) {
  if (!doc || !doc->xTableNavi(NaviMode::Absolute, QByteArray(), current)) return nullptr;
  doc->xMnuFilePrnPrev();
  return openPreview();
}

void press(dlgFilePrnPrev& p, int button) {
  QToolButton* b = p.navigation()->button(button);
  QTest::mousePress(b, Qt::LeftButton);
  QTest::mouseRelease(b, Qt::LeftButton);
}

// Whether the image has dark pixels inside the rectangle (a page scaled
// down to the window draws its texts in greys).
bool inked(const QImage& image, const QRect& r, int threshold = 100) {
  for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), image.height() - 1); ++y)
    for (int x = std::max(r.left(), 0); x <= std::min(r.right(), image.width() - 1); ++x)
      if (qGray(image.pixel(x, y)) < threshold) return true;
  return false;
}

}  // namespace

class PrintPreviewTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { offerPrinters(QStringList{QStringLiteral("Office"), QStringLiteral("Label")}); }
  void cleanup() { offerPrinters({}); }

  void countsPagesAndStartsOnTheCurrentRecordsPage_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("start");
    // 12 labels a page.
    QTest::newRow("25 records") << 25 << 1 << 3 << 1;
    QTest::newRow("24 records") << 24 << 24 << 2 << 2;
    QTest::newRow("record 13") << 25 << 13 << 3 << 2;
    QTest::newRow("the last record alone") << 25 << 25 << 3 << 3;
  }
  void countsPagesAndStartsOnTheCurrentRecordsPage() {
    QFETCH(int, records);
    QFETCH(int, current);
    QFETCH(int, pages);
    QFETCH(int, start);
    UiFixture f;
    frmMain* doc = openLabelSheet(f, records);
    QVERIFY(doc);
    dlgFilePrnPrev* p = previewAt(doc, current);
    QVERIFY(p);
    QCOMPARE(p->pageCount(), qint64(pages));
    QCOMPARE(p->xPage(), qint64(start));
    QCOMPARE(p->pageLabel()->text(), QString::number(start));
    QVERIFY(p->windowTitle().endsWith(QStringLiteral(" (ﾌﾟﾚﾋﾞｭｰ)")));
    p->close();
  }

  void pagesWithinTheirCountAndLeavesTheDocumentWhereItWas() {
    UiFixture f;
    frmMain* doc = openLabelSheet(f, 25);
    QVERIFY(doc);
    dlgFilePrnPrev* p = previewAt(doc, 5);
    QVERIFY(p);
    QVERIFY(!f.frame->isVisible());  // the preview stands in for the frame
    const QImage first = p->pageArea()->grab().toImage();
    press(*p, 2);
    QCOMPARE(p->xPage(), qint64(1));  // no page before the first
    press(*p, 3);
    press(*p, 3);
    QCOMPARE(p->xPage(), qint64(3));
    press(*p, 3);
    QCOMPARE(p->xPage(), qint64(3));  // nor after the last
    QCOMPARE(p->pageLabel()->text(), QStringLiteral("3"));
    // The last page holds one label: its page differs from the first.
    QVERIFY(p->pageArea()->grab().toImage() != first);
    press(*p, 1);
    QCOMPARE(p->xPage(), qint64(1));
    press(*p, 4);
    QCOMPARE(p->xPage(), qint64(3));
    p->close();
    QVERIFY(f.frame->isVisible());
    QCOMPARE(doc->recordNumberText(), QStringLiteral("5"));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>());
  }

  void aClickZoomsToFullSizeWithBarsAndBack() {
    UiFixture f;
    frmMain* doc = openLabelSheet(f, 3);
    QVERIFY(doc);
    doc->xMnuFilePrnPrev();
    dlgFilePrnPrev* p = openPreview();
    QVERIFY(p);
    p->resize(700, 500);
    QCOMPARE(p->zoom(), 0);
    QVERIFY(!p->horizontalBar()->isVisible());
    QVERIFY(!p->verticalBar()->isVisible());
    // Fitted: the whole A4 page inside the window, upright.
    const QSize fitted = p->pageArea()->size();
    QVERIFY(fitted.height() < 500);
    QCOMPARE(qRound(fitted.height() * 210.0 / 297), fitted.width());

    QTest::mouseClick(p->pageArea(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(p->zoom(), 100);
    QVERIFY(p->verticalBar()->isVisible());
    const QSize full = p->pageArea()->size();
    QVERIFY(std::abs(full.height() - 297 / 25.4 * p->logicalDpiY()) <= 1);
    // The keys scroll by the bar's step and stop at its end.
    const int top = p->pageArea()->y();
    QTest::keyClick(p->pageArea(), Qt::Key_PageDown);
    QCOMPARE(p->verticalBar()->value(), p->verticalBar()->pageStep());
    QCOMPARE(p->pageArea()->y(), top - p->verticalBar()->pageStep());
    for (int i = 0; i < 100; ++i) QTest::keyClick(p->pageArea(), Qt::Key_Down);
    QCOMPARE(p->verticalBar()->value(), p->verticalBar()->maximum());
    QTest::keyClick(p->pageArea(), Qt::Key_Up);
    QCOMPARE(p->verticalBar()->value(), p->verticalBar()->maximum() - p->verticalBar()->pageStep());

    QTest::mouseClick(p->pageArea(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(p->zoom(), 0);
    QVERIFY(!p->verticalBar()->isVisible());
    QVERIFY(!p->horizontalBar()->isVisible());
    QCOMPARE(p->pageArea()->size(), fitted);
    p->zoomAction()->trigger();
    QCOMPARE(p->zoom(), 100);
    p->close();
  }

  void drawsTheLabelsWherePrintingPutsThem() {
    UiFixture f;
    frmMain* doc = openLabelSheet(f, 13);
    QVERIFY(doc);
    const int id = doc->shownCardSheet();
    dlgFilePrnPrev* p = previewAt(doc, 13);
    QVERIFY(p);
    // Page 2 holds record 13 alone: ink in the first label's place, none in
    // the second's.
    QCOMPARE(p->xPage(), qint64(2));
    const QImage page = p->pageArea()->grab().toImage();
    const PropertyStore& store = doc->store();
    const QPointF first = printPosition(store, id);
    const LabelLayout layout = labelLayout(store, id);
    const QSizeF card = cardSize(store, id);
    const double scale = page.width() / (210 / 25.4 * 1440);
    const auto label = [&](int n) {
      const QPointF at = first + QPointF((n % layout.columns) * layout.pitchX, (n / layout.columns) * layout.pitchY);
      return QRectF(at * scale, card * scale).toRect().adjusted(2, 2, -2, -2);
    };
    QVERIFY(inked(page, label(0), 192));
    QVERIFY(!inked(page, label(1), 250));
    p->close();
  }

  void printingFromThePreviewHandsTheFrameItsPlaceBack() {
    UiFixture f;
    frmMain* doc = openLabelSheet(f, 3);
    QVERIFY(doc);
    doc->xMnuFilePrnPrev();
    dlgFilePrnPrev* p = openPreview();
    QVERIFY(p);
    QCOMPARE(p->geometry(), f.frame->geometry());
    p->setGeometry(QRect(40, 30, 820, 610));
    const QString pdf = f.path(QStringLiteral("from-preview.pdf"));
    ModalSeam::push([pdf](QDialog& d) {
      auto& dialog = dynamic_cast<dlgFilePrn&>(d);
      dialog.option(0)->setChecked(true);
      ModalSeam::push([pdf](QDialog& d) {
        dynamic_cast<QFileDialog&>(d).selectFile(pdf);
        d.accept();
      });
      d.accept();
    });
    QPointer<dlgFilePrnPrev> watch(p);
    p->printAction()->trigger();
    QVERIFY(QFile::exists(pdf));
    QVERIFY(QTest::qWaitFor([&] { return watch.isNull(); }));
    QVERIFY(f.frame->isVisible());
    QCOMPARE(f.frame->geometry(), QRect(40, 30, 820, 610));
  }

  void theFormPreviewsARecordAPage() {
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f, 4);
    QVERIFY(doc);
    dlgFilePrnPrev* p = previewAt(doc, 3);
    QVERIFY(p);
    QCOMPARE(p->pageCount(), qint64(4));
    QCOMPARE(p->xPage(), qint64(3));
    const QImage page = p->pageArea()->grab().toImage();
    QVERIFY(inked(page, QRect(QPoint(), page.size())));
    p->closeButton()->click();
    QVERIFY(f.frame->isVisible());
  }

  void nothingToPreviewWithoutACurrentRecord() {
    UiFixture f;
    frmMain* doc = openLabelSheet(f, 0);
    QVERIFY(doc);
    doc->xMnuFilePrnPrev();
    QVERIFY(!openPreview());
    QVERIFY(f.frame->isVisible());
  }

  void pageSetupShowsTheMarginsAndTakesPrinterAndPaper() {
    UiFixture f;
    frmMain* doc = openLabelSheet(f, 3);
    QVERIFY(doc);
    const Value position = doc->store().Init(cardprop::kPrintPosition, doc->shownCardSheet());
    QStringList shown;
    bool readOnly = true;
    ModalSeam::push([&](QDialog& d) {
      auto& s = dynamic_cast<PageSetupDialog&>(d);
      for (int side = 0; side < 4; ++side) {
        shown << s.marginBox(side)->text();
        readOnly = readOnly && s.marginBox(side)->isReadOnly();
      }
      s.printerBox()->setCurrentIndex(s.printerBox()->findText(QStringLiteral("Label")));
      s.paperBox()->setCurrentIndex(s.paperBox()->findText(QStringLiteral("はがき")));
      s.landscape()->setChecked(true);
      d.accept();
    });
    doc->mnuFilePageSetup();
    QStringList expected;
    for (int i = 1; i <= 4; ++i) expected << QString::number(qRound(position.at(i).toDouble() / 56.7 * 100) / 100.0, 'f', 2);
    QCOMPARE(shown, expected);
    QVERIFY(readOnly);
    QCOMPARE(ProgramPrinter::instance().chosenName(), QStringLiteral("Label"));
    const QPageLayout layout = ProgramPrinter::instance().pageLayout();
    QCOMPARE(layout.pageSize().id(), QPageSize::Postcard);
    QCOMPARE(layout.orientation(), QPageLayout::Landscape);

    // Cancel leaves the printer as it was.
    ModalSeam::push([](QDialog& d) {
      auto& s = dynamic_cast<PageSetupDialog&>(d);
      QCOMPARE(s.printerBox()->currentText(), QStringLiteral("Label"));
      QCOMPARE(s.paperBox()->currentText(), QStringLiteral("はがき"));
      s.printerBox()->setCurrentIndex(0);
      d.reject();
    });
    doc->mnuFilePageSetup();
    QCOMPARE(ProgramPrinter::instance().chosenName(), QStringLiteral("Label"));
    QCOMPARE(ProgramPrinter::instance().pageLayout().pageSize().id(), QPageSize::Postcard);
  }

  void theFormsMarginsAreShownToo() {
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f, 1);
    QVERIFY(doc);
    QStringList shown;
    ModalSeam::push([&](QDialog& d) {
      auto& s = dynamic_cast<PageSetupDialog&>(d);
      for (int side = 0; side < 4; ++side) shown << s.marginBox(side)->text();
      d.reject();
    });
    doc->mnuFilePageSetup();
    // A new document's form: 200, 200, 200 and 50 twips.
    QCOMPARE(shown, (QStringList{"3.53", "3.53", "3.53", "0.88"}));
  }
};

QY_UI_TEST(PrintPreviewTest)

// The calibration: marks measured on paper become a correction that moves
// and scales what is printed so that it lands where it was meant to.
class PrinterCalibrationTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { offerPrinters(QStringList{QStringLiteral("Office")}); }
  void cleanup() { offerPrinters({}); }

  void measuresBecomeACorrection_data() {
    QTest::addColumn<QPointF>("topLeft");
    QTest::addColumn<QPointF>("bottomRight");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("shiftX");
    QTest::addColumn<double>("shiftY");
    QTest::addColumn<double>("scaleX");
    QTest::addColumn<double>("scaleY");
    // A4: the marks are meant at (20, 20) and (190, 277).
    QTest::newRow("exact") << QPointF(20, 20) << QPointF(190, 277) << true << 0.0 << 0.0 << 1.0 << 1.0;
    QTest::newRow("moved") << QPointF(21.5, 19) << QPointF(191.5, 276) << true << 1.5 << -1.0 << 1.0 << 1.0;
    QTest::newRow("stretched") << QPointF(20, 20) << QPointF(207, 277) << true << -2.0 << 0.0 << 1.1 << 1.0;
    QTest::newRow("marks swapped") << QPointF(190, 277) << QPointF(20, 20) << false << 0.0 << 0.0 << 1.0 << 1.0;
    QTest::newRow("far off") << QPointF(20, 20) << QPointF(100, 277) << false << 0.0 << 0.0 << 1.0 << 1.0;
  }
  void measuresBecomeACorrection() {
    QFETCH(QPointF, topLeft);
    QFETCH(QPointF, bottomRight);
    QFETCH(bool, valid);
    const std::optional<PrinterCalibration> c = calibrationFromMarks(QSizeF(210, 297), topLeft, bottomRight);
    QCOMPARE(c.has_value(), valid);
    if (!valid) return;
    QTEST(c->shiftX, "shiftX");
    QTEST(c->shiftY, "shiftY");
    QTEST(c->scaleX, "scaleX");
    QTEST(c->scaleY, "scaleY");
  }

  void theCorrectionMovesWhatIsPrinted() {
    // A printer that puts everything 2 mm right and stretches down by 1 %:
    // drawing for it, a point meant for (50, 100) mm is drawn where the
    // printer moves it back there.
    PaperGeometry paper;
    paper.paper = paper.printable = QSizeF(210, 297) / 25.4 * 1440;
    paper.shift = QPointF(2, 0) / 25.4 * 1440;
    paper.scaleY = 1.01;
    QImage image(100, 100, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(300 / 0.0254));
    image.setDotsPerMeterY(qRound(300 / 0.0254));
    QPainter painter(&image);
    const PageMapping m = printerPage(painter, paper);
    const QPointF meant = QPointF(50, 100) / 25.4 * 1440;
    const QPointF drawn = m.map(meant, QSizeF()).topLeft() / (image.logicalDpiX() / 1440.0);
    const QPointF landed(drawn.x() * 1 + paper.shift.x(), drawn.y() * 1.01 + paper.shift.y());
    QVERIFY(std::abs(landed.x() - meant.x()) < 0.5);
    QVERIFY(std::abs(landed.y() - meant.y()) < 0.5);
  }

  void aPrinterDrawsFromItsOwnPrintableCorner() {
    // A printer that cannot print the outer 10 points (as a driver's
    // imageable area says): its origin is there, whatever printer came
    // before; a PDF prints to its edges.
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                             QPageLayout::Point);
    const PaperGeometry printer = paperGeometry(layout, true, PrinterCalibration{});
    // Within the rounding of Qt's unit conversions (a tenth of a millimetre).
    QVERIFY(std::abs(printer.printerOrigin.x() - 200) < 6 && std::abs(printer.printerOrigin.y() - 200) < 6);
    QVERIFY(std::abs(printer.printable.width() - (printer.paper.width() - 400)) < 6);
    const PaperGeometry pdf = paperGeometry(layout, false, PrinterCalibration{1, 2, 1, 1});
    QCOMPARE(pdf.printerOrigin, QPointF());
    QCOMPARE(pdf.printable, pdf.paper);
    QCOMPARE(pdf.shift, QPointF(1, 2) * 1440 / 25.4);
  }

  void theDialogPrintsTheTestPageAndKeepsTheCorrection() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) QSKIP("pdftoppm is not installed");
    UiFixture f;
    frmMain* doc = openLabelSheet(f, 1);
    QVERIFY(doc);
    const QString pdf = f.path(QStringLiteral("test-page.pdf"));
    ModalSeam::push([&](QDialog& d) {
      auto& s = dynamic_cast<PageSetupDialog&>(d);
      s.printerBox()->setCurrentIndex(s.printerBox()->findText(QStringLiteral("Office")));
      s.paperBox()->setCurrentIndex(s.paperBox()->findText(QStringLiteral("A4")));
      QVERIFY(s.adjustButton()->isEnabled());
      ModalSeam::push([&](QDialog& d) {
        auto& a = dynamic_cast<dlgFilePrnAdjust&>(d);
        ModalSeam::push([&](QDialog& d) {
          dynamic_cast<QFileDialog&>(d).selectFile(pdf);
          d.accept();
        });
        a.testButton()->click();
        // A measure beyond the paper is refused with the range message.
        a.measureBox(2)->setText(QStringLiteral("250"));
        a.accept();
        QCOMPARE(MessageSeam::shownNumbers(), QList<int>{47});
        QVERIFY(a.isVisible());
        a.measureBox(0)->setText(QStringLiteral("21.5"));
        a.measureBox(2)->setText(QStringLiteral("191.5"));
        a.accept();
      });
      s.adjustButton()->click();
      d.accept();
    });
    doc->mnuFilePageSetup();
    const PrinterCalibration kept = readCalibration(f.frame->persisted(), QStringLiteral("Office"));
    QCOMPARE(kept.shiftX, 1.5);
    QCOMPARE(kept.scaleX, 1.0);

    // The test page's marks are 20 mm from the corners.
    QVERIFY(QFile::exists(pdf));
    const QString prefix = f.path(QStringLiteral("page"));
    QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"),
                               {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf, prefix}),
             0);
    const QImage page(f.path(QStringLiteral("page-1.png")));
    QVERIFY(!page.isNull());
    QCOMPARE(page.width(), qRound(210 / 25.4 * 300));
    const int mark = qRound(20 / 25.4 * 300);
    QVERIFY(inked(page, QRect(mark - 1, mark - 1, 3, 3)));
    QVERIFY(inked(page, QRect(page.width() - mark - 2, page.height() - mark - 2, 3, 3)));
    // Between the arms of the cross, inside its circle: paper.
    QVERIFY(!inked(page, QRect(mark + 8, mark + 8, 3, 3)));
  }
};

QY_UI_TEST(PrinterCalibrationTest)
#include "PrintPreviewTest.moc"
