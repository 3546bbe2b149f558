/*
 * Opens a document's database in one of several ways (a database file of its own, a foreign file
 * imported into a new working copy, a chunk of a template file, or a server table linked into a
 * fresh database) and exports the main table to a foreign file. Each opener works on the
 * OpenContext's property store and writes the working copy's path and the main table into it. On
 * failure it shows its message through ctx.ui and removes the copy through discard. The imports
 * share fillWorkingCopy, and most routes end in finishOpen; the deferred open and the server link
 * set the same properties themselves. `db` and `mainTable` are passed by reference and, on
 * success, hold the open database and the table's name as the database spells it.
 */
#include "document/DatabaseOpen.h"
#include "engine/EngineErrors.h"

#include "document/ServerLogin.h"
#include "document/WorkingCopy.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerError.h"
#include "engine/server/ServerTableLink.h"
#include "engine/server/ServerTransfer.h"
#include "model/DocumentModel.h"
#include "model/DocumentPaths.h"
#include "model/FileReplace.h"
#include "model/TemplateFile.h"
#include "model/Wildcard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace qy {

namespace {

// The hidden table that AddAuxiliaryTable creates; ImportServerTable also refuses this name, in
// any case, as the name of an imported table.
const QString kAuxiliaryTable = QStringLiteral("CSysDummy");

// Message 54: the engine's description followed by its number.
void showEngineError(DocumentUi& ui, const EngineError& e) { ui.ShowMessage(54, Value(e.messageText())); }

// The absolute folder of a path, with a trailing slash: "/data/a.dbf" gives "/data/". The
// folder-based formats of foreignParts pass this as their database part.
QString folderOf(const QString& path) {
  QString folder = QFileInfo(path).absolutePath();
  // A root folder already ends in a slash, so the check keeps it from being doubled.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// Upper case without regard to width: full-width letters and half-width kana
// compare as their ordinary forms.
QString foldForMatch(const QString& s) { return s.normalized(QString::NormalizationForm_KC).toUpper(); }

// Closes what an open left behind and removes its working copy.
void discard(std::shared_ptr<Database>& db, const QString& workingCopy) {
  // db is null when the failure came before any database was opened or created.
  if (db) db->close();
  db.reset();
  removeWorkingCopy(workingCopy);
}

// An open that failed on the way: its message, and nothing left behind.
bool failedOpen(OpenContext& ctx, std::shared_ptr<Database>& db, const QString& workingCopy, const EngineError& e) {
  ctx.ui.ShowStatus(1, Value());
  showEngineError(ctx.ui, e);
  discard(db, workingCopy);
  // The property is emptied so that nothing later finds the removed copy under the store's working
  // copy name.
  ctx.store.letInit(prop::kWorkingCopy, kDocumentId, Value(QString()));
  return false;
}

// The steps every way of opening ends with: the auxiliary table, the working
// copy reopened, the main table taken and its heading field chosen.
bool finishOpen(OpenContext& ctx, std::shared_ptr<Database>& db, QString& mainTable, const QString& workingCopy) {
  PropertyStore& s = ctx.store;
  // The table is added before the close, so it is already in the file that the reopen below reads.
  AddAuxiliaryTable(*db);
  s.letInit(prop::kWorkingCopy, kDocumentId, Value(workingCopy));
  s.letInit(prop::kMainTable, kDocumentId, Value(mainTable));
  db->close();
  // db afterwards is a fresh open of the very file that the store now names as the working copy.
  db = Database::open(workingCopy);
  const TableDef main = db->tableDef(mainTable);
  // mainTable takes the name that tableDef reports, so later uses carry the database's own
  // spelling.
  mainTable = main.name;
  // A heading field already set, by a layout or a template, is kept; one is chosen only when the
  // property is empty.
  if (s.Init(prop::kHeadingField, kDocumentId).toText().isEmpty())
    s.letInit(prop::kHeadingField, kDocumentId, Value(ChooseHeadingField(main, ctx.excludedHeadingPatterns)));
  // It always returns true: every failure arrives as an EngineError, thrown to the caller's catch.
  return true;
}

}  // namespace

// The extension is compared in upper case, so "a.Xlsx" is treated like "A.XLSX". Anything not
// listed, including no extension at all, counts as the document's own database format.
int formatCodeOf(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toUpper();
  if (ext == QLatin1String("XLS") || ext == QLatin1String("XLSX")) return format::kExcel;
  if (ext == QLatin1String("DBF")) return format::kDbase;
  // .123 (1-2-3 97 and later) goes to the Lotus reader, which names it in its refusal.
  if (ext.startsWith(QLatin1String("WK")) || ext == QLatin1String("123")) return format::kLotus;
  if (ext == QLatin1String("DB")) return format::kParadox;
  // The prefix takes both ".htm" and ".html", just as "WK" above takes any extension that begins
  // with it.
  if (ext.startsWith(QLatin1String("HTM"))) return format::kHtml;
  if (ext == QLatin1String("CSV") || ext == QLatin1String("TXT") || ext == QLatin1String("TSV") ||
      ext == QLatin1String("TAB"))
    return format::kText;
  if (ext == QLatin1String("DOC") || ext == QLatin1String("DOCX") || ext == QLatin1String("RTF")) return format::kWord;
  if (ext == QLatin1String("MDB") || ext == QLatin1String("ACCDB")) return format::kAccess;
  return format::kDatabase;
}

// The stored connect part is parsed, then the database part is set both as the field and as the
// DATABASE option.
ConnectString ForeignParts::connectString() const {
  ConnectString c = ConnectString::parse(connect);
  c.database = database;
  c.options.insert(QStringLiteral("DATABASE"), database);
  return c;
}

// Formats read from a single file pass that file as the database and leave the table empty, so
// that the caller lets the user choose. Folder-based formats pass folderOf(path) and put the file
// name in the table part. The first format code's connect string differs between export and
// import, and HTML is folder-based only for export.
ForeignParts foreignParts(const QString& path, int code, bool forExport) {
  const QString name = QFileInfo(path).fileName();
  switch (code) {
    case format::kExcel:
      return {forExport ? QStringLiteral("Excel 12.0;HDR=Yes;") : QStringLiteral("Excel 5.0;HDR=Yes;"), path, QString()};
    case format::kDbase: return {QStringLiteral("dBASE 5.0;"), folderOf(path), name};
    case format::kLotus: return {QStringLiteral("LOTUS WK4;"), path, QString()};
    case format::kParadox: return {QStringLiteral("Paradox 5.X;"), folderOf(path), name};
    case format::kHtml:
      return forExport ? ForeignParts{QStringLiteral("HTML Export;HDR=Yes;"), folderOf(path), name}
                       : ForeignParts{QStringLiteral("HTML Import;HDR=Yes;"), path, QString()};
    // A text file's table part is its name with every dot turned into "#": "list.csv" gives
    // "list#csv".
    case format::kText: return {QStringLiteral("Text;HDR=Yes;"), folderOf(path), QString(name).replace(u'.', u'#')};
    case format::kAccess: return {QStringLiteral("Access;"), path, QString()};
    default: return {QString(), path, QString()};
  }
}

void AddAuxiliaryTable(Database& db) {
  // An existing table is kept, so calling this again on a database that already has it changes
  // nothing.
  if (db.hasTable(kAuxiliaryTable)) return;
  FieldDef dummy;
  dummy.name = QStringLiteral("DUMMY");
  dummy.type = fieldtype::kByte;
  dummy.size = 1;
  // One field, DUMMY, one byte long. The kHiddenSystemTable attribute is what keeps this table out
  // of the tables OpenAccessDatabase offers.
  db.createTable(TableDef{kAuxiliaryTable, kHiddenSystemTable, {}, {}, {dummy}, {}});
}

QString ChooseHeadingField(const TableDef& table, const QStringList& excludedPatterns) {
  // Only text fields are candidates. Example: fields ID (number), Name (text), Kana (text) with
  // the pattern "*KANA": Name matches nothing and is returned.
  for (const FieldDef& f : table.fields) {
    if (f.type != fieldtype::kText) continue;
    const QString name = foldForMatch(f.name);
    const bool excluded = std::any_of(excludedPatterns.begin(), excludedPatterns.end(), [&](const QString& p) {
      // Field names and patterns are both folded by foldForMatch. An empty pattern excludes
      // nothing.
      return !p.isEmpty() && wildcardMatch(name, foldForMatch(p));
    });
    if (!excluded) return f.name;
  }
  // When every text field is excluded or none exists, the first field of any type is used; a table
  // without fields gives an empty name.
  return table.fields.empty() ? QString() : table.fields.front().name;
}

std::optional<QString> SelectTable(const QStringList& tables, DocumentUi& ui) {
  // No tables gives no choice, without asking the user; a single table is taken without asking.
  if (tables.isEmpty()) return std::nullopt;
  if (tables.size() == 1) return tables.front();
  return ui.chooseTable(tables);
}

QString FieldNamer::MakeFieldName(const QString& text) {
  // "#INIT#" forgets every name given so far and yields an empty string rather than a field name.
  if (text == QLatin1String("#INIT#")) {
    m_given.clear();
    return QString();
  }
  QString name = text;
  // The characters . ! ` [ ] are dropped before the heading becomes a name.
  for (QChar c : {u'.', u'!', u'`', u'[', u']'}) name.remove(c);
  name = fieldNameFromHeading(name);
  // A heading with nothing left becomes "_", and a leading blank is turned into "_" as well.
  if (name.isEmpty()) name = QStringLiteral("_");
  if (name.front() == u' ') name[0] = u'_';
  // m_given holds the names given since the last reset, compares them without case and limits them
  // to kMaxNameLength.
  return m_given.take(name);
}

bool OpenAccessDatabase(OpenContext& ctx, std::shared_ptr<Database>& db, QString& mainTable) {
  PropertyStore& s = ctx.store;
  ctx.ui.ShowStatus(3, Value());
  const QString source = s.Init(prop::kSourcePath, kDocumentId).toText();
  const QString layout = s.Init(prop::kLayoutPath, kDocumentId).toText();
  // The database is looked for beside the layout as well as at the stored source. When none is
  // found, message 4 names the stored source.
  const QString found = findCompanionDatabase(layout, source);
  if (found.isEmpty()) {
    ctx.ui.ShowStatus(1, Value());
    ctx.ui.ShowMessage(4, Value(source));
    return false;
  }
  // A layout moved or copied with its database reads the database beside
  // it; saving must write there too, never into the file the layout came
  // from, which may be another document.
  if (found != source) s.letInit(prop::kSourcePath, kDocumentId, Value(found));
  QString workingCopy;
  bool deferred = false;
  // Shown from the user's file only when it can be read there without
  // writing anything beside it; one another program has open (or left a log
  // or journal beside) is copied first, the copy read without SQLite.
  if (ctx.deferWorkingCopy && readableInPlace(found)) {
    try {
      db = Database::open(found, true);
      // The result is thrown away: the call makes the engine read the file now, so a file it
      // cannot read throws here and is copied instead.
      db->tableNames();
      deferred = true;
    } catch (const EngineError&) {
      // A file that cannot be read in place is copied first.
      if (db) db->close();
      db.reset();
    }
  }
  try {
    // The name is made and stored even on the deferred route, because the caller then copies into
    // it.
    workingCopy = MakeWorkingCopyName(QStringLiteral("sqlite"));
    if (!deferred) Database::copyFile(found, workingCopy);
    s.letInit(prop::kWorkingCopy, kDocumentId, Value(workingCopy));
    if (!deferred) db = Database::open(workingCopy);
    QStringList visible;
    // Tables marked hidden and system, such as the auxiliary table, are not offered to the user.
    for (const QString& t : db->tableNames())
      if (!(db->tableDef(t).attributes & kHiddenSystemTable)) visible << t;
    ctx.ui.ShowStatus(1, Value());
    // The emptiness check counts every table, hidden ones included. This failure shows no message.
    if (db->tableNames().isEmpty()) {
      discard(db, workingCopy);
      return false;
    }
    const QString wanted = s.Init(prop::kMainTable, kDocumentId).toText();
    // A main table already named in the store is taken without asking, as tableDef spells it.
    if (!wanted.isEmpty()) {
      mainTable = db->tableDef(wanted).name;
    } else {
      const auto chosen = SelectTable(visible, ctx.ui);
      // A cancelled choice, or a chosen table without fields, ends without a message and removes
      // the working copy.
      if (!chosen || db->tableDef(*chosen).fields.empty()) {
        discard(db, workingCopy);
        return false;
      }
      mainTable = *chosen;
      // The choice is stored, so that a later open through this function takes it without asking.
      s.letInit(prop::kMainTable, kDocumentId, Value(mainTable));
    }
    // On the deferred route finishOpen is skipped: db stays on the user's file, with no auxiliary
    // table and no recovery record. The heading field is chosen from that file directly.
    if (deferred) {
      ctx.copyFrom = found;
      mainTable = db->tableDef(mainTable).name;
      if (s.Init(prop::kHeadingField, kDocumentId).toText().isEmpty())
        s.letInit(prop::kHeadingField, kDocumentId,
                  Value(ChooseHeadingField(db->tableDef(mainTable), ctx.excludedHeadingPatterns)));
      return true;
    }
    finishOpen(ctx, db, mainTable, workingCopy);
    if (ctx.settings) RecordWorkingCopy(s, *ctx.settings);
    return true;
  } catch (const EngineError& e) {
    ctx.ui.ShowStatus(1, Value());
    showEngineError(ctx.ui, e);
    // On the deferred route the stored working copy name is emptied, since no copy was ever made
    // under it.
    if (deferred) s.letInit(prop::kWorkingCopy, kDocumentId, Value(QString()));
    discard(db, workingCopy);
    return false;
  }
}

namespace {

// Writes a database's bytes into the (empty, private) working copy made for
// them. Throws EngineError.
void writeWorkingCopy(const QString& workingCopy, const QByteArray& bytes) {
  // There is no O_CREAT, so the file must already exist. O_TRUNC empties it, and O_NOFOLLOW makes
  // the open fail when the path is a symbolic link.
  const int fd = ::open(QFile::encodeName(workingCopy).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  const bool written = fd >= 0 && writeBytes(fd, bytes);
  // errno is saved before close, which may change it. When the open itself failed, it holds the
  // open's error.
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (written) return;
  // A full disk or an exceeded quota gives DiskFull; any other failure gives DiskOrNetwork.
  if (error == ENOSPC || error == EDQUOT) throw engineError(Err::DiskFull);
  throw engineError(Err::DiskOrNetwork);
}

}  // namespace

bool OpenTemplate(OpenContext& ctx, const QString& path, int chunk, std::shared_ptr<Database>& db,
                  QString& mainTable) {
  PropertyStore& s = ctx.store;
  LayoutFailure failure;
  std::optional<TemplateChunk> loaded = LoadTemplateChunk(path, chunk, &failure);
  // The template is applied to a copy of the store, so a file that is not a template, or a table
  // that fails to apply, leaves `s` untouched.
  PropertyStore read = s;
  if (!loaded || !ApplyTemplateTable(read, loaded->table, &failure)) {
    ctx.ui.ShowMessage(failure.message, failure.argument);
    return false;
  }
  // The store takes the template's only when its database opens.
  const PropertyStore before = s;
  // From here the store holds the template's properties; `before` restores them if the database
  // does not open.
  s = std::move(read);
  QString workingCopy;
  try {
    workingCopy = MakeWorkingCopyName();
    writeWorkingCopy(workingCopy, loaded->database);
    // The template's database bytes are freed as soon as they are written, before the database is
    // opened.
    loaded.reset();  // its bytes are in the working copy now
    mainTable = s.Init(prop::kMainTable, kDocumentId).toText();
    db = Database::open(workingCopy);
    finishOpen(ctx, db, mainTable, workingCopy);
  } catch (const EngineError& e) {
    showEngineError(ctx.ui, e);
    discard(db, workingCopy);
    s = before;
    return false;
  }
  if (ctx.settings) RecordWorkingCopy(s, *ctx.settings);
  return true;
}

namespace {

// A new working copy filled by `fill` with the main table `name`: the way
// every import ends. When anything fails its message is shown and the copy
// is thrown away whole.
bool fillWorkingCopy(OpenContext& ctx, std::shared_ptr<Database>& db, QString& mainTable, const QString& name,
                     const std::function<void(Database&)>& fill) {
  QString workingCopy;
  try {
    workingCopy = MakeWorkingCopyName(QStringLiteral("sqlite"));
    // Every import starts from a newly created database file; the options string is passed to the
    // engine as it stands.
    db = Database::create(workingCopy, QStringLiteral(";LANGID=0x0411;CP=932;COUNTRY=0"));
    mainTable = name;
    // The fill runs inside a bulk load. When fill throws, endBulkLoad is skipped and failedOpen
    // closes the database and removes the copy.
    db->beginBulkLoad();
    fill(*db);
    db->endBulkLoad();
    finishOpen(ctx, db, mainTable, workingCopy);
    ctx.ui.ShowStatus(1, Value());
    return true;
  } catch (const EngineError& e) {
    return failedOpen(ctx, db, workingCopy, e);
  }
}

}  // namespace

bool ImportForeign(OpenContext& ctx, std::shared_ptr<Database>& db, QString& mainTable) {
  PropertyStore& s = ctx.store;
  ctx.ui.ShowStatus(3, Value());
  const QString source = s.Init(prop::kSourcePath, kDocumentId).toText();
  const int code = s.Init(prop::kSourceFormat, kDocumentId).toInt();
  // The parts are computed from the stored source and format code. A path that is not a regular
  // file, such as a folder or a missing file, gives message 4.
  ForeignParts parts = foreignParts(source, code, false);
  if (!QFileInfo(source).isFile()) {
    ctx.ui.ShowStatus(1, Value());
    ctx.ui.ShowMessage(4, Value(source));
    return false;
  }
  ConnectString c;
  QStringList tables;
  try {
    c = parts.connectString();
    // Listing the foreign tables is the first use of the connect string; an engine error here is
    // shown as message 54, and no working copy exists yet.
    tables = Database::foreignTableNames(c);
  } catch (const EngineError& e) {
    ctx.ui.ShowStatus(1, Value());
    showEngineError(ctx.ui, e);
    return false;
  }
  // Message 29 is shown only when the format needs a table chosen and the file lists none.
  if (tables.isEmpty() && parts.table.isEmpty()) {
    ctx.ui.ShowStatus(1, Value());
    ctx.ui.ShowMessage(29, Value(source));
    return false;
  }
  if (parts.table.isEmpty()) {
    ctx.ui.ShowStatus(1, Value());
    const auto chosen = SelectTable(tables, ctx.ui);
    if (!chosen) return false;
    parts.table = *chosen;
  }
  // Whatever the foreign table is called, it is always imported as the table "Main".
  return fillWorkingCopy(ctx, db, mainTable, QStringLiteral("Main"),
                         [&](Database& d) { d.importTable(c, parts.table, QStringLiteral("Main")); });
}

TransferProgress TransferProgressOf(DocumentUi& ui) {
  return [&ui](qint64 done, qint64 total) {
    // The percentage is done*100/total, so 250 of 1000 shows 25; a total of 0 or less shows 100.
    // The lambda holds `ui` by reference, so `ui` must outlive it.
    ui.setProgress(total > 0 ? int(done * 100 / total) : 100, QStringLiteral("ﾚｺｰﾄﾞ : %1/%2").arg(done).arg(total));
    // A false result tells the transfer to stop once the user has cancelled.
    return !ui.progressCancelled();
  };
}

bool ImportServerTable(OpenContext& ctx, ServerConnection& connection, const QString& table,
                       std::shared_ptr<Database>& db, QString& mainTable) {
  ctx.ui.ShowStatus(3, Value());
  // The server's name where it is a name the engine takes.
  QString name = table;
  try {
    // checkName throws for a name the engine refuses, and the table is then imported as "Main".
    Database::checkName(name);
  } catch (const EngineError&) {
    name = QStringLiteral("Main");
  }
  if (name.compare(kAuxiliaryTable, Qt::CaseInsensitive) == 0) name = QStringLiteral("Main");
  return fillWorkingCopy(ctx, db, mainTable, name, [&](Database& d) {
    // Records are read from the server under the server's name `table` and written under `name`.
    importServerTable(connection, table, d, name, TransferProgressOf(ctx.ui));
  });
}

bool OpenServerTable(OpenContext& ctx, std::shared_ptr<Database>& db, QString& mainTable) {
  PropertyStore& s = ctx.store;
  ctx.ui.ShowStatus(3, Value());
  QString workingCopy;
  try {
    const ServerAddress::Parsed parsed = ServerAddress::parse(s.Init(prop::kSourcePath, kDocumentId).toText());
    QString table = parsed.address.table;
    // The table comes from the address's table parameter, else from the stored main table; with
    // neither, the error is shown through failedOpen.
    if (table.isEmpty()) table = s.Init(prop::kMainTable, kDocumentId).toText();
    if (table.isEmpty()) throw engineError(Err::TableOrQueryNotFound, QString());
    const PasswordPrompt prompt = [&ctx](const ServerAddress& a, bool refused) {
      // The status is reset before the password question, so that question is not shown under the
      // opening status.
      ctx.ui.ShowStatus(1, Value());
      return ctx.ui.askServerPassword(a, refused);
    };
    std::shared_ptr<ServerConnection> connection = connectToServer(parsed.address, prompt, parsed.password);
    // A null connection, as after a cancelled prompt, fails without a message; no working copy has
    // been made yet.
    if (!connection) {
      ctx.ui.ShowStatus(1, Value());
      return false;
    }
    auto link = std::make_shared<ServerTableLink>(connection, sessionServerPassword(parsed.address), table);
    // The document names its table without the password it may have been
    // given with: a layout or a list of recent files keeps no secret.
    s.letInit(prop::kSourcePath, kDocumentId, Value(parsed.address.toText()));
    workingCopy = MakeWorkingCopyName(QStringLiteral("sqlite"));
    db = Database::create(workingCopy, QStringLiteral(";LANGID=0x0411;CP=932;COUNTRY=0"));
    AddAuxiliaryTable(*db);
    // The main table takes the name of the server table's definition, and the link is added under
    // that name.
    mainTable = link->table().def.name;
    db->linkTable(mainTable, link);
    s.letInit(prop::kWorkingCopy, kDocumentId, Value(workingCopy));
    s.letInit(prop::kMainTable, kDocumentId, Value(mainTable));
    // No finishOpen here: the new database is not reopened, and no recovery record is made, since
    // the records stay on the server.
    if (s.Init(prop::kHeadingField, kDocumentId).toText().isEmpty())
      s.letInit(prop::kHeadingField, kDocumentId,
                Value(ChooseHeadingField(link->table().def, ctx.excludedHeadingPatterns)));
    ctx.ui.ShowStatus(1, Value());
    return true;
  } catch (const EngineError& e) {
    return failedOpen(ctx, db, workingCopy, e);
  }
}

bool ExportMainTable(const QString& path, int code, Database& db, const QString& mainTable, DocumentUi& ui) {
  ForeignParts parts = foreignParts(path, code, true);
  // Formats whose table part is empty write the table under the main table's own name.
  if (parts.table.isEmpty()) parts.table = mainTable;
  try {
    // An existing target file is removed first. When it cannot be removed, CannotReplaceFile is
    // shown as message 54 and nothing is exported.
    if (QFileInfo::exists(path) && !QFile::remove(path))
      throw engineError(Err::CannotReplaceFile, path);
    db.exportTable(mainTable, parts.connectString(), parts.table);
    return true;
  } catch (const EngineError& e) {
    showEngineError(ui, e);
    return false;
  }
}

}  // namespace qy
