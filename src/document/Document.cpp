/*
 * Ties a DocumentModel, with its sheets and property store, to the database of its working copy
 * and to the DocumentUi, through opening, saving and unloading. Every open goes through
 * openDatabaseOfDocument, which dispatches on the source format to the DatabaseOpen functions. A
 * deferred open of a database file starts a background copy (PendingCopy), and
 * completeWorkingCopy, which save and saveAs call first, moves the document onto that copy.
 * m_stamp, taken by rememberStamp after opens and saves, lets changedSinceStamp and
 * SaveChangesQuestion tell whether the working copy's file has changed. When a settings store is
 * given, a recovery record of the working copy is kept in it and dropped by unload.
 */
#include "document/Document.h"

#include "document/Lifecycle.h"
#include "document/WorkingCopy.h"
#include "engine/EngineErrors.h"
#include "engine/Recordset.h"
#include "model/LayoutFile.h"
#include "model/NewDocument.h"
#include "model/Settings.h"
#include "model/SqlClauses.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <thread>

namespace qy {

// The working copy being made: the copy runs on its own thread; `done`
// tells the window it can move onto it.
struct Document::PendingCopy {
  // from and to are set before the thread starts, and the worker only reads them.
  QString from;
  QString to;
  std::thread worker;
  std::atomic<bool> done{false};
  // ok and error are written by the worker before it sets done, and completeWorkingCopy reads them
  // only after join.
  bool ok = false;
  QString error;
  ~PendingCopy() {
    // Destroying the struct waits for the copy to end, so the worker never writes into freed
    // memory; each reset of m_copy therefore blocks until the copy finishes.
    if (worker.joinable()) worker.join();
  }
};

class Document::Names : public DatabaseNames {
 public:
  explicit Names(Document& d) : m_doc(d) {}
  // Gives the model the names of the main table's fields and the database's saved queries; the
  // query list is empty while no database is open.
  QStringList mainTableFieldNames() const override { return m_doc.mainTableFieldNames(); }
  QStringList savedQueryNames() const override {
    return m_doc.m_db && m_doc.m_db->isOpen() ? m_doc.m_db->queryNames() : QStringList();
  }

