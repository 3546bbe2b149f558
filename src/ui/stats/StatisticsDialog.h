// What the tally graph and the statistics report share: the field chosen
// from the card's fields of the kinds a dialog can work on, the records of
// the active table sheet (a query sheet's condition), and the dialog that
// shows only its selector and buttons until the first result.
#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qy {

class frmMain;

class StatisticsDialog : public QDialog {
  Q_OBJECT
 public:
  // The inputs, filled by the command from the active document.
  int xFID = 0;        // the field active when the command started
  QString xMyTD;       // the document's main table
  int xSheetId = 0;    // the active table-pane sheet
  frmMain* xForm = nullptr;

  // Fills the selector and places the dialog (shortened) over the frame.
  void load();

  QComboBox* fieldBox() const { return m_cboField; }
  QPushButton* startButton() const { return m_cmdStart; }
  QPushButton* closeButton() const { return m_cmdClose; }
  QWidget* resultPart() const { return m_lower; }

 protected:
  StatisticsDialog(frmMain& form, const QString& objectName, const QString& caption, const QString& fieldCaption,
                   const QString& startCaption, std::function<bool(int type)> listed);
  // The top row's buttons column, where a dialog adds its own.
  QVBoxLayout* buttonColumn() const { return m_buttons; }
  // Below the separator line.
  QVBoxLayout* resultLayout() const { return m_lowerLayout; }
  virtual void start() = 0;

  // The chosen field's database column; empty when none is chosen.
  QString chosenColumn() const;
  // The active sheet's condition (a query sheet's WHERE clause), or empty.
  QString condition() const;
  // Shows the result part at the dialog's designed height.
  void showFullHeight();
  void setSelectorEnabled(bool enabled);

 private:
  std::function<bool(int)> m_listed;
  QComboBox* m_cboField;
  QPushButton* m_cmdStart;
  QPushButton* m_cmdClose;
  QVBoxLayout* m_buttons;
  QWidget* m_lower;
  QVBoxLayout* m_lowerLayout;
  int m_fullHeight = 0;
};

}  // namespace qy
