// quillory-cli import, export and sort: documents made from foreign files,
// the main table written to them, and the table sheet's sort, the way the
// program does it.
#pragma once

#include "model/PropertyStore.h"

#include <QStringList>

#include <optional>

namespace qy {
class DocumentUi;
}

namespace qy::cli {

// A document's database file and the name of its main table ("Main" when
// the layout names none), with the layout read; nothing, after the
// program's message, when the layout cannot be read or the database is not
// found.
struct DocumentDatabase {
  QString path;
  QString mainTable;
  PropertyStore layout;
};
std::optional<DocumentDatabase> findDocumentDatabase(const QString& docPath, DocumentUi& ui);

// import SOURCE [--table NAME] OUT.qyp
int importCommand(const QStringList& args);
// export DOC.qyp OUT.(csv|html|dbf|xlsx)
int exportCommand(const QStringList& args);
// sort DOC.qyp FIELD [--desc]
int sortCommand(const QStringList& args);

}  // namespace qy::cli
