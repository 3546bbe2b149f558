// Running action statements: INSERT, UPDATE, DELETE and SELECT ... INTO,
// with foreign sources and targets reached through the drivers.
#include "engine/Database.h"
#include "engine/EngineErrors.h"
#include "engine/FieldRules.h"
#include "engine/ForeignAppend.h"
#include "engine/JetSql.h"
#include "engine/JetSqlValues.h"
#include "engine/drivers/Driver.h"
#include "model/ReadAhead.h"
#include "model/UniqueNames.h"

#include <QDir>
#include <QStringEncoder>
#include <QSet>

#include <map>

namespace qy {

namespace {

// A result column's Jet type: the type of the column it comes from, else
// what its values hold.
struct TypedColumn {
  QString name;
  FieldDef def;
  bool known = false;
};

// The given result columns of a prepared statement, typed.
std::vector<TypedColumn> typedColumns(Database& db, Statement& s, const std::vector<int>& columns) {
  std::vector<TypedColumn> cols;
  std::map<QString, TableDef> defs;
  for (int i : columns) {
    TypedColumn c;
    c.name = s.columnName(i);
    const QString table = s.originTable(i);
    if (!table.isEmpty() && db.hasTable(table)) {
      auto it = defs.find(table.toLower());
      if (it == defs.end()) it = defs.emplace(table.toLower(), db.tableDef(table)).first;
      if (const FieldDef* fd = it->second.field(s.originColumn(i))) {
        c.def = *fd;
        c.def.attributes &= ~fieldattr::kCounter;  // a copy of a counter is a plain number
        c.def.properties.clear();
        c.known = true;
      }
    } else if (!s.declaredType(i).isEmpty()) {
      const InferredType t = inferJetType(s.declaredType(i));
      c.def.type = t.type;
      c.def.size = t.size ? t.size : fixedTypeSize(t.type);
      c.known = true;
    }
    c.def.name = c.name;
    c.def.required = false;
    c.def.validationRule.clear();
    c.def.validationText.clear();
    c.def.defaultValue.clear();
    c.def.allowZeroLength = true;
    cols.push_back(c);
  }
  return cols;
}

// Types for expression columns from the values they hold (one pass).
void typeFromValues(Connection& conn, const QString& sql, std::vector<TypedColumn>& cols) {
  std::vector<int> kind(cols.size(), 0);  // bit 1 integer, 2 real, 4 text, 8 blob, 16 integer beyond a long
  std::vector<qsizetype> longest(cols.size(), 0);
  Statement s = conn.prepare(sql);
  while (s.step()) {
    for (size_t i = 0; i < cols.size(); ++i) {
      if (cols[i].known) continue;
      const SqlCell c = s.cell(int(i));
      if (c.kind == SqlCell::Integer) kind[i] |= c.integer >= INT32_MIN && c.integer <= INT32_MAX ? 1 : 16;
      else if (c.kind == SqlCell::Real) kind[i] |= 2;
      else if (c.kind == SqlCell::Text) {
        kind[i] |= 4;
        longest[i] = std::max(longest[i], qsizetype(c.text.toUtf8().size()));
      } else if (c.kind == SqlCell::Blob) kind[i] |= 8;
    }
  }
  for (size_t i = 0; i < cols.size(); ++i) {
    if (cols[i].known) continue;
    FieldDef& d = cols[i].def;
    if (kind[i] & 8) d.type = fieldtype::kLongBinary, d.size = 0;
    else if (kind[i] & 4) {
      if (longest[i] <= kMaxTextSize) d.type = fieldtype::kText, d.size = kMaxTextSize;
      else d.type = fieldtype::kMemo, d.size = 0;
    } else if (kind[i] & (2 | 16)) d.type = fieldtype::kDouble, d.size = 8;
    else if (kind[i] & 1) d.type = fieldtype::kLong, d.size = 4;
    else d.type = fieldtype::kText, d.size = kMaxTextSize;
    d.attributes = fieldattr::forType(d.type);
  }
}

// Rows of a foreign table read and converted on a second thread, handed over
// in batches through a short queue (so memory stays bounded).
class RowPipeline {
 public:
  // A batch's texts live in one buffer; cells point into it.
  struct Cell {
    enum : quint8 { Null, Integer, Real, Text, Blob } kind = Null;
    qint64 integer = 0;
    double real = 0;
    quint32 offset = 0;
    quint32 length = 0;
  };
  struct Batch {
    std::vector<Cell> cells;
    QByteArray bytes;
    size_t rows = 0;
  };

