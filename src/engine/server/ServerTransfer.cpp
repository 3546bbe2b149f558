/*
 * Copies tables between the document's database and a PostgreSQL server in both directions.
 * publishTable takes the server definition from serverTableDef, creates the table inside one
 * server transaction, streams every row through COPY in pieces of about kCopyPiece bytes, moves
 * each counter's sequence past the highest value, and commits only after the last progress check.
 * importServerTable reads the server rows under one read-only, repeatable-read transaction through
 * a forward cursor, kFetchRows at a time, and inserts them into a new local table under a
 * savepoint. It then widens text fields to their longest code page 932 length. A false answer from
 * the progress callback throws before either commit.
 */
#include "engine/server/ServerTransfer.h"

#include "engine/EngineErrors.h"
#include "engine/JetSql.h"
#include "engine/JetSqlServer.h"
#include "engine/JetTypes.h"
#include "engine/Recordset.h"
#include "engine/server/ServerCatalogue.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerValues.h"
#include "model/ShiftJis.h"

#include <QSet>

#include <optional>

namespace qy {

namespace {

// Rows go to the server in pieces of about this many bytes.
constexpr qsizetype kCopyPiece = 256 * 1024;
// Rows read from the server at a time.
constexpr int kFetchRows = 2000;

// The only field types a single-field primary key may have for the local key to stay the key on
// the server.
bool isIntegerType(int type) {
  return type == fieldtype::kByte || type == fieldtype::kInteger || type == fieldtype::kLong;
}

// A name not yet taken among `taken` (compared without regard to case):
// the name itself, else with 1, 2, ... after it.
QString freeName(const QString& name, const QStringList& taken) {
  QString candidate = name;
  // Each candidate is `name` plus one number, never numbers stacked. With "ID" and "ID1" taken,
  // the loop tries ID, then ID1, and returns ID2.
  for (int n = 1; taken.contains(candidate, Qt::CaseInsensitive); ++n) candidate = name + QString::number(n);
  return candidate;
}

// A value's text in a row of COPY's text format.
void appendCopyField(QByteArray& out, const Value& v) {
  // Null and empty values are both written as COPY's null marker \N.
  if (v.isNull() || v.isEmpty()) {
    out += "\\N";
    return;
  }
  // Backslash, tab, newline and carriage return are escaped because tab and newline separate
  // columns and rows in COPY's text format. A tab inside a text goes out as a backslash followed
  // by t.
  for (const char c : toServerText(v)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

void reportProgress(const TransferProgress& progress, qint64 done, qint64 total) {
  // An empty callback never cancels. A false answer throws CancelledByUser, which unwinds the
  // caller before its commit.
  if (progress && !progress(done, total)) throw engineError(Err::CancelledByUser);
}

}  // namespace

TableDef serverTableDef(const TableDef& local, QString& keyField) {
  TableDef def = local;
  for (const IndexDef& x : local.indexes) {
    // The first primary index on exactly one integer field becomes the key, and the definition is
    // returned unchanged.
    if (!x.primary || x.fields.size() != 1) continue;
    const FieldDef* f = local.field(x.fields.front());
    if (f && isIntegerType(f->type)) {
      keyField = f->name;
      return def;
    }
  }
  // Names of existing fields and indexes, so that the added key field and key index do not clash
  // with them.
  QStringList fieldNames, indexNames;
  for (const FieldDef& f : local.fields) fieldNames << f.name;
  for (IndexDef& x : def.indexes) {
    indexNames << x.name;
    if (!x.primary) continue;
    // The server has one primary key; the former one still holds its rule.
    x.primary = false;
    x.unique = true;
    x.required = true;
  }
  FieldDef id;
  id.name = freeName(QStringLiteral("ID"), fieldNames);
  id.type = fieldtype::kLong;
  id.size = fixedTypeSize(fieldtype::kLong);
  id.attributes = fieldattr::kFixed | fieldattr::kCounter;
  // The added counter goes after every existing field.
  id.ordinalPosition = int(def.fields.size());
  def.fields.push_back(id);
  IndexDef key;
  key.name = freeName(QStringLiteral("PrimaryKey"), indexNames);
  key.fields = {id.name};
  key.primary = key.unique = key.required = true;
  def.indexes.insert(def.indexes.begin(), key);
  keyField = id.name;
  return def;
}

PublishResult publishTable(Database& db, const QString& localTable, ServerConnection& connection,
                           const QString& serverTable, const TransferProgress& progress, const QString& orderField) {
  const TableDef local = db.tableDef(localTable);
  PublishResult result;
  TableDef def = serverTableDef(local, result.keyField);
  def.name = serverTable;
  result.table = serverTable;
  // True only when serverTableDef added the key field, since a key it chose already exists among
  // the local fields.
  const bool keyAdded = !local.field(result.keyField);

  ServerTransaction transaction(connection);
  ServerCatalogue catalogue(connection);
  catalogue.createTable(def);

  QStringList localColumns, serverColumns;
  for (const FieldDef& f : local.fields) {
    localColumns << sqliteName(f.name);
    serverColumns << serverName(f.name);
  }
  // The added key column comes last, matching the number appended at the end of each COPY row.
  if (keyAdded) serverColumns << serverName(result.keyField);

  // The rows, one value per field: from the database's own table, or
  // through the link of a table whose records live elsewhere.
  qint64 total = 0;
  std::optional<Statement> stored;
  std::shared_ptr<Recordset> linked;
  std::vector<int> linkedFields;
  if (std::shared_ptr<LinkedTable> link = db.linkedTable(local.name)) {
    // The linked table's snapshot is moved to its last record first, so that recordCount covers
    // every record, then back to the first. An empty set leaves total at 0.
    linked = link->openRecordset(local.name, Database::kSnapshot);
    for (const FieldDef& f : local.fields) linkedFields.push_back(linked->fieldIndex(f.name));
    if (!linked->isEOF()) {
      linked->moveLast();
      total = linked->recordCount();
      linked->moveFirst();
    }
  } else {
    Statement count = db.connection().prepare(QStringLiteral("SELECT count(*) FROM ") + sqliteName(local.name));
    if (count.step()) total = count.integer(0);
    // In stored order: an added key numbers the records as they stand.
    const QString rowKey = db.rowKey(local.name);
    stored = db.connection().prepare(QStringLiteral("SELECT %1 FROM %2%3")
                                         .arg(localColumns.join(u','), sqliteName(local.name),
                                              rowKey.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + rowKey));
  }
  // One buffer, reused for every row, holding values in the order of the local fields.
  std::vector<Value> row(local.fields.size());
  const auto nextRow = [&]() {
    if (linked) {
      if (linked->isEOF()) return false;
      for (size_t i = 0; i < row.size(); ++i) row[i] = linked->value(linkedFields[i]);
      linked->moveNext();
      return true;
    }
    if (!stored->step()) return false;
    for (size_t i = 0; i < row.size(); ++i) row[i] = fromStorage(stored->cell(int(i)), local.fields[i].type);
    return true;
  };

  qint64 done = 0;
  reportProgress(progress, 0, total);
  result.records = connection.copyIn(
      QStringLiteral("COPY %1 (%2) FROM STDIN").arg(catalogue.qualified(def.name), serverColumns.join(u',')),
      [&](QByteArray& piece) {
        // A piece is filled until it reaches kCopyPiece bytes, so it can exceed that by one row.
        // The callback returns false once nextRow has no more rows.
        while (piece.size() < kCopyPiece) {
          if (!nextRow()) return false;
          for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0) piece += '\t';
            appendCopyField(piece, row[i]);
          }
          ++done;
          // The added key numbers the rows from 1 in the order they are read: the third row sent
          // gets 3.
          if (keyAdded) piece += '\t' + QByteArray::number(done);
          piece += '\n';
        }
        // Progress is reported once per piece, not once per row.
        reportProgress(progress, done, total);
        return true;
      });
  reportProgress(progress, done, total);

