#include "engine/server/ServerConnection.h"

#include "engine/EngineErrors.h"
#include "engine/server/ServerError.h"
#include "engine/server/ServerValues.h"

#include <QRegularExpression>

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>

namespace qy {

namespace {

using Clock = std::chrono::steady_clock;

// Parameters in the arrays libpq takes; the bytes live as long as this does.
class BoundParameters {
 public:
  explicit BoundParameters(const std::vector<Value>& values) {
    m_parameters.reserve(values.size());
    for (const Value& v : values) {
      ServerParameter p = toServerParameter(v);
      // libpq reads a text parameter up to its first NUL: a text holding one
      // would be stored cut short, so it is refused instead (the server's
      // text types cannot hold NUL at all).
      if (!p.null && !p.binary && p.data.contains('\0')) throw engineError(Err::ConversionError);
      m_parameters.push_back(std::move(p));
    }
    for (const ServerParameter& p : m_parameters) {
      m_values.push_back(p.null ? nullptr : p.data.constData());
      m_lengths.push_back(int(p.data.size()));
      m_formats.push_back(p.binary ? 1 : 0);
      m_types.push_back(p.type);
    }
  }
  int count() const { return int(m_parameters.size()); }
  const char* const* values() const { return m_values.data(); }
  const int* lengths() const { return m_lengths.data(); }
  const int* formats() const { return m_formats.data(); }
  const Oid* types() const { return m_types.data(); }

