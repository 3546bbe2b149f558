#include "engine/server/ServerRecordset.h"

#include "engine/JetSqlServer.h"
#include "engine/JetSqlValues.h"
#include "engine/TextMatch.h"

#include "engine/EngineErrors.h"
#include "engine/FieldRules.h"
#include "engine/JetTypes.h"
#include "engine/server/ServerError.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace qy {

namespace {

[[noreturn]] void recordDeleted() { throw engineError(Err::RecordDeleted); }
[[noreturn]] void readOnlySet() { throw engineError(Err::ReadOnlyObject); }
[[noreturn]] void notInEdit() { throw engineError(Err::UpdateWithoutEdit); }
[[noreturn]] void connectionLost() { throw ServerError(Err::ServerConnectionLost, {}); }


// The first page is read when the set opens: enough for the first record and
// the first screens of a list. The pages after it grow, so that a million
// keys take a handful of statements, each of which the server answers from
// where the last one stopped.
constexpr int kFirstPage = 1024;
constexpr int kSecondPage = 8192;
constexpr int kLargestPage = 262144;

// Statement names are per connection; sets sharing one need their own.
std::atomic<quint64> g_statementCounter{0};

// A numeric's text ("-123.4500") as currency, exactly: through a double a
// large amount would lose its last digits. Digits past the fourth decimal
// round half away from zero.
Currency currencyOfText(const QString& text) {
  const QString t = text.trimmed();
  const bool negative = t.startsWith(u'-');
  const QString digits = negative || t.startsWith(u'+') ? t.mid(1) : t;
  const qsizetype point = digits.indexOf(u'.');
  const QString whole = point < 0 ? digits : digits.left(point);
  QString fraction = point < 0 ? QString() : digits.mid(point + 1);
  bool ok = !whole.isEmpty() && whole.size() <= 15;
  for (const QChar c : QString(whole + fraction)) ok = ok && c.isDigit();
  if (!ok) return Currency::fromDouble(t.toDouble());
  const bool roundUp = fraction.size() > 4 && fraction.at(4) >= u'5';
  fraction = fraction.left(4).leftJustified(4, u'0');
  qint64 scaled = whole.toLongLong() * 10000 + fraction.toLongLong() + (roundUp ? 1 : 0);
  return Currency{negative ? -scaled : scaled};
}

// What a statement over the keys needs: the table, how its rows are named
// (the key column, or their places), and the order. Copied to the thread
// that fetches in the background.
struct KeyQuery {
  QString table;        // quoted
  QString keyColumn;    // quoted; empty: the rows' places (ctid)
  QStringList columns;  // the sort columns, quoted with the table, as selected
  QStringList terms;    // the same as they are compared (Japanese collation for text)
  QList<bool> descending;
  // The records' condition in the server's SQL (the Jet SQL of a query
  // translated for the server, calling the session's functions); empty:
  // every record.
  QString filter;

  // Named with the table: a bare name in ORDER BY would mean the column of
  // the select list of that name, which is the same column as text.
  QString keyExpr() const { return table + u'.' + (keyColumn.isEmpty() ? QStringLiteral("ctid") : keyColumn); }
  QString keyMark(int n) const { return QStringLiteral("$%1").arg(n) + (keyColumn.isEmpty() ? QStringLiteral("::tid") : QString()); }

  // Where a page stops: the last row's sort values (as the server writes
  // them, so that they read back exactly; nothing for Null) and its key.
  struct Cursor {
    std::vector<std::optional<QString>> values;
    QString key;
  };

  // The rows past the cursor in the set's order (before it when
  // `backward`; with `inclusive` the cursor's own row too): equal in the
  // terms before one and past it in that one, for each term in turn, the key
  // last. Null comes first ascending and last descending, as over SQLite;
  // going backward is going forward in the opposite order. The values go to
  // `parameters`.
  QString past(const Cursor& at, bool backward, bool inclusive, std::vector<Value>& parameters) const {
    QStringList equal;
    QStringList either;
    for (int i = 0; i < terms.size(); ++i) {
      const bool desc = (i < descending.size() && descending[i]) != backward;
      const std::optional<QString>& v = at.values[size_t(i)];
      QString past;
      QString same;
      if (!v) {
        same = terms[i] + QStringLiteral(" IS NULL");
        if (!desc) past = terms[i] + QStringLiteral(" IS NOT NULL");
      } else {
        parameters.push_back(Value(*v));
        const QString mark = QStringLiteral("$%1").arg(parameters.size());
        same = terms[i] + QStringLiteral(" = ") + mark;
        past = desc ? QStringLiteral("(%1 < %2 OR %1 IS NULL)").arg(terms[i], mark)
                    : terms[i] + QStringLiteral(" > ") + mark;
      }
      if (!past.isEmpty())
        either << (equal.isEmpty() ? past
                                   : QStringLiteral("(%1 AND %2)").arg(equal.join(QStringLiteral(" AND ")), past));
      equal << same;
    }
    parameters.push_back(Value(at.key));
    const QString op = backward ? (inclusive ? QStringLiteral(" <= ") : QStringLiteral(" < "))
                                : (inclusive ? QStringLiteral(" >= ") : QStringLiteral(" > "));
    const QString past = keyExpr() + op + keyMark(int(parameters.size()));
    either << (equal.isEmpty() ? past : QStringLiteral("(%1 AND %2)").arg(equal.join(QStringLiteral(" AND ")), past));
    return u'(' + either.join(QStringLiteral(" OR ")) + u')';
  }

  // The set's order, or its opposite.
  QString orderBy(bool backward) const {
    QString sql = QStringLiteral(" ORDER BY ");
    for (int i = 0; i < terms.size(); ++i) {
      const bool desc = (i < descending.size() && descending[i]) != backward;
      sql += terms[i] + (desc ? QStringLiteral(" DESC NULLS LAST, ") : QStringLiteral(" NULLS FIRST, "));
    }
    return sql + keyExpr() + (backward ? QStringLiteral(" DESC") : QString());
  }

