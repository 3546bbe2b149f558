// The print dialogs of card sheets: the print dialog (what and how much to
// print), the label start dialog (on which label of the first page copies
// begin) and the progress window shown while pages go to the printer.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qy {

class PropertyStore;

class dlgFilePrn : public QDialog {
  Q_OBJECT
 public:
  explicit dlgFilePrn(QWidget* parent = nullptr);

  // Inputs; the printer's name and port are set with setPrinter.
  QString PrintName;
  bool fCheckEnabled = false;
  QStringList CheckFields;
  bool fLabelEnabled = false;
  qint16 LabelIndex = 1;
  qint32 Copies = 1;
  // Kept between uses (the caller keeps one instance for the program's life).
  qint16 Mode = 1;
  qint32 FromPage = 0, ToPage = 0;
  bool fCheck = true;
  QWidget* xForm = nullptr;
  PropertyStore* store = nullptr;  // the label start dialog draws the sheet's page
  int sheetId = 0;
  qint16 xCmd = 2;

  void setPrinter(const QString& name, const QString& port);
  // Fills the controls from the members; call before showing.
  void load();

  QRadioButton* option(int mode) const { return m_options[mode]; }
  QLineEdit* fromBox() const { return m_from; }
  QLineEdit* toBox() const { return m_to; }
  QLineEdit* copiesBox() const { return m_copies; }
  QPushButton* labelButton() const { return m_label; }
  QCheckBox* checkBox() const { return m_check; }
  QLabel* fieldsLabel() const { return m_fields; }

 protected:
  void done(int result) override;

 private:
  void chooseLabel();
  // The label options by fLabelEnabled (a label sheet chosen on the way to
  // the label start may change it).
  void showLabelOptions();

  QLabel* m_printer;
  QLabel* m_port;
  QLabel* m_sheet;
  QRadioButton* m_options[4];
  QLineEdit* m_from;
  QLineEdit* m_to;
  QLineEdit* m_copies;
  QPushButton* m_label;
  QCheckBox* m_check;
  QLabel* m_fields;
};

// The sample page of the card sheet with its labels; a click on a label
// chooses where printing starts. "用紙(&S)..." lays the sheet out for a label
// sheet chosen by name (dlgFileLabelSheet.h) and draws the page again.
class dlgFilePrnLabel : public QDialog {
  Q_OBJECT
 public:
  dlgFilePrnLabel(PropertyStore& store, int sheetId, int listIndex, QWidget* parent = nullptr);
  // The document window; without it the label sheet cannot be changed.
  QWidget* xForm = nullptr;
  qint16 xListIndex = 1;
  qint16 xCmd = 2;
  QWidget* page() const { return m_page; }
  QPushButton* sheetButton() const { return m_sheet; }
  // The label under a point of the page widget, 0 outside every label.
  int labelAt(const QPoint& point) const;
  // A label's rectangle on the page widget.
  QRect labelRect(int label) const;

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The page, its labels and margins from the card sheet.
  void readSheet();
  void chooseSheet();
  void paintPage();
  QRectF labelTwips(int label) const;
  QTransform toWidget() const;

  PropertyStore& m_store;
  int m_sheetId;
  QWidget* m_page;
  QPushButton* m_sheet;
  double m_width = 0, m_height = 0;  // the page in twips
  double m_left = 0, m_top = 0, m_cardW = 0, m_cardH = 0, m_pitchX = 0, m_pitchY = 0;
  int m_columns = 1, m_rows = 1;
};

// "印刷中...": which page goes to which printer, and a button to stop.
class dlgSubNowPrn : public QDialog {
  Q_OBJECT
 public:
  dlgSubNowPrn(const QString& printer, const QString& fileName, QWidget* parent = nullptr);
  qint32 Page() const { return m_pageNumber; }
  void setPage(qint32 page);
  qint16 xCmd = 1;
  QPushButton* cancelButton() const { return m_cancel; }
  QString message() const;

  // Tests: called whenever a page number is shown, so that a test can press
  // "ｷｬﾝｾﾙ" on a chosen page.
  static std::function<void(dlgSubNowPrn&)>& pageSeam();

 public slots:
  void reject() override;

 private:
  void refresh();
  QString m_printer, m_fileName;
  qint32 m_pageNumber = 0;
  QLabel* m_text;
  QPushButton* m_cancel;
};

}  // namespace qy
