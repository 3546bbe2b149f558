/*
 * Implements record sets over the document's own SQLite database. `Recordset::open` turns a table
 * name, saved query or SELECT into a `RecordsetShared` holding a key statement (`keySql`) and a
 * read-by-key statement (`readSql`); a source with no usable row key is first copied into a
 * read-only temporary table. The shared part keeps the keys, their deletion marks and the keys
 * added through the set, and fetches more keys lazily in `fillTo`, either stepping `filler` or
 * doing a two-stage sort. Clones share that part, while each `LocalRecordset` has its own
 * position, record cache and edit buffer. `addNew` or `edit` must precede `setValue` and `update`,
 * and each write is bracketed by `noteWrite` and `changedTable` on the base table.
 */
#include "engine/LocalRecordset.h"

#include "engine/EngineErrors.h"
#include "engine/FieldRules.h"
#include "engine/JetSql.h"
#include "engine/KeySorter.h"



namespace qy {

namespace {

// Each helper throws; `[[noreturn]]` lets callers use them where control must not continue, with
// no return after the call.
[[noreturn]] void noCurrentRecord() { throw engineError(Err::NoCurrentRecord); }
[[noreturn]] void recordDeleted() { throw engineError(Err::RecordDeleted); }
[[noreturn]] void readOnlySet() {
  throw engineError(Err::ReadOnlyObject);
}
[[noreturn]] void notInEdit() {
  throw engineError(Err::UpdateWithoutEdit);
}

// A stored cell as the value of a field; an expression (type 0) is read as
// SQLite holds it.
Value cellValue(const SqlCell& c, int type) {
  // Fields with a type are converted by `fromStorage`; the switch only serves expressions (type
  // 0).
  if (type != 0) return fromStorage(c, type);
  switch (c.kind) {
    case SqlCell::Null:
      return Value::null();
    case SqlCell::Integer:
      // A 64-bit integer inside the 32-bit range becomes an int32; a wider one, e.g. 3000000000,
      // becomes the double 3e9, exact only up to 2^53.
      return c.integer >= INT32_MIN && c.integer <= INT32_MAX ? Value::int32(qint32(c.integer))
                                                              : Value::dbl(double(c.integer));
    case SqlCell::Real:
      return Value::dbl(c.real);
    case SqlCell::Blob:
      return Value::bytes(c.blob);
    default:
      return Value(c.text);
  }
}

}  // namespace

std::optional<QByteArrayView> ScanValue::utf8() const {
  // Only text and memo fields have a UTF-8 form; every other type gives nothing.
  if (m_type != fieldtype::kText && m_type != fieldtype::kMemo) return std::nullopt;
  if (!m_v) {
    // For a value read elsewhere, a missing UTF-8 pointer or a Null value gives nothing.
    if (!m_utf8 || m_value->isNull()) return std::nullopt;
    return QByteArrayView(m_utf8, m_utf8Length);
  }
  // A SQLite value of another storage class (say an integer in a text column) gives nothing
  // instead of being converted to text.
  if (sqlite3_value_type(m_v) != SQLITE_TEXT) return std::nullopt;
  // `sqlite3_value_text` is called before `sqlite3_value_bytes` so that the byte count is that of
  // the UTF-8 text just obtained.
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(m_v));
  return QByteArrayView(p, sqlite3_value_bytes(m_v));
}

// A SQLite-backed value is converted by the field type like a loaded record; otherwise the held
// Value is returned.
Value ScanValue::value() const { return m_v ? cellValue(cellOf(m_v), m_type) : *m_value; }

// ---------------------------------------------------------------------------
// The shared key set

RecordsetShared::~RecordsetShared() {
  // The filler statement is finalized first, so no statement of the set still reads the table when
  // it is dropped.
  filler.reset();
  // Only a temporary copy is dropped, and only while the set and its database are still open.
  if (temporary && !closed && db && db->isOpen()) {
    try {
      db->connection().exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + sqliteName(baseTable));
    } catch (const EngineError& e) {
      // A temporary table goes with the connection in any case; until then
      // it only takes room. A destructor may not throw.
      logDroppedError("Recordset: its temporary copy could not be dropped", e);
    }
  }
}

