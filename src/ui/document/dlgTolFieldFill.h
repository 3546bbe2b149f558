// dlgTolFieldFill: one data field changed in many records at once, the same
// value in each or a text replaced, in the records of the current sheet (a
// query sheet's, those the heading list shows while filtered) or in the
// records chosen in the heading list. The caller does the change
// (frmMain::mnuTolFieldFill); the dialog only gathers the choices.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace qy {

class dlgTolFieldFill : public QDialog {
  Q_OBJECT
 public:
  // `fields`: the data fields that can be changed; `preselect` one of them
  // or empty. `shown`: the records of the sheet (or the filtered list);
  // `chosen`: those chosen in the heading list (0 or 1 leaves the choice
  // off).
  dlgTolFieldFill(const QStringList& fields, const QString& preselect, qint64 shown, bool filtered, qint64 chosen,
                  QWidget* parent = nullptr);

  QString field() const;
  bool chosenOnly() const;
  bool replacing() const;
  QString value() const;        // the value to set (empty: Null)
  QString sought() const;       // the text to replace
  QString replacement() const;  // what it becomes
  bool exactCharacters() const; // case, width and kana type count

  QComboBox* fieldBox() const { return m_cboField; }
  QRadioButton* allButton() const { return m_optAll; }
  QRadioButton* chosenButton() const { return m_optChosen; }
  QRadioButton* setButton() const { return m_optSet; }
  QRadioButton* replaceButton() const { return m_optReplace; }
  QLineEdit* valueBox() const { return m_txtValue; }
  QLineEdit* soughtBox() const { return m_txtFind; }
  QLineEdit* replacementBox() const { return m_txtReplace; }

 private:
  void updateStates();

  QComboBox* m_cboField;
  QRadioButton* m_optAll;
  QRadioButton* m_optChosen;
  QRadioButton* m_optSet;
  QRadioButton* m_optReplace;
  QLineEdit* m_txtValue;
  QLineEdit* m_txtFind;
  QLineEdit* m_txtReplace;
  QCheckBox* m_chkExact;
  QWidget* m_ok = nullptr;
};

}  // namespace qy
