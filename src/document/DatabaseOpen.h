// Opening a document's database and importing foreign files: each becomes a
// working copy whose main table is known, with its heading field and the
// hidden auxiliary table. Also the export of the main table to a foreign
// format when a document is saved under such a name.
#pragma once

#include "document/DocumentUi.h"
#include "engine/Database.h"
#include "engine/server/ServerTransfer.h"
#include "model/DocumentPaths.h"
#include "model/PropertyStore.h"
#include "model/SettingsStore.h"
#include "model/UniqueNames.h"

#include <QSet>

#include <memory>

namespace qy {

class ServerConnection;

// Format codes of source files (property 40).
namespace format {
constexpr int kDatabase = 0, kExcel = 1, kDbase = 2, kLotus = 3, kParadox = 4, kHtml = 5, kText = 6, kWord = 7,
              kAccess = 8, kServer = 9;
}

// The format code of a path, from its extension without regard to case.
int formatCodeOf(const QString& path);

// The connect string, "database" part and table part for a source file of a
// format (import) or a target file (export). The table part is empty when
// the user chooses the table.
struct ForeignParts {
  QString connect;  // "Text;HDR=Yes;"
  QString database;
  QString table;
  ConnectString connectString() const;
};
ForeignParts foreignParts(const QString& path, int formatCode, bool forExport);

// The hidden auxiliary table "CSysDummy" (an existing one is kept).
void AddAuxiliaryTable(Database& db);

// The heading field: the first text field whose name matches none of the
// patterns (setting 17, wildcards * and ?, compared in upper case without
// regard to width), else the first field.
QString ChooseHeadingField(const TableDef& table, const QStringList& excludedPatterns);

// The table to open among a database's tables that are neither hidden nor
// system tables: the only one without asking, else the user's choice.
std::optional<QString> SelectTable(const QStringList& tables, DocumentUi& ui);

// Turns column headings into unique field names ("#INIT#" forgets them).
class FieldNamer {
 public:
  QString MakeFieldName(const QString& text);

 private:
  UniqueNames m_given{Qt::CaseInsensitive, kMaxNameLength};
};

// What the opening functions work with: the document's store, its user,
// the settings (for the recovery record and setting 17).
struct OpenContext {
  PropertyStore& store;
  DocumentUi& ui;
  SettingsStore* settings = nullptr;  // no recovery record without it
  QStringList excludedHeadingPatterns;
  // A database of our own may be shown from the user's file, opened read
  // only, while its working copy is made: OpenAccessDatabase then leaves
  // the copy to the caller (the source in `copyFrom`, property 11 naming the
  // copy to make), and the auxiliary table and the recovery record to the
  // moment the document moves onto the copy.
  bool deferWorkingCopy = false;
  QString copyFrom{};
};

// Each returns true with the working copy open in `db` and the main table's
// name in `mainTable`; on failure it has shown its message (or none, where
// the user cancelled) and leaves nothing open.
bool OpenAccessDatabase(OpenContext& ctx, std::shared_ptr<Database>& db, QString& mainTable);
bool ImportForeign(OpenContext& ctx, std::shared_ptr<Database>& db, QString& mainTable);
bool ImportWordTable(OpenContext& ctx, std::shared_ptr<Database>& db, QString& mainTable);
// A document whose main table is on a PostgreSQL server: its source
// (property 10) is the table's URI (ServerAddress.h; the table parameter,
// else property 12, names the table). The working copy is a new database of
// its own holding the auxiliary table, the table on the server linked into
// it under its name (ServerTableLink.h): records are read and written on the
// server, and saving writes the layout only. The password is asked through
// ctx.ui when ~/.pgpass and the session have none; a cancelled prompt fails
// without a message.
bool OpenServerTable(OpenContext& ctx, std::shared_ptr<Database>& db, QString& mainTable);
// The progress of copying records between a server and a database, shown
// through `ui` (the bar and "ﾚｺｰﾄﾞ : done/total"); the user's cancel stops it.
TransferProgress TransferProgressOf(DocumentUi& ui);
// The table `table` of a PostgreSQL server, copied into a new working copy
// under its own name (or "Main" when the engine takes no table of that name),
// its progress shown through ctx.ui.
bool ImportServerTable(OpenContext& ctx, ServerConnection& connection, const QString& table,
                       std::shared_ptr<Database>& db, QString& mainTable);

// A new document from chunk `chunk` of a template file: the store replaced
// by the template's (upgraded by its model version, without paths), the
// template's database written to a new working copy and opened, its main
// table (property 12) taken. On failure message 3 (not a template file) or
// 54 has been shown, the store is as it was and nothing is left open.
bool OpenTemplate(OpenContext& ctx, const QString& path, int chunk, std::shared_ptr<Database>& db,
                  QString& mainTable);

// Writes the main table into a new foreign file (the file is replaced).
bool ExportMainTable(const QString& path, int formatCode, Database& db, const QString& mainTable, DocumentUi& ui);

}  // namespace qy