  // The key and the sort values as text, as a page and the cursor read them.
  QString keySelect() const {
    QString sql = QStringLiteral("SELECT ") + keyExpr() + QStringLiteral("::text");
    for (const QString& c : columns) sql += QStringLiteral(", ") + c + QStringLiteral("::text");
    return sql;
  }

  // The keys after `after` (from the first when none), at most `limit`;
  // the statement's parameters go to `parameters`.
  QString page(const Cursor* after, int limit, std::vector<Value>& parameters) const {
    QString sql = keySelect() + QStringLiteral(" FROM ") + table;
    QStringList conditions;
    if (!filter.isEmpty()) conditions << u'(' + filter + u')';
    if (after) conditions << past(*after, false, false, parameters);
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return sql + orderBy(false) + QStringLiteral(" LIMIT ") + QString::number(limit);
  }

  // A row's key as the set keeps it: the key column's value, or a place
  // (block, item) packed into one number.
  qint64 keyOf(const QString& text) const {
    if (!keyColumn.isEmpty()) return text.toLongLong();
    const QStringList parts = QString(text).remove(u'(').remove(u')').split(u',');
    return parts.size() == 2 ? (parts[0].toLongLong() << 16) | (parts[1].toLongLong() & 0xffff) : 0;
  }
  QString keyText(qint64 key) const {
    if (!keyColumn.isEmpty()) return QString::number(key);
    return QStringLiteral("(%1,%2)").arg(key >> 16).arg(key & 0xffff);
  }

  // The keys of a page's rows, and the cursor after its last.
  std::vector<qint64> read(const ServerResult& r, Cursor& cursor) const {
    std::vector<qint64> keys;
    keys.reserve(size_t(r.rowCount()));
    for (int row = 0; row < r.rowCount(); ++row) keys.push_back(keyOf(r.text(row, 0)));
    if (const int last = r.rowCount() - 1; last >= 0) cursor = cursorAt(r, last);
    return keys;
  }
  // The cursor at a row of a statement that selects keySelect() first.
  Cursor cursorAt(const ServerResult& r, int row) const {
    Cursor cursor;
    cursor.key = r.text(row, 0);
    for (int c = 1; c <= columns.size(); ++c)
      cursor.values.push_back(r.isNull(row, c) ? std::nullopt : std::optional<QString>(r.text(row, c)));
    return cursor;
  }
};

}  // namespace

// A column's value as the local set gives a field of its Jet type (the
// server's column may be of another type in a table made elsewhere).
Value serverFieldValue(const ServerResult& r, int row, int column, int type) {
  if (r.isNull(row, column)) return Value::null();
  if (type == fieldtype::kCurrency) return Value::currency(currencyOfText(r.text(row, column)));
  const Value v = r.value(row, column);
  try {
    return convertForField(v, type, INT_MAX);
  } catch (const EngineError&) {
    return v;
  }
}

// ---------------------------------------------------------------------------
// The keys fetched in the background

// A thread with a connection of its own that reads the pages after a cursor
// until the table has given all its keys, handing each page over under the
// lock. Stopping cancels the statement under way, so that it ends at once
// even in the middle of a long sort.
class ServerKeyFetch {
 public:
  ServerKeyFetch(ServerAddress address, QString password, KeyQuery query, KeyQuery::Cursor from)
      : m_address(std::move(address)), m_password(std::move(password)), m_query(std::move(query)), m_cursor(std::move(from)) {
    m_thread = std::thread([this] { run(); });
  }
  ~ServerKeyFetch() { stop(); }

  void stop() {
    {
      std::unique_lock lock(m_mutex);
      m_stop = true;
      // The server may let a cancel go by (one that comes while the
      // statement is still being set up): it is sent again until the
      // statement has ended.
      while (m_running) {
        if (m_canceller) m_canceller->cancel();
        m_changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return !m_running; });
      }
    }
    if (m_thread.joinable()) m_thread.join();
  }

  struct Taken {
    std::vector<qint64> keys;
    bool done = false;             // the table has given all its keys
    std::exception_ptr error;      // the fetch stopped on this
  };
  // The keys fetched since the last call; with `wait`, waits for some
  // unless the fetch has ended.
  Taken take(bool wait) {
    std::unique_lock lock(m_mutex);
    if (wait) m_changed.wait(lock, [&] { return !m_keys.empty() || !m_running; });
    Taken t;
    t.keys.swap(m_keys);
    t.done = m_done;
    t.error = m_error;
    return t;
  }
  // Where to start again: after the last key handed over.
  KeyQuery::Cursor cursor() {
    std::lock_guard lock(m_mutex);
    return m_cursor;
  }
  bool hasCursor() {
    std::lock_guard lock(m_mutex);
    return !m_cursor.key.isEmpty();
  }

 private:
  void run() {
    try {
      ServerConnection conn(m_address, m_password);
      if (!m_query.filter.isEmpty()) prepareJetServerSession(conn);
      KeyQuery::Cursor cursor;
      bool stopped = false;
      {
        std::lock_guard lock(m_mutex);
        stopped = m_stop;
        m_canceller = conn.canceller();
        cursor = m_cursor;
      }
      for (int limit = kSecondPage; !stopped; limit = std::min(limit * 4, kLargestPage)) {
        {
          std::lock_guard lock(m_mutex);
          if (m_stop) break;
        }
        std::vector<Value> parameters;
        const QString sql = m_query.page(cursor.key.isEmpty() ? nullptr : &cursor, limit, parameters);
        const ServerResult r = conn.execute(sql, parameters);
        std::vector<qint64> keys = m_query.read(r, cursor);
        {
          std::lock_guard lock(m_mutex);
          if (m_stop) break;
          m_keys.insert(m_keys.end(), keys.begin(), keys.end());
          m_cursor = cursor;
          m_done = r.rowCount() < limit;
        }
        m_changed.notify_all();
        if (r.rowCount() < limit) break;
      }
    } catch (...) {
      std::lock_guard lock(m_mutex);
      if (!m_stop) m_error = std::current_exception();
    }
    finish();
  }
  void finish() {
    {
      std::lock_guard lock(m_mutex);
      m_running = false;
      // A fetch that ends short of the last key says why, so that nobody
      // waits for keys that will not come.
      if (!m_done && !m_error && !m_stop) m_error = std::make_exception_ptr(ServerError(Err::ServerConnectionLost, {}));
      // The canceller goes with the thread's connection.
      m_canceller.reset();
    }
    m_changed.notify_all();
  }

  const ServerAddress m_address;
  const QString m_password;
  const KeyQuery m_query;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  KeyQuery::Cursor m_cursor;           // after the last key handed over
  std::vector<qint64> m_keys;          // fetched, not yet taken
  bool m_done = false;
  bool m_running = true;
  bool m_stop = false;
  std::exception_ptr m_error;
  std::unique_ptr<ServerCanceller> m_canceller;
  std::thread m_thread;  // last: started once everything above is made
};

