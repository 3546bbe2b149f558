/*
 * Holds the printer calibration arithmetic and its storage in the settings, the program's single
 * current printer, the conversion of a page layout into twips for the page drawing, the dialogs'
 * names for papers and paper sources, and PrintTarget, which runs one job. ProgramPrinter decides
 * between a system printer and PDF files, and PrintTarget copies that decision when it is built. A
 * job calls chooseFile, then begin, then newPage between pages, and ends with either end or abort.
 * A PDF is written through QSaveFile, so its file appears only once end commits it.
 */
#include "ui/document/ProgramPrinter.h"

#include "model/SettingsStore.h"
#include "model/Units.h"
#include "ui/controls/cCommonDlg.h"
#include "ui/shell/Modal.h"

#include <QPainter>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QSaveFile>

#include <cmath>

namespace qy {

namespace {

QString t(const char16_t* s) { return QString::fromUtf16(s); }

constexpr double kLargestShiftMm = 512;
const QString kCalibrationSection = QStringLiteral("PrinterCalibration");

}  // namespace

// Worked example on A4 (210 x 297 mm): the marks are meant at (20,20) and (190,277), 170 x 257 mm
// apart. Marks measured at (21,19) and (191.85,276) give scaleX 170.85/170 = 1.005 and scaleY 1.
// The shifts are then 21 - 20 x 1.005 = 0.9 and 19 - 20 = -1.
std::optional<PrinterCalibration> calibrationFromMarks(const QSizeF& paperMm, const QPointF& measuredTopLeft,
                                                       const QPointF& measuredBottomRight) {
  const QPointF meantTopLeft(kCalibrationMark, kCalibrationMark);
  const QPointF meantBottomRight(paperMm.width() - kCalibrationMark, paperMm.height() - kCalibrationMark);
  const QPointF meant = meantBottomRight - meantTopLeft;
  // A paper no more than twice the mark distance (40 mm) in either direction leaves no span to
  // divide by.
  if (meant.x() <= 0 || meant.y() <= 0) return std::nullopt;
  const QPointF measured = measuredBottomRight - measuredTopLeft;
  PrinterCalibration c;
  c.scaleX = measured.x() / meant.x();
  c.scaleY = measured.y() / meant.y();
  const auto plausible = [](double scale) { return std::isfinite(scale) && scale >= 0.8 && scale <= 1.2; };
  if (!plausible(c.scaleX) || !plausible(c.scaleY)) return std::nullopt;
  // Solves measuredTopLeft = meantTopLeft x scale + shift, so both marks land where they were
  // measured.
  c.shiftX = measuredTopLeft.x() - meantTopLeft.x() * c.scaleX;
  c.shiftY = measuredTopLeft.y() - meantTopLeft.y() * c.scaleY;
  // A tenth of a micrometre is no correction at all.
  const auto tidy = [](double& v, double unit) { v = std::round(v / unit) * unit; };
  tidy(c.shiftX, 1e-4);
  tidy(c.shiftY, 1e-4);
  tidy(c.scaleX, 1e-6);
  tidy(c.scaleY, 1e-6);
  return c;
}

// The setting reads "shiftX,shiftY,scaleX,scaleY". The identity is returned for an empty printer
// name, a missing value, a count other than four, or any part that is no finite number.
PrinterCalibration readCalibration(const SettingsStore& settings, const QString& printer) {
  PrinterCalibration c;
  if (printer.isEmpty()) return c;
  const QStringList parts = settings.read(kCalibrationSection, printer, QString()).split(QLatin1Char(','));
  if (parts.size() != 4) return c;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    v[i] = parts[i].toDouble(&ok);
    if (!ok || !std::isfinite(v[i])) return c;
  }
  // A setting edited by hand into nonsense counts as none. A shift may be as
  // large as the printing origin the options accept.
  if (v[2] < 0.8 || v[2] > 1.2 || v[3] < 0.8 || v[3] > 1.2 || std::abs(v[0]) > kLargestShiftMm ||
      std::abs(v[1]) > kLargestShiftMm)
    return c;
  // The aggregate follows the struct's field order: the shifts first, then the scales.
  return {v[0], v[1], v[2], v[3]};
}