 private:
  Document& m_doc;
};

Document::Document(SheetTabs& tabs, DocumentUi& ui, SettingsStore* settings, PropertyStore* app,
                   const SettingsTable* table)
    : m_names(std::make_unique<Names>(*this)), m_model(tabs), m_ui(ui), m_settings(settings) {
  // The application store is attached only when one is given; excludedHeadingPatterns checks which
  // case applies.
  if (app) m_model.store().attachApplicationStore(app, table);
  m_model.setDatabaseNames(m_names.get());
}

Document::~Document() {
  // The copy thread is joined first, so unload and the removal below never act while a copy is
  // being written.
  m_copy.reset();
  unload();
  removeWorkingCopy(workingCopy());
}

void Document::setMainTable(const QString& name) {
  m_mainTable = name;
  // The member and the store's property are set together, so the two never disagree.
  store().letInit(prop::kMainTable, kDocumentId, Value(name));
}

QStringList Document::mainTableFieldNames() const {
  QStringList names;
  // The list is empty when there is no open database, no main table, or no such table in the
  // database.
  if (m_db && m_db->isOpen() && !m_mainTable.isEmpty() && m_db->hasTable(m_mainTable))
    for (const FieldDef& f : m_db->tableDef(m_mainTable).fields) names << f.name;
  return names;
}

QStringList Document::excludedHeadingPatterns() const {
  const QStringList fromSettings = itemsOf(store().Init(setting::kFieldOutChr, kDocumentId));
  // With an application store attached, the setting's patterns are used; otherwise three built-in
  // patterns are.
  if (store().applicationStore()) return fromSettings;
  return {QStringLiteral("フリガナ"), QStringLiteral("*カナ"), QStringLiteral("分類")};
}

void Document::recordWorkingCopy() {
  if (m_settings) RecordWorkingCopy(store(), *m_settings);
}

void Document::workingCopyRewritten() {
  if (m_settings) RenewWorkingCopyRecord(store(), *m_settings);
}

void Document::buildNewSheets() {
  std::vector<DatabaseField> fields;
  for (const FieldDef& f : m_db->tableDef(m_mainTable).fields)
    // Read-only (column 13) follows the data-updatable flag a table's field
    // definition reports, which is false: the fields of a table are edited in
    // their controls.
    fields.push_back(DatabaseField{f.name, f.type, false});
  ApplyFormSheetDefaults(m_model, fields);
  // The form sheet is always the first card tab.
  SheetTabs& tabs = m_model.tabs();
  // The form sheet's tab is added, under the form sheet's own name, only when the card pane has no
  // tab yet; any existing tab is left as it is.
  if (tabs.count(Pane::Card) == 0) {
    tabs.insert(Pane::Card, 0, store().Init(prop::kName, kFormSheetId).toText(), kFormSheetId);
    tabs.select(Pane::Card, 1);
  }
  ApplyTableSheetDefaults(m_model, m_mainTable);
}

void Document::rebuildTabs() {
  SheetTabs& tabs = m_model.tabs();
  for (int id : m_model.sheetList()) {
    const int kind = m_model.kindOf(id);
    // Only sheets whose kind lies from kForm to kQuery get a tab, each in the pane its kind
    // belongs to.
    if (kind < sheetkind::kForm || kind > sheetkind::kQuery) continue;
    const Pane pane = paneOfKind(kind);
    tabs.insert(pane, 0, store().Init(prop::kName, id).toText(), id);
  }
  // Each pane that received a tab has its first one selected.
  if (tabs.count(Pane::Card) > 0) tabs.select(Pane::Card, 1);
  if (tabs.count(Pane::Table) > 0) tabs.select(Pane::Table, 1);
}

bool Document::newBlank(int fieldCount, int fieldSize) {
  m_ui.ShowStatus(13, Value());
  QString copy;
  try {
    copy = MakeWorkingCopyName();
    m_db = Database::create(copy, QStringLiteral(";LANGID=0x0411;CP=932;COUNTRY=0"));
    // The store names the copy at once, so the failure path below can empty the property again.
    store().letInit(prop::kWorkingCopy, kDocumentId, Value(copy));
    TableDef main;
    main.name = QStringLiteral("Main");
    for (int i = 1; i <= fieldCount; ++i) {
      FieldDef f;
      // Fields are named by the model, numbered from 1; a count of 0 gives a "Main" table without
      // fields.
      f.name = m_model.xFieldName(6, QString(), i);
      f.type = fieldtype::kText;
      f.size = fieldSize;
      f.attributes = fieldattr::forType(f.type);
      main.fields.push_back(f);
    }
    m_db->createTable(main);
    AddAuxiliaryTable(*m_db);
    store().letInit(prop::kMainTable, kDocumentId, Value(main.name));
    m_db->close();
    m_db = Database::open(copy);
    m_mainTable = m_db->tableDef(main.name).name;
    // The defaults are applied after the path and the table were first stored, so both are written
    // again after them.
    ApplyDocumentDefaults(store());
    store().letInit(prop::kWorkingCopy, kDocumentId, Value(copy));
    store().letInit(prop::kMainTable, kDocumentId, Value(m_mainTable));
    // The heading field is always chosen anew here, unlike finishOpen, which keeps one already
    // set.
    store().letInit(prop::kHeadingField, kDocumentId,
                    Value(ChooseHeadingField(m_db->tableDef(m_mainTable), excludedHeadingPatterns())));
    buildNewSheets();
  } catch (const EngineError& e) {
    m_ui.ShowStatus(1, Value());
    m_ui.ShowMessage(54, Value(e.messageText()));
    // The new database is closed, its file removed and the property emptied, so a failed new
    // document leaves no working copy behind.
    if (m_db) m_db->close();
    m_db.reset();
    removeWorkingCopy(copy);
    store().letInit(prop::kWorkingCopy, kDocumentId, Value(QString()));
    return false;
  }
  // A new document's edits are as worth recovering as an opened one's.
  recordWorkingCopy();
  m_ui.ShowStatus(1, Value());
  rememberStamp();
  return true;
}

void Document::startCopy(const QString& from) {
  m_copy = std::make_unique<PendingCopy>();
  m_copy->from = from;
  // The copy goes to the working copy name that OpenAccessDatabase stored on its deferred route.
  m_copy->to = workingCopy();
  PendingCopy* c = m_copy.get();
  // The thread holds a raw pointer to the PendingCopy that m_copy owns; this is sound because
  // resetting m_copy joins the thread first.
  c->worker = std::thread([c] {
    try {
      Database::copyFile(c->from, c->to);
      c->ok = true;
    } catch (const EngineError& e) {
      c->error = e.messageText();
    }
    // done is set last, after ok or error, so a true done means the result is complete.
    c->done = true;
  });
}

// True with no copy pending or once the copy has finished; it never blocks.
bool Document::workingCopyReady() const { return !m_copy || m_copy->done; }

bool Document::completeWorkingCopy(const SaveHooks& hooks) {
  if (!m_copy) return true;
  // join waits for an unfinished copy; the results are copied out before m_copy is freed.
  m_copy->worker.join();
  const bool ok = m_copy->ok;
  const QString error = m_copy->error;
  m_copy.reset();
  if (!ok) {
    // The copy could not be made: the document stays read only on the
    // user's file, and closing it leaves that file as it was.
    m_ui.ShowMessage(54, Value(error));
    return false;
  }
  // beforeClose runs while db is still the user's file, and afterReopen once the document is on
  // the copy and recorded.
  if (hooks.beforeClose) hooks.beforeClose();
  try {
    if (m_db) m_db->close();
    m_db = Database::open(workingCopy());
    // The auxiliary table is added here because the deferred open left it out of the user's file.
    AddAuxiliaryTable(*m_db);
    // The main table is looked up again, so the name carries the copy's own spelling.
    m_mainTable = m_db->tableDef(m_mainTable).name;
  } catch (const EngineError& e) {
    m_ui.ShowMessage(54, Value(e.messageText()));
    return false;
  }
  recordWorkingCopy();
  if (hooks.afterReopen) hooks.afterReopen();
  rememberStamp();
  return true;
}

void Document::defineQuerySheets() {
  PropertyStore& s = store();
  for (const int id : model().sheetList()) {
    if (model().kindOf(id) != sheetkind::kQuery) continue;
    const QString name = s.Init(prop::kName, id).toText();
    try {
      // Each query sheet's SQL, made into one line, becomes a saved query under the sheet's name,
      // unless one of that name exists; a failure skips only that sheet.
      if (!m_db->hasQuery(name)) m_db->createQuery(name, oneLineSql(s.Init(prop::kSql, id).toText()));
    } catch (const EngineError& e) {
      // The sheet says why when it is opened (its query is not there).
      logDroppedError("Document: a query sheet's query could not be made", e);
    }
  }
}

bool Document::openDatabaseOfDocument() {
  OpenContext ctx{store(), m_ui, m_settings, excludedHeadingPatterns()};
  ctx.deferWorkingCopy = m_deferCopy;
  const int code = store().Init(prop::kSourceFormat, kDocumentId).toInt();
  // A table on a server: nothing of it is copied, so there is no recovery
  // record to keep.
  if (code == format::kServer || isServerSource(store().Init(prop::kSourcePath, kDocumentId).toText())) {
    store().letInit(prop::kSourceFormat, kDocumentId, Value::int16(format::kServer));
    if (!OpenServerTable(ctx, m_db, m_mainTable)) return false;
    // Saved queries are made from the query sheets, since the server route opens a newly created
    // database.
    defineQuerySheets();
    return true;
  }
  if (code == format::kDatabase) {
    if (!OpenAccessDatabase(ctx, m_db, m_mainTable)) return false;
    // A non-empty copyFrom means OpenAccessDatabase took the deferred route, and the copy into the
    // working copy starts now.
    if (!ctx.copyFrom.isEmpty()) startCopy(ctx.copyFrom);
    return true;
  }
  // The kWord format's import is returned as it stands, without the recovery record the other
  // imports get below.
  if (code == format::kWord) return ImportWordTable(ctx, m_db, m_mainTable);
  if (!ImportForeign(ctx, m_db, m_mainTable)) return false;
  recordWorkingCopy();
  return true;
}

bool Document::open(const QString& path) {
  PropertyStore& s = store();
  s.letInit(prop::kSourcePath, kDocumentId, Value(path));
  // Only the "qyp" extension, in any case, is read as a layout; any other path is opened as a
  // source file.
  const bool layout = QFileInfo(path).suffix().compare(QLatin1String("qyp"), Qt::CaseInsensitive) == 0;
  if (layout) {
    LayoutFailure failure;
    bool opened = false;
    const bool read = ReadLayout(s, &failure, [&] {
      // The layout's database is always opened as the document's own database format.
      s.letInit(prop::kSourceFormat, kDocumentId, Value::int16(format::kDatabase));
      opened = openDatabaseOfDocument();
      return opened;
    });
    if (!read) {
      if (!opened && failure.message) m_ui.ShowMessage(failure.message, failure.argument);
      // Whatever database the callback opened is closed when reading the layout fails.
      if (m_db) m_db->close();
      m_db.reset();
      return false;
    }
    m_model.loadFieldTable();
    rebuildTabs();
  } else {
    s.letInit(prop::kSourceFormat, kDocumentId,
              Value::int16(qint16(isServerSource(path) ? format::kServer : formatCodeOf(path))));
    // The defaults are applied after the format is stored; the source path is written again after
    // them.
    ApplyDocumentDefaults(s);
    s.letInit(prop::kSourcePath, kDocumentId, Value(path));
    if (!openDatabaseOfDocument()) return false;
    try {
      buildNewSheets();
    } catch (const EngineError& e) {
      m_ui.ShowMessage(54, Value(e.messageText()));
      // A failure to build the sheets unloads the database that has just been opened.
      unload();
      return false;
    }
  }
  rememberStamp();
  return true;
}

bool Document::openLayout(const PropertyStore& layout) {
  LayoutFailure failure;
  // The store is replaced by the layout's table at kLayoutVersion; on failure the layout's message
  // is shown and no database is opened.
  if (!ReplaceStoreTable(store(), layout.toTable(), kLayoutVersion, &failure)) {
    m_ui.ShowMessage(failure.message, failure.argument);
    return false;
  }
  if (!openDatabaseOfDocument()) return false;
  WidenStyleDefaults(store());
  m_model.loadFieldTable();
  rebuildTabs();
  rememberStamp();
  return true;
}

bool Document::openTemplate(const QString& path, int chunk) {
  OpenContext ctx{store(), m_ui, m_settings, excludedHeadingPatterns()};
  // A template never takes the deferred route: its database bytes are written straight into the
  // working copy.
  if (!OpenTemplate(ctx, path, chunk, m_db, m_mainTable)) return false;
  m_model.loadFieldTable();
  rebuildTabs();
  rememberStamp();
  return true;
}

bool Document::isServer() const {
  return store().Init(prop::kSourceFormat, kDocumentId).toInt() == format::kServer;
}

Document::SaveRoute Document::saveRoute() const {
  const QString layout = store().Init(prop::kLayoutPath, kDocumentId).toText();
  const QString source = store().Init(prop::kSourcePath, kDocumentId).toText();
  const int code = store().Init(prop::kSourceFormat, kDocumentId).toInt();
  // A layout path takes precedence over the rest. Example: an imported CSV without a layout has a
  // text format, so it gets SaveAs.
  if (!layout.isEmpty()) return SaveRoute::WithLayout;
  if (source.isEmpty() || code != format::kDatabase) return SaveRoute::SaveAs;
  return SaveRoute::CopyBack;
}

bool Document::save(const SaveHooks& hooks) {
  if (!completeWorkingCopy(hooks)) return false;
  m_model.storeFieldTable();
  bool ok = false;
  switch (saveRoute()) {
    case SaveRoute::WithLayout:
      ok = SaveWithLayout(store(), m_db, m_ui, hooks);
      break;
    case SaveRoute::CopyBack:
      ok = CopyBack(store(), m_db, m_ui, hooks);
      break;
    case SaveRoute::SaveAs:
      // The SaveAs route writes nothing, returns false, and leaves the dirty flag and the stamp as
      // they were.
      return false;
  }
  if (ok) {
    m_model.setDirty(false);
    rememberStamp();
  }
  return ok;
}

bool Document::saveAs(const QString& path, const SaveHooks& hooks) {
  if (!completeWorkingCopy(hooks)) return false;
  m_model.storeFieldTable();
  PropertyStore& s = store();
  const QFileInfo info(path);
  // The extension is lower-cased, so "A.QYP" is saved as a layout.
  const QString ext = info.suffix().toLower();
  const Value oldSource = s.Init(prop::kSourcePath, kDocumentId);
  const Value oldLayout = s.Init(prop::kLayoutPath, kDocumentId);
  const Value oldFormat = s.Init(prop::kSourceFormat, kDocumentId);
  bool ok = false;
  if (isServer()) {
    // The records stay on the server: the document is saved as a layout
    // that names it. (A local copy of its table is made by importing it.)
    if (ext != QLatin1String("qyp")) {
      m_ui.ShowMessage(54, Value(engineError(Err::ServerDocumentAsFile).messageText()));
      return false;
    }
    s.letInit(prop::kLayoutPath, kDocumentId, Value(path));
    ok = SaveWithLayout(s, m_db, m_ui, hooks);
  } else if (ext == QLatin1String("sqlite")) {
    s.letInit(prop::kSourcePath, kDocumentId, Value(path));
    s.letInit(prop::kSourceFormat, kDocumentId, Value::int16(format::kDatabase));
    ok = CopyBack(s, m_db, m_ui, hooks);
  } else if (ext == QLatin1String("qyp")) {
    ok = SaveAsLocalDocument(s, m_db, path, m_ui, hooks);
  } else {
    // Any other extension exports the main table only: the document keeps its names, its dirty
    // flag and its stamp.
    return ExportMainTable(path, formatCodeOf(path), *m_db, m_mainTable, m_ui);
  }
  if (ok) {
    m_model.setDirty(false);
    rememberStamp();
  } else {
    // The document keeps the names it had, so a later save does not go to
    // a file that was never written.
    s.letInit(prop::kSourcePath, kDocumentId, oldSource);
    s.letInit(prop::kLayoutPath, kDocumentId, oldLayout);
    s.letInit(prop::kSourceFormat, kDocumentId, oldFormat);
  }
  return ok;
}

QString Document::saveAsDefaultName() const {
  const QString layout = store().Init(prop::kLayoutPath, kDocumentId).toText();
  // The layout path when one is set, else the source path.
  return layout.isEmpty() ? store().Init(prop::kSourcePath, kDocumentId).toText() : layout;
}

int Document::SaveChangesQuestion(bool dirtyForQuestion) {
  // Before the working copy exists nothing can have been edited.
  if (m_copy && !dirtyForQuestion) return 7;
  return qy::SaveChangesQuestion(store(), m_stamp, dirtyForQuestion, m_ui, [this] {
    // The callback flushes the database, so the file's time stamp reflects its pending writes
    // before it is compared.
    if (m_db && m_db->isOpen()) m_db->flush();
  });
}

void Document::rememberStamp() {
  // No stamp is taken while the copy is still being written; completeWorkingCopy takes one
  // afterwards.
  if (m_copy) return;
  if (m_db && m_db->isOpen()) m_db->flush();
  m_stamp = workingCopyTimeStamp(workingCopy());
}

bool Document::changedSinceStamp() const {
  // While a copy is pending, the working copy always counts as unchanged.
  if (m_copy) return false;
  if (m_db && m_db->isOpen()) m_db->flush();
  return workingCopyTimeStamp(workingCopy()) != m_stamp;
}

void Document::unload() {
  // Unloading runs only once, so the destructor after an explicit unload neither closes the
  // database nor forgets the record a second time.
  if (m_unloaded) return;
  m_unloaded = true;
  m_copy.reset();
  try {
    if (m_db) m_db->close();
  } catch (const EngineError& e) {
    // The working copy is being let go; nothing in it is kept from here on,
    // so a failure to close it cleanly is only worth a line in the log.
    qWarning("closing the working copy failed: %s", e.what());
  }
  m_db.reset();
  // The recovery record is dropped, since the working copy is no longer in use.
  if (m_settings) ForgetWorkingCopy(store(), *m_settings);
}

}  // namespace qy