  RowPipeline(ForeignTableReader& reader, const TableDef& def) : m_reader(reader), m_def(def) {}

  // The next batch, nullptr at the end; rethrows the reader's failure.
  const Batch* next() {
    m_current.reset();  // before waiting, so that its memory is not held twice
    m_current = m_ready.next().value_or(nullptr);
    return m_current.get();
  }

 private:
  static constexpr size_t kBatchRows = 4096;
  static constexpr size_t kQueued = 4;

  // One value into the batch as the column's type stores it.
  void add(Batch& b, const Value& v, int type) {
    Cell c;
    const auto putText = [&](QStringView text) {
      const qsizetype at = b.bytes.size();
      b.bytes.resize(at + text.size() * 3);
      char* end = m_encoder.appendToBuffer(b.bytes.data() + at, text);
      b.bytes.resize(end - b.bytes.constData());
      c.kind = Cell::Text;
      c.offset = quint32(at);
      c.length = quint32(b.bytes.size() - at);
    };
    if (v.isNull() || v.isEmpty()) {
      b.cells.push_back(c);
      return;
    }
    if ((type == fieldtype::kText || type == fieldtype::kMemo) && v.isText()) {
      putText(v.asText());
    } else {
      const SqlCell stored = toStorage(v, type);
      switch (stored.kind) {
        case SqlCell::Integer: c.kind = Cell::Integer, c.integer = stored.integer; break;
        case SqlCell::Real: c.kind = Cell::Real, c.real = stored.real; break;
        case SqlCell::Text: putText(stored.text); break;
        case SqlCell::Blob:
          c.kind = Cell::Blob;
          c.offset = quint32(b.bytes.size());
          c.length = quint32(stored.blob.size());
          b.bytes.append(stored.blob);
          break;
        default: break;
      }
    }
    b.cells.push_back(c);
  }

  // The next batch of rows read and converted, nullptr after the last row.
  std::optional<std::unique_ptr<Batch>> fill() {
    const size_t width = m_def.fields.size();
    auto batch = std::make_unique<Batch>();
    batch->cells.reserve(kBatchRows * width);
    batch->bytes.reserve(qsizetype(kBatchRows * width * 16));
    std::vector<Value> row;
    // A batch also ends before its texts could pass 32-bit offsets.
    while (batch->rows < kBatchRows && batch->bytes.size() <= (qsizetype(1) << 30)) {
      // The reader is not asked again once it has said it is at the end.
      if (m_atEnd || !m_reader.next(row)) {
        m_atEnd = true;
        break;
      }
      static const Value missing;
      for (size_t i = 0; i < width; ++i) add(*batch, i < row.size() ? row[i] : missing, m_def.fields[i].type);
      ++batch->rows;
    }
    if (batch->rows == 0) return std::nullopt;
    return batch;
  }

  ForeignTableReader& m_reader;
  const TableDef& m_def;
  QStringEncoder m_encoder{QStringEncoder::Utf8};
  bool m_atEnd = false;
  std::unique_ptr<Batch> m_current;
  // Last, as it uses the members above from its thread.
  ReadAhead<std::unique_ptr<Batch>> m_ready{kQueued, [this] { return fill(); }};
};

// The folder or file a connect string's DATABASE names, made absolute.
ConnectString connectOf(const JetForeignSource& f) { return ConnectString::parse(f.connect); }

}  // namespace

void Database::loadForeignSources(const JetTranslation& t) {
  // Each foreign table read by the statement becomes a temporary table of
  // the placeholder's name for the length of this connection.
  for (const JetForeignSource& f : t.foreignSources) {
    const ConnectString c = connectOf(f);
    auto reader = driverFor(c).openTable(c, f.table);
    loadTemporaryTable(connection(), *reader, f.placeholder);
  }
}

// ---------------------------------------------------------------------------
// Rows written by statements

struct Database::RowWrite {
  QString table;
  std::vector<FieldDef> fields;  // by the number qy_store is given
  FieldRules rules;
};

namespace {

// An SQLite value as the value a record set would be given.
Value valueOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
      const qint64 n = sqlite3_value_int64(v);
      return n >= INT32_MIN && n <= INT32_MAX ? Value::int32(qint32(n)) : Value::dbl(double(n));
    }
    case SQLITE_FLOAT: return Value::dbl(sqlite3_value_double(v));
    case SQLITE_TEXT: return Value(jetsql::textOf(v));
    case SQLITE_BLOB:
      return Value::bytes(QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default: return Value::null();
  }
}

