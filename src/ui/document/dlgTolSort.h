// dlgTolSort ("並べ替え"): the fields a sheet is sorted by, each ascending or
// descending, chosen from the card fields that can be sorted. It edits the
// current sheet's sort (its caller puts the result on the sheet) or, with
// xfEditOnly, only returns a sort for its caller to keep.
#pragma once

#include "model/SheetSort.h"
#include "model/Value.h"

#include <QDialog>

#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

namespace qy {

class frmMain;

class dlgTolSort : public QDialog {
  Q_OBJECT
 public:
  explicit dlgTolSort(frmMain& form);

  frmMain* xForm;
  // The sort fields (as property 9 holds them): in edit-only mode the sort
  // to start from; after OK the sort chosen (Empty for none).
  Value xSortFDs;
  // After OK: the sort text (what follows "ORDER BY"; empty for none).
  QString xSortSQL;
  bool xfEditOnly = false;
  int xCmd = 2;  // 1 OK, 2 cancelled

  // Fills the lists: the sortable card fields, and the entries of the
  // sheet's sort when it is in force (of xSortFDs in edit-only mode).
  void load(int sheetId);
  // The entries chosen, in order.
  std::vector<SortEntry> entries() const;

  QListWidget* fieldList() const { return m_lstField; }
  QListWidget* sortList() const { return m_lstSort; }
  QPushButton* addButton() const { return m_cmdAdd; }
  QPushButton* removeButton() const { return m_cmdRemove; }
  QPushButton* clearButton() const { return m_cmdClear; }
  QRadioButton* ascendingButton() const { return m_optAsc; }
  QRadioButton* descendingButton() const { return m_optDesc; }

  void accept() override;
  void reject() override;

 private:
  void addEntry(int fid, bool descending);
  void addChosenField();
  void removeChosenEntry();
  void orderChosen();
  void showEntry(QListWidgetItem* item) const;
  void updateButtons();

  QListWidget* m_lstField;
  QListWidget* m_lstSort;
  QPushButton* m_cmdAdd;
  QPushButton* m_cmdRemove;
  QPushButton* m_cmdClear;
  QRadioButton* m_optAsc;
  QRadioButton* m_optDesc;
};

}  // namespace qy