// ---------------------------------------------------------------------------
// The shared key set

struct ServerRecordsetShared : RecordKeys {
  ServerAddress address;
  QString password;
  std::shared_ptr<ServerConnection> conn;
  quint64 generation = 0;  // counts connections; prepared statements are per connection
  quint64 preparedGeneration = 0;
  QByteArray readStatement;
  QString table;  // as the server names it
  KeyQuery query;
  std::vector<RecordsetField> fields;
  QString readSql;  // xmin and every field of one row, by "$1" = key
  bool updatable = false;
  std::unique_ptr<Connection> rulesDb;  // for the fields' rules and defaults (FieldRules)

  std::unique_ptr<ServerKeyFetch> fetch;
  KeyQuery::Cursor firstCursor;  // after the first page, for a fetch that never handed anything over
  bool closed = false;
  // Counts what changes the records or their places through the set (writes,
  // reading the keys again): a search's answers kept from before are stale.
  quint64 changes = 0;

  ~ServerRecordsetShared() override { shutdown(); }

  ServerConnection& connection() {
    if (!conn || !conn->isOpen()) connectionLost();
    return *conn;
  }

  void prepareRead() {
    ServerConnection& c = connection();
    if (preparedGeneration == generation && !readStatement.isEmpty()) return;
    const QByteArray name = "qy_rs_read_" + QByteArray::number(++g_statementCounter);
    c.prepare(name, readSql);
    readStatement = name;
    preparedGeneration = generation;
  }

  FieldRules rules() {
    if (!rulesDb) rulesDb = std::make_unique<Connection>(QStringLiteral(":memory:"), false, true);
    return FieldRules(*rulesDb);
  }

  void startFetch(const KeyQuery::Cursor& from) { fetch = std::make_unique<ServerKeyFetch>(address, password, query, from); }

  // The first page, on the set's connection, and the fetch of the rest; the
  // keys known so far stay until the first page is there.
  void begin() {
    ++changes;
    std::vector<Value> parameters;
    const ServerResult r = connection().execute(query.page(nullptr, kFirstPage, parameters), parameters);
    fetch.reset();
    KeyQuery::Cursor cursor;
    keys = query.read(r, cursor);
    deleted.assign(keys.size(), 0);
    deletedCount = 0;
    added.clear();
    complete = r.rowCount() < kFirstPage;
    firstCursor = cursor;
    if (!complete) startFetch(cursor);
  }

  // Takes what the fetch has handed over; with `wait`, waits for some.
  // Returns the error the fetch stopped on, if any.
  std::exception_ptr absorb(bool wait) {
    if (complete || !fetch) return nullptr;
    ServerKeyFetch::Taken t = fetch->take(wait);
    if (!t.keys.empty()) {
      // Keys added through the set stay after the fetched ones (and one the
      // fetch meets again is not taken twice).
      std::vector<qint64> fresh;
      fresh.reserve(t.keys.size());
      for (qint64 k : t.keys)
        if (added.empty() || !added.count(k)) fresh.push_back(k);
      keys.insert(keys.end() - qsizetype(added.size()), fresh.begin(), fresh.end());
      deleted.insert(deleted.end() - qsizetype(added.size()), fresh.size(), 0);
    }
    if (t.done) {
      complete = true;
      fetch.reset();
      keys.shrink_to_fit();
      deleted.shrink_to_fit();
    }
    return t.error;
  }

  void fillTo(size_t count) override {
    while (!complete && keys.size() - added.size() < count) {
      if (!fetch) connectionLost();  // stopped by a lost connection; reconnect() goes on
      if (const std::exception_ptr e = absorb(true)) std::rethrow_exception(e);
    }
  }
  void refresh() { absorb(false); }

  // Where a stopped fetch goes on from.
  KeyQuery::Cursor resumeCursor() {
    if (fetch && fetch->hasCursor()) return fetch->cursor();
    return firstCursor;
  }

  void restartFetch() {
    if (complete) return;
    absorb(false);
    if (complete) return;
    const KeyQuery::Cursor from = resumeCursor();
    fetch.reset();
    startFetch(from);
  }

  void shutdown() {
    if (closed) return;
    closed = true;
    fetch.reset();
    if (conn && conn->isOpen() && !readStatement.isEmpty() && preparedGeneration == generation) {
      try {
        conn->execute(QStringLiteral("DEALLOCATE ") + QString::fromLatin1(readStatement));
      } catch (const EngineError& e) {
        // The statement goes with the session in any case; a destructor
        // may not throw.
        logDroppedError("ServerRecordset: its prepared statement could not be dropped", e);
      }
    }
  }
};

// ---------------------------------------------------------------------------
// Opening

