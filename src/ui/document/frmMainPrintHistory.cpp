// The document window's side of the print history: a finished job entered
// in it, and the dialog that shows and clears it (dlgFilePrnHistory).
#include "document/PrintHistory.h"
#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "ui/document/dlgFilePrnHistory.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"

namespace qy {

void frmMain::notePrinted(int sheetId, const std::vector<QByteArray>& printed) {
  if (printed.empty()) return;
  // Kept in the working copy like every change: the user's file gets it
  // with the next save.
  if (!ensureWritable()) return;
  const std::shared_ptr<Database>& db = m_doc->database();
  // A document opened read only keeps no history.
  if (!db || !db->isOpen() || db->readOnly() || !m_records || !m_records->isOpen()) return;
  try {
    PrintHistory(*db).addJob(store().Init(prop::kName, sheetId).toText(), *m_records, printed,
                             store().Init(prop::kHeadingField, kDocumentId).toText(), QDateTime::currentDateTimeUtc());
  } catch (const EngineError& e) {
    // The pages are printed all the same; only their entry is missing.
    ShowEngineError(e);
  }
}

void frmMain::mnuFilePrnHistory() {
  if (!m_doc->isOpen()) return;
  QByteArray goTo;
  {
    dlgFilePrnHistory dialog(*this);
    FormShow(dialog, 1);
    goTo = dialog.goTo();
  }
  if (!goTo.isEmpty()) xTableNavi(NaviMode::Bookmark, goTo);
}

}  // namespace qy
