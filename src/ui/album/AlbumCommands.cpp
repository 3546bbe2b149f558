/*
 * Opens the album table dialog over a document window that has a current record, on the focused
 * field, at the record the navigation bar shows.
 */
#include "ui/album/AlbumCommands.h"

#include "engine/Recordset.h"
#include "ui/album/dlgTolAlbumTable.h"
#include "ui/document/ClipboardCommands.h"
#include "ui/document/frmMain.h"
#include "ui/shell/Modal.h"

namespace qy {

void mnuToolAlbumTable(frmMain& form) {
  const std::shared_ptr<Recordset> rs = form.records();
  if (!rs || !rs->isOpen() || rs->isBOF() || rs->isEOF()) return;
  Hourglass hourglass;
  int shown = 0;
  const int fid = ClipboardCommands(form).focusedField(&shown);
  auto* table = new dlgTolAlbumTable(form);
  table->xFID = fid;
  bool numeric = false;
  const qint64 n = form.recordNumberText().toLongLong(&numeric);
  // The bar shows a 1-based number; text that is not a positive number starts the table at the
  // first record.
  table->xIndex = numeric && n > 0 ? n - 1 : 0;
  table->load();
  table->show();
}

}  // namespace qy
