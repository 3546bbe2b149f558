#include "engine/server/ServerSnapshot.h"

#include "engine/EngineErrors.h"
#include "engine/JetSqlServer.h"
#include "engine/server/ServerError.h"
#include "engine/server/ServerRecordset.h"

#include <algorithm>
#include <atomic>
#include <numeric>

namespace qy {

namespace {

[[noreturn]] void readOnlySet() {
  throw engineError(Err::ReadOnlyObject);
}
[[noreturn]] void notInEdit() {
  throw engineError(Err::UpdateWithoutEdit);
}

// Rows are read this many at a time; the last pages read are kept, enough
// for the screens of a list around the current record.
constexpr int kPageRows = 256;
constexpr size_t kKeptPages = 8;

// Cursor names are per session; sets sharing one connection need their own.
std::atomic<quint64> g_cursorCounter{0};

}  // namespace

// What clones of one snapshot share: the connection, the cursor holding the
// rows, the row numbers (as keys) and the pages read.
struct ServerSnapshotShared : RecordKeys {
  ServerAddress address;
  QString password;
  std::shared_ptr<ServerConnection> conn;
  QString sql;
  TableDef table;
  QString cursor;  // empty while none is open
  std::vector<RecordsetField> fields;
  struct Page {
    qint64 first = 0;  // the index of its first row
    std::vector<std::vector<Value>> rows;
    quint64 used = 0;
  };
  std::vector<Page> pages;
  quint64 uses = 0;
  bool closed = false;

  ~ServerSnapshotShared() override { shutdown(); }

  // Every row is counted when the statement runs: there is nothing to fetch.
  void fillTo(size_t) override {}

  ServerConnection& connection() {
    if (!conn || !conn->isOpen()) throw ServerError(Err::ServerConnectionLost, {});
    return *conn;
  }

  // Runs the statement into a new cursor, counts its rows and reads the
  // first page (which also names and types the columns, rows or none).
  void run() {
    ServerConnection& c = connection();
    prepareJetServerSession(c);
    dropCursor();
    const QString name = QStringLiteral("qy_snapshot_%1").arg(++g_cursorCounter);
    c.execute(QStringLiteral("DECLARE %1 SCROLL CURSOR WITH HOLD FOR ").arg(name) + sql);
    cursor = name;
    const qint64 count = c.execute(QStringLiteral("MOVE FORWARD ALL IN ") + cursor).affectedRows();
    pages.clear();
    keys.resize(size_t(count));
    std::iota(keys.begin(), keys.end(), qint64(1));
    deleted.assign(keys.size(), 0);
    deletedCount = 0;
    added.clear();
    complete = true;
    const ServerResult first = fetch(0);
    fields.clear();
    for (int col = 0; col < first.columnCount(); ++col) {
      RecordsetField f;
      f.name = first.columnName(col);
      f.type = 0;
      // A column that shows a field (by its name) reads as that field; it
      // is no column of a table the set could write.
      if (const FieldDef* fd = table.field(f.name)) {
        f = RecordsetField::of(*fd);
        f.name = first.columnName(col);
        f.sourceColumn.clear();
      }
      fields.push_back(f);
    }
    keep(0, first);
  }

  ServerResult fetch(qint64 firstIndex) {
    ServerConnection& c = connection();
    c.execute(QStringLiteral("MOVE ABSOLUTE %1 IN %2").arg(firstIndex).arg(cursor));
    return c.execute(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(kPageRows).arg(cursor));
  }

  const std::vector<std::vector<Value>>& keep(qint64 first, const ServerResult& r) {
    Page p;
    p.first = first;
    p.used = ++uses;
    for (int row = 0; row < r.rowCount(); ++row) {
      std::vector<Value> values;
      values.reserve(fields.size());
      for (int col = 0; col < int(fields.size()); ++col) {
        const int type = fields[size_t(col)].type;
        values.push_back(type == 0 ? r.value(row, col) : serverFieldValue(r, row, col, type));
      }
      p.rows.push_back(std::move(values));
    }
    if (pages.size() >= kKeptPages)
      pages.erase(
          std::min_element(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.used < b.used; }));
    pages.push_back(std::move(p));
    return pages.back().rows;
  }

  const std::vector<Value>& row(qint64 index) {
    const qint64 first = index / kPageRows * kPageRows;
    for (Page& p : pages) {
      if (p.first != first) continue;
      p.used = ++uses;
      if (size_t(index - first) >= p.rows.size()) throw engineError(Err::NoCurrentRecord);
      return p.rows[size_t(index - first)];
    }
    const std::vector<std::vector<Value>>& rows = keep(first, fetch(first));
    if (size_t(index - first) >= rows.size()) throw engineError(Err::NoCurrentRecord);
    return rows[size_t(index - first)];
  }