std::shared_ptr<ServerRecordset> ServerRecordset::open(std::shared_ptr<ServerConnection> connection,
                                                       const QString& password, const QString& table,
                                                       const TableDef& def, const QString& keyColumn,
                                                       const ServerOrder& order) {
  if (!connection) throw engineError(Err::InvalidObject);
  auto shared = std::make_shared<ServerRecordsetShared>();
  shared->address = connection->address();
  shared->password = password;
  shared->conn = std::move(connection);
  shared->table = table;
  KeyQuery& q = shared->query;
  q.table = serverName(table);
  q.keyColumn = keyColumn.isEmpty() ? QString() : serverName(keyColumn);
  for (int i = 0; i < order.fields.size(); ++i) {
    const FieldDef* fd = def.field(order.fields[i]);
    if (!fd) throw engineError(Err::ItemNotInCollection, order.fields[i]);
    const QString column = q.table + u'.' + serverName(fd->name);
    const bool text = fd->type == fieldtype::kText || fd->type == fieldtype::kMemo;
    q.columns << column;
    q.terms << (text ? column + QStringLiteral(" COLLATE \"ja-x-icu\"") : column);
    q.descending << (i < order.descending.size() && order.descending[i]);
  }
  QStringList columns;
  for (const FieldDef& fd : def.fields) {
    shared->fields.push_back(RecordsetField::of(fd));
    columns << serverName(fd.name);
  }
  shared->readSql = QStringLiteral("SELECT xmin::text%1 FROM %2 WHERE %3 = %4")
                        .arg(columns.isEmpty() ? QString() : u", " + columns.join(QStringLiteral(", ")), q.table,
                             q.keyExpr(), q.keyMark(1));
  shared->updatable = !keyColumn.isEmpty();
  q.filter = order.filter;
  if (!q.filter.isEmpty()) prepareJetServerSession(*shared->conn);
  return start(shared);
}

std::shared_ptr<ServerRecordset> ServerRecordset::open(const ServerAddress& address, const QString& password,
                                                       const QString& table, const TableDef& def,
                                                       const QString& keyColumn, const ServerOrder& order) {
  return open(std::make_shared<ServerConnection>(address, password), password, table, def, keyColumn, order);
}

std::shared_ptr<ServerRecordset> ServerRecordset::start(std::shared_ptr<ServerRecordsetShared> shared) {
  shared->prepareRead();
  shared->begin();
  std::shared_ptr<ServerRecordset> rs(new ServerRecordset());
  rs->m_shared = std::move(shared);
  rs->stepTo(0, 1);
  return rs;
}

ServerRecordset::~ServerRecordset() = default;

// ---------------------------------------------------------------------------
// Fields and values

bool ServerRecordset::isOpen() const { return !m_closed && !m_shared->closed; }
int ServerRecordset::fieldCount() const { return int(m_shared->fields.size()); }
bool ServerRecordset::updatable() const { return m_shared->updatable; }
QString ServerRecordset::baseTable() const { return m_shared->table; }
bool ServerRecordset::isConnected() const { return m_shared->conn && m_shared->conn->isOpen(); }

const RecordsetField& ServerRecordset::field(int i) const {
  if (i < 0 || i >= fieldCount()) throw engineError(Err::NoItemAtIndex);
  return m_shared->fields[size_t(i)];
}

ServerRecordset::Row ServerRecordset::readRow(qint64 key) {
  m_shared->prepareRead();
  const ServerResult r =
      m_shared->connection().executePrepared(m_shared->readStatement, {Value(m_shared->query.keyText(key))});
  if (r.rowCount() == 0) recordDeleted();  // by another user
  Row row;
  row.version = r.text(0, 0);
  for (int i = 0; i < fieldCount(); ++i)
    row.values.push_back(serverFieldValue(r, 0, i + 1, m_shared->fields[size_t(i)].type));
  return row;
}

void ServerRecordset::load() {
  const qint64 key = currentKey();
  if (m_loaded && m_loadedKey == key) return;
  if (m_shared->deleted[size_t(m_pos)]) recordDeleted();
  m_current = readRow(key);
  m_loadedKey = key;
  m_loaded = true;
}

Value ServerRecordset::value(int i) {
  check();
  field(i);
  if (m_editMode != EditMode::None) return m_buffer[size_t(i)];
  requireCurrent();
  load();
  return m_current.values[size_t(i)];
}

void ServerRecordset::setValue(int i, const Value& v) {
  check();
  const RecordsetField& f = field(i);
  if (m_editMode == EditMode::None) notInEdit();
  if (!f.updatable() || f.def.isCounter()) throw engineError(Err::FieldNotUpdatable, f.name);
  m_buffer[size_t(i)] = convertForField(v, f.type, f.size);
  m_touched[size_t(i)] = 1;
}

// ---------------------------------------------------------------------------
// Moves

RecordKeys& ServerRecordset::keys() const { return *m_shared; }

// The pages the background fetch has handed over since.
void ServerRecordset::refreshKeys() const { m_shared->refresh(); }

// ---------------------------------------------------------------------------
// Editing

void ServerRecordset::addNew() {
  check();
  if (!m_shared->updatable) readOnlySet();
  std::vector<Value> buffer(size_t(fieldCount()), Value::null());
  FieldRules rules = m_shared->rules();
  for (int i = 0; i < fieldCount(); ++i) {
    const FieldDef& def = m_shared->fields[size_t(i)].def;
    // Counters are numbered by the server when the record is written.
    if (def.isCounter()) continue;
    QString expr = def.defaultValue.trimmed();
    if (expr.startsWith(u'=')) expr = expr.mid(1).trimmed();
    if (expr.compare(QLatin1String("GenUniqueId()"), Qt::CaseInsensitive) == 0) {
      // A random number no record of the table has in this field.
      for (;;) {
        const qint32 n = qint32(QRandomGenerator::global()->bounded(1, std::numeric_limits<qint32>::max()));
        const ServerResult r = m_shared->connection().execute(
            QStringLiteral("SELECT 1 FROM %1 WHERE %2 = $1").arg(m_shared->query.table, serverName(def.name)),
            {Value(QString::number(n))});
        if (r.rowCount() == 0) {
          buffer[size_t(i)] = convertForField(Value::int32(n), def.type, def.size);
          break;
        }
      }
      continue;
    }
    buffer[size_t(i)] = rules.defaultFor(m_shared->table, def);
  }
  m_buffer = std::move(buffer);
  m_touched.assign(size_t(fieldCount()), 0);
  m_editVersion.clear();
  m_editMode = EditMode::Add;
}

