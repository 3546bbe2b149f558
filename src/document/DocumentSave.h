// Saving a document: the working copy written back over the document's
// database, and the layout file written beside it.
#pragma once

#include "document/DocumentUi.h"
#include "engine/Database.h"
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

// CopyBack, then the layout file (property 5) from a copy of the store
// without run-time references (field table controls, sheets' record sets).
bool SaveWithLayout(PropertyStore& store, std::shared_ptr<Database>& db, DocumentUi& ui, const SaveHooks& hooks = {});

}  // namespace qy