// Whether a value is already in the stored form: then it goes on as it came.
bool storedAs(sqlite3_value* v, const Value& given, const SqlCell& stored) {
  switch (stored.kind) {
    case SqlCell::Integer: return sqlite3_value_type(v) == SQLITE_INTEGER && sqlite3_value_int64(v) == stored.integer;
    case SqlCell::Text: return sqlite3_value_type(v) == SQLITE_TEXT && given.isText() && given.asText() == stored.text;
    case SqlCell::Null: return sqlite3_value_type(v) == SQLITE_NULL;
    default: return false;
  }
}

}  // namespace

// qy_store(n, value): the value made ready for field n of the statement's
// fields, as a record set's setValue and update make it (converted, sized,
// its rules held); qy_store(n): the field's default for a new record.
void Database::storeValue(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  RowWrite* w = static_cast<Database*>(sqlite3_user_data(ctx))->m_rowWrite;
  const qint64 n = argc > 0 ? sqlite3_value_int64(argv[0]) : -1;
  if (!w || n < 0 || n >= qint64(w->fields.size()))
    return jetsql::resultError(ctx, engineError(Err::StoreOutOfPlace));
  const FieldDef& f = w->fields[size_t(n)];
  try {
    const Value given = argc > 1 ? valueOf(argv[1]) : Value::null();
    const Value v = argc > 1 ? convertForField(given, f.type, f.size) : w->rules.defaultFor(w->table, f);
    w->rules.check(f, f.name, v);
    const SqlCell stored = toStorage(v, f.type);
    if (argc > 1 && storedAs(argv[1], given, stored))
      sqlite3_result_value(ctx, argv[1]);
    else
      jetsql::resultCell(ctx, stored);
  } catch (const EngineError& e) {
    jetsql::resultError(ctx, e);
  }
}

qint64 Database::runRowWrite(RowWrite& write, const QString& sql) {
  Connection& conn = connection();
  Statement s = conn.prepare(sql);
  m_rowWrite = &write;
  try {
    s.run();
  } catch (...) {
    m_rowWrite = nullptr;
    throw;
  }
  m_rowWrite = nullptr;
  return conn.changes();
}

qint64 Database::insertChecked(const TableDef& def, const QStringList& names, const QString& rowsSql) {
  Connection& conn = connection();
  QStringList targets = names;
  if (targets.isEmpty()) {
    // Every field, in the order of the table's columns.
    Statement cols = conn.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
    cols.bind(1, def.name);
    while (cols.step())
      if (def.field(cols.text(0))) targets << cols.text(0);
  }
  Statement probe = conn.prepare(rowsSql);
  // "SELECT *" of a table with a row-id column gives its fields alone.
  const std::vector<int> given = fieldColumns(probe);
  const int columnCount = probe.columnCount();
  probe = Statement();
  if (given.size() != size_t(targets.size()))
    throw engineError(Err::ValueCountMismatch);
  RowWrite write{def.name, {}, FieldRules(conn)};
  QStringList cols, values;
  QSet<QString> named;
  for (qsizetype k = 0; k < targets.size(); ++k) {
    const FieldDef* f = def.field(targets[k]);
    QString value = numberedColumn(given[size_t(k)]);
    if (f) {
      named.insert(f->name.toLower());
      value = QStringLiteral("qy_store(%1, %2)").arg(write.fields.size()).arg(value);
      write.fields.push_back(*f);
    }
    // A name that is no field is left for SQLite to refuse.
    cols << sqliteName(f ? f->name : targets[k]);
    values << value;
  }
  // The fields the rows leave out get their defaults, as a record added
  // through a record set does, and must meet Required all the same. Counters
  // are numbered once the rows are in.
  for (const FieldDef& f : def.fields) {
    if (named.contains(f.name.toLower()) || f.isCounter() || (f.defaultValue.trimmed().isEmpty() && !f.required))
      continue;
    cols << sqliteName(f.name);
    values << QStringLiteral("qy_store(%1)").arg(write.fields.size());
    write.fields.push_back(f);
  }
  return runRowWrite(write, numberedRows(rowsSql, columnCount) + QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM \"qy_rows\"")
                                                                     .arg(sqliteName(def.name), cols.join(u','), values.join(u',')));
}