// In row-id order the new statement resumes after the last fetched key, skipping added keys at the
// end, which may be higher: with keys [5, 9, 12] where 12 was added, it binds 9. With no fetched
// key it binds 0.
void RecordsetShared::restartFiller() {
  filler.emplace(db->connection().prepare(keySql));
  if (rowidOrder) {
    qint64 last = 0;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
      if (!added.count(*it)) {
        last = *it;
        break;
      }
    filler->bind(1, last);
  }
}

// The first keys, enough for a move and the first screens of a list: a
// record set sorted by a million records shows its first ones without
// sorting the rest until something goes past them.
constexpr int kFirstSortedKeys = 1024;

// Reads the first 1024 keys in sort order and the total row count. With 500 rows all fit and the
// set is complete; with 1,000,000 it keeps 1024 keys and leaves the full sort pending.
void RecordsetShared::startSort() {
  const FirstKeys first =
      firstSortedKeys(db->connection(), key, sortFrom, sortWhere, sortTerms, sortDescending, kFirstSortedKeys);
  keys = first.keys;
  // Deletion marks run parallel to `keys`, one per key.
  deleted.assign(keys.size(), 0);
  sortRows = first.rows;
  complete = qint64(keys.size()) >= first.rows;
  sortPending = !complete;
}

// Replaces the partial sort with the full one while keeping every known key, and its mark, at its
// index, so indexes and bookmarks already handed out stay valid.
void RecordsetShared::completeSort() {
  const std::vector<qint64> all =
      sortedKeys(db->connection(), key, sortFrom, sortWhere, sortTerms, sortDescending, sortRows);
  // The keys known keep their places (with their deletion marks), so do
  // the records added through the set, last; the rest follow the known ones
  // in order. Records written since the first keys were found sort by what
  // they hold now.
  const size_t known = keys.size() - added.size();
  // If the full order begins with the known keys, the rest is taken from position `known` on.
  // Otherwise known keys are skipped wherever they appear: with known [4, 7], the full order [4,
  // 7, 2, 9] or [7, 4, 2, 9] both append 2 and 9.
  const bool samePrefix = all.size() >= known && std::equal(keys.begin(), keys.begin() + qsizetype(known), all.begin());
  std::unordered_set<qint64> skip;
  if (!samePrefix) skip.insert(keys.begin(), keys.begin() + qsizetype(known));
  std::vector<qint64> merged(keys.begin(), keys.begin() + qsizetype(known));
  merged.reserve(all.size() + added.size());
  for (size_t i = samePrefix ? known : 0; i < all.size(); ++i)
    if ((skip.empty() || !skip.count(all[i])) && (added.empty() || !added.count(all[i]))) merged.push_back(all[i]);
  // Known keys keep their marks; keys new to the set start unmarked.
  std::vector<char> marks(deleted.begin(), deleted.begin() + qsizetype(known));
  marks.resize(merged.size(), 0);
  merged.insert(merged.end(), keys.end() - qsizetype(added.size()), keys.end());
  marks.insert(marks.end(), deleted.end() - qsizetype(added.size()), deleted.end());
  keys = std::move(merged);
  deleted = std::move(marks);
  sortPending = false;
  complete = true;
}