  // The server numbers new records after the highest number there.
  for (const FieldDef& f : def.fields) {
    if (!f.isCounter()) continue;
    // With false as its third argument, setval makes the next number exactly max + 1. A highest
    // value of 40 gives 41 next; an empty table gives 1.
    connection.execute(QStringLiteral("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence($1, $2), "
                                      "(SELECT coalesce(max(%1), 0) + 1 FROM %2), false)")
                           .arg(serverName(f.name), catalogue.qualified(def.name)),
                       {Value(catalogue.qualified(def.name)), Value(f.name)});
  }
  // Made after the rows are in: one sort instead of a row at a time.
  if (!orderField.isEmpty()) catalogue.createOrderIndex(def, orderField, result.keyField);
  // The last moment a cancel undoes everything.
  reportProgress(progress, done, total);
  // Everything before this point, including the table itself, is still inside the one transaction.
  transaction.commit();
  return result;
}

qint64 importServerTable(ServerConnection& connection, const QString& serverTable, Database& db,
                         const QString& localTable, const TransferProgress& progress) {
  Database::checkName(localTable);
  // Both checks run before any transaction or cursor is opened.
  if (db.hasTable(localTable) || db.hasQuery(localTable)) throw engineError(Err::TableExists, localTable);

  // One snapshot of the server's rows, however long the reading takes.
  ServerTransaction transaction(connection);
  // PostgreSQL accepts SET TRANSACTION only before a transaction's first query. The count and the
  // cursor below then read the same snapshot.
  connection.execute(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
  ServerCatalogue catalogue(connection);
  const ServerTable server = catalogue.readTable(serverTable);
  TableDef def = server.def;
  def.name = localTable;

  QStringList serverColumns, localColumns, marks;
  for (const FieldDef& f : def.fields) {
    serverColumns << serverName(f.name);
    localColumns << sqliteName(f.name);
    marks << QStringLiteral("?");
  }
  const QString& table = server.qualifiedName;
  // The count is used only as the progress total.
  const qint64 total = connection.execute(QStringLiteral("SELECT count(*) FROM ") + table).value(0, 0).toDouble();
  // The cursor reads columns in definition order and sorts by the key when the server table has
  // one. It exists only within this transaction.
  connection.execute(QStringLiteral("DECLARE qy_import NO SCROLL CURSOR FOR SELECT %1 FROM %2%3")
                         .arg(serverColumns.join(u','), table,
                              server.keyField.isEmpty() ? QString()
                                                        : QStringLiteral(" ORDER BY ") + serverName(server.keyField)));

  Connection& local = db.connection();
  // Undoes the created table and every inserted row if anything below throws before
  // change.commit().
  Savepoint change(local);
  db.createTable(def);
  Statement insert = local.prepare(QStringLiteral("INSERT INTO %1(%2) VALUES (%3)")
                                       .arg(sqliteName(def.name), localColumns.join(u','), marks.join(u',')));
  // The longest text of each text field, in code page 932 bytes.
  std::vector<qsizetype> longest(def.fields.size(), 0);
  qint64 done = 0;
  reportProgress(progress, 0, total);
  for (;;) {
    const ServerResult batch = connection.execute(QStringLiteral("FETCH FORWARD %1 FROM qy_import").arg(kFetchRows));
    if (batch.rowCount() == 0) break;
    for (int r = 0; r < batch.rowCount(); ++r) {
      insert.reset();
      for (size_t i = 0; i < def.fields.size(); ++i) {
        const FieldDef& f = def.fields[i];
        // Columns arrive in def.fields order, so a field's index is also its result column and,
        // plus one, its bind position.
        const int column = int(i);
        Value v;
        if (batch.isNull(r, column)) {
          v = Value::null();
        } else if (f.type == fieldtype::kCurrency && batch.columnType(column) == pgtype::kNumeric) {
          // Numeric values for currency fields are built from the server's text of the value.
          v = Value::currency(currencyFromServerText(batch.text(r, column).toLatin1()));
        } else {
          // Texts are converted against kMaxTextSize instead of the field's size, so that a longer
          // text is kept and its byte length recorded for widening.
          v = convertForField(batch.value(r, column), f.type, f.type == fieldtype::kText ? kMaxTextSize : f.size);
          if (f.type == fieldtype::kText && v.isText())
            longest[i] = std::max(longest[i], shiftJisLength(v.asText()));
        }
        insert.bind(column + 1, toStorage(v, f.type));
      }
      insert.run();
    }
    done += batch.rowCount();
    reportProgress(progress, done, total);
  }
  // The server counts a text's size in characters: a field whose texts are
  // longer in code page 932 is widened to hold them.
  for (size_t i = 0; i < def.fields.size(); ++i) {
    // A text field of size 10 whose longest text is 14 bytes in code page 932 is redefined with
    // size 14.
    if (def.fields[i].type != fieldtype::kText || longest[i] <= def.fields[i].size) continue;
    FieldDef wider = def.fields[i];
    wider.size = int(longest[i]);
    db.updateField(def.name, wider.name, wider);
  }
  // The read-only server transaction ends first, then the local savepoint commits the new table.
  transaction.commit();
  change.commit();
  return done;
}

}  // namespace qy
