// ServerConnection: one session with a PostgreSQL server through libpq, the
// ground the record sets over a server table stand on.
//
// - Connecting waits at most the address's connect_timeout (or the default
//   below) in all, names itself "Quillory" to the server, speaks UTF-8 and
//   ISO dates, and passes sslmode on. The password is the caller's (asked of
//   the user) or, when none is given, what libpq finds in ~/.pgpass.
// - Statements take their values as bound parameters, never pasted into the
//   SQL text: execute() for one-off statements, prepare() and
//   executePrepared() for those run again and again.
// - Every failure is a ServerError (ServerError.h; the table of SQLSTATE
//   codes is in ServerErrors.cpp). When the connection is gone the error is
//   ServerConnectionLost and the object stays unusable: isOpen() turns false
//   and the caller makes a new connection.
//
// Transactions: begin(), commit() and rollback(), one level deep as on the
// server (Jet's nesting is not offered here), or a ServerTransaction that
// undoes what it began unless committed. A commit after a failed statement in
// the transaction does not report success: the server has undone the whole
// transaction and commit() throws ServerTransactionAborted.
//
// A connection serves one thread at a time.
#pragma once

#include "engine/server/ServerAddress.h"
#include "engine/server/ServerResult.h"
#include "model/Value.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_cancel;

namespace qy {

// Asks the server to stop the statement a connection is running. Made by the
// connection's thread; cancel() may be called from any other thread, also
// while that thread waits for the statement (the statement then fails with
// ServerQueryTimeout).
class ServerCanceller {
 public:
  explicit ServerCanceller(pg_cancel* cancel) : m_cancel(cancel) {}
  ~ServerCanceller();
  ServerCanceller(const ServerCanceller&) = delete;
  ServerCanceller& operator=(const ServerCanceller&) = delete;
  void cancel();

 private:
  pg_cancel* m_cancel;
};

class ServerConnection {
 public:
  static constexpr std::chrono::seconds kDefaultConnectTimeout{15};
  static constexpr const char* kApplicationName = "Quillory";

  // Throws ServerError: ServerPasswordRequired when the server asks for a
  // password and neither the caller nor ~/.pgpass has one (the caller then
  // asks the user and tries again), ServerLoginRefused, ServerDatabaseNotFound,
  // ServerUnreachable, ServerConnectTimeout.
  explicit ServerConnection(const ServerAddress& address, const QString& password = {});
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  const ServerAddress& address() const { return m_address; }
  bool isOpen() const;
  // Whether the session runs over TLS.
  bool usesTls() const;
  // The server's version as a number (150004 for 15.4).
  int serverVersion() const;

  ServerResult execute(const QString& sql, const std::vector<Value>& parameters = {});
  // Prepares `sql` under `name` for this session; its parameters' types are
  // what the server infers from the statement.
  void prepare(const QByteArray& name, const QString& sql);
  ServerResult executePrepared(const QByteArray& name, const std::vector<Value>& parameters = {});

  // Runs a COPY ... FROM STDIN statement: `next` fills its buffer with the
  // next rows in COPY's text format and returns false after the last. An
  // exception from `next` (the user cancelling, a value that cannot be
  // written) ends the COPY as failed, so that the server keeps none of its
  // rows, and passes on. Returns the number of rows the server took; a row
  // it refuses is a ServerError as for execute().
  qint64 copyIn(const QString& sql, const std::function<bool(QByteArray& buffer)>& next);

  void begin();
  void commit();
  void rollback();
  bool inTransaction() const;

  // For stopping a long statement from another thread; nullptr when the
  // connection is gone.
  std::unique_ptr<ServerCanceller> canceller() const;

 private:
  ServerResult finish(pg_result* result);
  [[noreturn]] void throwConnectFailure(bool timedOut);
  void requireOpen() const;

  ServerAddress m_address;
  pg_conn* m_conn = nullptr;
  bool m_lost = false;
};

// A transaction for the scope it lives in: begun when made, rolled back when
// left without commit() (an exception passing through, an early return).
class ServerTransaction {
 public:
  explicit ServerTransaction(ServerConnection& connection) : m_connection(connection) { m_connection.begin(); }
  ~ServerTransaction();
  ServerTransaction(const ServerTransaction&) = delete;
  ServerTransaction& operator=(const ServerTransaction&) = delete;
  void commit() {
    m_done = true;
    m_connection.commit();
  }

 private:
  ServerConnection& m_connection;
  bool m_done = false;
};

}  // namespace qy
