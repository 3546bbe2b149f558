/*
 * Lets the user choose a printer, paper, tray, orientation and margins, and calibrate where a
 * printer puts its marks. cPageSetupDlg::Show fills PageSetupDialog from its margin fields and
 * runs it. On accept, Show hands the choices to the program printer and stores the margins back.
 * Margins travel in and out of the dialog in hundredths of a millimetre, while the boxes show
 * millimetres. The adjust button opens dlgFilePrnAdjust with the printer's stored calibration, and
 * that calibration is written to the settings only when the calibration dialog is accepted.
 */
#include "ui/document/cPageSetupDlg.h"

#include "model/SettingsStore.h"
#include "render/PagePrint.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/UiText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qy {

namespace {

// The margin labels in box order are left, top, right and bottom, the same order as m_margins and
// the margin arrays.
const char16_t* const kSides[] = {u"左(&L):", u"上(&T):", u"右(&R):", u"下(&B):"};

// A number in a measure box; nullopt when it is not one.
std::optional<double> number(const QLineEdit* box) {
  bool ok = false;
  // Surrounding blanks are ignored. Any other text, such as 12mm, is no number and gives nullopt.
  const double v = box->text().trimmed().toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

// One decimal place, so 297 shows as 297.0 and 12.34 as 12.3.
QString millimetres(double mm) { return QString::number(mm, 'f', 1); }

}  // namespace

// --- the page setup dialog

PageSetupDialog::PageSetupDialog(SettingsStore* settings, QWidget* parent)
    : QDialog(parent ? parent : frameWindow()), m_settings(settings) {
  setObjectName(QStringLiteral("dlgPageSetup"));
  setWindowTitle(t(u"ﾍﾟｰｼﾞ設定"));
  auto* top = new QVBoxLayout(this);

  auto* printerGroup = new QGroupBox(t(u"ﾌﾟﾘﾝﾀ"), this);
  auto* printerRow = new QHBoxLayout(printerGroup);
  auto* printerLabel = new QLabel(t(u"ﾌﾟﾘﾝﾀ名(&N):"), printerGroup);
  m_printer = new QComboBox(printerGroup);
  m_printer->setObjectName(QStringLiteral("cboPrinter"));
  m_printer->setMinimumContentsLength(24);
  printerLabel->setBuddy(m_printer);
  m_adjust = new QPushButton(t(u"調整(&A)..."), printerGroup);
  m_adjust->setObjectName(QStringLiteral("cmdAdjust"));
  printerRow->addWidget(printerLabel);
  printerRow->addWidget(m_printer, 1);
  printerRow->addWidget(m_adjust);
  top->addWidget(printerGroup);

  auto* paperGroup = new QGroupBox(t(u"用紙"), this);
  auto* paperForm = new QFormLayout(paperGroup);
  m_paper = new QComboBox(paperGroup);
  m_paper->setObjectName(QStringLiteral("cboPaper"));
  m_source = new QComboBox(paperGroup);
  m_source->setObjectName(QStringLiteral("cboSource"));
  paperForm->addRow(t(u"ｻｲｽﾞ(&Z):"), m_paper);
  paperForm->addRow(t(u"給紙方法(&S):"), m_source);
  top->addWidget(paperGroup);

  auto* row = new QHBoxLayout;
  auto* orientation = new QGroupBox(t(u"印刷の向き"), this);
  auto* orientationBox = new QVBoxLayout(orientation);
  m_portrait = new QRadioButton(t(u"縦(&O)"), orientation);
  m_portrait->setObjectName(QStringLiteral("optPortrait"));
  m_landscape = new QRadioButton(t(u"横(&A)"), orientation);
  m_landscape->setObjectName(QStringLiteral("optLandscape"));
  orientationBox->addWidget(m_portrait);
  orientationBox->addWidget(m_landscape);
  row->addWidget(orientation);
  auto* marginGroup = new QGroupBox(t(u"余白 (mm)"), this);
  auto* marginGrid = new QGridLayout(marginGroup);
  for (int side = 0; side < 4; ++side) {
    auto* label = new QLabel(t(kSides[side]), marginGroup);
    m_margins[side] = new QLineEdit(marginGroup);
    m_margins[side]->setObjectName(QStringLiteral("txtMargin(%1)").arg(side));
    m_margins[side]->setAlignment(Qt::AlignRight);
    // Each box is as wide as the text 0000.00 plus 12 pixels, enough for four whole digits and two
    // decimals.
    m_margins[side]->setMaximumWidth(m_margins[side]->fontMetrics().horizontalAdvance(QStringLiteral("0000.00")) + 12);
    label->setBuddy(m_margins[side]);
    // side/2 picks the grid row and side%2 picks the label-and-box pair. Left and top share row 0;
    // right and bottom share row 1.
    marginGrid->addWidget(label, side / 2, (side % 2) * 2);
    marginGrid->addWidget(m_margins[side], side / 2, (side % 2) * 2 + 1);
  }
  row->addWidget(marginGroup, 1);
  top->addLayout(row);
  top->addWidget(okCancel(this));

  connect(m_printer, &QComboBox::currentIndexChanged, this, &PageSetupDialog::printerChanged);
  connect(m_adjust, &QPushButton::clicked, this, &PageSetupDialog::adjust);
}

void PageSetupDialog::load(const double margins[4], bool marginsEditable) {
  ProgramPrinter& program = ProgramPrinter::instance();
  // When the program prints to PDF, the name it chose is looked up; otherwise its device name is.
  // A name missing from the list selects the last entry, PDF.
  const QString current = program.toPdf() ? program.chosenName() : program.deviceName();
  // The blocker stays in place through the rebuild, and printerChanged is called by hand
  // afterwards, so the paper and tray lists are filled once for the final printer.
  const QSignalBlocker quiet(m_printer);
  m_printer->clear();
  for (const QString& name : program.systemPrinters()) m_printer->addItem(name, name);
  // PDF files are always there to print to.
  m_printer->addItem(t(u"PDF ﾌｧｲﾙ"), QString());
  const int at = m_printer->findData(current);
  m_printer->setCurrentIndex(at >= 0 ? at : m_printer->count() - 1);
  printerChanged();
  const QPageLayout layout = program.pageLayout();
  // Paper and tray are matched by id. A paper or tray the printer does not list leaves the list's
  // current entry as it is.
  const int paper = m_paper->findData(QVariant::fromValue(layout.pageSize().id()));
  if (paper >= 0) m_paper->setCurrentIndex(paper);
  const int source = m_source->findData(int(program.paperSource()));
  if (source >= 0) m_source->setCurrentIndex(source);
  (layout.orientation() == QPageLayout::Landscape ? m_landscape : m_portrait)->setChecked(true);
  for (int side = 0; side < 4; ++side) {
    // Hundredths of a millimetre, shown in millimetres.
    m_margins[side]->setText(QString::number(qRound(margins[side]) / 100.0, 'f', 2));
    // Fixed margins stay visible but cannot be edited.
    m_margins[side]->setReadOnly(!marginsEditable);
  }
}

void PageSetupDialog::printerChanged() {
  const QString name = m_printer->currentData().toString();
  // An empty name, which is the PDF entry, gives a null QPrinterInfo, and so does a name the
  // system does not know.
  const QPrinterInfo info = name.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(name);
  // The paper chosen before the switch is reselected if the new list offers it, so A4 stays chosen
  // when both printers list A4.
  const QVariant keptPaper = m_paper->currentData();
  m_paper->clear();
  m_source->clear();
  if (info.isNull()) {
    // PDF files (or a printer the system no longer has): the common papers.
    for (const NamedPaper& p : pdfPapers()) m_paper->addItem(p.name, QVariant::fromValue(p.id));
    m_source->addItem(paperSourceName(QPrinter::Auto), int(QPrinter::Auto));
  } else {
    for (const QPageSize& size : info.supportedPageSizes()) m_paper->addItem(size.name(), QVariant::fromValue(size.id()));
#ifdef Q_OS_WIN
    QPrinter printer(info);
    // Trays are asked of the printer only on Windows.
    for (QPrinter::PaperSource s : printer.supportedPaperSources()) m_source->addItem(paperSourceName(s), int(s));
#endif
    // Elsewhere the print system picks the tray from the paper.
    if (m_source->count() == 0) m_source->addItem(paperSourceName(QPrinter::Auto), int(QPrinter::Auto));
  }
  const int again = m_paper->findData(keptPaper);
  if (again >= 0) m_paper->setCurrentIndex(again);
  // Only printers are calibrated: a PDF puts everything where it is meant.
  m_adjust->setEnabled(!name.isEmpty() && m_settings);
}

QString PageSetupDialog::chosenPrinter() const { return m_printer->currentData().toString(); }

QPageSize PageSetupDialog::chosenPaper() const {
  const QVariant id = m_paper->currentData();
  // No paper entry gives an invalid QPageSize, which adjust replaces with A4.
  return id.isValid() ? QPageSize(id.value<QPageSize::PageSizeId>()) : QPageSize();
}

QPrinter::PaperSource PageSetupDialog::chosenSource() const {
  return QPrinter::PaperSource(m_source->currentData().toInt());
}

QPageLayout::Orientation PageSetupDialog::chosenOrientation() const {
  return m_landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

double PageSetupDialog::margin(int side) const {
  // Returns hundredths of a millimetre, so 12.3 gives 1230. Text that is no number reads as 0.
  return qRound(m_margins[side]->text().toDouble() * 100);
}

void PageSetupDialog::adjust() {
  const QString name = chosenPrinter();
  // This check matches the conditions under which printerChanged disables the button.
  if (name.isEmpty() || !m_settings) return;
  QPageSize paper = chosenPaper();
  if (!paper.isValid()) paper = QPageSize(QPageSize::A4);
  // Calibration uses the paper and orientation chosen in this dialog, with zero margins.
  dlgFilePrnAdjust dialog(name, QPageLayout(paper, chosenOrientation(), QMarginsF()),
                          readCalibration(*m_settings, name), this);
  if (execModal(dialog) == QDialog::Accepted) writeCalibration(*m_settings, name, dialog.calibration());
}

// --- the wrapper

bool cPageSetupDlg::Show() {
  PageSetupDialog dialog(settings, hWnd);
  // Millimetres times 100 give hundredths, so a 15 mm margin becomes 1500.
  const double margins[4] = {MarginLeft * 100.0, MarginTop * 100.0, MarginRight * 100.0, MarginBottom * 100.0};
  dialog.load(margins, !(Flags & kPageSetupMarginsFixed));
  if (execModal(dialog) != QDialog::Accepted) return false;
  // Printer, paper, tray and orientation go to the program-wide printer only after accept; a
  // cancel changes nothing.
  ProgramPrinter::instance().choose(dialog.chosenPrinter(), dialog.chosenPaper(), dialog.chosenSource(),
                                    dialog.chosenOrientation());
  // margin() returns hundredths, so dividing by 100 gives millimetres again, and 1530 becomes
  // 15.3.
  MarginLeft = float(dialog.margin(0) / 100);
  MarginTop = float(dialog.margin(1) / 100);
  MarginRight = float(dialog.margin(2) / 100);
  MarginBottom = float(dialog.margin(3) / 100);
  return true;
}

// --- the calibration dialog

dlgFilePrnAdjust::dlgFilePrnAdjust(const QString& printer, const QPageLayout& layout, const PrinterCalibration& current,
                                   QWidget* parent)
    : QDialog(parent ? parent : frameWindow()),
      m_printerName(printer),
      m_layout(layout),
      m_paperMm(layout.fullRect(QPageLayout::Millimeter).size()),
      m_calibration(current) {
  setObjectName(QStringLiteral("dlgFilePrnAdjust"));
  setWindowTitle(t(u"ﾌﾟﾘﾝﾀの調整"));
  auto* top = new QVBoxLayout(this);
  auto* about = new QLabel(t(u"ﾌﾟﾘﾝﾀ: ") + printer + QStringLiteral("\n\n") +
                               t(u"ﾃｽﾄ ﾍﾟｰｼﾞを印刷し、2 つの十字の中心の位置を、用紙の左端と上端から "
                                 u"mm 単位で測って入力してください。ﾗﾍﾞﾙやはがきの印刷位置がこれに合わせて補正されます。"),
                           this);
  about->setWordWrap(true);
  about->setObjectName(QStringLiteral("lblAbout"));
  top->addWidget(about);
  m_test = new QPushButton(t(u"ﾃｽﾄ ﾍﾟｰｼﾞの印刷(&T)"), this);
  m_test->setObjectName(QStringLiteral("cmdTest"));
  top->addWidget(m_test, 0, Qt::AlignLeft);

  auto* grid = new QGridLayout;
  const char16_t* const rows[] = {u"左上の十字", u"右下の十字"};
  grid->addWidget(new QLabel(t(u"左端から (mm)"), this), 0, 1);
  grid->addWidget(new QLabel(t(u"上端から (mm)"), this), 0, 2);
  for (int r = 0; r < 2; ++r) {
    grid->addWidget(new QLabel(t(rows[r]), this), r + 1, 0);
    for (int c = 0; c < 2; ++c) {
      QLineEdit*& box = m_measures[r * 2 + c];
      box = new QLineEdit(this);
      box->setObjectName(QStringLiteral("txtMeasure(%1)").arg(r * 2 + c));
      box->setAlignment(Qt::AlignRight);
      grid->addWidget(box, r + 1, c + 1);
    }
  }
  top->addLayout(grid);
  m_reset = new QPushButton(t(u"補正しない(&R)"), this);
  m_reset->setObjectName(QStringLiteral("cmdReset"));
  top->addWidget(m_reset, 0, Qt::AlignLeft);
  top->addWidget(okCancel(this));

  // The boxes start at where the marks land under the current correction.
  showMeasures(current);
  connect(m_test, &QPushButton::clicked, this, &dlgFilePrnAdjust::printTestPage);
  // Reset fills the boxes from a default-constructed calibration and stores nothing until OK.
  connect(m_reset, &QPushButton::clicked, this, [this] { showMeasures(PrinterCalibration{}); });
}

void dlgFilePrnAdjust::showMeasures(const PrinterCalibration& c) {
  // Where the marks land with this correction, measured as the user would.
  const double meant[4] = {kCalibrationMark, kCalibrationMark, m_paperMm.width() - kCalibrationMark,
                           m_paperMm.height() - kCalibrationMark};
  // meant holds the top-left cross's x and y, then the bottom-right cross's x and y, each
  // kCalibrationMark from its edges. On 210 mm wide paper, the right cross's x is 210 minus
  // kCalibrationMark.
  for (int i = 0; i < 4; ++i) {
    // Even indices are x values, scaled and shifted along the width; odd indices are y values,
    // along the height.
    const bool across = i % 2 == 0;
    m_measures[i]->setText(millimetres(meant[i] * (across ? c.scaleX : c.scaleY) + (across ? c.shiftX : c.shiftY)));
  }
}

void printCalibrationPage(const QString& printerName, const QPageLayout& layout) {
  // On the printer being calibrated, with the paper chosen for it.
  std::unique_ptr<QPrinter> printer = ProgramPrinter::systemPrinter(printerName);
  // When no system printer has that name, the target is made from the layout alone.
  if (printer) printer->setPageLayout(layout);
  PrintTarget target(printer.get(), layout);
  // If chooseFile answers false, nothing prints and no message is shown.
  if (!target.chooseFile(t(u"ﾃｽﾄ ﾍﾟｰｼﾞ.pdf"))) return;
  QPainter painter;
  PaperGeometry paper;
  // The page is printed as the printer does by itself: no correction.
  if (!target.begin(painter, paper, PrinterCalibration{})) {
    // A failure to start printing is shown as message 54 with the target's error text.
    ShowMessage(54, Value(target.errorText()));
    return;
  }
  // The crosses are drawn kCalibrationMark from the paper edges, the same distance showMeasures
  // and done assume.
  drawCalibrationPage(painter, paper, kCalibrationMark,
                      t(u"Quillory ﾌﾟﾘﾝﾀの調整\n\n") + printerName + QStringLiteral("\n\n") +
                          t(u"十字の中心を用紙の左端と上端から測ってください。"));
  if (!target.end(painter)) ShowMessage(54, Value(target.errorText()));
}

void dlgFilePrnAdjust::printTestPage() { printCalibrationPage(m_printerName, m_layout); }

// Checks run here so that OK with bad input keeps the dialog open: returning early skips
// QDialog::done.
void dlgFilePrnAdjust::done(int result) {
  if (result == QDialog::Accepted) {
    double v[4];
    // Each measure must lie on the paper, x values from 0 to the width and y values from 0 to the
    // height, so 250 across 210 mm paper is refused.
    const double limit[4] = {m_paperMm.width(), m_paperMm.height(), m_paperMm.width(), m_paperMm.height()};
    for (int i = 0; i < 4; ++i) {
      const std::optional<double> n = number(m_measures[i]);
      if (!n || *n < 0 || *n > limit[i]) {
        // Message 47 gets the entered text, the lower bound 0 and the limit in millimetres; the
        // bad box then gets the focus with its text selected.
        ShowMessage(47, Value::list({Value(m_measures[i]->text()), Value(QStringLiteral("0")),
                                     Value(millimetres(limit[i]))}));
        m_measures[i]->setFocus();
        m_measures[i]->selectAll();
        return;
      }
      v[i] = *n;
    }
    const std::optional<PrinterCalibration> c =
        calibrationFromMarks(m_paperMm, QPointF(v[0], v[1]), QPointF(v[2], v[3]));
    // Marks too far from where they were printed give no calibration, and the focus goes to the
    // bottom-right x box.
    if (!c) {
      ShowMessage(54, Value(t(u"測った位置が印刷された十字の位置から離れすぎています。\n"
                              u"ﾃｽﾄ ﾍﾟｰｼﾞの十字の中心を、用紙の左端と上端から測り直してください。")));
      m_measures[2]->setFocus();
      return;
    }
    // The result is stored only after every check passes. A cancel leaves m_calibration as it was
    // passed in.
    m_calibration = *c;
  }
  QDialog::done(result);
}

}  // namespace qy