 private:
  std::vector<ServerParameter> m_parameters;
  std::vector<const char*> m_values;
  std::vector<int> m_lengths;
  std::vector<int> m_formats;
  std::vector<Oid> m_types;
};

// libpq has no field access for an error the server sends while the session
// is being set up; with verbose errors its message reads
// "...failed: FATAL:  28P01: password authentication failed ...", and the
// SQLSTATE is taken from there.
struct ConnectFailure {
  QByteArray sqlState;
  QString message;
};

ConnectFailure readConnectFailure(const QString& text) {
  static const QRegularExpression coded(QStringLiteral("\\S+:  ([0-9A-Z]{5}): ([^\\n]*)"));
  const QRegularExpressionMatch m = coded.match(text);
  if (m.hasMatch()) return {m.captured(1).toLatin1(), m.captured(2).trimmed()};
  return {{}, text.trimmed()};
}

}  // namespace

ServerConnection::ServerConnection(const ServerAddress& address, const QString& password) : m_address(address) {
  const std::chrono::seconds timeout =
      address.connectTimeout > 0 ? std::chrono::seconds(address.connectTimeout) : kDefaultConnectTimeout;
  std::vector<QByteArray> keys;
  std::vector<QByteArray> values;
  const auto add = [&](const char* key, const QString& value) {
    if (value.isEmpty()) return;
    keys.emplace_back(key);
    values.push_back(value.toUtf8());
  };
  add("host", address.host);
  add("port", address.port ? QString::number(address.port) : QString());
  add("dbname", address.database);
  add("user", address.user);
  add("password", password);
  add("sslmode", address.sslMode);
  add("sslrootcert", address.sslRootCert);
  add("application_name", QString::fromLatin1(kApplicationName));
  add("client_encoding", QStringLiteral("UTF8"));
  // The result reader reads ISO dates (ServerValues.cpp).
  add("options", QStringLiteral("-c DateStyle=ISO,YMD"));
  std::vector<const char*> keyArray;
  std::vector<const char*> valueArray;
  for (size_t i = 0; i < keys.size(); ++i) {
    keyArray.push_back(keys[i].constData());
    valueArray.push_back(values[i].constData());
  }
  keyArray.push_back(nullptr);
  valueArray.push_back(nullptr);

  // expand_dbname 0: a database name is only a name, never read as a
  // connection string of its own.
  m_conn = PQconnectStartParams(keyArray.data(), valueArray.data(), 0);
  if (!m_conn) throw ServerError(Err::ServerUnreachable, {address.serverName(), QString()});
  // Notices (a NOTICE from the server) would go to standard error otherwise.
  PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
  if (PQstatus(m_conn) == CONNECTION_BAD) throwConnectFailure(false);
  PQsetErrorVerbosity(m_conn, PQERRORS_VERBOSE);

  // libpq's own connect_timeout counts per host and attempt; this is one
  // limit for the whole connection, TLS and authentication included.
  const Clock::time_point deadline = Clock::now() + timeout;
  PostgresPollingStatusType state = PGRES_POLLING_WRITING;
  while (state != PGRES_POLLING_OK) {
    if (state == PGRES_POLLING_FAILED) throwConnectFailure(false);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) throwConnectFailure(true);
    pollfd p{PQsocket(m_conn), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    const int ready = ::poll(&p, 1, int(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) throwConnectFailure(true);
    state = PQconnectPoll(m_conn);
  }
  PQsetErrorVerbosity(m_conn, PQERRORS_DEFAULT);
}

ServerConnection::~ServerConnection() {
  if (m_conn) PQfinish(m_conn);
}

void ServerConnection::throwConnectFailure(bool timedOut) {
  const ConnectFailure f = readConnectFailure(QString::fromUtf8(PQerrorMessage(m_conn)));
  const bool needsPassword = PQconnectionNeedsPassword(m_conn) != 0;
  const QString user = QString::fromUtf8(PQuser(m_conn));
  const QString database = QString::fromUtf8(PQdb(m_conn));
  PQfinish(m_conn);
  m_conn = nullptr;
  const QString server = m_address.serverName();
  const auto seconds = m_address.connectTimeout > 0 ? m_address.connectTimeout : int(kDefaultConnectTimeout.count());
  if (timedOut) throw ServerError(Err::ServerConnectTimeout, {server, QString::number(seconds)});
  if (needsPassword) throw ServerError(Err::ServerPasswordRequired, {user}, f.sqlState);
  if (f.sqlState == "28P01" || f.sqlState == "28000") throw ServerError(Err::ServerLoginRefused, {user}, f.sqlState);
  if (f.sqlState == "3D000") throw ServerError(Err::ServerDatabaseNotFound, {database}, f.sqlState);
  throw ServerError(Err::ServerUnreachable, {server, f.message}, f.sqlState);
}

bool ServerConnection::isOpen() const { return m_conn && !m_lost && PQstatus(m_conn) == CONNECTION_OK; }

bool ServerConnection::usesTls() const { return m_conn && PQsslInUse(m_conn); }

int ServerConnection::serverVersion() const { return m_conn ? PQserverVersion(m_conn) : 0; }

void ServerConnection::requireOpen() const {
  if (!isOpen()) throw ServerError(Err::ServerConnectionLost, {});
}

ServerResult ServerConnection::finish(pg_result* raw) {
  ServerResult result(raw);  // frees it whatever happens below
  const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
  if (PQstatus(m_conn) == CONNECTION_BAD) {
    m_lost = true;
    throw ServerError(Err::ServerConnectionLost, {});
  }
  if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
    // COPY speaks a protocol of its own that this layer does not; the session
    // would be stuck in it, so it is ended here.
    if (status != PGRES_COPY_OUT) PQputCopyEnd(m_conn, "not supported");
    char* row = nullptr;
    while (status != PGRES_COPY_IN && PQgetCopyData(m_conn, &row, 0) > 0) PQfreemem(row);
    while (pg_result* more = PQgetResult(m_conn)) PQclear(more);
    throw engineError(Err::OperationNotAllowed);
  }
  ServerDiagnostic d;
  if (raw) {
    d.sqlState = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
    d.message = QString::fromUtf8(PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY));
    d.column = QString::fromUtf8(PQresultErrorField(raw, PG_DIAG_COLUMN_NAME));
  } else {
    d.message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
  }
  ServerError e = serverStatementError(d);
  if (e.connectionLost()) m_lost = true;
  throw e;
}

ServerResult ServerConnection::execute(const QString& sql, const std::vector<Value>& parameters) {
  requireOpen();
  const BoundParameters p(parameters);
  const QByteArray text = sql.toUtf8();
  return finish(PQexecParams(m_conn, text.constData(), p.count(), p.types(), p.values(), p.lengths(), p.formats(), 0));
}