qint64 Database::updateChecked(const TableDef& def, const JetTranslation& t) {
  RowWrite write{def.name, {}, FieldRules(connection())};
  QStringList sets;
  for (qsizetype k = 0; k < t.columns.size(); ++k) {
    const FieldDef* f = def.field(t.columns[k]);
    QString value = t.values.value(k);
    if (f) {
      value = QStringLiteral("qy_store(%1, %2)").arg(write.fields.size()).arg(value);
      write.fields.push_back(*f);
    }
    sets << sqliteName(f ? f->name : t.columns[k]) + QStringLiteral(" = ") + value;
  }
  return runRowWrite(write, QStringLiteral("UPDATE %1 SET %2").arg(sqliteName(def.name), sets.join(QStringLiteral(", "))) +
                                (t.whereSql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + t.whereSql));
}

qint64 Database::execute(const QString& jetSql) {
  const JetTranslation t = translateJetSql(jetSql);
  Connection& conn = connection();
  if (m_readOnly) throw engineError(Err::ReadOnlyDatabase);
  // A statement on a linked table is the link's to run, whole.
  QStringList touched = t.tablesRead;
  if (!t.target.isEmpty()) touched << t.target;
  if (const std::shared_ptr<LinkedTable> link = linkAmong(touched)) {
    if (t.kind == JetStatementKind::SelectInto || !t.foreignSources.isEmpty() || t.target.isEmpty() ||
        !linkedTable(t.target))
      throw engineError(Err::LinkedTableMixed, linkedTable(t.target) ? t.target : touched.first());
    m_recordsAffected = link->execute(jetSql);
    return m_recordsAffected;
  }
  switch (t.kind) {
    case JetStatementKind::Select:
    case JetStatementKind::UnionSelect:
      throw engineError(Err::SelectNotExecutable);
    case JetStatementKind::SelectInto:
      m_recordsAffected = t.foreignTarget.connect.isEmpty() ? selectInto(t) : exportTo(t);
      return m_recordsAffected;
    default: break;
  }
  if (!t.foreignSources.isEmpty()) loadForeignSources(t);
  if (!t.target.isEmpty()) {
    if (!hasTable(t.target))
      throw engineError(Err::TableOrQueryNotFound, t.target);
    noteWrite(t.target);
  }
  // The whole statement or nothing: a row refused part way undoes the others.
  Savepoint change(conn);
  const TableDef def = t.target.isEmpty() ? TableDef() : tableDef(t.target);
  if (t.kind == JetStatementKind::Insert)
    m_recordsAffected = insertChecked(def, t.columns, t.rowsSql);
  else if (t.kind == JetStatementKind::Update)
    m_recordsAffected = updateChecked(def, t);
  else {
    conn.prepare(t.sql).run();
    m_recordsAffected = conn.changes();
  }
  if (!t.target.isEmpty()) {
    // Counters of records added by the statement are numbered after the others.
    const QString key = rowKey(def.name);
    for (const FieldDef& f : def.fields) {
      if (!f.isCounter() || t.kind != JetStatementKind::Insert || key.isEmpty()) continue;
      Statement top = conn.prepare(QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2").arg(sqliteName(f.name), sqliteName(def.name)));
      top.step();
      qint64 next = top.integer(0);
      Statement fresh = conn.prepare(QStringLiteral("SELECT %3 FROM %1 WHERE %2 IS NULL ORDER BY %3")
                                         .arg(sqliteName(def.name), sqliteName(f.name), key));
      Statement number =
          conn.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(sqliteName(def.name), sqliteName(f.name), key));
      std::vector<qint64> rows;
      while (fresh.step()) rows.push_back(fresh.integer(0));
      for (qint64 r : rows) {
        number.reset();
        number.bind(1, ++next).bind(2, r).run();
      }
    }
    changedTable(def.name);
  }
  change.commit();
  return m_recordsAffected;
}