void RecordsetShared::fillTo(size_t count) {
  // `count` counts fetched keys only, not added ones. The first need beyond the partial sort runs
  // the whole sort once.
  if (!complete && sortPending && keys.size() - added.size() < count) completeSort();
  while (!complete && keys.size() - added.size() < count) {
    if (!filler) restartFiller();
    // An exhausted statement completes the set and is released.
    if (!filler->step()) {
      complete = true;
      filler.reset();
      // Growth left spare room; a complete set keeps only its keys.
      keys.shrink_to_fit();
      deleted.shrink_to_fit();
      break;
    }
    const qint64 key = filler->integer(0);
    // In row-id order a key added through the set may come back from the statement; it is already
    // among the added keys at the end.
    if (rowidOrder && added.count(key)) continue;
    // Keys added through the set stay after the fetched ones.
    keys.insert(keys.end() - qsizetype(added.size()), key);
    deleted.insert(deleted.end() - qsizetype(added.size()), 0);
  }
}

void RecordsetShared::beforeWrite(const QString& table) {
  // Acts only on an incomplete, open set over the table being written, compared
  // case-insensitively.
  if (complete || closed || table.compare(baseTable, Qt::CaseInsensitive) != 0) return;
  // A statement must not step over a table while it changes: a key set in
  // row id order resumes after its last key later; any other is completed now.
  if (rowidOrder)
    filler.reset();
  else if (!sortPending)  // a pending sort reads the table afresh: nothing to settle
    fillAll();
}

// ---------------------------------------------------------------------------
// Opening

