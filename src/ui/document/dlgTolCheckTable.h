// dlgTolCheckTable: a yes/no field of every record of the sheet as a list of
// check boxes, one line per record under its heading value. A tick is
// stored in its record at once; the caller holds a transaction open for
// the dialog's life, which OK commits and Cancel rolls back.
#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace qy {

class Recordset;
class frmMain;

class dlgTolCheckTable : public QDialog {
  Q_OBJECT
 public:
  // `activeFid`: the field whose first data field is chosen first (when it
  // is a check-box field); `position`: the line selected first (0-based);
  // `records`: a clone of the sheet's record set, which the dialog moves.
  dlgTolCheckTable(frmMain& w, int activeFid, qint64 position, std::shared_ptr<Recordset> records);
  QComboBox* fieldBox() const { return m_cmbField; }
  QListWidget* list() const { return m_lst; }
  QPushButton* checkAllButton() const { return m_cmdAll; }
  QPushButton* clearAllButton() const { return m_cmdNone; }

 private:
  void fill();
  void itemChanged(QListWidgetItem* item);
  void storeAll(bool on);
  // Stores the value in the chosen field of the record the clone stands on.
  void store(bool on);

  frmMain& m_w;
  std::shared_ptr<Recordset> m_rs;
  QComboBox* m_cmbField;
  QListWidget* m_lst;
  QPushButton* m_cmdAll;
  QPushButton* m_cmdNone;
  bool m_filling = false;
};

}  // namespace qy