void ServerRecordset::edit() {
  check();
  if (!m_shared->updatable) readOnlySet();
  requireCurrent();
  // The edit is checked against the record as it was read when it became
  // current (as the user saw it), not as it is now: a change another user
  // made while this one was typing is a conflict, never written over.
  load();
  m_buffer = m_current.values;
  m_editVersion = m_current.version;
  m_touched.assign(size_t(fieldCount()), 0);
  m_editMode = EditMode::InProgress;
}

void ServerRecordset::cancelUpdate() {
  check();
  if (m_editMode == EditMode::None) notInEdit();
  m_editMode = EditMode::None;
  m_buffer.clear();
  m_touched.clear();
  // What is read next is the record as it is now: an edit begun after this
  // one is checked against that.
  m_loaded = false;
}

void ServerRecordset::reload() {
  check();
  if (m_editMode != EditMode::None) cancelUpdate();
  requireCurrent();
  m_loaded = false;
  m_rowCache.reset();
  load();
}

namespace {

// The outcome of a transaction whose COMMIT got no answer: "committed",
// "aborted" or "in progress" (its session not yet ended on the server).
QString transactionStatus(ServerConnection& c, const QString& transaction) {
  const ServerResult r = c.execute(QStringLiteral("SELECT pg_xact_status($1::xid8)"), {Value(transaction)});
  return r.rowCount() == 1 && !r.isNull(0, 0) ? r.text(0, 0) : QString();
}

}  // namespace

void ServerRecordset::update(bool force) {
  check();
  if (m_editMode == EditMode::None) notInEdit();
  ServerRecordsetShared& s = *m_shared;
  const bool adding = m_editMode == EditMode::Add;
  const qint64 key = adding ? 0 : currentKey();
  FieldRules rules = s.rules();
  for (int i = 0; i < fieldCount(); ++i) {
    const RecordsetField& f = s.fields[size_t(i)];
    if (f.updatable() && !f.def.isCounter()) rules.check(f.def, f.name, m_buffer[size_t(i)]);
  }
  ServerConnection& conn = s.connection();

  const auto finished = [&](qint64 written) {
    ++s.changes;
    if (adding) {
      s.append(written);
      m_lastModifiedIndex = qint64(s.keys.size()) - 1;
    } else {
      m_lastModifiedIndex = m_pos;
    }
    m_lastModified = written;
    m_editMode = EditMode::None;
    m_buffer.clear();
    m_touched.clear();
    m_loaded = false;
    m_rowCache.reset();
    m_pending.reset();
  };

  if (m_pending) {
    const PendingCommit p = *m_pending;
    const bool same = !p.deletion && p.mode == m_editMode && (adding || p.key == key);
    if (same) {
      const QString status = transactionStatus(conn, p.transaction);
      if (status == QLatin1String("committed")) return finished(p.key);
      if (status != QLatin1String("aborted")) connectionLost();  // not settled yet on the server
    }
    m_pending.reset();
  }

  std::vector<Value> parameters;
  QString sql;
  if (adding) {
    QStringList cols, marks;
    for (int i = 0; i < fieldCount(); ++i) {
      const RecordsetField& f = s.fields[size_t(i)];
      // A field left Null and untouched gets the server's default.
      if (!f.updatable() || f.def.isCounter() || (!m_touched[size_t(i)] && m_buffer[size_t(i)].isNull())) continue;
      cols << serverName(f.sourceColumn);
      parameters.push_back(m_buffer[size_t(i)]);
      marks << QStringLiteral("$%1").arg(parameters.size());
    }
    sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(s.query.table)
                         : QStringLiteral("INSERT INTO %1(%2) VALUES (%3)")
                               .arg(s.query.table, cols.join(u','), marks.join(u','));
    sql += QStringLiteral(" RETURNING %1::text, pg_current_xact_id()::text").arg(s.query.keyExpr());
  } else {
    QStringList sets;
    for (int i = 0; i < fieldCount(); ++i) {
      const RecordsetField& f = s.fields[size_t(i)];
      if (!f.updatable() || !m_touched[size_t(i)]) continue;
      parameters.push_back(m_buffer[size_t(i)]);
      sets << serverName(f.sourceColumn) + QStringLiteral(" = $%1").arg(parameters.size());
    }
    if (sets.isEmpty()) return finished(key);
    parameters.push_back(Value(s.query.keyText(key)));
    sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = %4")
              .arg(s.query.table, sets.join(QStringLiteral(", ")), s.query.keyExpr(), s.query.keyMark(int(parameters.size())));
    if (!force) {
      parameters.push_back(Value(m_editVersion));
      sql += QStringLiteral(" AND xmin = $%1::xid").arg(parameters.size());
    }
    sql += QStringLiteral(" RETURNING %1::text, pg_current_xact_id()::text").arg(s.query.keyExpr());
  }

  // One transaction, so that a commit without an answer can be looked up.
  ServerTransaction t(conn);
  const ServerResult r = conn.execute(sql, parameters);
  if (r.rowCount() == 0) {
    const ServerResult there = conn.execute(
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = %3").arg(s.query.table, s.query.keyExpr(), s.query.keyMark(1)),
        {Value(s.query.keyText(key))});
    if (there.rowCount() == 0) recordDeleted();
    throw ServerError(Err::ServerWriteConflict, {});
  }
  const qint64 written = s.query.keyOf(r.text(0, 0));
  m_pending = PendingCommit{r.text(0, 1), m_editMode, written, false};
  t.commit();
  finished(written);
}

