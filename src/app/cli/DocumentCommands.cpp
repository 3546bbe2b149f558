#include "app/cli/DocumentCommands.h"
#include "app/cli/CliSupport.h"
#include "app/cli/ServerCommands.h"

#include "document/DatabaseOpen.h"
#include "document/DocumentSave.h"
#include "document/WorkingCopy.h"
#include "engine/Recordset.h"
#include "engine/server/ServerConnection.h"
#include "model/DocumentModel.h"
#include "model/DocumentPaths.h"
#include "model/LayoutFile.h"
#include "model/MessageCatalogue.h"
#include "model/NewDocument.h"
#include "model/SheetSort.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace qy::cli {

std::optional<DocumentDatabase> findDocumentDatabase(const QString& docPath, DocumentUi& ui) {
  LayoutFailure failure;
  const auto contents = LoadLayoutFile(docPath, &failure);
  if (!contents) {
    ui.ShowMessage(failure.message, failure.argument);
    return std::nullopt;
  }
  // Upgraded as reading it in the program does: the layout is written again
  // (publish -o) as one of this version.
  PropertyStore s;
  if (!ReplaceStoreTable(s, contents->table, contents->version, &failure)) {
    ui.ShowMessage(failure.message, failure.argument);
    return std::nullopt;
  }
  DocumentDatabase found;
  found.path = findCompanionDatabase(docPath, s.Init(prop::kSourcePath, kDocumentId).toText());
  if (found.path.isEmpty()) {
    ui.ShowMessage(4, Value(s.Init(prop::kSourcePath, kDocumentId).toText()));
    return std::nullopt;
  }
  found.mainTable = s.Init(prop::kMainTable, kDocumentId).toText();
  if (found.mainTable.isEmpty()) found.mainTable = QStringLiteral("Main");
  found.layout = std::move(s);
  return found;
}

int importCommand(const QStringList& args) {
  QString source, out, table;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--table") && i + 1 < args.size())
      table = args[++i];
    else if (source.isEmpty())
      source = args[i];
    else if (out.isEmpty())
      out = args[i];
    else
      return usageError(QStringLiteral("import takes SOURCE [--table NAME] OUT.qyp"));
  }
  if (source.isEmpty() || out.isEmpty() || !out.endsWith(QLatin1String(".qyp"), Qt::CaseInsensitive))
    return usageError(QStringLiteral("import takes SOURCE [--table NAME] OUT.qyp"));
  const bool server = isServerUri(source);
  if (!server) source = QFileInfo(source).absoluteFilePath();
  out = QFileInfo(out).absoluteFilePath();
  if (source.endsWith(QLatin1String(".qyp"), Qt::CaseInsensitive))
    return usageError(QStringLiteral("%1 is a document already").arg(source));

  MemorySheetTabs tabs;
  DocumentModel doc(tabs);
  PropertyStore& s = doc.store();
  CliUi ui(table);
  OpenContext ctx{s, ui, nullptr, {QStringLiteral("フリガナ"), QStringLiteral("*カナ"), QStringLiteral("分類")}};
  const int code = server ? format::kDatabase : formatCodeOf(source);
  // A server's URI is never written into the document: it may hold a password.
  s.letInit(prop::kSourcePath, kDocumentId, Value(server ? out : source));
  s.letInit(prop::kSourceFormat, kDocumentId, Value::int16(qint16(code)));
  ApplyDocumentDefaults(s);
  if (code == format::kDatabase && !server && !table.isEmpty()) s.letInit(prop::kMainTable, kDocumentId, Value(table));

  std::shared_ptr<Database> db;
  QString main;
  bool opened = false;
  if (server) {
    try {
      ServerAddress::Parsed parsed = ServerAddress::parse(source);
      source.clear();
      if (parsed.address.table.isEmpty()) parsed.address.table = table;
      if (parsed.address.table.isEmpty())
        return usageError(QStringLiteral("name the server's table: postgresql://...?table=NAME"));
      const std::unique_ptr<ServerConnection> connection = connectForCommandLine(parsed);
      parsed.password.clear();
      opened = ImportServerTable(ctx, *connection, parsed.address.table, db, main);
    } catch (const EngineError& e) {
      ui.ShowMessage(54, Value(e.messageText()));
      return 1;
    }
  } else {
    opened = code == format::kDatabase ? OpenAccessDatabase(ctx, db, main)
             : code == format::kWord   ? ImportWordTable(ctx, db, main)
                                       : ImportForeign(ctx, db, main);
  }
  if (!opened) return 1;
  const QString workingCopy = s.Init(prop::kWorkingCopy, kDocumentId).toText();
  qint64 records = 0;
  bool saved = false;
  try {
    std::vector<DatabaseField> fields;
    for (const FieldDef& f : db->tableDef(main).fields) fields.push_back(DatabaseField{f.name, f.type, false});
    ApplyFormSheetDefaults(doc, fields);
    ApplyTableSheetDefaults(doc, main);
    auto rs = db->openRecordset(main, Database::kSnapshot);
    if (!rs->isEOF()) rs->moveLast();
    records = rs->recordCount();
    rs->close();
    // Saved as OUT.qyp: the database beside it under the same name.
    doc.storeFieldTable();
    saved = SaveAsLocalDocument(s, db, out, ui);
  } catch (const EngineError& e) {
    ui.ShowMessage(54, Value(e.messageText()));
  }
  if (db) db->close();
  removeWorkingCopy(workingCopy);
  if (!saved) return 1;
  QTextStream(stdout) << out << ": " << records << " records in table \"" << main << "\"" << Qt::endl;
  return 0;
}

