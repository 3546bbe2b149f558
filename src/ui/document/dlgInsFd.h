// dlgInsFd: the name, type and length of a field to insert, or of a data
// field to change; dlgInsFdOpt: its default value, counter, input rule and
// print-history mark. Both work on a FieldPropertyVector.
#pragma once

#include "document/FieldDefinitions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QGroupBox;

namespace qy {

class DocumentModel;

class dlgInsFd : public QDialog {
  Q_OBJECT
 public:
  dlgInsFd(const DocumentModel& model, int defaultFieldLen, QWidget* parent = nullptr);

  // A new field: every type, a name not in use, the default length.
  void loadForInsert(const FieldPropertyVector& v, int form = 9);
  // An existing data field: the first eleven types, its name and size; OK
  // gives only what changed.
  void loadForEdit(const FieldPropertyVector& v, int form);

  FieldPropertyVector vector() const { return m_v; }
  int displayForm() const { return m_form; }
  QListWidget* typeList() const { return m_lstType; }
  QLineEdit* nameBox() const { return m_txtName; }
  QLineEdit* lengthBox() const { return m_txtLength; }
  QLabel* description() const { return m_lblDesc; }
  QPushButton* optionButton() const { return m_cmdOption; }
  void accept() override;

 private:
  void fill(int rows, int code);
  void typeChosen();
  void showOptions();
  int chosenCode() const;

  const DocumentModel& m_model;
  int m_defaultLen;
  bool m_editing = false;
  FieldPropertyVector m_v;
  FieldPropertyVector m_atOpen;
  int m_form = 9;
  QLineEdit* m_txtName;
  QListWidget* m_lstType;
  QLineEdit* m_txtLength;
  QLabel* m_lblDesc;
  QPushButton* m_cmdOption;
};

class dlgInsFdOpt : public QDialog {
  Q_OBJECT
 public:
  // `inserting` a new field (the unique number is offered for a long field
  // then only).
  dlgInsFdOpt(const FieldPropertyVector& v, bool inserting, QWidget* parent = nullptr);

  FieldPropertyVector vector() const { return m_v; }
  void accept() override;

  QTabWidget* pages() const { return m_pages; }
  QRadioButton* optNone() const { return m_optNone; }
  QRadioButton* optDate() const { return m_optDate; }
  QRadioButton* optUnique() const { return m_optUnique; }
  QRadioButton* optOther() const { return m_optOther; }
  QRadioButton* optSequential() const { return m_optSeq; }
  QRadioButton* optRandom() const { return m_optRandom; }
  QComboBox* cmbDate() const { return m_cmbDate; }
  QLineEdit* txtDefault() const { return m_txtDefault; }
  QLineEdit* txtCurrent() const { return m_txtCurrent; }
  QLineEdit* txtRule() const { return m_txtRule; }
  QLineEdit* txtRuleText() const { return m_txtRuleText; }
  QCheckBox* chkRuleText() const { return m_chkRuleText; }
  QCheckBox* chkRequired() const { return m_chkRequired; }
  QCheckBox* chkPrintCheck() const { return m_chkPrintCheck; }
  QCheckBox* chkZeroLength() const { return m_chkZeroLength; }
  QGroupBox* newSettings() const { return m_fraNew; }

 private:
  FieldPropertyVector m_v;
  QTabWidget* m_pages;
  QGroupBox* m_fraNew;
  QGroupBox* m_fraNumbering;
  QRadioButton* m_optNone;
  QRadioButton* m_optDate;
  QRadioButton* m_optUnique;
  QRadioButton* m_optOther;
  QRadioButton* m_optSeq;
  QRadioButton* m_optRandom;
  QComboBox* m_cmbDate;
  QLineEdit* m_txtDefault;
  QLineEdit* m_txtCurrent;
  QLineEdit* m_txtRule;
  QLineEdit* m_txtRuleText;
  QCheckBox* m_chkRuleText;
  QCheckBox* m_chkRequired;
  QCheckBox* m_chkPrintCheck;
  QCheckBox* m_chkZeroLength;
};

}  // namespace qy