void writeCalibration(SettingsStore& settings, const QString& printer, const PrinterCalibration& c) {
  if (printer.isEmpty()) return;
  // An identity correction is stored as no key at all, which reads back as the same identity.
  if (c.isIdentity()) {
    settings.removeKey(kCalibrationSection, printer);
    return;
  }
  // Ten significant digits hold the tidied values exactly, for example 512.0001 mm or a scale of
  // 1.000001.
  settings.write(kCalibrationSection, printer,
                 QStringLiteral("%1,%2,%3,%4").arg(c.shiftX, 0, 'g', 10).arg(c.shiftY, 0, 'g', 10)
                     .arg(c.scaleX, 0, 'g', 10).arg(c.scaleY, 0, 'g', 10));
}

// --- the current printer

ProgramPrinter& ProgramPrinter::instance() {
  // Created on first use and shared by every caller for the rest of the run.
  static ProgramPrinter printer;
  return printer;
}

// Empty unless a test sets it. Once set, systemPrinters lists its names, while printer() and
// systemPrinter() return null, so every job goes to a PDF file.
std::function<QStringList()>& ProgramPrinter::printersSeam() {
  static std::function<QStringList()> seam;
  return seam;
}

QStringList ProgramPrinter::systemPrinters() const {
  if (printersSeam()) return printersSeam()();
  QStringList names;
  // The default printer is put first, then every other available name that is not already listed.
  const QString fallback = QPrinterInfo::defaultPrinterName();
  if (!fallback.isEmpty()) names << fallback;
  for (const QString& name : QPrinterInfo::availablePrinterNames())
    if (!names.contains(name)) names << name;
  return names;
}

QPrinter* ProgramPrinter::printer() {
  // Before page setup, the first call builds the system's default printer at high resolution. With
  // no default printer it returns null, which means PDF files.
  if (m_pdf || printersSeam()) return nullptr;
  if (!m_printer && !m_chosen) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return nullptr;
    m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  }
  return m_printer.get();
}

// Like port, pageLayout and paperSource, this falls back to the PDF values whenever printer() is
// null.
QString ProgramPrinter::deviceName() {
  QPrinter* p = printer();
  return p ? p->printerName() : t(u"PDF ﾌｧｲﾙ");
}

QString ProgramPrinter::port() {
  QPrinter* p = printer();
  return p ? p->printerName() : QStringLiteral("FILE:");
}

QPageLayout ProgramPrinter::pageLayout() {
  QPrinter* p = printer();
  return p ? p->pageLayout() : m_pdfLayout;
}

QPrinter::PaperSource ProgramPrinter::paperSource() {
  QPrinter* p = printer();
  return p ? p->paperSource() : QPrinter::Auto;
}

