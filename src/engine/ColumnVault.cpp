#include "engine/ColumnVault.h"

#include "engine/Database.h"
#include "engine/EngineErrors.h"

#include <QFile>

namespace qy {

namespace {

const QString kSchema = QStringLiteral("qyvault");
// Named without a schema inside the trigger, which finds the first table of
// the name in the temporary, main and attached schemas: a name of the
// engine's own, which no table of a document may take.
const QString kGone = QStringLiteral("QySysVaultGone");

QString triggerName(const QString& table) { return sqliteName(QStringLiteral("qyvault_gone_") + table); }

// The records of a part that are still the ones it kept: none deleted since.
QString stillThere(const QString& alias, int tableParam, int markParam) {
  return QStringLiteral("%1.k NOT IN (SELECT k FROM qyvault.%2 WHERE tbl = ?%3 AND rowid > ?%4)")
      .arg(alias, kGone, QString::number(tableParam), QString::number(markParam));
}

}  // namespace

ColumnVault::ColumnVault(QString path) : m_path(std::move(path)) {}

ColumnVault::~ColumnVault() {
  // Still attached to an open database the file goes when the connection
  // lets it go; its contents are nobody else's to read meanwhile.
  QFile::remove(m_path);
}

bool ColumnVault::attached(Database& db) const {
  Connection& c = db.connection();
  Statement list = c.prepare(QStringLiteral("SELECT 1 FROM pragma_database_list WHERE name = ?1"));
  list.bind(1, kSchema);
  if (!list.step()) return false;
  Statement gone = c.prepare(QStringLiteral("SELECT 1 FROM qyvault.sqlite_master WHERE name = ?1"));
  gone.bind(1, kGone);
  return gone.step();
}

void ColumnVault::attach(Database& db) {
  if (attached(db)) return;
  Connection& c = db.connection();
  if (c.inTransaction()) throw engineError(Err::OperationNotAllowed);
  {
    Statement list = c.prepare(QStringLiteral("SELECT 1 FROM pragma_database_list WHERE name = ?1"));
    list.bind(1, kSchema);
    // Attached, but without what a failure left unmade: attached afresh.
    if (list.step()) c.exec(QStringLiteral("DETACH DATABASE ") + kSchema);
  }
  if (!QFile::exists(m_path)) {
    // Made before SQLite opens it, so that it is the user's alone from the
    // start.
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
      throw engineError(Err::OperationNotAllowed);
  }
  c.prepare(QStringLiteral("ATTACH DATABASE ?1 AS ") + kSchema).bind(1, m_path).run();
  try {
    // What is kept here can always be kept again: no sync, no log on disk.
    c.exec(QStringLiteral("PRAGMA qyvault.synchronous = OFF"));
    c.exec(QStringLiteral("PRAGMA qyvault.journal_mode = MEMORY"));
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS qyvault.") + kGone + QStringLiteral("(tbl TEXT, k INTEGER)"));
    // The triggers went with the connection they were made on.
    for (const auto& [id, part] : m_parts)
      if (db.hasTable(part.table)) watchDeletions(db, part.table);
  } catch (const EngineError&) {
    // Never left half made: a trigger writing into a table that is not
    // there would make every deletion fail.
    for (const auto& [id, part] : m_parts) c.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.") + triggerName(part.table));
    c.exec(QStringLiteral("DETACH DATABASE ") + kSchema);
    throw;
  }
}

void ColumnVault::watchDeletions(Database& db, const QString& table) {
  const QString key = db.rowKey(table);
  if (key.isEmpty()) return;
  db.connection().exec(
      QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER DELETE ON main.%2 BEGIN INSERT INTO %3(tbl, k) "
                     "VALUES (%4, old.%5); END")
          .arg(triggerName(table), sqliteName(table), kGone, sqliteText(table), key));
}

QString ColumnVault::partTable(int part) const { return kSchema + QStringLiteral(".p") + QString::number(part); }

int ColumnVault::keep(Database& db, const QString& table, const QStringList& columns) {
  return keepPart(db, table, &columns, nullptr);
}

int ColumnVault::keepRecords(Database& db, const QString& table, const std::vector<qint64>& keys) {
  return keepPart(db, table, nullptr, &keys);
}

