// Page setup: the printer, its paper, paper source and orientation, chosen
// for the program's current printer, with the sheet's margins shown beside
// them; and the calibration of a printer that does not put things quite
// where they are meant to go.
#pragma once

#include "ui/document/ProgramPrinter.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qy {

class SettingsStore;

// "ﾍﾟｰｼﾞ設定": the dialog cPageSetupDlg shows.
class PageSetupDialog : public QDialog {
  Q_OBJECT
 public:
  PageSetupDialog(SettingsStore* settings, QWidget* parent = nullptr);

  QComboBox* printerBox() const { return m_printer; }
  QComboBox* paperBox() const { return m_paper; }
  QComboBox* sourceBox() const { return m_source; }
  QRadioButton* portrait() const { return m_portrait; }
  QRadioButton* landscape() const { return m_landscape; }
  // Left, top, right, bottom.
  QLineEdit* marginBox(int side) const { return m_margins[side]; }
  QPushButton* adjustButton() const { return m_adjust; }

  // Fills the boxes from the program's printer and the margins (hundredths
  // of a millimetre); `marginsEditable` lets them be changed.
  void load(const double margins[4], bool marginsEditable);
  // The printer chosen (empty for PDF files), its paper, source, orientation.
  QString chosenPrinter() const;
  QPageSize chosenPaper() const;
  QPrinter::PaperSource chosenSource() const;
  QPageLayout::Orientation chosenOrientation() const;
  // The margins in the boxes, hundredths of a millimetre.
  double margin(int side) const;

 private:
  void printerChanged();
  void adjust();

  SettingsStore* m_settings;
  QComboBox* m_printer;
  QComboBox* m_paper;
  QComboBox* m_source;
  QRadioButton* m_portrait;
  QRadioButton* m_landscape;
  QLineEdit* m_margins[4];
  QPushButton* m_adjust;
};

// The wrapper the page setup command uses: margins in millimetres in and
// out, the program's printer changed on OK.
class cPageSetupDlg {
 public:
  QWidget* hWnd = nullptr;
  // 0x10: the margins are shown but cannot be changed.
  int Flags = 0;
  float MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  float MinMarginLeft = 0, MinMarginTop = 0, MinMarginRight = 0, MinMarginBottom = 0;
  SettingsStore* settings = nullptr;  // where printers' calibrations are kept

  // True when the user pressed OK.
  bool Show();
};

constexpr int kPageSetupMarginsFixed = 0x10;

// Prints the calibration page (two crosses kCalibrationMark from the
// paper's corners, with a note) on the printer named, with the paper of
// `layout` and no correction; to a PDF file when there is no such printer.
// Failures are shown (message 54).
void printCalibrationPage(const QString& printerName, const QPageLayout& layout);

// "ﾌﾟﾘﾝﾀの調整": prints the calibration page and takes where its two marks
// were measured on paper.
class dlgFilePrnAdjust : public QDialog {
  Q_OBJECT
 public:
  // For the printer `printer` printing on the paper of `layout`.
  dlgFilePrnAdjust(const QString& printer, const QPageLayout& layout, const PrinterCalibration& current,
                   QWidget* parent = nullptr);

  // 0 top left across, 1 top left down, 2 bottom right across, 3 bottom right down (mm).
  QLineEdit* measureBox(int index) const { return m_measures[index]; }
  QPushButton* testButton() const { return m_test; }
  QPushButton* resetButton() const { return m_reset; }
  // The correction taken on OK.
  PrinterCalibration calibration() const { return m_calibration; }

 protected:
  void done(int result) override;

 private:
  void printTestPage();
  void showMeasures(const PrinterCalibration& calibration);

  QString m_printerName;
  QPageLayout m_layout;
  QSizeF m_paperMm;
  PrinterCalibration m_calibration;
  QLineEdit* m_measures[4];
  QPushButton* m_test;
  QPushButton* m_reset;
};

}  // namespace qy
