/*
 * Carries out the save steps that need no window. CopyBack writes the working copy over the target
 * database and reopens it. SaveWithLayout adds the layout file, written from the stripped store
 * that LayoutCopy returns. SaveAsLocalDocument first points the store at a new layout and database
 * pair. ServerLayoutOf builds on LayoutCopy for a table published to a server. CopyBack replaces
 * the shared database pointer in place, so the window must retake its record sets through
 * afterReopen.
 */
#include "document/DocumentSave.h"

#include "document/DatabaseOpen.h"

#include "model/DocumentModel.h"
#include "model/FieldTable.h"
#include "model/LayoutFile.h"

#include <QDir>
#include <QFileInfo>

namespace qy {

bool CopyBack(PropertyStore& store, std::shared_ptr<Database>& db, DocumentUi& ui, const SaveHooks& hooks) {
  const QString target = store.Init(prop::kSourcePath, kDocumentId).toText();
  const QString copy = store.Init(prop::kWorkingCopy, kDocumentId).toText();
  // The window leaves its record sets while the database is still open, before flush and close.
  if (hooks.beforeClose) hooks.beforeClose();
  bool ok = true;
  try {
    if (db) {
      db->flush();
      db->close();
    }
    Database::saveCopy(copy, target);
  } catch (const EngineError&) {
    ok = false;
  }
  // The failure is shown here, but the working copy is still reopened below, and ok carries the
  // failure to the return value.
  if (!ok) ui.ShowMessage(7, Value(target));
  try {
    // A failed reopen returns false without calling afterReopen, and db keeps the closed database.
    db = Database::open(copy);
  } catch (const EngineError& e) {
    ui.ShowMessage(54, Value(e.messageText()));
    return false;
  }
  if (hooks.afterReopen) hooks.afterReopen();
  return ok;
}

PropertyStore LayoutCopy(const PropertyStore& store) {
  PropertyStore copy = store;
  const Value fields = copy.Init(prop::kFieldTable, kFormSheetId);
  if (fields.isArray() && fields.dimensions() == 2) {
    Value cleaned = fields;
    // Every field id within the first dimension's bounds loses its control and sub-controls; a
    // field table that is not two-dimensional is copied as it is.
    for (int fid = cleaned.lowerBound(1); fid <= cleaned.upperBound(1); ++fid) {
      cleaned.setAt(fieldcol::kControl, fid, Value());
      cleaned.setAt(fieldcol::kSubControls, fid, Value());
    }
    copy.letInit(prop::kFieldTable, kFormSheetId, cleaned);
  }
  // Starts at 2, past the document's own id 1; only card, table and query sheets have property 12
  // cleared.
  for (int id = 2; id <= copy.InitBound(); ++id) {
    const int kind = copy.Init(prop::kKind, id).toInt();
    if (kind == sheetkind::kCard || kind == sheetkind::kTable || kind == sheetkind::kQuery)
      copy.setInit(12, id, Value());
  }
  return copy;
}

bool SaveWithLayout(PropertyStore& store, std::shared_ptr<Database>& db, DocumentUi& ui, const SaveHooks& hooks) {
  // The layout is taken before CopyBack; if CopyBack fails, no layout file is written.
  const PropertyStore copy = LayoutCopy(store);
  // A document on a server has nothing of its own to copy back: its records
  // were written there as they were edited.
  const bool onServer = store.Init(prop::kSourceFormat, kDocumentId).toInt() == format::kServer;
  if (!onServer && !CopyBack(store, db, ui, hooks)) return false;
  LayoutFailure failure;
  if (!WriteLayout(copy, &failure)) {
    ui.ShowMessage(54, failure.argument);
    return false;
  }
  return true;
}

PropertyStore ServerLayoutOf(const PropertyStore& store, const ServerAddress& address) {
  PropertyStore layout = LayoutCopy(store);
  // Published under another name, the table is named so by the query
  // sheets too.
  const QString before = layout.Init(prop::kMainTable, kDocumentId).toText();
  // The compare ignores case, so "Main" published as "main" leaves the query sheets as they were.
  if (before.compare(address.table, Qt::CaseInsensitive) != 0) renameInQuerySheets(layout, before, address.table);
  layout.letInit(prop::kSourcePath, kDocumentId, Value(address.toText()));
  layout.letInit(prop::kSourceFormat, kDocumentId, Value::int16(format::kServer));
  layout.letInit(prop::kMainTable, kDocumentId, Value(address.table));
  layout.letInit(prop::kLayoutPath, kDocumentId, Value(QString()));
  layout.letInit(prop::kWorkingCopy, kDocumentId, Value(QString()));
  // The recovery record is the document's it came from.
  layout.setCell(prop::kRecoveryKey, kDocumentId, Value());
  return layout;
}

bool SaveAsLocalDocument(PropertyStore& store, std::shared_ptr<Database>& db, const QString& layoutPath, DocumentUi& ui,
                         const SaveHooks& hooks) {
  const QFileInfo info(layoutPath);
  // These values stay in the store even if the save fails. For example, /docs/Club.qyp names
  // /docs/Club.sqlite. completeBaseName keeps inner dots, so a.b.qyp gives a.b.sqlite.
  store.letInit(prop::kLayoutPath, kDocumentId, Value(layoutPath));
  store.letInit(prop::kSourcePath, kDocumentId,
                Value(info.dir().filePath(info.completeBaseName() + QStringLiteral(".sqlite"))));
  store.letInit(prop::kSourceFormat, kDocumentId, Value::int16(format::kDatabase));
  return SaveWithLayout(store, db, ui, hooks);
}

}  // namespace qy