qint64 Database::selectInto(const JetTranslation& t) {
  Connection& conn = connection();
  checkName(t.target);
  if (hasTable(t.target) || hasQuery(t.target))
    throw engineError(Err::TableExists, t.target);

  // The common import, every column of one foreign table: straight from the
  // driver into the new table, without a temporary copy.
  if (t.foreignSources.size() == 1 && t.tablesRead.isEmpty() &&
      t.sql == QStringLiteral("SELECT * FROM ") + sqliteName(t.foreignSources[0].placeholder))
    return importTable(connectOf(t.foreignSources[0]), t.foreignSources[0].table, t.target);

  if (!t.foreignSources.isEmpty()) loadForeignSources(t);
  Statement probe = conn.prepare(t.sql);
  const std::vector<int> shown = fieldColumns(probe);
  const int columnCount = probe.columnCount();
  std::vector<TypedColumn> cols = typedColumns(*this, probe, shown);
  probe = Statement();
  const QString rowsSql = columnsOf(t.sql, columnCount, shown);
  if (std::any_of(cols.begin(), cols.end(), [](const TypedColumn& c) { return !c.known; }))
    typeFromValues(conn, rowsSql, cols);
  TableDef def;
  def.name = t.target;
  UniqueNames names;
  QStringList fieldNames;
  for (TypedColumn& c : cols) {
    // Result columns may repeat a name; a table may not.
    const QString name = names.take(c.def.name);
    c.def.name = name;
    def.fields.push_back(c.def);
    fieldNames << name;
  }
  // The new table and its rows together, or neither.
  Savepoint change(conn);
  createTable(def);
  const qint64 rows = insertChecked(tableDef(def.name), fieldNames, rowsSql);
  change.commit();
  return rows;
}

namespace {
// The document's table for a foreign one; `measured`: the text columns
// were sized by their longest cells, and get room for more.
TableDef importedTableDef(const QString& name, const std::vector<ForeignColumn>& columns, bool measured) {
  TableDef def;
  def.name = name;
  for (const ForeignColumn& col : columns) {
    FieldDef f;
    f.name = col.name;
    f.type = col.type;
    f.size = col.type != fieldtype::kText ? fixedTypeSize(col.type)
             : measured                   ? ForeignTableReader::roomyTextSize(col.size)
                                          : col.size;
    f.attributes = fieldattr::forType(f.type);
    f.allowZeroLength = true;
    def.fields.push_back(f);
  }
  return def;
}

// Whether rows stored as `was` are stored alike as `settled`: the same
// fields of the same types, text fields perhaps of other sizes (a size is
// the catalogue's alone; SQLite does not hold texts to it).
bool storedAlike(const TableDef& was, const TableDef& settled) {
  if (was.fields.size() != settled.fields.size()) return false;
  for (size_t i = 0; i < was.fields.size(); ++i) {
    const FieldDef &a = was.fields[i], &b = settled.fields[i];
    if (a.name != b.name || a.type != b.type || (a.type != fieldtype::kText && a.size != b.size)) return false;
  }
  return true;
}
}  // namespace

qint64 Database::importTable(const ConnectString& c, const QString& table, const QString& target) {
  Connection& conn = connection();
  checkName(target);
  if (hasTable(target) || hasQuery(target))
    throw engineError(Err::TableExists, target);
  auto reader = driverFor(c).openTableToImport(c, table);
  const bool measured = reader->textSizesMeasured();
  TableDef def = importedTableDef(target, reader->columns(), measured);
  // The new table and its rows together, or neither: also inside the
  // user's transaction, which a failed import leaves as it was.
  Savepoint change(conn);
  createTable(def);
  qint64 rows = insertRows(*reader, def);
  if (const auto settled = reader->settledColumns()) {
    // The reader took the types of the first rows, and the rest settled
    // others. Sizes alone are mended in the catalogue; other types need
    // the rows again.
    const TableDef exact = importedTableDef(target, *settled, measured);
    if (storedAlike(def, exact)) {
      for (size_t i = 0; i < def.fields.size(); ++i)
        if (def.fields[i].size != exact.fields[i].size) writeFieldRow(def.name, exact.fields[i]);
    } else {
      deleteTable(def.name);
      def = exact;
      createTable(def);
      reader->restart();
      rows = insertRows(*reader, def);
    }
  }
  change.commit();
  m_recordsAffected = rows;
  return rows;
}

