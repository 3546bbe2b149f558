#include "engine/ForeignAppend.h"

#include "engine/EngineErrors.h"
#include "engine/JetTypes.h"

namespace qy {

namespace {
const QString kSource = QStringLiteral("qy_append_source");

qint64 highestKey(Connection& conn, const QString& table, const QString& key) {
  Statement s = conn.prepare(QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2").arg(key, sqliteName(table)));
  s.step();
  return s.integer(0);
}
}  // namespace

void loadTemporaryTable(Connection& conn, ForeignTableReader& reader, const QString& name,
                        const QStringList& columnNames) {
  const std::vector<ForeignColumn>& columns = reader.columns();
  QStringList cols, marks;
  for (size_t i = 0; i < columns.size(); ++i) {
    const QString column = columnNames.isEmpty() ? columns[i].name : columnNames.value(qsizetype(i));
    cols << sqliteName(column) + QLatin1Char(' ') + declaredType(columns[i].type, columns[i].size);
    marks << QStringLiteral("?");
  }
  conn.exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + sqliteName(name));
  conn.exec(QStringLiteral("CREATE TEMP TABLE %1(%2)").arg(sqliteName(name), cols.join(u',')));
  Statement insert =
      conn.prepare(QStringLiteral("INSERT INTO temp.%1 VALUES (%2)").arg(sqliteName(name), marks.join(u',')));
  // The rows in one transaction (a commit per row would take ages), and
  // a table that fails part way leaves no rows to be taken for its own.
  Savepoint rows(conn);
  std::vector<Value> row;
  while (reader.next(row)) {
    insert.reset();
    for (size_t i = 0; i < columns.size(); ++i)
      insert.bind(int(i) + 1, i < row.size() ? toStorage(row[i], columns[i].type) : SqlCell::null());
    insert.run();
  }
  rows.commit();
}

qint64 appendForeignRows(Database& db, const QString& target, const QStringList& targetFields,
                         ForeignTableReader& reader, const QStringList& sourceColumns, std::vector<qint64>* added) {
  const TableDef def = db.tableDef(target);
  const std::vector<ForeignColumn>& columns = reader.columns();
  QStringList chosen;
  for (const QString& wanted : sourceColumns) {
    auto it = std::find_if(columns.begin(), columns.end(), [&](const ForeignColumn& c) {
      return c.name.compare(wanted, Qt::CaseInsensitive) == 0;
    });
    if (it == columns.end()) throw engineError(Err::FieldNotFound, wanted);
    chosen << QStringLiteral("[c%1]").arg(it - columns.begin() + 1);
  }
  if (chosen.size() != targetFields.size()) throw engineError(Err::ValueCountMismatch);
  QStringList positional, fields;
  for (size_t i = 0; i < columns.size(); ++i) positional << QStringLiteral("c%1").arg(i + 1);
  // Field names are the table's own: they are valid names, which never hold
  // a bracket.
  for (const QString& f : targetFields) fields << u'[' + f + u']';
  Connection& conn = db.connection();
  loadTemporaryTable(conn, reader, kSource, positional);
  const QString key = db.rowKey(def.name);
  qint64 rows = 0;
  try {
    const qint64 before = key.isEmpty() ? 0 : highestKey(conn, def.name, key);
    rows = db.execute(QStringLiteral("INSERT INTO [%1] (%2) SELECT %3 FROM [%4]")
                          .arg(def.name, fields.join(u','), chosen.join(u','), kSource));
    if (added && !key.isEmpty()) {
      // New records take the row ids after the highest there was.
      Statement s = conn.prepare(
          QStringLiteral("SELECT %1 FROM %2 WHERE %1 > ? ORDER BY %1").arg(key, sqliteName(def.name)));
      s.bind(1, before);
      while (s.step()) added->push_back(s.integer(0));
    }
  } catch (...) {
    conn.exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + sqliteName(kSource));
    throw;
  }
  conn.exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + sqliteName(kSource));
  return rows;
}

}  // namespace qy