  void dropCursor() {
    if (cursor.isEmpty()) return;
    const QString name = std::exchange(cursor, QString());
    if (!conn || !conn->isOpen()) return;  // it went with the session
    try {
      conn->execute(QStringLiteral("CLOSE ") + name);
    } catch (const EngineError& e) {
      // The cursor goes with the session in any case; until then it only
      // takes room on the server.
      logDroppedError("ServerSnapshot: its cursor could not be closed", e);
    }
  }

  void shutdown() {
    if (closed) return;
    closed = true;
    pages.clear();
    dropCursor();
  }
};

std::shared_ptr<ServerSnapshot> ServerSnapshot::open(std::shared_ptr<ServerConnection> connection,
                                                     const QString& password, const QString& sql,
                                                     const TableDef& table) {
  if (!connection) throw engineError(Err::InvalidObject);
  auto shared = std::make_shared<ServerSnapshotShared>();
  shared->address = connection->address();
  shared->password = password;
  shared->conn = std::move(connection);
  shared->sql = sql;
  shared->table = table;
  shared->run();
  std::shared_ptr<ServerSnapshot> rs(new ServerSnapshot());
  rs->m_shared = std::move(shared);
  rs->stepTo(0, 1);
  return rs;
}

ServerSnapshot::~ServerSnapshot() = default;

RecordKeys& ServerSnapshot::keys() const {
  return *m_shared;
}
bool ServerSnapshot::isOpen() const {
  return !m_closed && !m_shared->closed;
}
bool ServerSnapshot::isConnected() const {
  return m_shared->conn && m_shared->conn->isOpen();
}
int ServerSnapshot::fieldCount() const {
  return int(m_shared->fields.size());
}

const RecordsetField& ServerSnapshot::field(int i) const {
  if (i < 0 || i >= fieldCount()) throw engineError(Err::NoItemAtIndex);
  return m_shared->fields[size_t(i)];
}

const std::vector<Value>& ServerSnapshot::row(qint64 index) {
  return m_shared->row(index);
}

Value ServerSnapshot::value(int i) {
  check();
  field(i);
  requireCurrent();
  return row(m_pos)[size_t(i)];
}

Value ServerSnapshot::valueAt(qint64 index, int i) {
  check();
  field(i);
  keyAt(index);
  return row(index)[size_t(i)];
}

void ServerSnapshot::setValue(int i, const Value&) {
  check();
  field(i);
  notInEdit();
}

void ServerSnapshot::addNew() {
  check();
  readOnlySet();
}

void ServerSnapshot::edit() {
  check();
  readOnlySet();
}

void ServerSnapshot::update() {
  check();
  notInEdit();
}

void ServerSnapshot::cancelUpdate() {
  check();
  notInEdit();
}

void ServerSnapshot::deleteRecord() {
  check();
  readOnlySet();
}

QByteArray ServerSnapshot::lastModified() const {
  throw engineError(Err::NoCurrentRecord);
}

std::shared_ptr<Recordset> ServerSnapshot::clone() const {
  check();
  std::shared_ptr<ServerSnapshot> rs(new ServerSnapshot());
  rs->m_shared = m_shared;
  rs->m_pos = -1;
  return rs;
}

void ServerSnapshot::requery() {
  check();
  m_shared->run();
  stepTo(0, 1);
}

void ServerSnapshot::reconnect() {
  check();
  ServerSnapshotShared& s = *m_shared;
  auto connection = std::make_shared<ServerConnection>(s.address, s.password);
  s.dropCursor();  // closed on the old session where it still runs
  s.conn = std::move(connection);
  const qint64 at = m_pos;
  s.run();
  // The same place, as far as the rows run to.
  stepTo(qBound<qint64>(0, at, qMax<qint64>(0, qint64(s.keys.size()) - 1)), 1);
}

Value ServerSnapshot::getRows(qint64 rows) {
  return takeRows(rows, [this] { return row(m_pos); });
}

void ServerSnapshot::close() {
  m_closed = true;
  // The last of the clones ends the cursor.
  if (m_shared.use_count() == 1) m_shared->shutdown();
}

qint64 ServerSnapshot::memoryBytes() const {
  qint64 pageValues = 0;
  for (const auto& p : m_shared->pages) pageValues += qint64(p.rows.size() * m_shared->fields.size());
  return qint64(m_shared->keys.capacity() * sizeof(qint64) + m_shared->deleted.capacity()) +
         pageValues * qint64(sizeof(Value));
}

}  // namespace qy
