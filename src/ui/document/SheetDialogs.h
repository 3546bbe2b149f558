// The dialogs of the sheet commands: moving a sheet, the properties of
// table and query sheets, of the form sheet and of card sheets, and the
// field picker.
#pragma once

#include "model/Value.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

namespace qy {

class DocumentModel;
class frmMain;

class dlgFormSheetMove : public QDialog {
  Q_OBJECT
 public:
  explicit dlgFormSheetMove(QWidget* parent = nullptr);
  // The names of the pane's sheets in tab order; "(末尾へ移動)" follows.
  void setSheets(const QStringList& names);
  // The tab to move before; 0 for the end.
  int chosenTab() const;
  QListWidget* list() const { return m_list; }

 private:
  QListWidget* m_list;
};

class dlgFormPropQuery : public QDialog {
  Q_OBJECT
 public:
  dlgFormPropQuery(frmMain& window, int id);
  // The query's SQL with the condition and order as edited.
  QString xSQL() const;
  QString recordCountText() const;
  QPlainTextEdit* whereBox() const { return m_where; }
  QTabWidget* tabs() const { return m_tabs; }

 private:
  QString m_sql;
  QString m_count;
  QTabWidget* m_tabs;
  QPlainTextEdit* m_where = nullptr;
  QPlainTextEdit* m_order = nullptr;
};

class dlgFormPropForm : public QDialog {
  Q_OBJECT
 public:
  dlgFormPropForm(frmMain& window, int id);
  QString fieldCountText() const { return m_fields; }

 private:
  QString m_fields;
  QString m_version;
};

class dlgFormPropCard : public QDialog {
  Q_OBJECT
 public:
  dlgFormPropCard(frmMain& window, int id);
  int xTab = 0;
  int xCmd = 2;
  void load();
  QComboBox* fields() const { return m_cmbConnect; }
  void accept() override;
  void reject() override;

 private:
  void lineSelected(int row);
  void fieldChosen(int index);
  QString lineText(int column) const;

  frmMain& m_window;
  int m_id;
  Value m_map;
  QTabWidget* m_tabs;
  QListWidget* m_lstConnect;
  QComboBox* m_cmbConnect;
  QLabel* m_count;
};

class dlgSubFdSel : public QDialog {
  Q_OBJECT
 public:
  explicit dlgSubFdSel(DocumentModel& model, QWidget* parent = nullptr);
  QString Title;
  QString Prompt;
  int Mode = 2;  // 1 the card's fields (their ids), 2 the table's columns (their names)
  bool fTextTypeOnly = false;
  Value Default;
  // The chosen field, or Empty when cancelled. `window` answers mode 2.
  Value SelectField(frmMain& window);
  QListWidget* list() const { return m_list; }

 private:
  DocumentModel& m_model;
  QLabel* m_prompt;
  QListWidget* m_list;
};

}  // namespace qy
