#include "document/PrintHistory.h"

#include "engine/Database.h"
#include "engine/JetSql.h"
#include "engine/Recordset.h"

#include <limits>

namespace qy {

const QString PrintHistory::kTable = QStringLiteral("QySysPrintHistory");

namespace {

// The field a job's records are titled by: the one asked for, else the first
// text field, else none (-1).
int titleFieldOf(const Recordset& rs, const QString& wanted) {
  if (!wanted.isEmpty()) {
    const int i = rs.findField(wanted);
    if (i >= 0) return i;
  }
  for (int i = 0; i < rs.fieldCount(); ++i)
    if (rs.field(i).type == fieldtype::kText || rs.field(i).type == fieldtype::kMemo) return i;
  return -1;
}

// A title on one line, short enough for a list.
QString shortTitle(const Value& v) {
  QString s = v.isNull() ? QString() : v.toText().simplified();
  if (s.size() > PrintHistory::kTitleLength) s = s.left(PrintHistory::kTitleLength - 1) + QChar(0x2026);
  return s;
}

}  // namespace

bool PrintHistory::hasTable() const {
  Statement s = m_db.connection().prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
  s.bind(1, kTable);
  return s.step();
}

void PrintHistory::ensureTable() {
  m_db.connection().exec(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS QySysPrintHistory(job INTEGER NOT NULL, printed_at TEXT NOT NULL, "
      "sheet TEXT NOT NULL, tbl TEXT NOT NULL, row_key INTEGER NOT NULL, title TEXT NOT NULL, seq INTEGER NOT NULL, "
      "PRIMARY KEY(job, seq))"));
}

qint64 PrintHistory::addJob(const QString& sheet, Recordset& records, const std::vector<QByteArray>& bookmarks,
                            const QString& titleField, const QDateTime& when) {
  // Read first, write after: a record that cannot be read ends the job
  // before the database is touched, and the set's pending key statement is
  // never interleaved with the writes.
  const std::shared_ptr<Recordset> reader = records.clone();
  const int title = titleFieldOf(*reader, titleField);
  std::vector<PrintedRecord> rows;
  rows.reserve(bookmarks.size());
  for (const QByteArray& bookmark : bookmarks) {
    qint64 index;
    try {
      index = reader->indexOfBookmark(bookmark);
    } catch (const EngineError&) {
      // A set opened again since the job (the document moved onto its
      // working copy) knows only the keys it has fetched so far.
      reader->fetchKeys(std::numeric_limits<qint64>::max());
      index = reader->indexOfBookmark(bookmark);
    }
    reader->setBookmark(reader->bookmarkAt(index));
    rows.push_back({reader->keyAt(index), title >= 0 ? shortTitle(reader->value(title)) : QString()});
  }
  // A copy's row ids vanish with it: such records keep their titles alone.
  const QString table = records.updatable() ? records.baseTable() : QString();

  Savepoint change(m_db.connection());
  ensureTable();
  Statement next = m_db.connection().prepare(QStringLiteral("SELECT coalesce(max(job), 0) + 1 FROM QySysPrintHistory"));
  next.step();
  const qint64 job = next.integer(0);
  const QString at = when.toUTC().toString(Qt::ISODate);
  Statement insert = m_db.connection().prepare(
      QStringLiteral("INSERT INTO QySysPrintHistory(job, printed_at, sheet, tbl, row_key, title, seq) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)"));
  for (size_t i = 0; i < rows.size(); ++i) {
    insert.reset();
    insert.bind(1, job).bind(2, at).bind(3, sheet).bind(4, table).bind(5, rows[i].key).bind(6, rows[i].title);
    insert.bind(7, qint64(i));
    insert.run();
  }
  change.commit();
  return job;
}

std::vector<PrintJobSummary> PrintHistory::jobs() const {
  std::vector<PrintJobSummary> out;
  if (!hasTable()) return out;
  Statement s = m_db.connection().prepare(QStringLiteral(
      "SELECT job, min(printed_at), min(sheet), min(tbl), count(*) FROM QySysPrintHistory GROUP BY job ORDER BY job DESC"));
  while (s.step()) {
    const QDateTime at = QDateTime::fromString(s.text(1), Qt::ISODate).toUTC();
    out.push_back({s.integer(0), at, s.text(2), s.text(3), s.integer(4)});
  }
  return out;
}

std::vector<PrintedRecord> PrintHistory::records(qint64 job) const {
  std::vector<PrintedRecord> out;
  if (!hasTable()) return out;
  Statement s = m_db.connection().prepare(
      QStringLiteral("SELECT row_key, title FROM QySysPrintHistory WHERE job = ? ORDER BY seq"));
  s.bind(1, job);
  while (s.step()) out.push_back({s.integer(0), s.text(1)});
  return out;
}

bool PrintHistory::isEmpty() const {
  if (!hasTable()) return true;
  Statement s = m_db.connection().prepare(QStringLiteral("SELECT 1 FROM QySysPrintHistory LIMIT 1"));
  return !s.step();
}

void PrintHistory::clear() {
  if (!hasTable()) return;
  m_db.connection().exec(QStringLiteral("DELETE FROM QySysPrintHistory"));
}

bool PrintHistory::recordExists(const QString& table, qint64 key) const {
  if (table.isEmpty()) return false;
  const QString rowKey = m_db.rowKey(table);
  if (rowKey.isEmpty()) return false;
  Statement s = m_db.connection().prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(sqliteName(table), rowKey));
  s.bind(1, key);
  return s.step();
}

QByteArray PrintHistory::bookmarkOf(Recordset& records, qint64 key) {
  records.fetchKeys(std::numeric_limits<qint64>::max());
  for (qint64 i = 0; i < records.keyCount(); ++i)
    if (records.keyAt(i) == key && !records.isDeletedAt(i)) return records.bookmarkAt(i);
  return QByteArray();
}

}  // namespace qy
