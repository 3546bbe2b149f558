// Thin RAII wrappers over an SQLite connection and its prepared statements.
// Every failure becomes an EngineError with the Jet number callers rely on.
#pragma once

#include "engine/EngineError.h"
#include "engine/JetTypes.h"

#include <QString>

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace qy {

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const QString& sql);
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  bool valid() const { return m_stmt != nullptr; }
  Statement& bind(int index, const SqlCell& cell);  // 1-based
  Statement& bind(int index, const QString& text);
  Statement& bind(int index, qint64 value);
  Statement& bindNull(int index);
  // UTF-8 text or bytes that stay where they are until the next step.
  Statement& bindUtf8(int index, const char* utf8, qsizetype length) {
    sqlite3_bind_text64(m_stmt, index, utf8, sqlite3_uint64(length), SQLITE_STATIC, SQLITE_UTF8);
    return *this;
  }
  Statement& bindBytes(int index, const char* bytes, qsizetype length) {
    sqlite3_bind_blob64(m_stmt, index, bytes, sqlite3_uint64(length), SQLITE_STATIC);
    return *this;
  }
  // An object for a function of the engine's own, seen by SQL as Null.
  Statement& bindPointer(int index, void* pointer, const char* type) {
    sqlite3_bind_pointer(m_stmt, index, pointer, type, nullptr);
    return *this;
  }
  // Steps once: true when a row is ready, false when done.
  bool step();
  // Runs to the end (for statements without rows).
  void run();
  void reset();

  int columnCount() const;
  QString columnName(int i) const;
  QString declaredType(int i) const;
  // The table and column a result column comes from; empty for expressions.
  QString originTable(int i) const;
  QString originColumn(int i) const;
  SqlCell cell(int i) const;
  qint64 integer(int i) const { return sqlite3_column_int64(m_stmt, i); }
  QString text(int i) const;
  // The column's text as SQLite holds it, valid until the next step.
  QByteArrayView utf8(int i) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    return p ? QByteArrayView(p, sqlite3_column_bytes(m_stmt, i)) : QByteArrayView();
  }
  int columnType(int i) const { return sqlite3_column_type(m_stmt, i); }
  bool isNull(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }

 private:
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_stmt = nullptr;
  // The UTF-8 of bound texts, kept until the next bind of the same
  // parameter, so that SQLite need not copy them.
  std::vector<QByteArray> m_texts;
};

// Throws 3044 when the file's folder is missing, 3024 when the file is, 3051
// when it is a FIFO, a device or a socket.
void requireFile(const QString& path);
// Whether the database file alone holds the whole database: no write-ahead
// log or rollback journal with contents stands beside it. A log or journal
// with contents means another program is using the file, or was stopped
// while it did.
bool databaseStandsAlone(const QString& path);
// Whether SQLite can read the file where it is without writing anything
// beside it: neither a write-ahead log nor its index stands beside it (a
// reader in log mode writes them), nor a rollback journal with contents
// (which a reader would roll back).
bool readableInPlace(const QString& path);
// Whether the file's header says write-ahead log mode (format version bytes
// 18 and 19 are 2 rather than 1).
bool headerSaysWal(const QString& path);

class Connection {
 public:
  // Opens (or, with create, makes) the file. Throws EngineError. A file
  // opened read only gets nothing written beside it when it is readable in
  // place; one another program is using is read with its log or journal,
  // as SQLite reads it.
  Connection(const QString& path, bool readOnly, bool create);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return m_db; }
  void exec(const QString& sql);
  Statement prepare(const QString& sql) const { return Statement(m_db, sql); }
  qint64 changes() const { return sqlite3_changes64(m_db); }
  qint64 lastRowid() const { return sqlite3_last_insert_rowid(m_db); }
  bool inTransaction() const { return !sqlite3_get_autocommit(m_db); }
  [[noreturn]] void fail() const;

 private:
  sqlite3* m_db = nullptr;
};

// Changes made inside a savepoint: all of them or, when it is left without
// commit() (an error), none. With no transaction open the savepoint begins
// one and commit() commits it; inside a transaction (the user's BeginTrans,
// another savepoint) it nests, and what it kept is the outer one's to keep
// or undo.
class Savepoint {
 public:
  explicit Savepoint(Connection& c);
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  void commit();

 private:
  Connection& m_conn;
  bool m_done = false;
};

}  // namespace qy
