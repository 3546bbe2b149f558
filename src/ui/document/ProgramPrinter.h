// The program's current printer, shared by printing, the print preview and
// page setup. At first it is the system's default printer; page setup picks
// another one with its paper, paper source and orientation. Without any
// printer on the system (or with "PDF ﾌｧｲﾙ" picked in page setup) pages go to
// a PDF file of the paper chosen for it.
//
// Each printer may carry a correction measured with the calibration page:
// where it really puts what is meant for two marks, kept in the user's
// settings by the printer's name.
#pragma once

#include "model/Value.h"
#include "render/PagePrint.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPainter;
class QPdfWriter;
class QSaveFile;

namespace qy {

class SettingsStore;

// How far a printer is off: what is meant for p (millimetres from the
// paper's corner) lands at p x scale + shift.
struct PrinterCalibration {
  double shiftX = 0, shiftY = 0;  // mm
  double scaleX = 1, scaleY = 1;
  bool isIdentity() const { return shiftX == 0 && shiftY == 0 && scaleX == 1 && scaleY == 1; }
  bool operator==(const PrinterCalibration&) const = default;
};

// Where the calibration page puts its two marks: this far (mm) from the
// paper's top left corner, and from its bottom right one.
constexpr double kCalibrationMark = 20;

// The correction from where the two marks were measured on paper (mm from
// the paper's top left corner); nullopt when the measures cannot be right
// (the marks' distance off by more than a fifth).
std::optional<PrinterCalibration> calibrationFromMarks(const QSizeF& paperMm, const QPointF& measuredTopLeft,
                                                       const QPointF& measuredBottomRight);
PrinterCalibration readCalibration(const SettingsStore& settings, const QString& printer);
void writeCalibration(SettingsStore& settings, const QString& printer, const PrinterCalibration& calibration);

class ProgramPrinter {
 public:
  static ProgramPrinter& instance();

  // The printer pages go to; nullptr when they go to a PDF file.
  QPrinter* printer();
  bool toPdf() { return printer() == nullptr; }
  // Its name as the print dialogs show it, and its port.
  QString deviceName();
  QString port();
  // The paper, its source and orientation pages are printed with.
  QPageLayout pageLayout();
  QPrinter::PaperSource paperSource();

  // The printer page setup chose by name; empty for PDF files or before
  // page setup.
  QString chosenName() const { return m_name; }
  // The printers of the system (their names), the default one first.
  QStringList systemPrinters() const;
  // Makes `name` the current printer (the empty name: PDF files) with the
  // given paper, source and orientation.
  void choose(const QString& name, const QPageSize& paper, QPrinter::PaperSource source,
              QPageLayout::Orientation orientation);

  // The paper in twips for the page drawing, with the printer's correction.
  PaperGeometry paper(const PrinterCalibration& calibration);

  // A printer of the system by name; null for an unknown one (and under the
  // tests' seam, where every printer is a PDF file).
  static std::unique_ptr<QPrinter> systemPrinter(const QString& name);

  // Tests: the printers the system offers, by name (the default first); a
  // test that sets it gets PDF files whatever it lists.
  static std::function<QStringList()>& printersSeam();
  // Back to the system's default printer (tests).
  void reset();

 private:
  bool m_chosen = false;  // by page setup; else the system's default
  bool m_pdf = false;
  QString m_name;
  std::unique_ptr<QPrinter> m_printer;
  QPageLayout m_pdfLayout{QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()};
};

// The paper of a page layout in twips for the page drawing, with the
// printer's correction. A printer draws from the corner of its printable
// area, which its page layout knows (for the printer and paper in use, so
// no offset kept from another printer or an earlier start misplaces the
// labels); a PDF is printable to its edges.
PaperGeometry paperGeometry(const QPageLayout& layout, bool printer, const PrinterCalibration& calibration);

// The paper sizes offered for PDF files: Japanese names of the common sheets,
// postcards and envelopes.
struct NamedPaper {
  QString name;
  QPageSize::PageSizeId id;
};
const QList<NamedPaper>& pdfPapers();
// A paper source's name in the dialogs.
QString paperSourceName(QPrinter::PaperSource source);

// Where one print job's pages go: the current printer, or a PDF file written
// whole or not at all.
class PrintTarget {
 public:
  // The program's printer.
  PrintTarget();
  // A given printer, or PDF files of the layout's paper when there is none.
  PrintTarget(QPrinter* printer, const QPageLayout& pdfLayout);
  ~PrintTarget();
  bool toPdf() const { return !m_printer; }
  QString deviceName() const { return m_deviceName; }
  QString port() const { return m_port; }

  // The PDF's name asked for; false when the user cancelled.
  bool chooseFile(const QString& suggestion);
  // Opens the document and the painter on its first page; `paper` is the
  // page drawing's geometry.
  bool begin(QPainter& painter, PaperGeometry& paper, const PrinterCalibration& calibration);
  // False when the printer or the file refuses the page.
  bool newPage();
  bool end(QPainter& painter);
  void abort(QPainter& painter);
  QString errorText() const;

 private:
  QPrinter* m_printer;
  QPageLayout m_pdfLayout;
  QString m_deviceName, m_port;
  QString m_fileName;
  std::unique_ptr<QSaveFile> m_file;
  std::unique_ptr<QPdfWriter> m_pdf;
};

}  // namespace qy