qint64 Database::insertRows(ForeignTableReader& reader, const TableDef& def) {
  QStringList names, marks;
  for (const FieldDef& f : def.fields) {
    names << sqliteName(f.name);
    marks << QStringLiteral("?");
  }
  Statement insert = connection().prepare(QStringLiteral("INSERT INTO %1(%2) VALUES (%3)")
                                              .arg(sqliteName(def.name), names.join(u','), marks.join(u',')));
  // The source is read and its values made ready on a second thread while
  // this one inserts: a large import takes about the longer of the two.
  RowPipeline pipeline(reader, def);
  qint64 rows = 0;
  while (const RowPipeline::Batch* batch = pipeline.next()) {
    const size_t width = def.fields.size();
    for (size_t r = 0; r < batch->rows; ++r) {
      insert.reset();
      for (size_t i = 0; i < width; ++i) {
        const RowPipeline::Cell& c = batch->cells[r * width + i];
        const char* p = batch->bytes.constData() + c.offset;
        switch (c.kind) {
          case RowPipeline::Cell::Integer: insert.bind(int(i) + 1, c.integer); break;
          case RowPipeline::Cell::Real: insert.bind(int(i) + 1, SqlCell::ofReal(c.real)); break;
          case RowPipeline::Cell::Text: insert.bindUtf8(int(i) + 1, p, c.length); break;
          case RowPipeline::Cell::Blob: insert.bindBytes(int(i) + 1, p, c.length); break;
          default: insert.bindNull(int(i) + 1); break;
        }
      }
      insert.run();
    }
    rows += qint64(batch->rows);
  }
  return rows;
}

qint64 Database::exportTable(const QString& source, const ConnectString& c, const QString& table) {
  JetTranslation t;
  t.kind = JetStatementKind::SelectInto;
  // The fields in the table's field order.
  const TableDef def = tableDef(source);
  QStringList names;
  for (const FieldDef& f : def.fields) names << sqliteName(f.name);
  t.sql = QStringLiteral("SELECT ") + names.join(u',') + QStringLiteral(" FROM ") + sqliteName(def.name);
  t.foreignTarget = JetForeignSource{QString(), table, QString()};
  return exportTo(t, &c);
}

QStringList Database::foreignTableNames(const ConnectString& c) { return driverFor(c).tableNames(c); }

qint64 Database::exportTo(const JetTranslation& t) { return exportTo(t, nullptr); }

qint64 Database::exportTo(const JetTranslation& t, const ConnectString* target) {
  Connection& conn = connection();
  if (!t.foreignSources.isEmpty()) loadForeignSources(t);
  Statement s = conn.prepare(t.sql);
  // A table's row-id column is no field to export.
  const std::vector<int> shown = fieldColumns(s);
  std::vector<TypedColumn> cols = typedColumns(*this, s, shown);
  if (std::any_of(cols.begin(), cols.end(), [](const TypedColumn& c) { return !c.known; })) {
    const int columnCount = s.columnCount();
    s = Statement();
    typeFromValues(conn, columnsOf(t.sql, columnCount, shown), cols);
    s = conn.prepare(t.sql);
  }
  std::vector<ForeignColumn> columns;
  for (const TypedColumn& c : cols) columns.push_back(ForeignColumn{c.def.name, c.def.type, c.def.size});
  const ConnectString c = target ? *target : ConnectString::parse(t.foreignTarget.connect);
  auto writer = driverFor(c).createTable(c, t.foreignTarget.table, columns);
  qint64 rows = 0;
  std::vector<Value> row(columns.size());
  while (s.step()) {
    for (size_t i = 0; i < columns.size(); ++i) row[i] = fromStorage(s.cell(shown[i]), columns[i].type);
    writer->writeRow(row);
    ++rows;
  }
  writer->finish();
  m_recordsAffected = rows;
  return rows;
}

}  // namespace qy
