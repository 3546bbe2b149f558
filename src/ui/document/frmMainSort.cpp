// Sorting the current table or query sheet: the quick commands on the
// active field, the sort dialog and switching the sort off. The sort is
// kept with the sheet (SheetSort.h); the sheet's records are opened again
// in the new order, from its first record. A sort changes no data, so it is
// no step of the undo history.
#include "engine/Recordset.h"
#include "model/FieldTable.h"
#include "model/SheetSort.h"
#include "ui/document/dlgTolSort.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"

namespace qy {

namespace {

// The sheet opened again with the sort as it now stands.
void reopenSheet(frmMain& w) {
  w.document().model().setDirty();
  w.xTableDeActivate(true);
  w.xTableActivate(1);
}

}  // namespace

bool frmMain::activeFieldSortable() const {
  if (m_unloaded) return false;
  const int fid = FieldActiveID();
  return fid > 0 && isSortableType(m_doc->model().fields().xField(fieldcol::kDataType, fid).toInt());
}

void frmMain::mnuTolSortQuick(bool descending) {
  const int id = m_doc->model().TblToID(m_currentTableTab);
  const int fid = FieldActiveID();
  if (id <= 0 || fid <= 0) return;
  const QString field = m_doc->model().fields().dataNames(fid).value(0);
  if (field.isEmpty()) return;
  // A field of a type that cannot be sorted by is passed over quietly.
  try {
    const TableDef table = m_doc->database()->tableDef(m_doc->mainTable());
    const FieldDef* def = table.field(field);
    if (!def || !isSortableType(def->type)) return;
  } catch (const EngineError& e) {
    qy::ShowEngineError(e);
    return;
  }
  // The record being edited is stored before its records are let go; when
  // it cannot be, nothing changes.
  if (!CommitEdit(false)) return;
  setSheetSort(store(), id, {{field, descending}});
  reopenSheet(*this);
}

void frmMain::mnuTolSortCust() {
  const int id = m_doc->model().TblToID(m_currentTableTab);
  if (id <= 0) return;
  dlgTolSort dialog(*this);
  dialog.xfEditOnly = false;
  dialog.load(id);
  FormShow(dialog, 1);
  if (dialog.xCmd != 1) return;
  setSheetSort(store(), id, dialog.entries());
  reopenSheet(*this);
}

void frmMain::mnuTolSortRelease() {
  const int id = m_doc->model().TblToID(m_currentTableTab);
  if (id <= 0 || !store().Init(prop::kSortInForce, id).toBool()) return;
  if (!CommitEdit(false)) return;
  setSheetSort(store(), id, {});
  reopenSheet(*this);
}

}  // namespace qy
