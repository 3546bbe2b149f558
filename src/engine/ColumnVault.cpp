#include "engine/ColumnVault.h"

#include "engine/Database.h"
#include "engine/EngineErrors.h"

#include <QFile>

namespace qy {

namespace {

const QString kSchema = QStringLiteral("qyvault");
// Resolved without a schema from inside the trigger: no table of the
// document may have this name (the engine's own names begin with QySys).
const QString kGone = QStringLiteral("qyvault_gone");

QString triggerName(const QString& table) { return sqliteName(QStringLiteral("qyvault_gone_") + table); }

}  // namespace

ColumnVault::ColumnVault(QString path) : m_path(std::move(path)) {}

ColumnVault::~ColumnVault() {
  // Still attached to an open database the file goes when the connection
  // lets it go; its contents are nobody else's to read meanwhile.
  QFile::remove(m_path);
}

void ColumnVault::attach(Database& db) {
  Connection& c = db.connection();
  {
    Statement list = c.prepare(QStringLiteral("SELECT 1 FROM pragma_database_list WHERE name = ?1"));
    list.bind(1, kSchema);
    if (list.step()) return;
  }
  if (c.inTransaction()) throw engineError(Err::OperationNotAllowed);
  if (!QFile::exists(m_path)) {
    // Made before SQLite opens it, so that it is the user's alone from the
    // start.
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
      throw engineError(Err::OperationNotAllowed);
  }
  c.prepare(QStringLiteral("ATTACH DATABASE ?1 AS ") + kSchema).bind(1, m_path).run();
  // What is kept here can always be kept again: no sync, no log on disk.
  c.exec(QStringLiteral("PRAGMA qyvault.synchronous = OFF"));
  c.exec(QStringLiteral("PRAGMA qyvault.journal_mode = MEMORY"));
  c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS qyvault.") + kGone + QStringLiteral("(tbl TEXT, k INTEGER)"));
  // The triggers went with the connection they were made on.
  for (const auto& [id, part] : m_parts)
    if (db.hasTable(part.table)) watchDeletions(db, part.table, db.rowKey(part.table));
}

void ColumnVault::watchDeletions(Database& db, const QString& table, const QString& key) {
  if (key.isEmpty()) return;
  db.connection().exec(
      QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER DELETE ON main.%2 BEGIN INSERT INTO %3(tbl, k) "
                     "VALUES (%4, old.%5); END")
          .arg(triggerName(table), sqliteName(table), kGone, sqliteText(table), key));
}

QString ColumnVault::partTable(int part) const { return kSchema + QStringLiteral(".p") + QString::number(part); }

int ColumnVault::keep(Database& db, const QString& table, const QStringList& columns) {
  attach(db);
  const TableDef def = db.tableDef(table);
  const QString key = db.rowKey(def.name);
  if (key.isEmpty()) throw engineError(Err::OperationNotAllowed);
  Connection& c = db.connection();
  // Deletions from the table are noted from now on.
  watchDeletions(db, def.name, key);
  Part part;
  part.table = def.name;
  QString select = key + QStringLiteral(" AS k");
  for (const QString& name : columns) {
    const FieldDef* f = def.field(name);
    if (!f) continue;
    part.columns << f->name;
    select += QStringLiteral(", %1 AS c%2").arg(sqliteName(f->name)).arg(part.columns.size());
  }
  {
    Statement mark = c.prepare(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM qyvault.") + kGone);
    mark.step();
    part.goneMark = mark.integer(0);
  }
  const int id = m_nextPart++;
  Savepoint sp(c);
  c.exec(QStringLiteral("CREATE TABLE %1 AS SELECT %2 FROM main.%3").arg(partTable(id), select, sqliteName(def.name)));
  sp.commit();
  m_parts[id] = part;
  return id;
}

QStringList ColumnVault::columns(int part) const {
  const auto it = m_parts.find(part);
  return it == m_parts.end() ? QStringList() : it->second.columns;
}

void ColumnVault::restore(Database& db, int part, const QString& table, const QStringList& columns) const {
  const auto it = m_parts.find(part);
  if (it == m_parts.end()) return;
  const Part& p = it->second;
  const QString key = db.rowKey(table);
  if (key.isEmpty()) throw engineError(Err::OperationNotAllowed);
  QString set;
  for (const QString& name : columns) {
    // Names are matched as the engine matches them, without regard to case.
    qsizetype at = -1;
    for (qsizetype j = 0; j < p.columns.size() && at < 0; ++j)
      if (p.columns[j].compare(name, Qt::CaseInsensitive) == 0) at = j;
    if (at < 0) continue;
    if (!set.isEmpty()) set += QStringLiteral(", ");
    set += QStringLiteral("%1 = v.c%2").arg(sqliteName(name)).arg(at + 1);
  }
  if (set.isEmpty()) return;
  db.noteWrite(table);
  const QString target = sqliteName(table);
  db.connection()
      .prepare(QStringLiteral("UPDATE main.%1 SET %2 FROM %3 AS v WHERE v.k = %1.%4 AND v.k NOT IN (SELECT k FROM "
                              "qyvault.%5 WHERE tbl = ?1 AND rowid > ?2)")
                   .arg(target, set, partTable(part), key, kGone))
      .bind(1, p.table)
      .bind(2, p.goneMark)
      .run();
}

void ColumnVault::drop(Database& db, int part) {
  if (!m_parts.erase(part)) return;
  attach(db);
  db.connection().exec(QStringLiteral("DROP TABLE IF EXISTS ") + partTable(part));
}

}  // namespace qy
