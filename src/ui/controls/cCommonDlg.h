// cCommonDlg: the open, save, colour, font and printer dialogs behind the
// property set of a common-dialog control. A caller makes a fresh instance,
// sets the properties it needs, calls one Show method and reads the results
// from the properties.
//
// The dialogs are Qt's own widgets (never the desktop's native ones), each
// run through execModal so that tests can answer them.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

class QPrinter;
class QWidget;

namespace qy {

// Bits of Flags that the dialogs honour, under their usual names.
constexpr qint32 OFN_READONLY = 0x1;
constexpr qint32 OFN_OVERWRITEPROMPT = 0x2;
constexpr qint32 OFN_HIDEREADONLY = 0x4;  // there is no read-only box to hide
constexpr qint32 OFN_ALLOWMULTISELECT = 0x200;
constexpr qint32 OFN_FILEMUSTEXIST = 0x1000;
constexpr qint32 OFN_EXPLORER = 0x80000;
constexpr qint32 OFN_LONGNAMES = 0x200000;
constexpr qint32 PD_SELECTION = 0x1;
constexpr qint32 PD_PAGENUMS = 0x2;
constexpr qint32 PD_NOSELECTION = 0x4;
constexpr qint32 PD_NOPAGENUMS = 0x8;
constexpr qint32 PD_COLLATE = 0x10;
constexpr qint32 CF_LIMITSIZE = 0x2000;

// The colour dialog over `owner`, preset with what `current` looks like now
// (a system colour as its present RGB value): the colour chosen, or none
// when the user cancels.
std::optional<quint32> askColour(QWidget* owner, quint32 current);

class cCommonDlg {
 public:
  cCommonDlg();
  ~cCommonDlg();
  cCommonDlg(const cCommonDlg&) = delete;
  cCommonDlg& operator=(const cCommonDlg&) = delete;

  // The owner window; setting it takes its font into the font properties.
  QWidget* Form() const { return m_form; }
  void setForm(QWidget* form);
  // The last dialog shown: 1 open, 2 save, 3 colour, 4 font, 5 printer.
  // Setting it shows that dialog (6, help, is not offered).
  qint16 Action() const { return m_action; }
  void setAction(qint16 action);
  // Pairs of description and pattern written with "|" between the parts;
  // read back in the stored form (see StoredFilter).
  QString Filter() const { return m_filter; }
  void setFilter(const QString& filter);

  bool CancelError = false;
  bool CancelButton = false;
  QString DialogTitle = QStringLiteral("Open File");
  qint16 FilterIndex = 0;  // 1-based
  QString FileName;
  QString FileTitle = QString(254, u' ');
  QString InitDir;  // the current directory when made
  // Added to a name chosen without an extension; saving, the chosen
  // filter's extension is added instead when it names one.
  QString DefaultExt;
  qint32 MaxFileSize = 255;
  qint32 Flags = 0;
  qint32 Color = 0;  // an RGB value (red in the low byte) or a system colour &H800000xx
  QString FontName;
  double FontSize = 0;
  bool FontBold = false;
  bool FontItalic = false;
  bool FontUnderline = false;
  bool FontStrikethru = false;
  qint16 Min = 0;
  qint16 Max = 0;
  qint16 FromPage = 0;
  qint16 ToPage = 0;
  qint16 Copies = 0;
  // The printer the printer dialog sets up: the caller's, or one of the
  // instance's own when none was given.
  QPrinter* hDC = nullptr;
  bool PrinterDefault = false;
  qint32 ErrNumber = 0;

  void ShowOpen();
  void ShowSave();
  void ShowColor();
  void ShowFont();
  void ShowPrinter();

  // The custom colours of this instance (white until the colour dialog
  // first opens, then as that dialog left them).
  const std::array<qint32, 16>& customColors() const { return m_customColors; }

  // The filter as it is stored: a zero character between the parts and one
  // at the end.
  static QString StoredFilter(const QString& written);
  // The description and pattern pairs of a stored filter as Qt name filters,
  // one per pair; "*.*" means every file.
  static QStringList nameFilters(const QString& stored);

 private:
  void showFile(bool save);
  QFont fontOfProperties() const;

  QWidget* m_form = nullptr;
  qint16 m_action = 0;
  QString m_filter;
  bool m_customColorsUsed = false;
  std::array<qint32, 16> m_customColors{};
  std::unique_ptr<QPrinter> m_printer;
};

}  // namespace qy
