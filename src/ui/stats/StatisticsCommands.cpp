#include "ui/stats/StatisticsCommands.h"

#include "ui/document/frmMain.h"
#include "ui/shell/Modal.h"
#include "ui/stats/dlgTolAddup.h"
#include "ui/stats/dlgTolRep.h"

namespace qy {

namespace {

template <class Dialog>
void showOver(frmMain& form) {
  // A record being edited is stored first: the figures are the database's.
  if (!form.CommitEdit(false)) return;
  Dialog dialog(form);
  dialog.xFID = form.FieldActiveID();
  dialog.xMyTD = form.document().mainTable();
  dialog.xSheetId = form.document().model().TblToID(form.currentTableTab());
  dialog.load();
  ShowCentered(dialog, 1);
}

}  // namespace

void mnuToolGraph(frmMain& form) { showOver<dlgTolAddup>(form); }
void mnuToolStats(frmMain& form) { showOver<dlgTolRep>(form); }

}  // namespace qy