void ServerRecordset::deleteRecord() {
  check();
  if (!m_shared->updatable) readOnlySet();
  leaveEdit();
  requireCurrent();
  ServerRecordsetShared& s = *m_shared;
  const qint64 key = currentKey();
  ServerConnection& conn = s.connection();
  const auto finished = [&] {
    ++s.changes;
    s.markDeleted(size_t(m_pos));
    m_loaded = false;
    m_rowCache.reset();
    m_pending.reset();
  };
  if (m_pending) {
    const PendingCommit p = *m_pending;
    if (p.deletion && p.key == key) {
      const QString status = transactionStatus(conn, p.transaction);
      if (status == QLatin1String("committed")) return finished();
      if (status != QLatin1String("aborted")) connectionLost();
    }
    m_pending.reset();
  }
  // The version the record had when it was read.
  load();
  ServerTransaction t(conn);
  const ServerResult r = conn.execute(
      QStringLiteral("DELETE FROM %1 WHERE %2 = %3 AND xmin = $2::xid RETURNING pg_current_xact_id()::text")
          .arg(s.query.table, s.query.keyExpr(), s.query.keyMark(1)),
      {Value(s.query.keyText(key)), Value(m_current.version)});
  if (r.rowCount() == 0) {
    const ServerResult there = conn.execute(
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = %3").arg(s.query.table, s.query.keyExpr(), s.query.keyMark(1)),
        {Value(s.query.keyText(key))});
    m_loaded = false;  // read afresh next time: it changed
    if (there.rowCount() == 0) recordDeleted();
    throw ServerError(Err::ServerWriteConflict, {});
  }
  m_pending = PendingCommit{r.text(0, 0), EditMode::None, key, true};
  t.commit();
  finished();
}

QByteArray ServerRecordset::lastModified() const {
  return m_shared->bookmarkOfKey(m_lastModified, m_lastModifiedIndex);
}

// ---------------------------------------------------------------------------

std::shared_ptr<Recordset> ServerRecordset::clone() const {
  check();
  std::shared_ptr<ServerRecordset> rs(new ServerRecordset());
  rs->m_shared = m_shared;
  rs->m_pos = -1;
  return rs;
}

void ServerRecordset::requery() {
  check();
  m_shared->connection();  // without one the edit and the keys stay as they are
  leaveEdit();
  m_shared->begin();
  m_lastModifiedIndex = -1;
  m_rowCache.reset();
  stepTo(0, 1);
}

void ServerRecordset::reconnect(std::shared_ptr<ServerConnection> connection) {
  check();
  if (!connection) connection = std::make_shared<ServerConnection>(m_shared->address, m_shared->password);
  ServerRecordsetShared& s = *m_shared;
  if (!s.query.filter.isEmpty()) prepareJetServerSession(*connection);
  s.conn = std::move(connection);
  ++s.generation;
  m_loaded = false;
  m_rowCache.reset();
  s.restartFetch();
}

Value ServerRecordset::getRows(qint64 rows) {
  return takeRows(rows, [this] {
    load();
    return m_current.values;
  });
}

void ServerRecordset::close() {
  m_closed = true;
  m_rowCache.reset();
  // The last of the clones ends the fetch and the set's statements.
  if (m_shared.use_count() == 1) m_shared->shutdown();
}

qint64 ServerRecordset::memoryBytes() const {
  return qint64(m_shared->keys.capacity() * sizeof(qint64) + m_shared->deleted.capacity() +
                m_shared->added.size() * 2 * sizeof(qint64));
}

// ---------------------------------------------------------------------------
// The keys as a list

Value ServerRecordset::valueAt(qint64 index, int i) {
  check();
  field(i);
  const qint64 key = keyAt(index);
  if (m_shared->deleted[size_t(index)]) recordDeleted();
  if (!m_rowCache || m_rowCache->first != key) m_rowCache.emplace(key, readRow(key).values);
  return m_rowCache->second[size_t(i)];
}

}  // namespace qy