void ServerConnection::prepare(const QByteArray& name, const QString& sql) {
  requireOpen();
  const QByteArray text = sql.toUtf8();
  finish(PQprepare(m_conn, name.constData(), text.constData(), 0, nullptr));
}

ServerResult ServerConnection::executePrepared(const QByteArray& name, const std::vector<Value>& parameters) {
  requireOpen();
  const BoundParameters p(parameters);
  return finish(PQexecPrepared(m_conn, name.constData(), p.count(), p.values(), p.lengths(), p.formats(), 0));
}

qint64 ServerConnection::copyIn(const QString& sql, const std::function<bool(QByteArray&)>& next) {
  requireOpen();
  const QByteArray text = sql.toUtf8();
  pg_result* started = PQexec(m_conn, text.constData());
  if (!started || PQresultStatus(started) != PGRES_COPY_IN) {
    // A failure is thrown by finish(); any other statement is none of
    // this function's.
    finish(started);
    throw engineError(Err::OperationNotAllowed);
  }
  PQclear(started);
  QByteArray buffer;
  bool sent = true;
  try {
    for (bool more = true; more && sent;) {
      buffer.clear();
      more = next(buffer);
      if (!buffer.isEmpty()) sent = PQputCopyData(m_conn, buffer.constData(), int(buffer.size())) == 1;
    }
  } catch (...) {
    // The server then fails the statement and keeps none of its rows.
    PQputCopyEnd(m_conn, "cancelled by the client");
    while (pg_result* r = PQgetResult(m_conn)) PQclear(r);
    if (PQstatus(m_conn) == CONNECTION_BAD) m_lost = true;
    throw;
  }
  if (sent) PQputCopyEnd(m_conn, nullptr);
  // The statement's result, then nothing more: anything after it is read
  // away so that the session is ready for the next statement.
  pg_result* result = PQgetResult(m_conn);
  while (pg_result* more = PQgetResult(m_conn)) PQclear(more);
  return finish(result).affectedRows();
}

bool ServerConnection::inTransaction() const {
  if (!m_conn) return false;
  const PGTransactionStatusType s = PQtransactionStatus(m_conn);
  return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

void ServerConnection::begin() {
  requireOpen();
  if (inTransaction()) throw engineError(Err::TransactionsTooDeep);
  execute(QStringLiteral("BEGIN"));
}

void ServerConnection::commit() {
  requireOpen();
  if (!inTransaction()) throw engineError(Err::CommitWithoutBegin);
  // The server answers COMMIT of a failed transaction with ROLLBACK and no
  // error; that must not read as saved.
  const bool failed = PQtransactionStatus(m_conn) == PQTRANS_INERROR;
  const ServerResult r = execute(QStringLiteral("COMMIT"));
  if (failed || r.commandTag() != "COMMIT") throw ServerError(Err::ServerTransactionAborted, {});
}

void ServerConnection::rollback() {
  requireOpen();
  if (!inTransaction()) throw engineError(Err::RollbackWithoutBegin);
  execute(QStringLiteral("ROLLBACK"));
}

std::unique_ptr<ServerCanceller> ServerConnection::canceller() const {
  if (!isOpen()) return nullptr;
  pg_cancel* c = PQgetCancel(m_conn);
  return c ? std::make_unique<ServerCanceller>(c) : nullptr;
}

ServerCanceller::~ServerCanceller() { PQfreeCancel(m_cancel); }

void ServerCanceller::cancel() {
  // PQcancel is the one call libpq allows from any thread; a statement that
  // has already ended is not affected.
  char message[256];
  PQcancel(m_cancel, message, int(sizeof message));
}

ServerTransaction::~ServerTransaction() {
  if (m_done || !m_connection.isOpen() || !m_connection.inTransaction()) return;
  try {
    m_connection.rollback();
  } catch (const EngineError& e) {
    logDroppedError("ServerTransaction", e);
  }
}

}  // namespace qy
