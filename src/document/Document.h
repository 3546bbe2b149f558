// Document: one open document without its window. It owns the document's
// model (store, field table, sheet list), the working copy and its database,
// and carries out the steps of creating, opening, saving and closing that
// need no widgets. The document window drives it and supplies the tabs and
// the person's answers (DocumentUi).
//
// Lifecycle of the working copy:
//
//   (none) --newBlank()/open()--> OPEN (working copy, recovery record)
//   OPEN --save()/saveAs()-------> OPEN, stamp remembered (nothing unsaved)
//   OPEN --edits----------------->  OPEN, working copy's stamp != remembered
//   OPEN --unload()--------------> CLOSED (database closed, record deleted)
//   CLOSED --~Document()---------> working copy and its -wal/-shm deleted
//
// Invariants:
//   1. While OPEN, property 11 of id 1 names the working copy and database()
//      is open on it; the user's own files are only ever written by save
//      (opening reads them without writing anything beside them), and a
//      save that fails leaves them as they were.
//   2. A failed open leaves nothing behind: no database open, no working
//      copy on disk, no recovery record.
//   3. "Changed" is the working copy's time stamp (write-ahead log included)
//      differing from the one remembered at open or save.
#pragma once

#include "document/DatabaseOpen.h"
#include "document/DocumentSave.h"
#include "model/DocumentModel.h"

#include <QDateTime>

#include <memory>

namespace qy {

class SettingsTable;

class Document {
 public:
  // `settings` keeps the recovery records; `app` is the frame's store of
  // settings that the document's store forwards to.
  Document(SheetTabs& tabs, DocumentUi& ui, SettingsStore* settings = nullptr, PropertyStore* app = nullptr,
           const SettingsTable* table = nullptr);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  DocumentModel& model() { return m_model; }
  PropertyStore& store() { return m_model.store(); }
  const PropertyStore& store() const { return m_model.store(); }
  std::shared_ptr<Database>& database() { return m_db; }
  QString mainTable() const { return m_mainTable; }
  // After the main table was renamed in the database.
  void setMainTable(const QString& name);
  QString workingCopy() const { return store().Init(prop::kWorkingCopy, kDocumentId).toText(); }
  DocumentUi& ui() { return m_ui; }
  // The working copy was replaced by a new file under its name (compacted
  // or repaired): the recovery record follows it.
  void workingCopyRewritten();

  // A blank document: a working copy with the table "Main" of `fieldCount`
  // text fields of `fieldSize` bytes, the defaults, its form and table sheet.
  bool newBlank(int fieldCount, int fieldSize);
  // Opens a layout file, a database of our own, an Access database or any
  // foreign file by its extension. On failure its message has been shown
  // and nothing is left open.
  bool open(const QString& path);

  // An untitled document from a layout held in memory (ServerLayoutOf: the
  // layout of a document whose table was published), its database opened as
  // the layout names it. On failure its message has been shown and nothing
  // is left open.
  bool openLayout(const PropertyStore& layout);

  // An untitled document made from chunk `chunk` of a template file: the
  // template's store and a working copy of its database. On failure its
  // message (3 or 54) has been shown and nothing is left open.
  bool openTemplate(const QString& path, int chunk);

  // A database of our own can be shown at once from the user's file, read
  // only, while its working copy is made on a thread of its own (a large
  // database takes a moment to copy); a file that SQLite cannot read there
  // without writing beside it (readableInPlace) is copied first instead.
  // Nothing is written before the document has moved onto the copy:
  // completeWorkingCopy() waits for it and moves, with the hooks letting the
  // window leave and retake its record sets. Until then the document is read
  // only.
  void setDeferWorkingCopy(bool defer) { m_deferCopy = defer; }
  bool workingCopyPending() const { return m_copy != nullptr; }
  bool workingCopyReady() const;
  bool completeWorkingCopy(const SaveHooks& hooks = {});

  // How save goes on: with the layout file, through save as (never saved,
  // restored, or imported from a foreign file), or by copying the working
  // copy back over a database opened directly.
  enum class SaveRoute { WithLayout, SaveAs, CopyBack };
  SaveRoute saveRoute() const;
  // The main table is on a database server (a linked table; saving writes
  // the layout only).
  bool isServer() const;
  // Save along the route (not SaveAs). True on success.
  bool save(const SaveHooks& hooks = {});
  // Save as `path`: ".qyp" saves the layout with the database beside it under
  // the same name, ".sqlite" the database alone; any other extension exports
  // the main table without changing the document's paths.
  bool saveAs(const QString& path, const SaveHooks& hooks = {});
  // The save-as dialog's default name and whether its database entry comes
  // first.
  QString saveAsDefaultName() const;

  // The close question (message 1 or 2, or 7 when nothing needs saving).
  int SaveChangesQuestion(bool dirtyForQuestion);
  void rememberStamp();
  bool changedSinceStamp() const;
  bool dirty() const { return m_model.dirty(); }

  // Closes the database and deletes the recovery record (the window's
  // unload). The working copy stays until the document is destroyed.
  void unload();
  bool isOpen() const { return m_db && m_db->isOpen(); }

  // The names of the database for new names (fields, queries).
  QStringList mainTableFieldNames() const;

 private:
  bool openDatabaseOfDocument();
  // The saved queries of the query sheets, made from the layout: a document
  // on a server keeps them nowhere else.
  void defineQuerySheets();
  void buildNewSheets();
  void rebuildTabs();
  QStringList excludedHeadingPatterns() const;
  void recordWorkingCopy();

  class Names;
  std::unique_ptr<Names> m_names;
  struct PendingCopy;
  std::unique_ptr<PendingCopy> m_copy;
  bool m_deferCopy = false;
  void startCopy(const QString& from);
  DocumentModel m_model;
  DocumentUi& m_ui;
  SettingsStore* m_settings;
  std::shared_ptr<Database> m_db;
  QString m_mainTable;
  QDateTime m_stamp;
  bool m_unloaded = false;
};

}  // namespace qy
