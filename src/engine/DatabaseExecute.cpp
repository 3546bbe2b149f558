// Running action statements: INSERT, UPDATE, DELETE and SELECT ... INTO,
// with foreign sources and targets reached through the drivers.
#include "engine/Database.h"
#include "engine/JetSql.h"
#include "engine/drivers/Driver.h"

#include <QDir>
#include <QStringEncoder>
#include <QSet>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace qy {

namespace {

// A result column's Jet type: the type of the column it comes from, else
// what its values hold.
struct TypedColumn {
  QString name;
  FieldDef def;
  bool known = false;
};

std::vector<TypedColumn> typedColumns(Database& db, Statement& s) {
  std::vector<TypedColumn> cols;
  std::map<QString, TableDef> defs;
  for (int i = 0; i < s.columnCount(); ++i) {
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
  std::vector<int> kind(cols.size(), 0);  // bit 1 integer, 2 real, 4 text, 8 blob
  std::vector<qsizetype> longest(cols.size(), 0);
  Statement s = conn.prepare(sql);
  while (s.step()) {
    for (size_t i = 0; i < cols.size(); ++i) {
      if (cols[i].known) continue;
      const SqlCell c = s.cell(int(i));
      if (c.kind == SqlCell::Integer) kind[i] |= 1;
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
    } else if (kind[i] & 2) d.type = fieldtype::kDouble, d.size = 8;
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

  RowPipeline(ForeignTableReader& reader, const TableDef& def) : m_reader(reader), m_def(def) {
    m_thread = std::thread([this] { produce(); });
  }
  ~RowPipeline() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }

  // The next batch, nullptr at the end; rethrows the reader's failure.
  const Batch* next() {
    std::unique_lock lock(m_mutex);
    if (m_current) {
      m_current.reset();
      m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
    if (m_ready.empty()) {
      if (m_error) std::rethrow_exception(m_error);
      return nullptr;
    }
    m_current = std::move(m_ready.front());
    m_ready.pop_front();
    m_changed.notify_all();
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

  void produce() {
    try {
      const size_t width = m_def.fields.size();
      std::vector<Value> row;
      const auto fresh = [&] {
        auto b = std::make_unique<Batch>();
        b->cells.reserve(kBatchRows * width);
        b->bytes.reserve(qsizetype(kBatchRows * width * 16));
        return b;
      };
      auto batch = fresh();
      bool more = true;
      while (more) {
        more = m_reader.next(row);
        if (more) {
          static const Value missing;
          for (size_t i = 0; i < width; ++i) add(*batch, i < row.size() ? row[i] : missing, m_def.fields[i].type);
          ++batch->rows;
        }
        // A batch also ends before its texts could pass 32-bit offsets.
        if (batch->rows == kBatchRows || (!more && batch->rows) || batch->bytes.size() > (qsizetype(1) << 30)) {
          std::unique_lock lock(m_mutex);
          m_changed.wait(lock, [this] { return m_ready.size() < kQueued || m_stop; });
          if (m_stop) return;
          m_ready.push_back(std::move(batch));
          m_changed.notify_all();
          batch = fresh();
        }
      }
    } catch (...) {
      std::lock_guard lock(m_mutex);
      m_error = std::current_exception();
    }
    std::lock_guard lock(m_mutex);
    m_done = true;
    m_changed.notify_all();
  }

  ForeignTableReader& m_reader;
  const TableDef& m_def;
  QStringEncoder m_encoder{QStringEncoder::Utf8};
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::unique_ptr<Batch>> m_ready;
  std::unique_ptr<Batch> m_current;
  std::exception_ptr m_error;
  bool m_done = false;
  bool m_stop = false;
};

// The folder or file a connect string's DATABASE names, made absolute.
ConnectString connectOf(const JetForeignSource& f) { return ConnectString::parse(f.connect); }

}  // namespace

void Database::loadForeignSources(const JetTranslation& t) {
  // Each foreign table read by the statement becomes a temporary table of
  // the placeholder's name for the length of this connection.
  Connection& conn = connection();
  for (const JetForeignSource& f : t.foreignSources) {
    const ConnectString c = connectOf(f);
    const Driver& driver = driverFor(c);
    auto reader = driver.openTable(c, f.table);
    QStringList cols, marks;
    for (const ForeignColumn& col : reader->columns()) {
      cols << sqliteName(col.name) + QLatin1Char(' ') + declaredType(col.type, col.size);
      marks << QStringLiteral("?");
    }
    conn.exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + sqliteName(f.placeholder));
    conn.exec(QStringLiteral("CREATE TEMP TABLE %1(%2)").arg(sqliteName(f.placeholder), cols.join(u',')));
    Statement insert = conn.prepare(
        QStringLiteral("INSERT INTO temp.%1 VALUES (%2)").arg(sqliteName(f.placeholder), marks.join(u',')));
    const bool own = !conn.inTransaction();
    if (own) conn.exec(QStringLiteral("BEGIN"));
    try {
      std::vector<Value> row;
      while (reader->next(row)) {
        insert.reset();
        for (size_t i = 0; i < reader->columns().size(); ++i)
          insert.bind(int(i) + 1, i < row.size() ? toStorage(row[i], reader->columns()[i].type) : SqlCell::null());
        insert.run();
      }
      if (own) conn.exec(QStringLiteral("COMMIT"));
    } catch (...) {
      if (own) conn.exec(QStringLiteral("ROLLBACK"));
      throw;
    }
  }
}

qint64 Database::execute(const QString& jetSql) {
  const JetTranslation t = translateJetSql(jetSql);
  Connection& conn = connection();
  if (m_readOnly) throw EngineError(3051, QStringLiteral("読み取り専用のデータベースは変更できません。"));
  switch (t.kind) {
    case JetStatementKind::Select:
    case JetStatementKind::UnionSelect:
      throw EngineError(3065, QStringLiteral("選択クエリは実行できません。"));
    case JetStatementKind::SelectInto:
      m_recordsAffected = t.foreignTarget.connect.isEmpty() ? selectInto(t) : exportTo(t);
      return m_recordsAffected;
    default: break;
  }
  if (!t.foreignSources.isEmpty()) loadForeignSources(t);
  if (!t.target.isEmpty()) {
    if (!hasTable(t.target))
      throw EngineError(3078, QStringLiteral("入力テーブルまたはクエリ '%1' が見つかりません。").arg(t.target));
    noteWrite(t.target);
  }
  conn.prepare(t.sql).run();
  m_recordsAffected = conn.changes();
  if (!t.target.isEmpty()) {
    // Counters of records added by the statement are numbered after the others.
    const TableDef def = tableDef(t.target);
    for (const FieldDef& f : def.fields) {
      if (!f.isCounter() || t.kind != JetStatementKind::Insert) continue;
      Statement top = conn.prepare(QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2").arg(sqliteName(f.name), sqliteName(def.name)));
      top.step();
      qint64 next = top.integer(0);
      Statement fresh = conn.prepare(QStringLiteral("SELECT rowid FROM %1 WHERE %2 IS NULL ORDER BY rowid")
                                         .arg(sqliteName(def.name), sqliteName(f.name)));
      Statement number = conn.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(sqliteName(def.name), sqliteName(f.name)));
      std::vector<qint64> rows;
      while (fresh.step()) rows.push_back(fresh.integer(0));
      for (qint64 r : rows) {
        number.reset();
        number.bind(1, ++next).bind(2, r).run();
      }
    }
    changedTable(def.name);
  }
  return m_recordsAffected;
}

qint64 Database::selectInto(const JetTranslation& t) {
  Connection& conn = connection();
  checkName(t.target);
  if (hasTable(t.target) || hasQuery(t.target))
    throw EngineError(3010, QStringLiteral("テーブル '%1' は既に存在します。").arg(t.target));

  // The common import, every column of one foreign table: straight from the
  // driver into the new table, without a temporary copy.
  if (t.foreignSources.size() == 1 && t.tablesRead.isEmpty() &&
      t.sql == QStringLiteral("SELECT * FROM ") + sqliteName(t.foreignSources[0].placeholder))
    return importTable(connectOf(t.foreignSources[0]), t.foreignSources[0].table, t.target);

  if (!t.foreignSources.isEmpty()) loadForeignSources(t);
  Statement probe = conn.prepare(t.sql);
  std::vector<TypedColumn> cols = typedColumns(*this, probe);
  probe = Statement();
  if (std::any_of(cols.begin(), cols.end(), [](const TypedColumn& c) { return !c.known; }))
    typeFromValues(conn, t.sql, cols);
  TableDef def;
  def.name = t.target;
  QSet<QString> names;
  for (TypedColumn& c : cols) {
    // Result columns may repeat a name; a table may not.
    QString name = c.def.name;
    for (int n = 1; names.contains(name.toLower()); ++n) name = c.def.name + QString::number(n);
    names.insert(name.toLower());
    c.def.name = name;
    def.fields.push_back(c.def);
  }
  const bool own = !conn.inTransaction();
  if (own) conn.exec(QStringLiteral("BEGIN"));
  try {
    createTable(def);
    conn.exec(QStringLiteral("INSERT INTO %1 ").arg(sqliteName(def.name)) + t.sql);
    const qint64 rows = conn.changes();
    if (own) conn.exec(QStringLiteral("COMMIT"));
    return rows;
  } catch (...) {
    if (own) conn.exec(QStringLiteral("ROLLBACK"));
    throw;
  }
}

namespace {
TableDef importedTableDef(const QString& name, const std::vector<ForeignColumn>& columns) {
  TableDef def;
  def.name = name;
  for (const ForeignColumn& col : columns) {
    FieldDef f;
    f.name = col.name;
    f.type = col.type;
    f.size = col.type == fieldtype::kText ? col.size : fixedTypeSize(col.type);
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
    throw EngineError(3010, QStringLiteral("テーブル '%1' は既に存在します。").arg(target));
  auto reader = driverFor(c).openTableToImport(c, table);
  TableDef def = importedTableDef(target, reader->columns());
  const bool own = !conn.inTransaction();
  if (own) conn.exec(QStringLiteral("BEGIN"));
  try {
    createTable(def);
    qint64 rows = insertRows(*reader, def);
    if (const auto settled = reader->settledColumns()) {
      // The reader took the types of the first rows, and the rest settled
      // others. Sizes alone are mended in the catalogue; other types need
      // the rows again.
      const TableDef exact = importedTableDef(target, *settled);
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
    if (own) conn.exec(QStringLiteral("COMMIT"));
    m_recordsAffected = rows;
    return rows;
  } catch (...) {
    if (own) conn.exec(QStringLiteral("ROLLBACK"));
    throw;
  }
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
  std::vector<TypedColumn> cols = typedColumns(*this, s);
  if (std::any_of(cols.begin(), cols.end(), [](const TypedColumn& c) { return !c.known; })) {
    s = Statement();
    typeFromValues(conn, t.sql, cols);
    s = conn.prepare(t.sql);
  }
  std::vector<ForeignColumn> columns;
  for (const TypedColumn& c : cols) columns.push_back(ForeignColumn{c.def.name, c.def.type, c.def.size});
  const ConnectString c = target ? *target : ConnectString::parse(t.foreignTarget.connect);
  auto writer = driverFor(c).createTable(c, t.foreignTarget.table, columns);
  qint64 rows = 0;
  std::vector<Value> row(columns.size());
  while (s.step()) {
    for (size_t i = 0; i < columns.size(); ++i) row[i] = fromStorage(s.cell(int(i)), columns[i].type);
    writer->writeRow(row);
    ++rows;
  }
  writer->finish();
  m_recordsAffected = rows;
  return rows;
}

}  // namespace qy
