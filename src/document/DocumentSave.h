// Saving a document: the working copy written back over the document's
// database, and the layout file written beside it.
#pragma once

#include "document/DocumentUi.h"
#include "engine/Database.h"
#include "engine/server/ServerAddress.h"
#include "model/PropertyStore.h"

#include <functional>
#include <memory>

namespace qy {

struct SaveHooks {
  std::function<void()> beforeClose;  // the window leaves its record sets
  std::function<void()> afterReopen;  // and takes them again
};

// Copies the working copy (property 11) over the database (property 10):
// the database is flushed and closed, saved (Database::saveCopy: one file,
// written beside the target and renamed over it under the target's write
// lock) and opened again. A failed copy (another program holds the target,
// a read-only target or folder, a full disk) shows message 7 with the
// target and returns false, the target as it was; the document stays on its
// working copy.
bool CopyBack(PropertyStore& store, std::shared_ptr<Database>& db, DocumentUi& ui, const SaveHooks& hooks = {});

// CopyBack, then the layout file (property 5) from LayoutCopy(store).
bool SaveWithLayout(PropertyStore& store, std::shared_ptr<Database>& db, DocumentUi& ui, const SaveHooks& hooks = {});

// A copy of the store as a layout file holds it: without run-time references
// (field table controls, sheets' record sets).
PropertyStore LayoutCopy(const PropertyStore& store);

// The layout of the document whose main table was published as `address`
// (its table named): LayoutCopy(store) naming the server's table in place of
// a database, without the paths of any file (the caller names the layout
// file where it writes one).
PropertyStore ServerLayoutOf(const PropertyStore& store, const ServerAddress& address);

// Saves the store and `db` as a local document: the layout `layoutPath`
// (.qyp) with the database beside it under the same name (.sqlite). The
// store names those files afterwards, also when saving failed (the caller
// keeps what it had before, if it needs it).
bool SaveAsLocalDocument(PropertyStore& store, std::shared_ptr<Database>& db, const QString& layoutPath, DocumentUi& ui,
                         const SaveHooks& hooks = {});

}  // namespace qy
