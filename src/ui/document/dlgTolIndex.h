// The index dialogs: dlgTolIndex switches a plain index on or off for the
// chosen card fields; dlgTolIndexTable lists every index of the table, adds
// indexes for card fields and deletes indexes. Both change the table only
// while the sheet's records are let go.
#pragma once

#include <QDialog>
#include <QStringList>

#include <vector>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace qy {

class FieldCommands;
class frmMain;

class dlgTolIndex : public QDialog {
  Q_OBJECT
 public:
  dlgTolIndex(FieldCommands& commands, frmMain& form, std::vector<int> fids);
  QCheckBox* checkBox() const { return m_chk; }
  QPushButton* listButton() const { return m_cmdList; }
  void accept() override;

 private:
  void showState();

  FieldCommands& m_commands;
  frmMain& m_w;
  std::vector<int> m_fids;
  QCheckBox* m_chk;
  QPushButton* m_cmdList;
  bool m_changed = false;
};

class dlgTolIndexTable : public QDialog {
  Q_OBJECT
 public:
  dlgTolIndexTable(frmMain& form, QWidget* parent = nullptr);
  QListWidget* indexList() const { return m_lstIndex; }
  QPlainTextEdit* detail() const { return m_txtDetail; }
  QComboBox* fieldChoice() const { return m_cmbField; }
  QPushButton* addButton() const { return m_cmdAdd; }
  QPushButton* deleteButton() const { return m_cmdDelete; }
  QPushButton* updateButton() const { return m_cmdUpdate; }
  QPushButton* cancelButton() const { return m_cmdCancel; }
  void accept() override;
  // "更新(&R)": the pending additions and deletions applied.
  void applyChanges();

 private:
  void refill();
  void showDetail();

  frmMain& m_w;
  QStringList m_toDelete;
  QListWidget* m_lstIndex;
  QPlainTextEdit* m_txtDetail;
  QComboBox* m_cmbField;
  QPushButton* m_cmdAdd;
  QPushButton* m_cmdDelete;
  QPushButton* m_cmdUpdate;
  QPushButton* m_cmdCancel;
};

}  // namespace qy