int ColumnVault::keepPart(Database& db, const QString& table, const QStringList* columns,
                          const std::vector<qint64>* keys) {
  attach(db);
  const TableDef def = db.tableDef(table);
  const QString key = db.rowKey(def.name);
  if (key.isEmpty()) throw engineError(Err::OperationNotAllowed);
  Connection& c = db.connection();
  Part part;
  part.table = def.name;
  QString select = key + QStringLiteral(" AS k");
  QStringList names;
  if (columns)
    names = *columns;
  else
    for (const FieldDef& f : def.fields) names << f.name;
  for (const QString& name : names) {
    const FieldDef* f = def.field(name);
    if (!f) continue;
    part.columns << f->name;
    select += QStringLiteral(", %1 AS c%2").arg(sqliteName(f->name), QString::number(part.columns.size()));
  }
  {
    Statement mark = c.prepare(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM qyvault.") + kGone);
    mark.step();
    part.goneMark = mark.integer(0);
  }
  const int id = m_nextPart++;
  Savepoint sp(c);
  const QString from = QStringLiteral(" FROM main.%1").arg(sqliteName(def.name));
  if (!keys) {
    c.exec(QStringLiteral("CREATE TABLE %1 AS SELECT %2").arg(partTable(id), select) + from);
  } else {
    c.exec(QStringLiteral("CREATE TABLE %1 AS SELECT %2").arg(partTable(id), select) + from + QStringLiteral(" WHERE 0"));
    Statement copy = c.prepare(QStringLiteral("INSERT INTO %1 SELECT %2").arg(partTable(id), select) + from +
                               QStringLiteral(" WHERE %1 = ?1").arg(key));
    for (qint64 k : *keys) {
      copy.bind(1, k).run();
      copy.reset();
    }
  }
  // Deletions from the table are noted from now on.
  watchDeletions(db, def.name);
  sp.commit();
  m_parts[id] = part;
  return id;
}

QString ColumnVault::tableOf(int part) const {
  const auto it = m_parts.find(part);
  return it == m_parts.end() ? QString() : it->second.table;
}

std::vector<qint64> ColumnVault::recordKeys(Database& db, int part) const {
  std::vector<qint64> keys;
  if (!m_parts.count(part)) return keys;
  Statement list = db.connection().prepare(QStringLiteral("SELECT k FROM %1 ORDER BY k").arg(partTable(part)));
  while (list.step()) keys.push_back(list.integer(0));
  return keys;
}

void ColumnVault::removeRecords(Database& db, int part) const {
  const auto it = m_parts.find(part);
  if (it == m_parts.end()) return;
  const QString key = db.rowKey(it->second.table);
  if (key.isEmpty()) throw engineError(Err::OperationNotAllowed);
  db.noteWrite(it->second.table);
  db.connection().exec(QStringLiteral("DELETE FROM main.%1 WHERE %2 IN (SELECT k FROM %3)")
                           .arg(sqliteName(it->second.table), key, partTable(part)));
}

void ColumnVault::reinsertRecords(Database& db, int part) const {
  const auto it = m_parts.find(part);
  if (it == m_parts.end()) return;
  const QString key = db.rowKey(it->second.table);
  if (key.isEmpty()) throw engineError(Err::OperationNotAllowed);
  QString names = key, values = QStringLiteral("k");
  for (qsizetype j = 0; j < it->second.columns.size(); ++j) {
    names += u", " + sqliteName(it->second.columns[j]);
    values += QStringLiteral(", c%1").arg(j + 1);
  }
  db.noteWrite(it->second.table);
  // Plain INSERT: a row id taken since is a constraint failure, never a
  // record written over.
  db.connection().exec(QStringLiteral("INSERT INTO main.%1(%2) SELECT %3 FROM %4 ORDER BY k")
                           .arg(sqliteName(it->second.table), names, values, partTable(part)));
}

int ColumnVault::columnOf(int part, const QString& name) const {
  const auto it = m_parts.find(part);
  if (it == m_parts.end()) return 0;
  // Names are matched as the engine matches them, without regard to case.
  for (qsizetype j = 0; j < it->second.columns.size(); ++j)
    if (it->second.columns[j].compare(name, Qt::CaseInsensitive) == 0) return int(j) + 1;
  return 0;
}

void ColumnVault::restore(Database& db, int part, const QString& table, const QStringList& columns) const {
  const auto it = m_parts.find(part);
  if (it == m_parts.end()) return;
  const QString key = db.rowKey(table);
  if (key.isEmpty()) throw engineError(Err::OperationNotAllowed);
  QString set;
  for (const QString& name : columns) {
    const int at = columnOf(part, name);
    if (!at) continue;
    if (!set.isEmpty()) set += QStringLiteral(", ");
    set += QStringLiteral("%1 = v.c%2").arg(sqliteName(name), QString::number(at));
  }
  if (set.isEmpty()) return;
  db.noteWrite(table);
  const QString target = sqliteName(table);
  db.connection()
      .prepare(QStringLiteral("UPDATE main.%1 SET %2 FROM %3 AS v WHERE v.k = %1.%4 AND %5")
                   .arg(target, set, partTable(part), key, stillThere(QStringLiteral("v"), 1, 2)))
      .bind(1, it->second.table)
      .bind(2, it->second.goneMark)
      .run();
}

void ColumnVault::restoreMerged(Database& db, const QString& table, const QString& column, const Source& original,
                                const Source& current, const Source& arrival, bool numberNew) const {
  const int o = columnOf(original.part, original.column);
  const int cur = columnOf(current.part, current.column);
  const int a = columnOf(arrival.part, arrival.column);
  const QString key = db.rowKey(table);
  if (!cur || key.isEmpty()) throw engineError(Err::OperationNotAllowed);
  const QString gone = QStringLiteral("qyvault.") + kGone;
  // A record added since the arrival takes its present value (a counter a
  // new number); one whose value is still the one it arrived with takes
  // the kept one back; one edited since keeps its edit.
  const QString fresh = numberNew ? QStringLiteral("NULL") : QStringLiteral("cur.c%1").arg(cur);
  const QString original_ = o ? QStringLiteral("o.c%1").arg(o) : QStringLiteral("cur.c%1").arg(cur);
  QString value = QStringLiteral("cur.c%1").arg(cur);
  QString joins;
  if (a) {
    value = QStringLiteral("CASE WHEN a.k IS NULL THEN %1 WHEN a.c%2 IS cur.c%3 THEN %4 ELSE cur.c%3 END")
                .arg(fresh, QString::number(a), QString::number(cur), original_);
    joins += QStringLiteral(" LEFT JOIN %1 AS a ON a.k = cur.k AND %2").arg(partTable(arrival.part), stillThere("a", 1, 2));
  }
  if (o)
    joins += QStringLiteral(" LEFT JOIN %1 AS o ON o.k = cur.k AND %2").arg(partTable(original.part), stillThere("o", 1, 3));
  db.noteWrite(table);
  const QString target = sqliteName(table);
  db.connection()
      .prepare(QStringLiteral("UPDATE main.%1 SET %2 = %3 FROM %4 AS cur%5 WHERE cur.k = %1.%6")
                   .arg(target, sqliteName(column), value, partTable(current.part), joins, key))
      .bind(1, m_parts.at(current.part).table)
      .bind(2, a ? m_parts.at(arrival.part).goneMark : 0)
      .bind(3, o ? m_parts.at(original.part).goneMark : 0)
      .run();
  if (numberNew)
    // New records are numbered after the highest number there is.
    db.connection().exec(
        QStringLiteral("UPDATE main.%1 SET %2 = n.base + n.r FROM (SELECT %3 AS k, row_number() OVER (ORDER BY %3) AS r, "
                       "(SELECT coalesce(max(%2), 0) FROM main.%1) AS base FROM main.%1 WHERE %2 IS NULL) AS n WHERE "
                       "n.k = %1.%3")
            .arg(target, sqliteName(column), key));
}

void ColumnVault::drop(Database& db, int part) {
  if (!m_parts.erase(part)) return;
  attach(db);
  db.connection().exec(QStringLiteral("DROP TABLE IF EXISTS ") + partTable(part));
}

}  // namespace qy
