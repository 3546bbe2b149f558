// Decisions of a document's life that need no window: whether closing asks
// to save, and which working copies a new start restores.
#pragma once

#include "document/DocumentUi.h"
#include "document/WorkingCopy.h"
#include "model/PropertyStore.h"

#include <QDateTime>

#include <functional>
#include <vector>

namespace qy {

// The question asked before a document closes (and before the Access
// command): 0 when there is no working copy, 7 (No) when nothing needs
// saving, else the answer of message 1 (changes; the layout file's name, the
// database's, or "無題") or message 2 (layout changes a plain database
// cannot keep). `flush` makes the working copy's time stamp reflect every
// committed edit before it is read; `savedStamp` is the stamp remembered when
// the document was opened or last saved.
int SaveChangesQuestion(const PropertyStore& store, const QDateTime& savedStamp, bool dirty, DocumentUi& ui,
                        const std::function<void()>& flush = {});

// The recovery records of a run that ended abnormally: every record is
// removed, and those whose working copy is still the file recorded and was
// changed after it was recorded are returned, for the start-up to open
// them. Such a copy left unchanged is removed with its record.
std::vector<RecoveryRecord> takeRecoverableWorkingCopies(SettingsStore& settings);

}  // namespace qy
