// dlgOpt: "ｵﾌﾟｼｮﾝ", the program's options in four tabs: general, albums,
// user data, printer. The settings are read and written through id 1 of
// the opening window's property store (the frame's or a document's), so a
// document reaches the application-wide settings and its own property 19
// (thumbnails through the image viewer) the same way. A tab is filled the
// first time it is shown, and only filled tabs are written back on OK.
//
// The printer tab edits the current printer's printing origin: where its
// printable area starts on the paper (its own page layout tells) plus the
// correction measured for it. The difference a user types in is kept as the
// printer's correction, so that printing, which places pages by the printer's
// own layout and correction, follows it.
#pragma once

#include "model/Value.h"

#include <QDialog>
#include <QPageLayout>
#include <QPointF>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qy {

class PropertyStore;
class SettingsStore;
class frmMDI;
class frmMain;

// The printer the printer tab is about.
struct OptionsPrinter {
  QString name;          // as printing shows it; the key of its correction
  bool printer = false;  // false: pages go to PDF files, which have no origin
  QPageLayout layout;
  // The program's current printer.
  static OptionsPrinter current();
  // Twips from the paper's corner to where the printer starts printing.
  QPointF physicalOffset() const;
};

class dlgOpt : public QDialog {
  Q_OBJECT
 public:
  enum Tab { kGeneral, kAlbum, kUser, kPrinter, kTabCount };

  // `document`: opened from a document window, whose property 19 the album
  // tab edits. `persisted` is the user's settings store, where printers'
  // corrections and the installation are kept.
  dlgOpt(PropertyStore& store, bool document, SettingsStore& persisted, QWidget* parent = nullptr);

  // 1 after OK, 2 otherwise.
  int xCmd = 2;

  QTabWidget* tabs() const { return m_tabs; }
  bool filled(Tab tab) const { return m_filled[tab]; }
  // The printer the printer tab shows; a test gives its own before the tab
  // is first shown.
  void setPrinter(const OptionsPrinter& printer) {
    m_printer = printer;
    m_printerGiven = true;
  }
  // The unit chosen on the general tab (lengths are shown and read in it).
  int unit() const;

  // General tab.
  QLineEdit* excludedBox() const { return m_excluded; }
  QLineEdit* fieldCountBox() const { return m_fieldCount; }
  QLineEdit* fieldSizeBox() const { return m_fieldSize; }
  QCheckBox* associationBox() const { return m_association; }
  QCheckBox* startupBox() const { return m_startup; }
  QCheckBox* splashBox() const { return m_splash; }
  QComboBox* unitList() const { return m_unit; }
  // Album tab.
  QListWidget* standardList() const { return m_standard; }
  QCheckBox* viewerBox() const { return m_viewer; }
  QPushButton* viewerSettingsButton() const { return m_viewerSettings; }
  QRadioButton* fixedColoursOption() const { return m_fixedColours; }
  QRadioButton* systemColoursOption() const { return m_systemColours; }
  // User tab: 0 name, 1 postal code, 3 mail, 4 telephone, 5 fax; the
  // address (2) has a box of several lines.
  QLineEdit* userBox(int index) const { return m_user[index]; }
  QPlainTextEdit* addressBox() const { return m_address; }
  // Printer tab.
  QLabel* printerLabel() const { return m_printerName; }
  QLineEdit* leftBox() const { return m_offset[0]; }
  QLineEdit* topBox() const { return m_offset[1]; }
  QPushButton* automaticButton() const { return m_automatic; }
  QPushButton* testPrintButton() const { return m_testPrint; }

  // "自動設定(&R)": the printer's own origin, no correction.
  void automaticOrigin();
  // "ﾃｽﾄ印刷(&T)": the calibration page on the printer.
  void testPrint();

 protected:
  void done(int result) override;

 private:
  QWidget* buildGeneral();
  QWidget* buildAlbum();
  QWidget* buildUser();
  QWidget* buildPrinter();
  void fillTab(int index);
  void fillGeneral();
  void fillAlbum();
  void fillUser();
  void fillPrinter();
  void showOffset(int axis);
  // Takes what was typed in a box of the printer tab (in `unitTyped`) as the
  // origin; false when it is not a length.
  bool takeTyped(int axis, int unitTyped);
  void unitChanged();
  void store();
  void storePrinter();
  Value setting(int number) const;
  void setSetting(int number, const Value& value);

  PropertyStore& m_store;
  bool m_document;
  SettingsStore& m_persisted;
  QTabWidget* m_tabs;
  bool m_filled[kTabCount] = {};
  int m_shownUnit = 0;

  QLineEdit* m_excluded;
  QLineEdit* m_fieldCount;
  QLineEdit* m_fieldSize;
  QCheckBox* m_association;
  QCheckBox* m_startup;
  QCheckBox* m_splash;
  QComboBox* m_unit;

  QListWidget* m_standard;
  QCheckBox* m_viewer;
  QPushButton* m_viewerSettings;
  QRadioButton* m_fixedColours;
  QRadioButton* m_systemColours;

  QLineEdit* m_user[6] = {};
  QPlainTextEdit* m_address;

  OptionsPrinter m_printer;
  bool m_printerGiven = false;
  QLabel* m_printerName;
  QLineEdit* m_offset[2];
  QPushButton* m_automatic;
  QPushButton* m_testPrint;
  // The origin the boxes show while the user has not typed in them (twips),
  // and the correction it includes (mm).
  double m_origin[2] = {};
  double m_shift[2] = {};
  bool m_edited[2] = {};
};

// "ｵﾌﾟｼｮﾝ(&O)..." of the frame (`document` null) or of a document window:
// the options dialog, shown modally. True after OK.
bool ShowOptions(frmMDI& frame, frmMain* document);

}  // namespace qy