std::shared_ptr<Recordset> Recordset::open(const std::shared_ptr<Database>& db, const QString& source, int type) {
  // `db` is kept only as a raw pointer here; the `LocalRecordset` holds the `shared_ptr`.
  auto shared = std::make_shared<RecordsetShared>();
  shared->db = db.get();
  QString sql = source.trimmed();
  // A name that is neither a table nor a saved query throws; a saved query opened as a table type
  // is refused; otherwise its SQL is used.
  bool isSql = looksLikeJetQuery(sql);
  if (!isSql) {
    if (!db->hasTable(sql)) {
      if (!db->hasQuery(sql))
        throw engineError(Err::TableOrQueryNotFound, sql);
      if (type == Database::kTable) throw engineError(Err::OperationNotAllowed);
      sql = db->queryDef(sql).sql;
      isSql = true;
    }
  }
  // A linked table, or a query that reads one, is the link's.
  if (!isSql) {
    // Linked tables, and queries that read one, are opened by the link and never reach the local
    // code below.
    if (const std::shared_ptr<LinkedTable> link = db->linkedTable(sql)) return link->openRecordset(sql, type);
  } else {
    std::vector<QueryDef> queries;
    if (const std::shared_ptr<LinkedTable> link = db->linkReadBy(translateJetSql(sql), queries))
      return link->openQuery(sql, type, queries);
  }
  // Snapshots and read-only databases give sets that cannot be written.
  const bool writable = !db->readOnly() && type != Database::kSnapshot;
  Connection& conn = db->connection();
  // The rows to copy when they are not one table's, or their table's
  // records have no name to be found by (SQLite SQL).
  QString copied;

  if (!isSql) {
    const TableDef t = db->tableDef(sql);
    QStringList cols;
    for (const FieldDef& fd : t.fields) cols << sqliteName(fd.name);
    shared->key = db->rowKey(t.name);
    // A table without a row key cannot be read by key, so its rows are copied.
    if (shared->key.isEmpty()) {
      copied = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(u','), sqliteName(t.name));
    } else {
      shared->baseTable = t.name;
      for (const FieldDef& fd : t.fields) shared->fields.push_back(RecordsetField::of(fd));
      shared->readSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(cols.join(u','), sqliteName(t.name), shared->key);
      // Ascending from a bound key, matching the key `restartFiller` binds.
      shared->keySql = QStringLiteral("SELECT %2 FROM %1 WHERE %2 > ? ORDER BY %2").arg(sqliteName(t.name), shared->key);
      shared->rowidOrder = true;
      shared->rowsFrom = sqliteName(t.name);
      shared->updatable = writable;
    }
  } else {
    const JetTranslation tr = translateJetSql(sql);
    if (tr.kind != JetStatementKind::Select && tr.kind != JetStatementKind::UnionSelect)
      throw engineError(Err::OperationNotAllowed);
    if (!tr.foreignSources.isEmpty()) db->loadForeignSources(tr);
    db->defineQueryViews(tr);
    // Only a single-table SELECT on a table of this database keeps its table's keys; anything else
    // is copied.
    const bool oneTable = tr.singleTable && db->hasTable(tr.baseTable);
    const TableDef t = oneTable ? db->tableDef(tr.baseTable) : TableDef();
    shared->key = oneTable ? db->rowKey(t.name) : QString();
    if (shared->key.isEmpty()) {
      copied = tr.sql;
    } else {
      const QString& key = shared->key;
      shared->baseTable = t.name;
      // Every field, in the table's field order.
      QString selectList = tr.selectListSql;
      if (selectList == QLatin1String("*")) {
        QStringList cols;
        for (const FieldDef& fd : t.fields) cols << sqliteName(fd.name);
        selectList = cols.join(QStringLiteral(", "));
      }
      shared->readSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(selectList, tr.fromSql, key);
      Statement probe = conn.prepare(shared->readSql);
      // "Main.*" also brings a table's row-id column, which is no field.
      const std::vector<int> shown = Database::fieldColumns(probe);
      for (int i : shown) {
        // A column of the base table, under the name the query gives it;
        // anything else is an expression, read as stored.
        const FieldDef* fd = probe.originTable(i).compare(t.name, Qt::CaseInsensitive) == 0
                                 ? t.field(probe.originColumn(i))
                                 : nullptr;
        RecordsetField f = fd ? RecordsetField::of(*fd) : RecordsetField{};
        if (!fd) f.type = 0;
        f.name = probe.columnName(i);
        shared->fields.push_back(f);
      }
      // `readSql` is rebuilt from the probe's column count and the shown columns, so that `load`
      // reads cell i for `fields[i]`.
      shared->readSql = Database::columnsOf(shared->readSql, probe.columnCount(), shown);
      QString where = tr.whereSql.isEmpty() ? QString() : QStringLiteral("(") + tr.whereSql + QStringLiteral(")");
      // Row-id order is used only when there is no ORDER BY and no LIMIT. For example, WHERE "Age
      // > 30" becomes "(Age > 30) AND key > ?", so the statement can resume after any key.
      shared->rowidOrder = tr.orderBySql.isEmpty() && tr.limitSql.isEmpty();
      if (shared->rowidOrder) {
        shared->rowsFrom = tr.fromSql;
        shared->rowsWhere = tr.whereSql;
        where = (where.isEmpty() ? QString() : where + QStringLiteral(" AND ")) + key + QStringLiteral(" > ?");
        shared->keySql = QStringLiteral("SELECT %3 FROM %1 WHERE %2 ORDER BY %3").arg(tr.fromSql, where, key);
      } else {
        // The key is added as the last ORDER BY term, which makes the order total, so equal sort
        // values always come back in the same order; the LIMIT is kept.
        shared->keySql = QStringLiteral("SELECT ") + key + QStringLiteral(" FROM ") + tr.fromSql +
                         (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) +
                         QStringLiteral(" ORDER BY ") + (tr.orderBySql.isEmpty() ? key : tr.orderBySql + QStringLiteral(", ") + key) +
                         (tr.limitSql.isEmpty() ? QString() : QStringLiteral(" LIMIT ") + tr.limitSql);
      }
      // A sort of the whole table is done here at once, faster than SQLite's
      // sorter can with the Japanese sort key.
      if (!shared->rowidOrder && tr.limitSql.isEmpty() && !tr.orderTerms.isEmpty()) {
        shared->sortFrom = tr.fromSql;
        shared->sortWhere = tr.whereSql;
        shared->sortTerms = tr.orderTerms;
        shared->sortDescending = tr.orderDescending;
        shared->startSort();
      }
      bool any = false;
      // A set is updatable only if it is writable and at least one field shows a base column.
      for (const RecordsetField& f : shared->fields) any = any || f.updatable();
      shared->updatable = writable && any;
      // Base fields the query does not show are kept as hidden fields, so `addNew` can give them
      // defaults and `update` can insert them.
      for (const FieldDef& fd : t.fields) {
        const bool shown = std::any_of(shared->fields.begin(), shared->fields.end(), [&](const RecordsetField& f) {
          return f.sourceColumn.compare(fd.name, Qt::CaseInsensitive) == 0;
        });
        if (!shown) shared->hiddenFields.push_back(RecordsetField::of(fd));
      }
    }
  }

  if (!copied.isEmpty()) {
    // A temporary copy, read only, whose row ids are its own key column (the
    // copy's columns are named by position, so none can take its name).
    Statement probe = conn.prepare(copied);
    const std::vector<int> shown = Database::fieldColumns(probe);
    std::vector<RecordsetField> fields;
    std::map<QString, TableDef> defs;
    QStringList cols;
    for (int i : shown) {
      RecordsetField f;
      f.name = probe.columnName(i);
      f.type = 0;
      const QString table = probe.originTable(i);
      if (!table.isEmpty() && db->hasTable(table)) {
        auto it = defs.find(table.toLower());
        // Table definitions are cached under lowercase names, so each table's definition is read
        // once per open.
        if (it == defs.end()) it = defs.emplace(table.toLower(), db->tableDef(table)).first;
        if (const FieldDef* fd = it->second.field(probe.originColumn(i))) {
          f.type = fd->type;
          f.size = fd->size;
        }
      }
      fields.push_back(f);
      // Copy columns are named by position, e.g. the third shown column is `numberedColumn(2)`.
      cols << Database::numberedColumn(int(cols.size()));
    }
    const int columnCount = probe.columnCount();
    // The probe is finalized before the temporary table is created and filled.
    probe = Statement();
    // The counter makes each copy's name unique within this database.
    const QString temp = QStringLiteral("qy_rs_%1").arg(++db->m_tempCounter);
    const QString key = sqliteName(Database::kRowKeyColumn);
    conn.exec(QStringLiteral("CREATE TEMP TABLE %1(%2 INTEGER PRIMARY KEY%3)")
                  .arg(sqliteName(temp), key, cols.isEmpty() ? QString() : u", " + cols.join(u", ")));
    // With no field columns, one NULL key per source row still gives the copy one row per record,
    // and SQLite assigns the row ids.
    if (!cols.isEmpty())
      conn.exec(QStringLiteral("INSERT INTO temp.%1(%2) ").arg(sqliteName(temp), cols.join(u',')) +
                Database::columnsOf(copied, columnCount, shown));
    else
      conn.exec(QStringLiteral("INSERT INTO temp.%1 SELECT NULL FROM (%2)").arg(sqliteName(temp), copied));
    shared->baseTable = temp;
    shared->temporary = true;
    shared->key = key;
    shared->fields = std::move(fields);
    shared->readSql = QStringLiteral("SELECT %1 FROM temp.%2 WHERE %3 = ?").arg(cols.join(u','), sqliteName(temp), key);
    shared->keySql = QStringLiteral("SELECT %2 FROM temp.%1 WHERE %2 > ? ORDER BY %2").arg(sqliteName(temp), key);
    // Only copies get `rangeSql`: the key and every column, from a given key upward.
    shared->rangeSql = QStringLiteral("SELECT %1%2 FROM temp.%3 WHERE %1 >= ? ORDER BY %1")
                           .arg(key, cols.isEmpty() ? QString() : u", " + cols.join(u", "), sqliteName(temp));
    shared->rowidOrder = true;
    // A copy is never updatable, whatever the source.
    shared->updatable = false;
  }

  std::shared_ptr<LocalRecordset> rs(new LocalRecordset());
  rs->m_db = db;
  rs->m_shared = shared;
  // The database is told of the shared part; the new set is then positioned with `stepTo(0, 1)`,
  // as `requery` also does.
  db->registerRecordset(shared);
  rs->stepTo(0, 1);
  return rs;
}