namespace qy {

// ---------------------------------------------------------------------------
// Searches asked of the server
//
// A search's hint says which text a record must hold to pass; the server is
// asked for the records whose fields hold it, in the set's order from the
// record the search starts at, a few at a time, and only those are tested
// (by the search's own test, so that what is found is what a pass over
// every record finds). The condition asked must never leave out a record
// the test passes: where the server's comparison could differ from the
// test's, the search reads every record instead.
//
// Records added through the set stand after all the others in its keys,
// whatever the order; they are tested one by one.

namespace {

// The longest part of a sought text written into the server's expression;
// the test decides on the rest.
constexpr int kSoughtCharacters = 32;
// Records asked for at a time: few at first (a match is often near), then
// more.
constexpr int kFirstCandidates = 16;
constexpr int kMostCandidates = 4096;

bool isText(int type) {
  return type == fieldtype::kText || type == fieldtype::kMemo;
}

}  // namespace

std::optional<ServerRecordset::Search> ServerRecordset::searchOf(const std::vector<int>& fields,
                                                                 const TextHint* hint) const {
  if (!m_searchOnServer || !hint || !hint->match || m_shared->query.keyColumn.isEmpty()) return std::nullopt;
  const TextMatch& match = *hint->match;
  Search search;
  if (match.mode() == TextMatch::Text) {
    const std::optional<QString> regex = jetsql::foldedTextRegex(match.sought(), kSoughtCharacters);
    if (!regex) return std::nullopt;
    search.parameters.push_back(Value(*regex));
  } else {
    if (match.sought().isEmpty()) return std::nullopt;
    search.parameters.push_back(Value(match.sought()));
  }
  const QString pattern = QStringLiteral("$%1").arg(search.parameters.size());
  QStringList texts;
  for (const TextHint::Text& text : hint->texts) {
    // A match in the text the test sees (trailing separators removed) is a
    // match in the joined text, but for a match that ends in a kana which a
    // sound mark starting the separator would join with.
    if (match.mode() == TextMatch::Text && !text.separator.isEmpty() &&
        jetsql::isSoundMark(jetsql::foldChar(text.separator.toUcs4().value(0))))
      return std::nullopt;
    QStringList parts;
    for (int p : text.parts) {
      if (p < 0 || size_t(p) >= fields.size()) return std::nullopt;
      const RecordsetField& f = field(fields[size_t(p)]);
      if (!isText(f.type) || !f.updatable()) return std::nullopt;
      parts << serverName(f.sourceColumn) + QStringLiteral("::text");
    }
    if (parts.isEmpty()) continue;
    QString joined = parts.first();
    if (parts.size() > 1) {
      search.parameters.push_back(Value(text.separator));
      const QString separator = QStringLiteral(" || $%1 || ").arg(search.parameters.size());
      for (QString& part : parts) part = QStringLiteral("coalesce(%1, '')").arg(part);
      joined = u'(' + parts.join(separator) + u')';
    }
    texts << joined;
  }
  // The texts are looked at in one go, joined by a line break (a match
  // across one is only a record tested in vain): the server's regular
  // expressions take about as long to start on a text as to read it.
  QString subject;
  if (texts.size() == 1) {
    subject = texts.first();
  } else {
    for (QString& text : texts) text = QStringLiteral("coalesce(%1, '')").arg(text);
    subject = u'(' + texts.join(QStringLiteral(" || chr(10) || ")) + u')';
  }
  if (texts.isEmpty())
    search.condition = QStringLiteral("false");
  else
    search.condition = match.mode() == TextMatch::Text ? QStringLiteral("%1 ~ %2").arg(subject, pattern)
                                                       : QStringLiteral("strpos(%1, %2) > 0").arg(subject, pattern);
  for (int f : fields) search.columns += QStringLiteral(", ") + serverName(field(f).sourceColumn);
  return search;
}

// Whether the record at `index` passes the test, read by its key.
bool ServerRecordset::testAt(qint64 index, const std::vector<int>& fields, const ScanTest& test) {
  if (isDeletedAt(index)) return false;
  std::vector<Value> values;
  try {
    for (int f : fields) values.push_back(valueAt(index, f));
  } catch (const EngineError& e) {
    if (e.number() == 3167) return false;  // deleted by another user
    throw;
  }
  ScanRow row(typesOf(fields));
  row.set(std::move(values));
  return test(row.data());
}

// The place of `key` among the fetched keys from `from` on (fetching as far
// as needed) or back; -1 when it is not there (a record another user added
// or moved since the keys were fetched, which a pass over the keys would
// not meet there either).
qint64 ServerRecordset::locate(qint64 key, qint64 from, bool backward) {
  ServerRecordsetShared& s = *m_shared;
  if (backward) {
    for (qint64 i = std::min<qint64>(from, qint64(s.keys.size()) - 1); i >= 0; --i)
      if (s.keys[size_t(i)] == key) return i;
    return -1;
  }
  for (qint64 i = from;;) {
    const qint64 fetched = qint64(s.keys.size() - s.added.size());
    if (i < fetched) {
      const auto begin = s.keys.begin() + i, end = s.keys.begin() + fetched;
      if (const auto at = std::find(begin, end, key); at != end) return qint64(at - s.keys.begin());
    }
    if (s.complete) return -1;
    i = std::max(i, fetched);
    s.fillTo(size_t(fetched) + 1);
  }
}

// What the server answered a search, kept for the search that goes on
// from where it stopped (find next): the records asked for and not yet
// tested, and where the server's answer goes on. Only for the same search,
// soon after and with nothing written through the set in between.
struct ServerRecordset::SearchCache {
  QString signature;  // the statement's condition, columns and values
  bool backward = false;
  qint64 next = 0;  // the place the search goes on from
  quint64 changes = 0;
  QElapsedTimer age;
  struct Candidate {
    qint64 key;
    std::vector<Value> values;
  };
  std::deque<Candidate> candidates;
  KeyQuery::Cursor cursor;
  bool inclusive = true;  // the cursor's own record not yet asked for
  bool exhausted = false;
  int limit = kFirstCandidates;
};

namespace {

// How long a search's answers are kept for the search that goes on.
constexpr qint64 kCacheMs = 10000;

}  // namespace

// The first record from `from` on (or back) that passes the test, among
// the keys fetched from the server (not those added through the set);
// nothing when the server cannot place the search's start (its record and
// the ones beside it gone).
std::optional<qint64> ServerRecordset::findOnServer(const Search& search, qint64 from, bool backward,
                                                    const std::vector<int>& fields, const ScanTest& test) {
  ServerRecordsetShared& s = *m_shared;
  const KeyQuery& q = s.query;
  const int step = backward ? -1 : 1;
  QString signature = search.condition + u'\x1f' + search.columns;
  for (const Value& v : search.parameters) signature += u'\x1f' + v.toText();
  for (int f : fields) signature += u'\x1f' + QString::number(f);
  SearchCache* c = m_searchCache.get();
  // A search that goes on from at or past where the last one stopped can
  // take up its answers; the records before its start are passed over.
  if (!c || c->signature != signature || c->backward != backward || (backward ? from > c->next : from < c->next) ||
      c->changes != s.changes || c->age.elapsed() > kCacheMs) {
    // Where the search starts in the server's order: the record at `from`
    // itself (a set in key order needs only its key), or the nearest live
    // one whose sort values the server still has.
    m_searchCache.reset();
    KeyQuery::Cursor cursor;
    if (q.columns.isEmpty()) {
      cursor.key = q.keyText(s.keys[size_t(from)]);
    } else {
      const auto fetched = [&] { return qint64(s.keys.size() - s.added.size()); };
      for (int tries = 0;; from += step) {
        if (!backward) s.fillTo(size_t(from) + 1);
        if (from < 0 || from >= fetched()) return -1;
        if (s.deleted[size_t(from)]) continue;
        if (tries++ == 8) return std::nullopt;
        const ServerResult r = s.connection().execute(
            q.keySelect() + QStringLiteral(" FROM %1 WHERE %2 = %3").arg(q.table, q.keyExpr(), q.keyMark(1)),
            {Value(q.keyText(s.keys[size_t(from)]))});
        if (r.rowCount() == 1) {
          cursor = q.cursorAt(r, 0);
          break;
        }
      }
    }
    m_searchCache = std::make_unique<SearchCache>();
    c = m_searchCache.get();
    c->signature = signature;
    c->backward = backward;
    c->cursor = std::move(cursor);
    c->next = from;
    c->changes = s.changes;
    c->age.start();
  }
  const std::vector<int> types = typesOf(fields);
  ScanRow row(types);
  const int first = 1 + int(q.columns.size());  // the pass's fields in a row
  // A failure on the way (the test's, a lost connection) stops the search
  // here: one begun again asks afresh, nothing of this answer taken as seen.
  try {
    for (qint64& pos = c->next;;) {
      while (!c->candidates.empty()) {
        SearchCache::Candidate candidate = std::move(c->candidates.front());
        c->candidates.pop_front();
        if (s.added.count(candidate.key)) continue;
        const qint64 at = locate(candidate.key, pos, backward);
        if (at < 0) continue;
        pos = at + step;
        if (s.deleted[size_t(at)] || (backward ? at > from : at < from)) continue;
        row.set(std::move(candidate.values));
        if (test(row.data())) return at;
      }
      if (c->exhausted) {
        m_searchCache.reset();
        return -1;
      }
      std::vector<Value> parameters = search.parameters;
      QStringList where{search.condition, q.past(c->cursor, backward, c->inclusive, parameters)};
      if (!q.filter.isEmpty()) where.prepend(u'(' + q.filter + u')');
      const ServerResult r = s.connection().execute(
          q.keySelect() + search.columns + QStringLiteral(" FROM ") + q.table + QStringLiteral(" WHERE ") +
              where.join(QStringLiteral(" AND ")) + q.orderBy(backward) + QStringLiteral(" LIMIT %1").arg(c->limit),
          parameters);
      for (int i = 0; i < r.rowCount(); ++i) {
        SearchCache::Candidate candidate{q.keyOf(r.text(i, 0)), {}};
        for (size_t k = 0; k < fields.size(); ++k)
          candidate.values.push_back(serverFieldValue(r, i, first + int(k), types[k]));
        c->candidates.push_back(std::move(candidate));
      }
      c->exhausted = r.rowCount() < c->limit;
      if (r.rowCount() > 0) c->cursor = q.cursorAt(r, r.rowCount() - 1);
      c->inclusive = false;
      c->limit = std::min(c->limit * 4, kMostCandidates);
    }
  } catch (...) {
    m_searchCache.reset();
    throw;
  }
}

qint64 ServerRecordset::findRecord(qint64 from, bool backward, const std::vector<int>& fields, const ScanTest& test,
                                   const TextHint* hint) {
  check();
  for (int f : fields) field(f);
  const std::optional<Search> search = searchOf(fields, hint);
  if (!search) return findRecordByRecord(from, backward, fields, test);
  ServerRecordsetShared& s = *m_shared;
  if (from < 0) return -1;
  refreshKeys();
  // The records added through the set follow all the others: with some,
  // every key is fetched first so that their places stay put.
  if (!s.added.empty()) s.fillAll();
  if (!s.complete) s.fillTo(size_t(from) + 1);
  const qint64 count = qint64(s.keys.size());
  if (from >= count) return -1;
  const qint64 tail = count - qint64(s.added.size());  // the first added record
  // The added records from `from` on (or back), one by one.
  const auto testAdded = [&]() -> qint64 {
    for (qint64 i = from; backward ? i >= tail : i < count; i += backward ? -1 : 1)
      if (testAt(i, fields, test)) return i;
    return -1;
  };
  if (backward && from >= tail) {
    if (const qint64 found = testAdded(); found >= 0) return found;
    from = tail - 1;
  }
  if (from < tail && from >= 0) {
    const std::optional<qint64> found = findOnServer(*search, from, backward, fields, test);
    if (!found) return findRecordByRecord(from, backward, fields, test);
    if (*found >= 0 || backward) return *found;
    from = tail;
  }
  return backward ? -1 : testAdded();
}

std::vector<qint64> ServerRecordset::findAllRecords(const std::vector<int>& fields, const ScanTest& test,
                                                    const TextHint* hint) {
  check();
  for (int f : fields) field(f);
  const std::optional<Search> search = searchOf(fields, hint);
  if (!search) return findAllRecordsByRecord(fields, test);
  ServerRecordsetShared& s = *m_shared;
  s.fillAll();
  const KeyQuery& q = s.query;
  const ServerResult r = s.connection().execute(
      q.keySelect() + search->columns + QStringLiteral(" FROM ") + q.table + QStringLiteral(" WHERE ") +
          (q.filter.isEmpty() ? QString() : u'(' + q.filter + QStringLiteral(") AND ")) + search->condition +
          q.orderBy(false),
      search->parameters);
  const std::vector<int> types = typesOf(fields);
  ScanRow row(types);
  const int first = 1 + int(q.columns.size());
  const qint64 tail = qint64(s.keys.size() - s.added.size());
  // Every key is here: each record found is placed by its key at once
  // (wherever it stands, should it have moved since the keys were fetched).
  std::unordered_map<qint64, qint64> placeOf;
  placeOf.reserve(size_t(tail));
  for (qint64 i = 0; i < tail; ++i) placeOf.emplace(s.keys[size_t(i)], i);
  std::vector<qint64> out;
  for (int i = 0; i < r.rowCount(); ++i) {
    const auto place = placeOf.find(q.keyOf(r.text(i, 0)));
    if (place == placeOf.end()) continue;  // added through the set, or by another user since
    const qint64 at = place->second;
    if (s.deleted[size_t(at)]) continue;
    std::vector<Value> values;
    for (size_t k = 0; k < fields.size(); ++k) values.push_back(serverFieldValue(r, i, first + int(k), types[k]));
    row.set(std::move(values));
    if (test(row.data())) out.push_back(at);
  }
  for (qint64 i = tail; i < qint64(s.keys.size()); ++i)
    if (testAt(i, fields, test)) out.push_back(i);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qy
