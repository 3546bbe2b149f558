#include "engine/Sqlite.h"

#include "engine/EngineErrors.h"
#include "engine/JetFunctions.h"
#include "model/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace qy {

Statement::Statement(sqlite3* db, const QString& sql) : m_db(db) {
  const QByteArray utf8 = sql.toUtf8();
  if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK) {
    const EngineError e = engineErrorFromSqlite(db);
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    throw e;
  }
}

Statement::Statement(Statement&& o) noexcept : m_db(o.m_db), m_stmt(o.m_stmt), m_texts(std::move(o.m_texts)) {
  o.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    sqlite3_finalize(m_stmt);
    m_db = o.m_db;
    m_stmt = o.m_stmt;
    m_texts = std::move(o.m_texts);
    o.m_stmt = nullptr;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

Statement& Statement::bind(int index, const SqlCell& c) {
  switch (c.kind) {
    case SqlCell::Null: sqlite3_bind_null(m_stmt, index); break;
    case SqlCell::Integer: sqlite3_bind_int64(m_stmt, index, c.integer); break;
    case SqlCell::Real: sqlite3_bind_double(m_stmt, index, c.real); break;
    case SqlCell::Text: bind(index, c.text); break;
    case SqlCell::Blob:
      sqlite3_bind_blob64(m_stmt, index, c.blob.constData(), sqlite3_uint64(c.blob.size()), SQLITE_TRANSIENT);
      break;
  }
  return *this;
}

Statement& Statement::bind(int index, const QString& text) {
  if (index < 1) return *this;
  if (m_texts.size() < size_t(index)) m_texts.resize(size_t(index));
  QByteArray& utf8 = m_texts[size_t(index) - 1];
  utf8 = text.toUtf8();
  sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC, SQLITE_UTF8);
  return *this;
}

Statement& Statement::bind(int index, qint64 value) {
  sqlite3_bind_int64(m_stmt, index, value);
  return *this;
}

Statement& Statement::bindNull(int index) {
  sqlite3_bind_null(m_stmt, index);
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const EngineError e = engineErrorFromSqlite(m_db);
  sqlite3_reset(m_stmt);
  throw e;
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(m_stmt);
  sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

QString Statement::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, i)); }

QString Statement::declaredType(int i) const { return QString::fromUtf8(sqlite3_column_decltype(m_stmt, i)); }

QString Statement::originTable(int i) const {
  return QString::fromUtf8(sqlite3_column_table_name(m_stmt, i));
}

QString Statement::originColumn(int i) const {
  return QString::fromUtf8(sqlite3_column_origin_name(m_stmt, i));
}

QString Statement::text(int i) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
  return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i)) : QString();
}

SqlCell cellOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return SqlCell::ofInteger(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return SqlCell::ofReal(sqlite3_value_double(v));
    case SQLITE_TEXT:
      return SqlCell::ofText(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
    case SQLITE_BLOB:
      return SqlCell::ofBlob(QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default: return SqlCell::null();
  }
}

namespace {
// Before SQLite's first use: no statistics of memory use, which would take a
// global lock for every allocation.
const bool kConfigured = [] {
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  return true;
}();
}  // namespace

void requireFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.dir().exists())
    throw engineError(Err::InvalidPath, info.absolutePath());
  if (!info.exists()) throw engineError(Err::FileNotFound, path);
  // A FIFO would block the first read for good, and a device such as
  // /dev/zero would be copied without end.
  if (regularFileKind(path) == FileKind::Special)
    throw engineError(Err::NotRegularFile, path);
}

bool databaseStandsAlone(const QString& path) {
  for (const char* suffix : {"-wal", "-journal"}) {
    const QFileInfo beside(path + QLatin1String(suffix));
    if (beside.exists() && beside.size() > 0) return false;
  }
  return true;
}

bool readableInPlace(const QString& path) {
  return databaseStandsAlone(path) && !QFileInfo::exists(path + QLatin1String("-wal")) &&
         !QFileInfo::exists(path + QLatin1String("-shm"));
}

bool headerSaysWal(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray header = file.read(20);
  return header.size() == 20 && (header[18] == 2 || header[19] == 2);
}

Connection::Connection(const QString& path, bool readOnly, bool create) {
  (void)kConfigured;
  const bool file = path != QLatin1String(":memory:");
  if (!create && file) requireFile(path);
  int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | (create ? SQLITE_OPEN_CREATE : 0) |
              SQLITE_OPEN_NOMUTEX;
  QByteArray name = path.toUtf8();
  if (readOnly && file && readableInPlace(path)) {
    // Reading a file in write-ahead log mode makes SQLite create its
    // shared-memory index and an empty log beside it, even read only, and
    // they stay there if the program dies. A file nobody has open in that
    // mode holds everything itself: it is read as an unchanging file. A file
    // in rollback-journal mode is read with SQLite's usual shared lock,
    // which writes nothing.
    name = "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") + "?mode=ro";
    if (headerSaysWal(path)) name += "&immutable=1";
    flags |= SQLITE_OPEN_URI;
  }
  if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
    const EngineError e = engineErrorFromSqlite(m_db);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    throw e;
  }
  sqlite3_extended_result_codes(m_db, 1);
  registerJetFunctions(m_db);
}

Connection::~Connection() { sqlite3_close_v2(m_db); }

void Connection::exec(const QString& sql) {
  if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) fail();
}

void Connection::fail() const { throw engineErrorFromSqlite(m_db); }

Savepoint::Savepoint(Connection& c) : m_conn(c) { m_conn.exec(QStringLiteral("SAVEPOINT qy_change")); }

void Savepoint::commit() {
  m_conn.exec(QStringLiteral("RELEASE qy_change"));
  m_done = true;
}

Savepoint::~Savepoint() {
  if (m_done) return;
  // An error that SQLite met writing to the disk (a full disk, an I/O
  // error) may have rolled the whole transaction back, this savepoint with
  // it: nothing is left to undo.
  if (!m_conn.inTransaction()) return;
  try {
    m_conn.exec(QStringLiteral("ROLLBACK TO qy_change"));
    m_conn.exec(QStringLiteral("RELEASE qy_change"));
  } catch (const EngineError& e) {
    // The savepoint is left while the error that stopped the change is on
    // its way to the caller: that error is the one the user must see, and a
    // destructor that threw now would end the program.
    logDroppedError("Savepoint: the change could not be undone", e);
  }
}

}  // namespace qy
