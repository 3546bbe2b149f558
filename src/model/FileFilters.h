// The file type lists of the open and save dialogs, as "text|pattern|..."
// pairs (the common dialog wrappers turn them into the toolkit's form).
#pragma once

#include <QString>

namespace qy {

// Open: documents, our own databases, every foreign format; the first
// entry is selected.
QString openDialogFilter();
// The database to insert records from: every format whose tables can be
// read; our own databases first.
QString insertDataFilter();
// Save as: a layout file, a database, or an export format.
QString saveAsDialogFilter();
// A layout file alone (a document saved with its database beside it).
QString layoutDialogFilter();

}  // namespace qy