std::unique_ptr<QPrinter> ProgramPrinter::systemPrinter(const QString& name) {
  if (name.isEmpty() || printersSeam()) return nullptr;
  const QPrinterInfo info = QPrinterInfo::printerInfo(name);
  return info.isNull() ? nullptr : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

void ProgramPrinter::choose(const QString& name, const QPageSize& paper, QPrinter::PaperSource source,
                            QPageLayout::Orientation orientation) {
  // Only a name the system lists is remembered as chosen, and the empty name means PDF.
  m_name = systemPrinters().contains(name) ? name : QString();
  m_chosen = true;
  // A printer of the same name is kept as an object. Any other name replaces it, which gives null
  // for an empty or unknown name.
  if (!m_printer || name.isEmpty() || m_printer->printerName() != name) m_printer = systemPrinter(name);
  m_pdf = !m_printer;
  if (m_pdf) {
    // PDF files (or a printer the system no longer has) of that paper.
    if (paper.isValid()) m_pdfLayout.setPageSize(paper);
    m_pdfLayout.setOrientation(orientation);
    return;
  }
  // An invalid page size leaves the paper as it was, while the source and orientation are always
  // applied.
  if (paper.isValid()) m_printer->setPageSize(paper);
  m_printer->setPaperSource(source);
  m_printer->setPageOrientation(orientation);
}

void ProgramPrinter::reset() {
  m_chosen = false;
  m_pdf = false;
  m_name.clear();
  m_printer.reset();
  m_pdfLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
}

PaperGeometry paperGeometry(const QPageLayout& layout, bool printer, const PrinterCalibration& calibration) {
  PaperGeometry g;
  // The layout's inches times 1440 gives twips; A4's 8.27 inches, for example, come to about 11906
  // twips.
  g.paper = layout.fullRect(QPageLayout::Inch).size() * 1440;
  if (printer) {
    // paintRect lies inside the printer's margins, and its corner is where the printer's drawing
    // starts.
    const QRectF printable = layout.paintRect(QPageLayout::Inch);
    g.printable = printable.size() * 1440;
    g.printerOrigin = printable.topLeft() * 1440;
  } else {
    // A PDF page is printable to its edges.
    g.printable = g.paper;
  }
  // The shift is turned from millimetres into twips, while the scales stay unitless factors.
  g.shift = QPointF(calibration.shiftX, calibration.shiftY) * kTwipsPerPaperMm;
  g.scaleX = calibration.scaleX;
  g.scaleY = calibration.scaleY;
  return g;
}

PaperGeometry ProgramPrinter::paper(const PrinterCalibration& calibration) {
  return paperGeometry(pageLayout(), printer() != nullptr, calibration);
}

// The list is built once, on the first call, and the same list is returned from then on.
const QList<NamedPaper>& pdfPapers() {
  static const QList<NamedPaper> papers = {
      {t(u"A4"), QPageSize::A4},
      {t(u"A3"), QPageSize::A3},
      {t(u"A5"), QPageSize::A5},
      {t(u"B4 (JIS)"), QPageSize::JisB4},
      {t(u"B5 (JIS)"), QPageSize::JisB5},
      {t(u"はがき"), QPageSize::Postcard},
      {t(u"往復はがき"), QPageSize::DoublePostcard},
      {t(u"長形3号"), QPageSize::EnvelopeChou3},
      {t(u"長形4号"), QPageSize::EnvelopeChou4},
      {t(u"角形2号"), QPageSize::EnvelopeKaku2},
      {t(u"レター"), QPageSize::Letter},
      {t(u"リーガル"), QPageSize::Legal},
  };
  return papers;
}

QString paperSourceName(QPrinter::PaperSource source) {
  switch (source) {
    case QPrinter::Auto: return t(u"自動選択");
    case QPrinter::Upper: return t(u"上段ﾄﾚｲ");
    case QPrinter::Middle: return t(u"中段ﾄﾚｲ");
    case QPrinter::Lower: return t(u"下段ﾄﾚｲ");
    case QPrinter::Manual: return t(u"手差し");
    case QPrinter::Envelope: return t(u"封筒ﾌｨｰﾀﾞ");
    case QPrinter::EnvelopeManual: return t(u"封筒手差し");
    case QPrinter::Tractor: return t(u"ﾄﾗｸﾀ");
    case QPrinter::SmallFormat: return t(u"小型用紙");
    case QPrinter::LargeFormat: return t(u"大型用紙");
    case QPrinter::LargeCapacity: return t(u"大容量ﾄﾚｲ");
    case QPrinter::Cassette: return t(u"ｶｾｯﾄ");
    case QPrinter::FormSource: return t(u"用紙ﾄﾚｲ");
    // A source with no name here is shown by its number.
    default: return t(u"給紙方法 %1").arg(int(source));
  }
}

// --- one job

PrintTarget::PrintTarget()
    : m_printer(ProgramPrinter::instance().printer()),
      m_pdfLayout(ProgramPrinter::instance().pageLayout()),
      m_deviceName(ProgramPrinter::instance().deviceName()),
      m_port(ProgramPrinter::instance().port()) {}

// The device name and port follow the same PDF fallback as ProgramPrinter's.
PrintTarget::PrintTarget(QPrinter* printer, const QPageLayout& pdfLayout)
    : m_printer(printer),
      m_pdfLayout(pdfLayout),
      m_deviceName(printer ? printer->printerName() : t(u"PDF ﾌｧｲﾙ")),
      m_port(printer ? printer->printerName() : QStringLiteral("FILE:")) {}

// Defined here, where QSaveFile and QPdfWriter are complete types, so the unique_ptr members can
// destroy them.
PrintTarget::~PrintTarget() = default;

// A printer job needs no file, so it succeeds without asking. For a PDF, the chosen name is kept
// for begin.
bool PrintTarget::chooseFile(const QString& suggestion) {
  if (m_printer) return true;
  cCommonDlg dialog;
  dialog.setForm(frameWindow());
  dialog.DialogTitle = t(u"PDF ﾌｧｲﾙへ印刷");
  dialog.setFilter(t(u"PDF ﾌｧｲﾙ (*.pdf)|*.pdf"));
  dialog.DefaultExt = QStringLiteral("pdf");
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_LONGNAMES;
  dialog.FileName = suggestion;
  dialog.ShowSave();
  if (dialog.CancelButton || dialog.FileName.isEmpty()) return false;
  m_fileName = dialog.FileName;
  return true;
}

bool PrintTarget::begin(QPainter& painter, PaperGeometry& paper, const PrinterCalibration& calibration) {
  // The geometry comes from the same layout the job prints with, and is filled in before the
  // painter starts.
  paper = paperGeometry(m_printer ? m_printer->pageLayout() : m_pdfLayout, m_printer != nullptr, calibration);
  if (m_printer) return painter.begin(m_printer);
  // QSaveFile writes aside, so the named file is replaced only by the commit in end, never by a
  // failed or aborted job.
  m_file = std::make_unique<QSaveFile>(m_fileName);
  if (!m_file->open(QIODevice::WriteOnly)) return false;
  m_pdf = std::make_unique<QPdfWriter>(m_file.get());
  m_pdf->setCreator(QStringLiteral("Quillory"));
  QPageLayout layout = m_pdfLayout;
  // With zero margins the PDF page is drawn from the paper's corner, which matches paperGeometry
  // treating a PDF as printable to its edges.
  layout.setMargins(QMarginsF());
  m_pdf->setPageLayout(layout);
  return painter.begin(m_pdf.get());
}

// Valid only after begin succeeded, since the PDF writer exists only from then on.
bool PrintTarget::newPage() { return m_printer ? m_printer->newPage() : m_pdf->newPage(); }

bool PrintTarget::end(QPainter& painter) {
  if (!painter.end()) return false;
  // For a printer, ending the painter finishes the job; a PDF must also commit its file.
  return m_printer || m_file->commit();
}

void PrintTarget::abort(QPainter& painter) {
  // The printer job is cancelled only while it is still painting. The PDF's temporary file is
  // discarded, so nothing appears under the chosen name.
  if (m_printer && painter.isActive()) m_printer->abort();
  if (painter.isActive()) painter.end();
  if (m_file) m_file->cancelWriting();
}

// Empty for a PDF job that never opened its file.
QString PrintTarget::errorText() const {
  if (m_printer) return m_deviceName + t(u" に印刷できませんでした。");
  return m_file ? m_fileName + QStringLiteral(": ") + m_file->errorString() : QString();
}

}  // namespace qy