// ---------------------------------------------------------------------------
// Fields and values

const RecordsetField& LocalRecordset::field(int i) const {
  // An index outside the fields throws instead of reading past the vector.
  if (i < 0 || i >= fieldCount()) throw engineError(Err::NoItemAtIndex);
  return m_shared->fields[size_t(i)];
}

int Recordset::findField(const QString& name) const {
  // The search is linear and case-insensitive; with duplicate names the first field wins.
  for (int i = 0; i < fieldCount(); ++i)
    if (field(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

int Recordset::fieldIndex(const QString& name) const {
  if (const int i = findField(name); i >= 0) return i;
  throw engineError(Err::ItemNotInCollection, name);
}

void LocalRecordset::load() {
  const qint64 key = currentKey();
  // The cached values serve as long as the current key is the one last loaded.
  if (m_loaded && m_loadedKey == key) return;
  // A record deleted through this set or a clone is refused before any read.
  if (m_shared->deleted[size_t(m_pos)]) recordDeleted();
  if (!m_reader) m_reader.emplace(m_db->connection().prepare(m_shared->readSql));
  m_reader->reset();
  m_reader->bind(1, key);
  if (!m_reader->step()) recordDeleted();  // deleted by another statement
  m_values.clear();
  // Each cell is converted by its field's type, with type 0 kept as SQLite stores it.
  for (int i = 0; i < fieldCount(); ++i) m_values.push_back(cellValue(m_reader->cell(i), m_shared->fields[size_t(i)].type));
  // The reader is reset after copying, so it holds no read open between calls.
  m_reader->reset();
  m_loadedKey = key;
  m_loaded = true;
}

Value LocalRecordset::value(int i) {
  check();
  // `field(i)` is called only for its range check.
  field(i);
  // In edit mode the buffer is returned even without a current record, as after `addNew`.
  if (m_editMode != EditMode::None) return m_buffer[size_t(i)];
  requireCurrent();
  load();
  return m_values[size_t(i)];
}

void LocalRecordset::setValue(int i, const Value& v) {
  check();
  const RecordsetField& f = field(i);
  if (m_editMode == EditMode::None) notInEdit();
  // Expression fields and counters are refused.
  if (!f.updatable() || f.def.isCounter())
    throw engineError(Err::FieldNotUpdatable, f.name);
  m_buffer[size_t(i)] = convertForField(v, f.type, f.size);
  // Only touched fields go into an UPDATE.
  m_touched[size_t(i)] = 1;
}


// ---------------------------------------------------------------------------
// Moves

// ---------------------------------------------------------------------------
// Editing

Value LocalRecordset::defaultFor(FieldRules& rules, const RecordsetField& f) {
  // Expression fields have no base column and so default to Null.
  if (!f.updatable()) return Value::null();
  return rules.defaultFor(m_shared->baseTable, f.def);
}

void LocalRecordset::addNew() {
  check();
  if (!m_shared->updatable) readOnlySet();
  m_buffer.assign(size_t(fieldCount()), Value::null());
  m_touched.assign(size_t(fieldCount()), 0);
  m_editMode = EditMode::Add;
  // If reading a default fails, the set leaves edit mode before rethrowing, so no half-filled
  // buffer stays active.
  try {
    FieldRules rules(m_db->connection());
    for (int i = 0; i < fieldCount(); ++i) m_buffer[size_t(i)] = defaultFor(rules, m_shared->fields[size_t(i)]);
    m_hiddenBuffer.clear();
    for (const RecordsetField& f : m_shared->hiddenFields) m_hiddenBuffer.push_back(defaultFor(rules, f));
  } catch (...) {
    m_editMode = EditMode::None;
    throw;
  }
}

void LocalRecordset::edit() {
  check();
  if (!m_shared->updatable) readOnlySet();
  requireCurrent();
  // The record is read afresh: another set may have changed it.
  m_loaded = false;  // read afresh: another set may have changed it
  load();
  m_buffer = m_values;
  m_touched.assign(size_t(fieldCount()), 0);
  m_editMode = EditMode::InProgress;
}

void LocalRecordset::cancelUpdate() {
  check();
  if (m_editMode == EditMode::None) notInEdit();
  m_editMode = EditMode::None;
  m_buffer.clear();
  m_touched.clear();
}

void LocalRecordset::validate(FieldRules& rules, const std::vector<RecordsetField>& fields, const std::vector<Value>& row) {
  // Only base-column fields are checked, up to the shorter of fields and row.
  for (size_t i = 0; i < fields.size() && i < row.size(); ++i)
    if (fields[i].updatable()) rules.check(fields[i].def, fields[i].name, row[i]);
}

void LocalRecordset::update() {
  check();
  if (m_editMode == EditMode::None) notInEdit();
  FieldRules rules(m_db->connection());
  // Every value is checked before anything is written, so a failed check leaves the table as it
  // was.
  validate(rules, m_shared->fields, m_buffer);
  if (m_editMode == EditMode::Add) validate(rules, m_shared->hiddenFields, m_hiddenBuffer);
  Connection& conn = m_db->connection();
  m_db->noteWrite(m_shared->baseTable);
  if (m_editMode == EditMode::Add) {
    QStringList cols, marks;
    std::vector<SqlCell> cells;
    for (int i = 0; i < fieldCount(); ++i) {
      const RecordsetField& f = m_shared->fields[size_t(i)];
      if (!f.updatable()) continue;
      cols << sqliteName(f.sourceColumn);
      marks << QStringLiteral("?");
      cells.push_back(toStorage(m_buffer[size_t(i)], f.type));
    }
    for (size_t i = 0; i < m_shared->hiddenFields.size() && i < m_hiddenBuffer.size(); ++i) {
      // Null hidden values are left out of the INSERT.
      if (m_hiddenBuffer[i].isNull()) continue;
      cols << sqliteName(m_shared->hiddenFields[i].sourceColumn);
      marks << QStringLiteral("?");
      cells.push_back(toStorage(m_hiddenBuffer[i], m_shared->hiddenFields[i].type));
    }
    Statement s = conn.prepare(QStringLiteral("INSERT INTO %1(%2) VALUES (%3)")
                                   .arg(sqliteName(m_shared->baseTable), cols.join(u','), marks.join(u',')));
    for (size_t k = 0; k < cells.size(); ++k) s.bind(int(k) + 1, cells[k]);
    s.run();
    // The new row id becomes the set's newest added key; the current record does not move.
    const qint64 key = conn.lastRowid();
    m_shared->append(key);
    m_lastModified = key;
    m_lastModifiedIndex = qint64(m_shared->keys.size()) - 1;
  } else {
    const qint64 key = currentKey();
    QStringList sets;
    std::vector<SqlCell> cells;
    for (int i = 0; i < fieldCount(); ++i) {
      const RecordsetField& f = m_shared->fields[size_t(i)];
      // Untouched fields are not written. With none touched no statement runs, but the record
      // still becomes the last modified.
      if (!f.updatable() || !m_touched[size_t(i)]) continue;
      sets << sqliteName(f.sourceColumn) + QStringLiteral(" = ?");
      cells.push_back(toStorage(m_buffer[size_t(i)], f.type));
    }
    if (!sets.isEmpty()) {
      Statement s = conn.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                     .arg(sqliteName(m_shared->baseTable), sets.join(u','), m_shared->key));
      for (size_t k = 0; k < cells.size(); ++k) s.bind(int(k) + 1, cells[k]);
      s.bind(int(cells.size()) + 1, key);
      s.run();
      // No row changed means the record was deleted by another statement.
      if (conn.changes() == 0) recordDeleted();
    }
    m_lastModified = key;
    m_lastModifiedIndex = m_pos;
  }
  m_db->changedTable(m_shared->baseTable);
  m_editMode = EditMode::None;
  m_buffer.clear();
  m_touched.clear();
  // The next read reloads the record, picking up what was just written.
  m_loaded = false;
}

void LocalRecordset::deleteRecord() {
  check();
  if (!m_shared->updatable) readOnlySet();
  // A pending edit is dropped before the delete.
  if (m_editMode != EditMode::None) cancelUpdate();
  requireCurrent();
  const qint64 key = currentKey();
  m_db->noteWrite(m_shared->baseTable);
  m_db->connection()
      .prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(sqliteName(m_shared->baseTable), m_shared->key))
      .bind(1, key)
      .run();
  // The key stays in place, marked deleted, so indexes and bookmarks stay valid.
  m_shared->markDeleted(size_t(m_pos));
  m_db->changedTable(m_shared->baseTable);
  m_loaded = false;
}

QByteArray LocalRecordset::lastModified() const {
  return m_shared->bookmarkOfKey(m_lastModified, m_lastModifiedIndex);
}

// ---------------------------------------------------------------------------

std::shared_ptr<Recordset> LocalRecordset::clone() const {
  check();
  std::shared_ptr<LocalRecordset> rs(new LocalRecordset());
  rs->m_db = m_db;
  rs->m_shared = m_shared;
  // The clone shares keys and marks but has its own reader, buffer and edit mode.
  rs->m_pos = -1;  // a clone starts without a current record
  return rs;
}

// Clears the shared key state, so every clone sharing it sees the refetch too.
void LocalRecordset::requery() {
  check();
  if (m_editMode != EditMode::None) cancelUpdate();
  RecordsetShared& s = *m_shared;
  s.filler.reset();
  s.keys.clear();
  s.deleted.clear();
  s.deletedCount = 0;
  s.added.clear();
  s.complete = false;
  s.sortPending = false;
  // A sorted set starts again with its first 1024 sorted keys.
  if (!s.sortTerms.isEmpty()) s.startSort();
  m_lastModifiedIndex = -1;
  stepTo(0, 1);
}

Value LocalRecordset::getRows(qint64 rows) {
  return takeRows(rows, [this] {
    // Each record is loaded by key and its values copied into the result.
    load();
    return m_values;
  });
}

void LocalRecordset::close() {
  // The statements are released; the shared keys stay for any clones.
  m_closed = true;
  m_reader.reset();
  m_columnReader.reset();
}

// ---------------------------------------------------------------------------
// The keys as a list

Value LocalRecordset::valueAt(qint64 index, int i) {
  check();
  const RecordsetField& f = field(i);
  if (index < 0 || index >= keyCount()) noCurrentRecord();
  if (m_shared->deleted[size_t(index)]) recordDeleted();
  // The reader is reused while the same field is read, so a column read down a list prepares once;
  // changing fields prepares again.
  if (!m_columnReader || m_columnReaderField != i) {
    // A column of the base table is read alone; an expression needs the
    // whole select list.
    m_columnReader.emplace(m_db->connection().prepare(
        f.updatable() ? QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                            .arg(sqliteName(f.sourceColumn), sqliteName(m_shared->baseTable), m_shared->key)
                      : m_shared->readSql));
    m_columnReaderField = i;
  }
  Statement& s = *m_columnReader;
  s.reset();
  s.bind(1, keyAt(index));
  if (!s.step()) {
    s.reset();
    recordDeleted();  // deleted by another statement
  }
  // A base-column reader selects one column (cell 0); an expression reader reads `readSql`, where
  // field i is cell i.
  const Value v = cellValue(s.cell(f.updatable() ? 0 : i), f.type);
  s.reset();
  return v;
}

}  // namespace qy