int exportCommand(const QStringList& args) {
  if (args.size() != 2 || !args[0].endsWith(QLatin1String(".qyp"), Qt::CaseInsensitive))
    return usageError(QStringLiteral("export takes DOC.qyp OUT.(csv|html|dbf|xlsx)"));
  const QString docPath = QFileInfo(args[0]).absoluteFilePath();
  const QString out = QFileInfo(args[1]).absoluteFilePath();
  const int code = formatCodeOf(out);
  const QString ext = QFileInfo(out).suffix().toLower();
  if (!(code == format::kText || code == format::kHtml || code == format::kDbase ||
        (code == format::kExcel && ext == QLatin1String("xlsx"))))
    return usageError(QStringLiteral("export writes .csv, .html, .dbf or .xlsx files"));
  CliUi ui{QString()};
  const std::optional<DocumentDatabase> found = findDocumentDatabase(docPath, ui);
  if (!found) return 1;
  try {
    auto db = Database::open(found->path, true);
    if (!ExportMainTable(out, code, *db, found->mainTable, ui)) return 1;
    QTextStream(stdout) << out << ": " << db->recordsAffected() << " records" << Qt::endl;
    return 0;
  } catch (const EngineError& e) {
    ui.ShowMessage(54, Value(e.messageText()));
    return 1;
  }
}

int sortCommand(const QStringList& args) {
  QString docPath, field;
  bool descending = false;
  for (const QString& a : args) {
    if (a == QLatin1String("--desc"))
      descending = true;
    else if (docPath.isEmpty())
      docPath = a;
    else if (field.isEmpty())
      field = a;
    else
      docPath.clear();  // one word too many
  }
  if (docPath.isEmpty() || field.isEmpty() || !docPath.endsWith(QLatin1String(".qyp"), Qt::CaseInsensitive))
    return usageError(QStringLiteral("sort takes DOC.qyp FIELD [--desc]"));
  docPath = QFileInfo(docPath).absoluteFilePath();
  CliUi ui{QString()};
  LayoutFailure failure;
  auto contents = LoadLayoutFile(docPath, &failure);
  if (!contents) {
    ui.ShowMessage(failure.message, failure.argument);
    return 1;
  }
  PropertyStore s;
  if (!s.replaceTable(contents->table) || s.Init(prop::kKind, kMainTableSheetId).toInt() != sheetkind::kTable) {
    ui.ShowMessage(3, Value(docPath));
    return 1;
  }
  const QString dbPath = findCompanionDatabase(docPath, s.Init(prop::kSourcePath, kDocumentId).toText());
  if (dbPath.isEmpty()) {
    ui.ShowMessage(4, Value(s.Init(prop::kSourcePath, kDocumentId).toText()));
    return 1;
  }
  SortEntry entry;
  try {
    auto db = Database::open(dbPath, true);
    QString main = s.Init(prop::kMainTable, kDocumentId).toText();
    if (main.isEmpty()) main = QStringLiteral("Main");
    const TableDef table = db->tableDef(main);
    const FieldDef* def = table.field(field);
    if (!def) return failWith(QStringLiteral("the table \"%1\" has no field \"%2\"").arg(main, field));
    // The program's sort commands offer no other fields.
    if (!isSortableType(def->type))
      return failWith(QStringLiteral("\"%1\" is a memo, long binary or album field: it cannot be sorted by").arg(def->name));
    entry = SortEntry{def->name, descending};
  } catch (const EngineError& e) {
    ui.ShowMessage(54, Value(e.messageText()));
    return 1;
  }
  // What the sort commands leave in the sheet: the sort in force, and no
  // record to return to, so that the document opens at the first record
  // of the new order. The records themselves stay as they are.
  setSheetSort(s, kMainTableSheetId, {entry});
  s.letInit(prop::kRecordNumber, kMainTableSheetId, Value());
  contents->table = s.toTable();
  if (!WriteLayoutBytes(docPath, SerializeLayout(*contents), &failure)) {
    ui.ShowMessage(failure.message, failure.argument);
    return 1;
  }
  QTextStream(stdout) << docPath << ": ORDER BY " << sortText({entry}) << Qt::endl;
  return 0;
}

}  // namespace qy::cli
