#include "engine/Database.h"

#include "engine/EngineErrors.h"
#include "engine/JetSql.h"
#include "engine/LocalRecordset.h"
#include "engine/drivers/Driver.h"
#include "model/FieldTypes.h"
#include "model/FileReplace.h"
#include "model/PrivateFolder.h"
#include "model/ShiftJis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace qy {

namespace {

[[noreturn]] void notFound(const QString& name) {
  throw engineError(Err::ItemNotInCollection, name);
}

QString nowText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Kept with the custom properties of a field, never shown among them.
const QString kOrdinalProperty = QStringLiteral("OrdinalPosition");

bool isCatalogueName(const QString& name) {
  return name.startsWith(QLatin1String("QySys"), Qt::CaseInsensitive) ||
         name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

const char* const kCatalogue[] = {
    "CREATE TABLE IF NOT EXISTS QySysTables(name TEXT PRIMARY KEY COLLATE NOCASE, attributes INTEGER NOT NULL "
    "DEFAULT 0, created TEXT, updated TEXT)",
    "CREATE TABLE IF NOT EXISTS QySysFields(tbl TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE, "
    "type INTEGER NOT NULL, size INTEGER NOT NULL, attributes INTEGER NOT NULL, allow_zero_length INTEGER NOT NULL "
    "DEFAULT 0, required INTEGER NOT NULL DEFAULT 0, default_value TEXT, validation_rule TEXT, validation_text TEXT, "
    "PRIMARY KEY(tbl, name))",
    "CREATE TABLE IF NOT EXISTS QySysProperties(tbl TEXT NOT NULL COLLATE NOCASE, field TEXT NOT NULL COLLATE NOCASE, "
    "name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, value, PRIMARY KEY(tbl, field, name))",
    "CREATE TABLE IF NOT EXISTS QySysIndexes(tbl TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE, "
    "sqlite_name TEXT NOT NULL, is_primary INTEGER NOT NULL DEFAULT 0, is_required INTEGER NOT NULL DEFAULT 0, "
    "ignore_nulls INTEGER NOT NULL DEFAULT 0, is_clustered INTEGER NOT NULL DEFAULT 0, is_foreign INTEGER NOT NULL "
    "DEFAULT 0, PRIMARY KEY(tbl, name))",
    "CREATE TABLE IF NOT EXISTS QySysQueries(name TEXT PRIMARY KEY COLLATE NOCASE, sql TEXT NOT NULL)",
};

}  // namespace

// ---------------------------------------------------------------------------
// Row identity

const QString Database::kRowKeyColumn = QStringLiteral("QySysRowKey");

namespace {

// The names by which SQL reaches a table's row ids, in the order tried.
const char* const kRowIdNames[] = {"rowid", "_rowid_", "oid"};

// Whether fields of these names leave no name for the row ids.
bool takeEveryRowIdName(const QStringList& names) {
  return std::all_of(std::begin(kRowIdNames), std::end(kRowIdNames),
                     [&](const char* n) { return names.contains(QLatin1String(n), Qt::CaseInsensitive); });
}

}  // namespace

QString Database::rowKey(const QString& table, const QString& schema) const {
  {
    Statement list = connection().prepare(QStringLiteral("SELECT wr FROM pragma_table_list(?1) WHERE schema = ?2"));
    list.bind(1, table).bind(2, schema);
    if (!list.step() || list.integer(0) != 0) return QString();
  }
  QStringList names;
  QStringList integerKeys;
  int keyColumns = 0;
  Statement cols = connection().prepare(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1, ?2)"));
  cols.bind(1, table).bind(2, schema);
  while (cols.step()) {
    names << cols.text(0);
    if (cols.integer(2) > 0) {
      ++keyColumns;
      if (cols.text(1).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) integerKeys << cols.text(0);
    }
  }
  for (const char* n : kRowIdNames)
    if (!names.contains(QLatin1String(n), Qt::CaseInsensitive)) return QString::fromLatin1(n);
  // A sole INTEGER PRIMARY KEY is the row id under its own name.
  if (keyColumns == 1 && integerKeys.size() == 1) return sqliteName(integerKeys[0]);
  return QString();
}

std::vector<int> Database::fieldColumns(const Statement& probe) {
  std::vector<int> out;
  for (int i = 0; i < probe.columnCount(); ++i)
    if (probe.originTable(i).isEmpty() || probe.originColumn(i).compare(kRowKeyColumn, Qt::CaseInsensitive) != 0)
      out.push_back(i);
  return out;
}

QString Database::numberedColumn(int i) { return sqliteName(QStringLiteral("c%1").arg(i + 1)); }

QString Database::numberedRows(const QString& sql, int columnCount) {
  QStringList names;
  for (int i = 0; i < columnCount; ++i) names << numberedColumn(i);
  return QStringLiteral("WITH \"qy_rows\"(%1) AS (%2) ").arg(names.join(u','), sql);
}

QString Database::columnsOf(const QString& sql, int columnCount, const std::vector<int>& columns) {
  if (int(columns.size()) == columnCount) return sql;
  QStringList picked;
  for (int i : columns) picked << numberedColumn(i);
  return numberedRows(sql, columnCount) + QStringLiteral("SELECT ") + picked.join(u',') + QStringLiteral(" FROM \"qy_rows\"");
}

// ---------------------------------------------------------------------------
// TableDef

const FieldDef* TableDef::field(const QString& name) const {
  const int i = fieldIndex(name);
  return i < 0 ? nullptr : &fields[size_t(i)];
}

int TableDef::fieldIndex(const QString& name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

// ---------------------------------------------------------------------------
// Opening and closing

Database::Database(const QString& path, bool readOnly, bool create)
    : m_path(path), m_readOnly(readOnly), m_conn(std::make_unique<Connection>(path, readOnly, create)) {
  m_conn->exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
  if (!readOnly) {
    // Committed edits survive a crash of the program; no sync per record.
    m_conn->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    m_conn->exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
  }
  // Reading the schema fails at once on a file that is not a database.
  m_conn->prepare(QStringLiteral("SELECT count(*) FROM sqlite_master")).step();
  // Only for the statements the engine writes itself: never in a schema.
  sqlite3_create_function_v2(m_conn->handle(), "qy_store", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, this, storeValue,
                             nullptr, nullptr, nullptr);
}

std::shared_ptr<Database> Database::open(const QString& path, bool readOnly) {
  return std::shared_ptr<Database>(new Database(path, readOnly, false));
}

std::shared_ptr<Database> Database::create(const QString& path, const QString&) {
  // An empty file is a name reserved by making it (a working copy's); it
  // holds nothing to lose. A link is never written through.
  const QFileInfo given(path);
  if (given.isSymLink() || (given.exists() && (!given.isFile() || given.size() != 0)))
    throw engineError(Err::DatabaseExists, path);
  if (!QFileInfo(path).dir().exists())
    throw engineError(Err::InvalidPath, QFileInfo(path).absolutePath());
  auto db = std::shared_ptr<Database>(new Database(path, false, true));
  db->ensureCatalogue();
  return db;
}

void Database::compact(const QString& source, const QString& destination) {
  if (QFileInfo::exists(destination))
    throw engineError(Err::DatabaseExists, destination);
  auto db = open(source);
  db->flush();
  db->connection().exec(QStringLiteral("VACUUM INTO ") + sqliteText(destination));
  db->close();
}

namespace {

const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

void removeCompanions(const QString& path) {
  for (const char* suffix : kCompanions) QFile::remove(path + QLatin1String(suffix));
}

void removeWithCompanions(const QString& path) {
  QFile::remove(path);
  removeCompanions(path);
}

// A file and what SQLite keeps beside it, as they stand: copied bytes are a
// snapshot only when none of them changed while they were read.
struct FileStamp {
  bool exists = false;
  qint64 size = 0;
  qint64 modified = 0;  // nanoseconds
  qint64 changed = 0;
  quint64 inode = 0;
  bool operator==(const FileStamp&) const = default;
};

std::vector<FileStamp> stampsOf(const QString& path) {
  std::vector<FileStamp> stamps;
  for (const QString& name : {path, QString(path + QLatin1String("-wal")), QString(path + QLatin1String("-journal"))}) {
    struct stat st {};
    FileStamp s;
    if (::stat(QFile::encodeName(name).constData(), &st) == 0)
      s = {true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
           qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec, quint64(st.st_ino)};
    stamps.push_back(s);
  }
  return stamps;
}

[[noreturn]] void copyFailed(const QString& destination) {
  const bool full = errno == ENOSPC || errno == EDQUOT;
  removeWithCompanions(destination);
  if (full) throw engineError(Err::DiskFull);
  throw engineError(Err::DiskOrNetwork);
}

[[noreturn]] void inUse() {
  throw engineError(Err::DatabaseInUse);
}

// The file's bytes, and those of a log or journal with contents beside it,
// copied until one copy saw none of them change (another program writing).
// SQLite then puts them together in the copy.
void copyWithCompanions(const QString& source, const QString& destination) {
  for (int attempt = 0;; ++attempt) {
    const std::vector<FileStamp> before = stampsOf(source);
    if (!copyFileBytes(source, destination)) copyFailed(destination);
    for (const char* suffix : {"-wal", "-journal"}) {
      const QFileInfo beside(source + QLatin1String(suffix));
      if (beside.exists() && beside.size() > 0 &&
          !copyFileBytes(beside.filePath(), destination + QLatin1String(suffix)))
        copyFailed(destination);
    }
    if (stampsOf(source) == before) break;
    removeCompanions(destination);
    if (attempt == 4) inUse();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  try {
    // The first read rolls a journal back or reads the log in; closing the
    // only connection folds the log into the file and removes it.
    Connection to(destination, false, false);
    to.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master")).step();  // refuses a file that is no database
  } catch (const EngineError&) {
    removeWithCompanions(destination);
    throw;
  }
}

// While it lives no other program writes the database file (nor, in
// rollback-journal mode, reads it), and a write-ahead log beside it is
// empty: replacing the file then cuts no other program's transaction short
// and leaves no log with pages that SQLite would read into the new file.
class WriteLock {
 public:
  explicit WriteLock(const QString& path) {
    if (!QFileInfo(path).isFile()) return;  // a new file: nobody else has it
    try {
      m_conn = std::make_unique<Connection>(path, false, false);
      // Another program's transaction is waited for a moment, not longer:
      // the user is waiting for the save.
      m_conn->exec(QStringLiteral("PRAGMA busy_timeout = 500"));
      Statement mode = m_conn->prepare(QStringLiteral("PRAGMA journal_mode"));
      const bool wal = mode.step() && mode.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
      mode = Statement();
      for (int attempt = 0;; ++attempt) {
        if (wal) {
          // Another program writing is found before anything is touched.
          m_conn->exec(QStringLiteral("BEGIN IMMEDIATE"));
          m_conn->exec(QStringLiteral("ROLLBACK"));
          // Committed pages of the log go into the file. A reader that keeps
          // them from going is another program at work.
          Statement checkpoint = m_conn->prepare(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
          if (checkpoint.step() && checkpoint.integer(0) != 0) inUse();
        }
        m_conn->exec(QStringLiteral("BEGIN EXCLUSIVE"));
        const QFileInfo log(path + QLatin1String("-wal"));
        if (!wal || !log.exists() || log.size() == 0) break;
        // Another program wrote between the checkpoint and the lock.
        m_conn->exec(QStringLiteral("ROLLBACK"));
        if (attempt == 2) inUse();
      }
    } catch (const EngineError& e) {
      // A file that is no database holds no other program's rows; the user
      // chose to replace it.
      if (e.number() != 3343) throw;
      m_conn.reset();
    }
  }
  ~WriteLock() {
    try {
      if (m_conn && m_conn->inTransaction()) m_conn->exec(QStringLiteral("ROLLBACK"));
    } catch (const EngineError& e) {
      // Closing the connection, which follows at once, ends the transaction
      // and lets the lock go all the same; a destructor may not throw.
      logDroppedError("WriteLock: the lock's transaction could not be rolled back", e);
    }
  }

 private:
  std::unique_ptr<Connection> m_conn;
};

// A database handed to the user is one file: the header's format version
// bytes (offsets 18 and 19) say rollback journal (1), not write-ahead log
// (2). With the log folded into the file this is all that switching the
// journal mode to DELETE changes in it.
bool markRollbackJournal(int fd) {
  unsigned char version[2];
  if (::pread(fd, version, 2, 18) != 2) return true;  // no header yet: an empty database
  if (version[0] != 2 && version[1] != 2) return true;
  static const unsigned char rollback[2] = {1, 1};
  return ::pwrite(fd, rollback, 2, 18) == 2;
}

}  // namespace

void Database::copyFile(const QString& source, const QString& destination) {
  // The destination itself is written over, not removed: it may be a name
  // reserved by making the file, which no other file may take meanwhile.
  removeCompanions(destination);
  requireFile(source);
  if (!readableInPlace(source) || headerSaysWal(source)) {
    // SQLite would write beside the file to read it.
    copyWithCompanions(source, destination);
    return;
  }
  // A file in rollback-journal mode: SQLite's shared lock keeps other
  // programs from changing it while its bytes are copied.
  Connection from(source, true, false);
  from.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
  from.exec(QStringLiteral("BEGIN"));
  from.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master")).step();  // refuses a file that is no database
  if (!copyFileBytes(source, destination)) copyFailed(destination);
  from.exec(QStringLiteral("COMMIT"));
}

void Database::saveCopy(const QString& source, const QString& target) {
  const QString real = realFilePath(target);
  if (isReadOnlyFile(real))
    throw engineError(Err::ReadOnlyFile);
  // The bytes to save: the source file itself when nothing waits in its
  // log, otherwise a complete copy made in the private folder.
  QString from = source;
  QTemporaryFile scratch(QDir(privateFolder()).filePath(QStringLiteral("QYSXXXXXX.sqlite")));
  if (!databaseStandsAlone(source)) {
    if (!scratch.open()) copyFailed(scratch.fileName());
    scratch.close();
    copyFile(source, scratch.fileName());
    from = scratch.fileName();
  }
  {
    WriteLock lock(real);
    const std::optional<FileError> e =
        replaceFile(real, [&](int fd) { return appendFileBytes(from, fd) && markRollbackJournal(fd); });
    if (e && e->number == kDiskFull.number) throw engineError(Err::DiskFull);
    if (e) throw engineError(Err::CannotReplaceFile, target);
  }
  // What still stands beside the file belonged to the old one (another
  // program may keep it open): a log or journal there would be read into
  // the new file.
  for (const char* suffix : kCompanions) QFile::remove(real + QLatin1String(suffix));
}

bool Database::repair(const QString& path) {
  {
    Connection c(path, false, false);
    Statement check = c.prepare(QStringLiteral("PRAGMA integrity_check"));
    if (check.step() && check.text(0) == QLatin1String("ok")) return false;
  }
  const QString rebuilt = path + QStringLiteral(".qyrepair");
  QFile::remove(rebuilt);
  // A rebuilding that fails leaves no half-made copy behind.
  struct Discard {
    const QString& file;
    bool keep = false;
    ~Discard() {
      if (!keep) QFile::remove(file);
    }
  } discard{rebuilt};
  {
    Connection from(path, true, false);
    Connection to(rebuilt, false, true);
    // The schema first (tables, then indexes), then the rows each table still
    // gives; a table that fails part way keeps the rows read before.
    std::vector<std::pair<QString, QString>> tables;
    QStringList indexes;
    Statement schema = from.prepare(
        QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%'"));
    while (schema.step()) {
      if (schema.text(0) == QLatin1String("table"))
        tables.emplace_back(schema.text(1), schema.text(2));
      else if (schema.text(0) == QLatin1String("index"))
        indexes << schema.text(2);
    }
    Savepoint rebuild(to);
    for (const auto& [name, sql] : tables) {
      to.exec(sql);
      qint64 leftOut = 0;
      try {
        Statement rows = from.prepare(QStringLiteral("SELECT * FROM ") + sqliteName(name));
        QStringList marks;
        for (int i = 0; i < rows.columnCount(); ++i) marks << QStringLiteral("?");
        Statement insert = to.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(sqliteName(name), marks.join(u',')));
        while (rows.step()) {
          insert.reset();
          for (int i = 0; i < rows.columnCount(); ++i) insert.bind(i + 1, rows.cell(i));
          try {
            insert.run();
          } catch (const EngineError&) {
            // A row that breaks a rule of the rebuilt table (a key that
            // damage made repeat) is left out; the other rows are saved.
            ++leftOut;
          }
        }
      } catch (const EngineError& e) {
        // Damage stops the reading of this table: the rows read before the
        // damage are what can be saved of it, and the other tables are read.
        logDroppedError(qPrintable(QStringLiteral("repair: table '%1' read only in part").arg(name)), e);
      }
      if (leftOut > 0)
        qWarning("repair: %lld rows of table '%s' broke its rules and are left out", leftOut, qPrintable(name));
    }
    for (const QString& sql : indexes) {
      try {
        to.exec(sql);
      } catch (const EngineError& e) {
        // An index that no longer holds (duplicates from damage) is dropped;
        // the rows matter more than the index.
        logDroppedError(qPrintable(QStringLiteral("repair: index dropped: %1").arg(sql)), e);
      }
    }
    rebuild.commit();
  }
  // The old file's log is in the rebuilt copy already, and must not be
  // read into it; the copy then takes the old file's name in one step, so
  // that a file of that name is there all the time.
  for (const char* suffix : {"-wal", "-shm"}) QFile::remove(path + QString::fromLatin1(suffix));
  if (::rename(QFile::encodeName(rebuilt).constData(), QFile::encodeName(path).constData()) != 0)
    throw engineError(Err::CannotReplaceFile, path);
  discard.keep = true;
  return true;
}

Database::~Database() { close(); }

void Database::close() {
  for (auto& weak : m_recordsets)
    if (auto s = weak.lock()) s->closed = true;
  m_recordsets.clear();
  m_conn.reset();
}

Connection& Database::connection() const {
  if (!m_conn) throw engineError(Err::InvalidObject);
  return *m_conn;
}

void Database::checkName(const QString& name) {
  const bool bad = name.isEmpty() || name.size() > 64 || name.startsWith(QLatin1Char(' ')) ||
                   name.contains(QLatin1Char('.')) || name.contains(QLatin1Char('!')) ||
                   name.contains(QLatin1Char('`')) || name.contains(QLatin1Char('[')) ||
                   name.contains(QLatin1Char(']')) ||
                   std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 32; });
  if (bad) throw engineError(Err::InvalidName, name);
}

// ---------------------------------------------------------------------------
// The catalogue

bool Database::hasCatalogue() const {
  Statement s = connection().prepare(
      QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'QySysFields'"));
  return s.step();
}

void Database::ensureCatalogue() {
  if (hasCatalogue()) return;
  if (m_readOnly) throw engineError(Err::ReadOnlyDatabase);
  // Tables another program made get rows with the types their columns imply.
  std::vector<TableDef> existing;
  for (const QString& t : tableNames()) existing.push_back(tableDef(t));
  Savepoint sp(connection());
  for (const char* sql : kCatalogue) connection().exec(QString::fromLatin1(sql));
  for (const TableDef& t : existing) {
    connection()
        .prepare(QStringLiteral("INSERT INTO QySysTables(name, attributes, created, updated) VALUES (?, 0, ?, ?)"))
        .bind(1, t.name)
        .bind(2, nowText())
        .bind(3, nowText())
        .run();
    for (const FieldDef& f : t.fields) writeFieldRow(t.name, f);
  }
  sp.commit();
}

void Database::writeFieldRow(const QString& table, const FieldDef& f) {
  connection()
      .prepare(QStringLiteral(
          "INSERT OR REPLACE INTO QySysFields(tbl, name, type, size, attributes, allow_zero_length, required, "
          "default_value, validation_rule, validation_text) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))
      .bind(1, table)
      .bind(2, f.name)
      .bind(3, qint64(f.type))
      .bind(4, qint64(f.size))
      .bind(5, qint64(f.attributes))
      .bind(6, qint64(f.allowZeroLength ? -1 : 0))
      .bind(7, qint64(f.required ? -1 : 0))
      .bind(8, f.defaultValue)
      .bind(9, f.validationRule)
      .bind(10, f.validationText)
      .run();
  for (auto it = f.properties.begin(); it != f.properties.end(); ++it) setFieldProperty(table, f.name, it.key(), *it);
}

// ---------------------------------------------------------------------------
// Linked tables

namespace {

// The name a link was made under, as it was written.
QString linkedName(const std::vector<std::pair<QString, std::shared_ptr<LinkedTable>>>& links, const QString& name) {
  for (const auto& [n, link] : links)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return n;
  return name;
}

}  // namespace

void Database::linkTable(const QString& name, std::shared_ptr<LinkedTable> link) {
  checkName(name);
  if (isCatalogueName(name)) checkName(QStringLiteral("["));
  if (hasTable(name) || hasQuery(name)) throw engineError(Err::TableExists, name);
  m_links.emplace_back(name, std::move(link));
}

std::shared_ptr<LinkedTable> Database::linkedTable(const QString& name) const {
  for (const auto& [n, link] : m_links)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return link;
  return nullptr;
}

std::shared_ptr<LinkedTable> Database::linkAmong(const QStringList& names) const {
  std::shared_ptr<LinkedTable> found;
  QString foundName;
  for (const QString& n : names) {
    if (const std::shared_ptr<LinkedTable> link = linkedTable(n)) {
      found = link;
      foundName = linkedName(m_links, n);
    }
  }
  if (found) {
    for (const QString& n : names)
      if (linkedTable(n) != found) throw engineError(Err::LinkedTableMixed, foundName);
  }
  return found;
}

void Database::collectReads(const JetTranslation& t, QStringList& tables, bool& foreign, std::vector<QueryDef>& queries,
                            int depth) const {
  if (!t.foreignSources.isEmpty()) foreign = true;
  for (const QString& name : t.tablesRead) {
    if (hasTable(name) || !hasQuery(name)) {
      if (!tables.contains(name, Qt::CaseInsensitive)) tables << name;
      continue;
    }
    if (std::any_of(queries.begin(), queries.end(),
                    [&](const QueryDef& q) { return q.name.compare(name, Qt::CaseInsensitive) == 0; }))
      continue;
    // A query that reads itself, directly or through others, never ends.
    if (depth >= 16) throw engineError(Err::CircularQuery, name);
    QueryDef q = queryDef(name);
    collectReads(translateJetSql(q.sql), tables, foreign, queries, depth + 1);
    q.name = name;
    queries.push_back(q);
  }
}

std::shared_ptr<LinkedTable> Database::linkReadBy(const JetTranslation& t, std::vector<QueryDef>& queries) const {
  queries.clear();
  if (m_links.empty()) return nullptr;
  QStringList tables;
  bool foreign = false;
  collectReads(t, tables, foreign, queries, 0);
  const std::shared_ptr<LinkedTable> link = linkAmong(tables);
  if (!link) {
    queries.clear();
    return nullptr;
  }
  if (foreign) {
    for (const QString& n : tables)
      if (linkedTable(n)) throw engineError(Err::LinkedTableMixed, linkedName(m_links, n));
  }
  return link;
}

std::shared_ptr<Recordset> LinkedTable::openQuery(const QString& jetSql, int type,
                                                  const std::vector<QueryDef>& queries) {
  if (!queries.empty()) throw engineError(Err::OperationNotAllowed);
  return openRecordset(jetSql, type);
}

void Database::refuseLinked(const QString& table) const {
  if (linkedTable(table)) throw engineError(Err::LinkedTableDesign, linkedName(m_links, table));
}

bool Database::alterLinked(const TableDef& t, const std::function<void(TableDef&, QHash<QString, QString>&)>& change) {
  const std::shared_ptr<LinkedTable> link = linkedTable(t.name);
  if (!link) return false;
  TableDef next = link->tableDef();
  QHash<QString, QString> renamed;
  change(next, renamed);
  link->alterDesign(next, renamed);
  return true;
}

void LinkedTable::alterDesign(const TableDef&, const QHash<QString, QString>&) {
  throw engineError(Err::LinkedTableDesign, tableDef().name);
}

bool LinkedTable::retypeField(const FieldDef&) {
  throw engineError(Err::LinkedTableDesign, tableDef().name);
}

// ---------------------------------------------------------------------------
// Table definitions

QStringList Database::tableNames() const {
  QStringList names;
  Statement s = connection().prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
  while (s.step()) {
    const QString n = s.text(0);
    if (!isCatalogueName(n)) names << n;
  }
  for (const auto& [name, link] : m_links) names << name;
  return names;
}

bool Database::hasTable(const QString& name) const {
  return tableNames().contains(name, Qt::CaseInsensitive);
}

TableDef Database::tableDef(const QString& name) const {
  if (const std::shared_ptr<LinkedTable> link = linkedTable(name)) {
    TableDef linked = link->tableDef();
    linked.name = linkedName(m_links, name);
    return linked;
  }
  TableDef t;
  {
    Statement s = connection().prepare(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    s.bind(1, name);
    if (!s.step() || isCatalogueName(name)) notFound(name);
    t.name = s.text(0);
  }
  const bool catalogue = hasCatalogue();
  if (catalogue) {
    Statement s = connection().prepare(
        QStringLiteral("SELECT attributes, created, updated FROM QySysTables WHERE name = ?"));
    s.bind(1, t.name);
    if (s.step()) {
      t.attributes = qint32(s.integer(0));
      t.created = QDateTime::fromString(s.text(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      t.updated = QDateTime::fromString(s.text(2), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
  }
  // The columns as SQLite has them, described by the catalogue where it can.
  Statement cols = connection().prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"));
  cols.bind(1, t.name);
  std::optional<Statement> fieldRow;
  if (catalogue)
    fieldRow.emplace(connection().prepare(QStringLiteral(
        "SELECT type, size, attributes, allow_zero_length, required, default_value, validation_rule, "
        "validation_text FROM QySysFields WHERE tbl = ? AND name = ?")));
  while (cols.step()) {
    FieldDef f;
    f.name = cols.text(0);
    if (f.name.compare(kRowKeyColumn, Qt::CaseInsensitive) == 0) continue;  // the row ids, no field
    f.ordinalPosition = int(t.fields.size());
    bool described = false;
    if (fieldRow) {
      fieldRow->reset();
      fieldRow->bind(1, t.name).bind(2, f.name);
      if (fieldRow->step()) {
        f.type = int(fieldRow->integer(0));
        f.size = int(fieldRow->integer(1));
        f.attributes = qint32(fieldRow->integer(2));
        f.allowZeroLength = fieldRow->integer(3) != 0;
        f.required = fieldRow->integer(4) != 0;
        f.defaultValue = fieldRow->text(5);
        f.validationRule = fieldRow->text(6);
        f.validationText = fieldRow->text(7);
        described = true;
      }
    }
    if (!described) {
      const InferredType it = inferJetType(cols.text(1));
      f.type = it.type;
      f.size = it.size ? it.size : fixedTypeSize(it.type);
      f.attributes = fieldattr::forType(f.type);
      f.allowZeroLength = true;
    }
    t.fields.push_back(f);
  }
  if (catalogue) {
    Statement p = connection().prepare(QStringLiteral("SELECT field, name, type, value FROM QySysProperties WHERE tbl = ?"));
    p.bind(1, t.name);
    bool placed = false;
    while (p.step()) {
      const int i = t.fieldIndex(p.text(0));
      if (i < 0) continue;
      const Value v = fromStorage(p.cell(3), int(p.integer(2)));
      if (p.text(1).compare(kOrdinalProperty, Qt::CaseInsensitive) == 0) {
        t.fields[size_t(i)].ordinalPosition = v.toInt();
        placed = true;
      } else {
        t.fields[size_t(i)].properties.insert(p.text(1), v);
      }
    }
    if (placed)
      std::stable_sort(t.fields.begin(), t.fields.end(),
                       [](const FieldDef& a, const FieldDef& b) { return a.ordinalPosition < b.ordinalPosition; });
  }
  // Indexes: SQLite's, named and flagged by the catalogue.
  Statement idx = connection().prepare(
      QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY seq DESC"));
  idx.bind(1, t.name);
  while (idx.step()) {
    IndexDef d;
    const QString sqliteIndex = idx.text(0);
    d.name = sqliteIndex;
    d.unique = idx.integer(1) != 0;
    d.primary = idx.text(2) == QLatin1String("pk");
    Statement info = connection().prepare(QStringLiteral("SELECT name, desc FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"));
    info.bind(1, sqliteIndex);
    while (info.step()) {
      d.fields << info.text(0);
      d.descending << (info.integer(1) != 0);
    }
    if (catalogue) {
      Statement c = connection().prepare(QStringLiteral(
          "SELECT name, is_primary, is_required, ignore_nulls, is_clustered, is_foreign FROM QySysIndexes WHERE tbl = ? "
          "AND sqlite_name = ?"));
      c.bind(1, t.name).bind(2, sqliteIndex);
      if (c.step()) {
        d.name = c.text(0);
        d.primary = c.integer(1) != 0;
        d.required = c.integer(2) != 0;
        d.ignoreNulls = c.integer(3) != 0;
        d.clustered = c.integer(4) != 0;
        d.foreign = c.integer(5) != 0;
      }
    }
    t.indexes.push_back(d);
  }
  return t;
}

namespace {
QString columnSql(const FieldDef& f) { return sqliteName(f.name) + QLatin1Char(' ') + declaredType(f.type, f.size); }

// A field's name: a valid name, and not the row ids' column.
void checkFieldName(const QString& name) {
  Database::checkName(name);
  if (name.compare(Database::kRowKeyColumn, Qt::CaseInsensitive) == 0)
    throw engineError(Err::InvalidName, name);
}

[[noreturn]] void throwTooManyFields() {
  throw engineError(Err::TooManyFields);
}

void checkField(const FieldDef& f) {
  checkFieldName(f.name);
  static const int known[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12};
  if (std::find(std::begin(known), std::end(known), f.type) == std::end(known))
    throw engineError(Err::InvalidFieldType);
  if (f.type == fieldtype::kText && (f.size < 1 || f.size > kMaxTextSize))
    throw engineError(Err::InvalidFieldSize);
  if (f.isCounter() && f.type != fieldtype::kLong)
    throw engineError(Err::CounterNotLong);
}
}  // namespace

void Database::createTable(const TableDef& def) {
  checkName(def.name);
  if (isCatalogueName(def.name)) checkName(QStringLiteral("["));
  if (hasTable(def.name) || hasQuery(def.name))
    throw engineError(Err::TableExists, def.name);
  if (def.fields.empty()) throw engineError(Err::NoFieldsDefined);
  if (def.fields.size() > size_t(kMaxFields)) throwTooManyFields();
  QSet<QString> seen;
  QStringList cols, names;
  for (const FieldDef& f : def.fields) {
    checkField(f);
    if (seen.contains(f.name.toLower()))
      throw engineError(Err::FieldDefinedTwice, f.name);
    seen.insert(f.name.toLower());
    cols << columnSql(f);
    names << f.name;
  }
  if (takeEveryRowIdName(names)) cols.prepend(sqliteName(kRowKeyColumn) + QStringLiteral(" INTEGER PRIMARY KEY"));
  ensureCatalogue();
  Savepoint sp(connection());
  connection().exec(QStringLiteral("CREATE TABLE ") + sqliteName(def.name) + QLatin1Char('(') +
                    cols.join(QStringLiteral(", ")) + QLatin1Char(')'));
  connection()
      .prepare(QStringLiteral("INSERT OR REPLACE INTO QySysTables(name, attributes, created, updated) VALUES (?, ?, ?, ?)"))
      .bind(1, def.name)
      .bind(2, qint64(def.attributes))
      .bind(3, nowText())
      .bind(4, nowText())
      .run();
  for (const FieldDef& f : def.fields) writeFieldRow(def.name, f);
  for (const IndexDef& i : def.indexes) createIndex(def.name, i);
  sp.commit();
}

void Database::deleteTable(const QString& name) {
  if (linkedTable(name)) {
    std::erase_if(m_links, [&](const auto& l) { return l.first.compare(name, Qt::CaseInsensitive) == 0; });
    return;
  }
  const TableDef t = tableDef(name);
  ensureCatalogue();
  noteWrite(t.name);
  Savepoint sp(connection());
  connection().exec(QStringLiteral("DROP TABLE ") + sqliteName(t.name));
  for (const char* table : {"QySysTables", "QySysFields", "QySysProperties", "QySysIndexes"}) {
    const QString key = QString::fromLatin1(table) == QLatin1String("QySysTables") ? QStringLiteral("name")
                                                                                     : QStringLiteral("tbl");
    connection()
        .prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QString::fromLatin1(table), key))
        .bind(1, t.name)
        .run();
  }
  sp.commit();
}

void Database::renameTable(const QString& from, const QString& to) {
  refuseLinked(from);
  const TableDef t = tableDef(from);
  checkName(to);
  if (from.compare(to, Qt::CaseInsensitive) != 0 && (hasTable(to) || hasQuery(to)))
    throw engineError(Err::ObjectExists, to);
  ensureCatalogue();
  Savepoint sp(connection());
  connection().exec(QStringLiteral("ALTER TABLE ") + sqliteName(t.name) + QStringLiteral(" RENAME TO ") +
                    sqliteName(to));
  for (const char* table : {"QySysTables", "QySysFields", "QySysProperties", "QySysIndexes"}) {
    const QString key = QString::fromLatin1(table) == QLatin1String("QySysTables") ? QStringLiteral("name")
                                                                                     : QStringLiteral("tbl");
    connection()
        .prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(QString::fromLatin1(table), key))
        .bind(1, to)
        .bind(2, t.name)
        .run();
  }
  sp.commit();
}

void Database::changedTable(const QString& table) {
  if (m_readOnly || !hasCatalogue() || linkedTable(table)) return;
  connection()
      .prepare(QStringLiteral("UPDATE QySysTables SET updated = ? WHERE name = ?"))
      .bind(1, nowText())
      .bind(2, table)
      .run();
}

void Database::appendField(const QString& table, const FieldDef& field) {
  const TableDef t = tableDef(table);
  checkField(field);
  if (t.field(field.name))
    throw engineError(Err::FieldDefinedTwice, field.name);
  if (t.fields.size() >= size_t(kMaxFields)) throwTooManyFields();
  if (alterLinked(t, [&](TableDef& next, auto&) {
        next.fields.push_back(field);
        next.fields.back().ordinalPosition = int(next.fields.size()) - 1;
      }))
    return;
  ensureCatalogue();
  noteWrite(t.name);
  Savepoint sp(connection());
  const bool keyed = !rowKey(t.name).isEmpty();
  connection().exec(QStringLiteral("ALTER TABLE ") + sqliteName(t.name) + QStringLiteral(" ADD COLUMN ") +
                    columnSql(field));
  keepRowKey(t.name, field.name, keyed);
  writeFieldRow(t.name, field);
  if (field.isCounter()) renumberCounter(t.name, field.name);
  changedTable(t.name);
  sp.commit();
}

void Database::keepRowKey(const QString& table, const QString& field, bool keyed) {
  // A field that takes the last name of the row ids of a table without a key
  // column would leave its records without a name to be found by.
  if (keyed && rowKey(table).isEmpty())
    throw engineError(Err::InvalidName, field);
}

void Database::renumberCounter(const QString& table, const QString& field) {
  // The records there already are numbered in the order they are stored.
  const QString key = rowKey(table);
  if (key.isEmpty()) return;
  connection().exec(QStringLiteral("UPDATE %1 SET %2 = (SELECT n FROM (SELECT %3 AS r, row_number() OVER "
                                   "(ORDER BY %3) AS n FROM %1) WHERE r = %1.%3)")
                        .arg(sqliteName(table), sqliteName(field), key));
}

void Database::deleteField(const QString& table, const QString& field) {
  const TableDef t = tableDef(table);
  const FieldDef* f = t.field(field);
  if (!f) notFound(field);
  for (const IndexDef& i : t.indexes)
    if (i.fields.contains(f->name, Qt::CaseInsensitive))
      throw engineError(Err::FieldInIndex, f->name);
  if (t.fields.size() == 1) throw engineError(Err::LastField);
  if (alterLinked(t, [&](TableDef& next, auto&) {
        std::erase_if(next.fields, [&](const FieldDef& d) { return d.name.compare(f->name, Qt::CaseInsensitive) == 0; });
      }))
    return;
  ensureCatalogue();
  noteWrite(t.name);
  Savepoint sp(connection());
  connection().exec(QStringLiteral("ALTER TABLE ") + sqliteName(t.name) + QStringLiteral(" DROP COLUMN ") +
                    sqliteName(f->name));
  for (const char* sql : {"DELETE FROM QySysFields WHERE tbl = ? AND name = ?",
                          "DELETE FROM QySysProperties WHERE tbl = ? AND field = ?"})
    connection().prepare(QString::fromLatin1(sql)).bind(1, t.name).bind(2, f->name).run();
  changedTable(t.name);
  sp.commit();
}

void Database::renameField(const QString& table, const QString& from, const QString& to) {
  const TableDef t = tableDef(table);
  const FieldDef* f = t.field(from);
  if (!f) notFound(from);
  checkFieldName(to);
  if (from.compare(to, Qt::CaseInsensitive) != 0 && t.field(to))
    throw engineError(Err::FieldDefinedTwice, to);
  if (alterLinked(t, [&](TableDef& next, QHash<QString, QString>& renamed) {
        next.field(f->name)->name = to;
        for (IndexDef& x : next.indexes)
          for (QString& name : x.fields)
            if (name.compare(f->name, Qt::CaseInsensitive) == 0) name = to;
        renamed.insert(to, f->name);
      }))
    return;
  ensureCatalogue();
  noteWrite(t.name);
  Savepoint sp(connection());
  const bool keyed = !rowKey(t.name).isEmpty();
  connection().exec(QStringLiteral("ALTER TABLE ") + sqliteName(t.name) + QStringLiteral(" RENAME COLUMN ") +
                    sqliteName(f->name) + QStringLiteral(" TO ") + sqliteName(to));
  keepRowKey(t.name, to, keyed);
  for (const char* sql : {"UPDATE QySysFields SET name = ? WHERE tbl = ? AND name = ?",
                          "UPDATE QySysProperties SET field = ? WHERE tbl = ? AND field = ?"})
    connection().prepare(QString::fromLatin1(sql)).bind(1, to).bind(2, t.name).bind(3, f->name).run();
  sp.commit();
}

void Database::updateField(const QString& table, const QString& field, const FieldDef& def) {
  const TableDef t = tableDef(table);
  const FieldDef* f = t.field(field);
  if (!f) notFound(field);
  if (def.type != f->type)
    throw engineError(Err::TypeChangeNeedsNewField);
  FieldDef next = *f;
  next.required = def.required;
  next.allowZeroLength = def.allowZeroLength;
  next.defaultValue = def.defaultValue;
  next.validationRule = def.validationRule;
  next.validationText = def.validationText;
  next.attributes = (f->attributes & fieldattr::kCounter) | (def.attributes & ~fieldattr::kCounter);
  if (f->type == fieldtype::kText && def.size != f->size) {
    if (def.size < 1 || def.size > kMaxTextSize)
      throw engineError(Err::InvalidFieldSize);
    if (def.size < f->size) {
      // A smaller size must still hold every value there.
      if (const std::shared_ptr<LinkedTable> link = linkedTable(t.name)) {
        // A character is one or two bytes: only values of more than half
        // the size in characters can be too long. (A name with "]" in it,
        // which a server allows, cannot be written in the statement.)
        if (f->name.contains(u']')) throw engineError(Err::InvalidName, f->name);
        auto rs = link->openRecordset(QStringLiteral("SELECT [%2] FROM [%1] WHERE Len([%2]) > %3")
                                          .arg(t.name, f->name)
                                          .arg(def.size / 2),
                                      kSnapshot);
        for (; !rs->isEOF(); rs->moveNext())
          if (shiftJisLength(rs->value(f->name).toText()) > def.size) throw engineError(Err::FieldTooSmall);
      } else {
        Statement s = connection().prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL")
                                               .arg(sqliteName(f->name), sqliteName(t.name)));
        while (s.step())
          if (shiftJisLength(s.text(0)) > def.size)
            throw engineError(Err::FieldTooSmall);
      }
    }
    next.size = def.size;
  }
  if (alterLinked(t, [&](TableDef& d, auto&) { *d.field(f->name) = next; })) return;
  ensureCatalogue();
  writeFieldRow(t.name, next);
}

void Database::setFieldProperty(const QString& table, const QString& field, const QString& name, const Value& value) {
  if (linkedTable(table)) {
    alterLinked(tableDef(table), [&](TableDef& d, auto&) {
      FieldDef* f = d.field(field);
      if (!f) refuseLinked(table);  // the table's own properties stay where it is
      f->properties.insert(name, value);
    });
    return;
  }
  ensureCatalogue();
  const int type = value.type() == VarType::Boolean   ? fieldtype::kBoolean
                   : value.type() == VarType::Int16   ? fieldtype::kInteger
                   : value.type() == VarType::Int32   ? fieldtype::kLong
                   : value.type() == VarType::Double  ? fieldtype::kDouble
                   : value.type() == VarType::Date    ? fieldtype::kDate
                   : value.type() == VarType::Currency ? fieldtype::kCurrency
                                                        : fieldtype::kMemo;
  connection()
      .prepare(QStringLiteral("INSERT OR REPLACE INTO QySysProperties(tbl, field, name, type, value) VALUES (?, ?, ?, ?, ?)"))
      .bind(1, table)
      .bind(2, field)
      .bind(3, name)
      .bind(4, qint64(type))
      .bind(5, toStorage(value, type))
      .run();
}

void Database::setOrdinalPosition(const QString& table, const QString& field, int position) {
  const TableDef t = tableDef(table);
  const FieldDef* f = t.field(field);
  if (!f) notFound(field);
  if (linkedTable(t.name)) {
    // Each change rewrites the server's catalogue: a place kept is none.
    if (f->ordinalPosition != position)
      alterLinked(t, [&](TableDef& d, auto&) { d.field(f->name)->ordinalPosition = position; });
    return;
  }
  setFieldProperty(t.name, f->name, kOrdinalProperty, Value::int32(position));
}

void Database::createIndex(const QString& table, const IndexDef& index) {
  const TableDef t = tableDef(table);
  checkName(index.name);
  for (const IndexDef& i : t.indexes)
    if (i.name.compare(index.name, Qt::CaseInsensitive) == 0)
      throw engineError(Err::IndexExists, index.name);
  if (index.fields.isEmpty()) throw engineError(Err::IndexWithoutFields);
  if (index.primary)
    for (const IndexDef& i : t.indexes)
      if (i.primary) throw engineError(Err::PrimaryKeyExists);
  QStringList cols;
  for (qsizetype k = 0; k < index.fields.size(); ++k) {
    const FieldDef* f = t.field(index.fields[k]);
    if (!f) notFound(index.fields[k]);
    cols << sqliteName(f->name) + (index.descending.value(k) ? QStringLiteral(" DESC") : QString());
  }
  if (alterLinked(t, [&](TableDef& d, auto&) { d.indexes.push_back(index); })) return;
  ensureCatalogue();
  // SQLite's index names are one namespace per database; Jet's are per table.
  int n = 1;
  QString sqliteIndex;
  for (;; ++n) {
    sqliteIndex = QStringLiteral("qyidx_%1_%2").arg(t.name).arg(n);
    Statement s = connection().prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE"));
    s.bind(1, sqliteIndex);
    if (!s.step()) break;
  }
  Savepoint sp(connection());
  const bool unique = index.unique || index.primary;
  QString where;
  if (index.ignoreNulls) {
    QStringList notNull;
    for (const QString& f : index.fields) notNull << sqliteName(f) + QStringLiteral(" IS NOT NULL");
    where = QStringLiteral(" WHERE ") + notNull.join(QStringLiteral(" AND "));
  }
  connection().exec(QStringLiteral("CREATE %1INDEX %2 ON %3(%4)%5")
                        .arg(unique ? QStringLiteral("UNIQUE ") : QString(), sqliteName(sqliteIndex),
                             sqliteName(t.name), cols.join(QStringLiteral(", ")), where));
  connection()
      .prepare(QStringLiteral("INSERT OR REPLACE INTO QySysIndexes(tbl, name, sqlite_name, is_primary, is_required, "
                              "ignore_nulls, is_clustered, is_foreign) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"))
      .bind(1, t.name)
      .bind(2, index.name)
      .bind(3, sqliteIndex)
      .bind(4, qint64(index.primary ? -1 : 0))
      .bind(5, qint64(index.required || index.primary ? -1 : 0))
      .bind(6, qint64(index.ignoreNulls ? -1 : 0))
      .bind(7, qint64(index.clustered ? -1 : 0))
      .bind(8, qint64(index.foreign ? -1 : 0))
      .run();
  sp.commit();
}

void Database::deleteIndex(const QString& table, const QString& index) {
  const TableDef t = tableDef(table);
  if (alterLinked(t, [&](TableDef& d, auto&) {
        if (!std::erase_if(d.indexes,
                           [&](const IndexDef& x) { return x.name.compare(index, Qt::CaseInsensitive) == 0; }))
          notFound(index);
      }))
    return;
  QString sqliteIndex;
  if (hasCatalogue()) {
    Statement s = connection().prepare(QStringLiteral("SELECT sqlite_name FROM QySysIndexes WHERE tbl = ? AND name = ?"));
    s.bind(1, t.name).bind(2, index);
    if (s.step()) sqliteIndex = s.text(0);
  }
  if (sqliteIndex.isEmpty()) {
    for (const IndexDef& i : t.indexes)
      if (i.name.compare(index, Qt::CaseInsensitive) == 0) sqliteIndex = i.name;
  }
  if (sqliteIndex.isEmpty()) notFound(index);
  ensureCatalogue();
  Savepoint sp(connection());
  connection().exec(QStringLiteral("DROP INDEX ") + sqliteName(sqliteIndex));
  connection().prepare(QStringLiteral("DELETE FROM QySysIndexes WHERE tbl = ? AND name = ?")).bind(1, t.name).bind(2, index).run();
  sp.commit();
}

// ---------------------------------------------------------------------------
// Saved queries

QStringList Database::queryNames() const {
  QStringList names;
  if (!hasCatalogue()) return names;
  Statement s = connection().prepare(QStringLiteral("SELECT name FROM QySysQueries ORDER BY rowid"));
  while (s.step()) names << s.text(0);
  return names;
}

bool Database::hasQuery(const QString& name) const { return queryNames().contains(name, Qt::CaseInsensitive); }

QueryDef Database::queryDef(const QString& name) const {
  if (hasCatalogue()) {
    Statement s = connection().prepare(QStringLiteral("SELECT name, sql FROM QySysQueries WHERE name = ?"));
    s.bind(1, name);
    if (s.step()) return QueryDef{s.text(0), s.text(1)};
  }
  notFound(name);
}

QueryDef Database::createQuery(const QString& name, const QString& jetSql) {
  translateJetSql(jetSql);  // a query that cannot run is refused now, as Jet does
  if (name.isEmpty()) return QueryDef{QString(), jetSql};
  checkName(name);
  if (hasQuery(name) || hasTable(name))
    throw engineError(Err::ObjectExists, name);
  ensureCatalogue();
  connection().prepare(QStringLiteral("INSERT INTO QySysQueries(name, sql) VALUES (?, ?)")).bind(1, name).bind(2, jetSql).run();
  return QueryDef{name, jetSql};
}

void Database::defineQueryViews(const JetTranslation& t, int depth) {
  for (const QString& name : t.tablesRead) {
    if (hasTable(name) || !hasQuery(name)) continue;
    // A query that reads itself, directly or through others, has no rows.
    if (depth >= 16) throw engineError(Err::CircularQuery, name);
    const QueryDef q = queryDef(name);
    const JetTranslation inner = translateJetSql(q.sql);
    if (inner.kind != JetStatementKind::Select && inner.kind != JetStatementKind::UnionSelect)
      throw engineError(Err::OperationNotAllowed);
    if (!inner.foreignSources.isEmpty()) loadForeignSources(inner);
    defineQueryViews(inner, depth + 1);
    // Made again only when the query changed (statements of open record
    // sets may still read the view) or the view went with a transaction
    // rolled back.
    const QString key = q.name.toCaseFolded();
    if (m_queryViews.value(key) == inner.sql) {
      Statement exists = connection().prepare(
          QStringLiteral("SELECT 1 FROM sqlite_temp_master WHERE type = 'view' AND name = ? COLLATE NOCASE"));
      exists.bind(1, q.name);
      if (exists.step()) continue;
    }
    connection().exec(QStringLiteral("DROP VIEW IF EXISTS temp.") + sqliteName(q.name));
    connection().exec(QStringLiteral("CREATE TEMP VIEW ") + sqliteName(q.name) + QStringLiteral(" AS ") + inner.sql);
    m_queryViews.insert(key, inner.sql);
  }
}

void Database::dropQueryView(const QString& name) {
  const QString key = name.toCaseFolded();
  if (!m_queryViews.contains(key)) return;
  try {
    connection().exec(QStringLiteral("DROP VIEW IF EXISTS temp.") + sqliteName(name));
    m_queryViews.remove(key);
  } catch (const EngineError&) {
    // A record set still reads it. The query is renamed or deleted all the
    // same; the view is made afresh before a query of this name is read.
    m_queryViews[key].clear();
  }
}

void Database::setQuerySql(const QString& name, const QString& jetSql) {
  const QueryDef q = queryDef(name);
  translateJetSql(jetSql);
  connection().prepare(QStringLiteral("UPDATE QySysQueries SET sql = ? WHERE name = ?")).bind(1, jetSql).bind(2, q.name).run();
}

void Database::renameQuery(const QString& from, const QString& to) {
  const QueryDef q = queryDef(from);
  checkName(to);
  if (from.compare(to, Qt::CaseInsensitive) != 0 && (hasQuery(to) || hasTable(to)))
    throw engineError(Err::ObjectExists, to);
  connection().prepare(QStringLiteral("UPDATE QySysQueries SET name = ? WHERE name = ?")).bind(1, to).bind(2, q.name).run();
  dropQueryView(q.name);
}

void Database::deleteQuery(const QString& name) {
  const QueryDef q = queryDef(name);
  connection().prepare(QStringLiteral("DELETE FROM QySysQueries WHERE name = ?")).bind(1, q.name).run();
  dropQueryView(q.name);
}

// ---------------------------------------------------------------------------
// Transactions

void Database::beginTrans() {
  if (m_transactionDepth >= 5) throw engineError(Err::TransactionsTooDeep);
  connection().exec(QStringLiteral("SAVEPOINT qy_trans%1").arg(m_transactionDepth));
  ++m_transactionDepth;
}

void Database::commitTrans() {
  if (m_transactionDepth == 0)
    throw engineError(Err::CommitWithoutBegin);
  // The depth goes down once the release is done: a release that failed
  // leaves the transaction open, for the caller to roll back.
  connection().exec(QStringLiteral("RELEASE qy_trans%1").arg(m_transactionDepth - 1));
  --m_transactionDepth;
}

void Database::rollback() {
  if (m_transactionDepth == 0)
    throw engineError(Err::RollbackWithoutBegin);
  --m_transactionDepth;
  // An error writing to the disk may have made SQLite roll everything back
  // already: then no savepoint is left to return to.
  if (!connection().inTransaction()) {
    m_transactionDepth = 0;
    return;
  }
  connection().exec(QStringLiteral("ROLLBACK TO qy_trans%1").arg(m_transactionDepth));
  connection().exec(QStringLiteral("RELEASE qy_trans%1").arg(m_transactionDepth));
}

void Database::beginBulkLoad() {
  if (!m_readOnly) connection().exec(QStringLiteral("PRAGMA journal_mode = OFF"));
}

void Database::endBulkLoad() {
  if (!m_readOnly) connection().exec(QStringLiteral("PRAGMA journal_mode = WAL"));
}

void Database::flush() {
  if (m_readOnly) return;
  try {
    connection().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  } catch (const EngineError& e) {
    // A record set still reading its keys keeps the log in use: what is
    // left in the log stays there (the working copy's time stamp counts
    // it) and closing the database completes the checkpoint.
    if (e.number() != 3260) throw;
  }
}

// ---------------------------------------------------------------------------
// Record sets

void Database::registerRecordset(const std::shared_ptr<RecordsetShared>& shared) {
  std::erase_if(m_recordsets, [](const std::weak_ptr<RecordsetShared>& w) { return w.expired(); });
  m_recordsets.push_back(shared);
}

void Database::noteWrite(const QString& table) {
  for (auto& weak : m_recordsets)
    if (auto s = weak.lock()) s->beforeWrite(table);
}

std::shared_ptr<Recordset> Database::openRecordset(const QString& source, int type) {
  return Recordset::open(shared_from_this(), source, type);
}

}  // namespace qy
