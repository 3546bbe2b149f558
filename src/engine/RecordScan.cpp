// Whole passes over a record set's records: finding the first record whose
// values pass a test, and rewriting values in every record that passes it.
//
// A set of a table (or of a query on one table) reads its records from the
// base table in one statement: the SQL functions qy_scan and qy_rewrite,
// given the pass through a bound pointer, keep to the set's records by
// their keys and call the pass's test and rewrite on SQLite's own values.
// A set whose keys are in row id order is read in that order and the first
// match ends the pass; a sorted set reads its next few records one by one
// (a match is often near) and then the whole table at once, the matches
// then taken in the set's order.
#include "engine/EngineErrors.h"
#include "engine/FieldRules.h"
#include "engine/JetSql.h"
#include "engine/JetSqlValues.h"
#include "engine/LocalRecordset.h"
#include "model/ShiftJis.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace qy {

namespace {

const char* const kPassPointer = "qy_pass";

// The keys of the records a pass may visit: a bit per key over their span,
// or the keys in order when the span is too wide for bits.
class KeyFilter {
 public:
  KeyFilter(const std::vector<qint64>& keys, const std::vector<char>& deleted, size_t first, size_t last) {
    lo = std::numeric_limits<qint64>::max();
    hi = std::numeric_limits<qint64>::min();
    for (size_t i = first; i <= last; ++i) {
      if (deleted[i]) continue;
      lo = std::min(lo, keys[i]);
      hi = std::max(hi, keys[i]);
    }
    if (lo > hi) return;
    const quint64 span = quint64(hi) - quint64(lo) + 1;
    if (span <= (quint64(1) << 28)) {
      m_bits.assign(size_t((span + 63) / 64), 0);
      for (size_t i = first; i <= last; ++i)
        if (!deleted[i]) set(keys[i]);
    } else {
      for (size_t i = first; i <= last; ++i)
        if (!deleted[i]) m_sorted.push_back(keys[i]);
      std::sort(m_sorted.begin(), m_sorted.end());
    }
  }
  bool empty() const { return lo > hi && openAbove == std::numeric_limits<qint64>::max(); }
  bool contains(qint64 key) const {
    if (key > openAbove) return true;
    if (key < lo || key > hi) return false;
    if (m_bits.empty()) return std::binary_search(m_sorted.begin(), m_sorted.end(), key);
    const quint64 at = quint64(key) - quint64(lo);
    return m_bits[size_t(at / 64)] >> (at % 64) & 1;
  }

  qint64 lo, hi;
  // Keys above this are not fetched yet; the statement's own condition
  // chooses them.
  qint64 openAbove = std::numeric_limits<qint64>::max();

 private:
  void set(qint64 key) {
    const quint64 at = quint64(key) - quint64(lo);
    m_bits[size_t(at / 64)] |= quint64(1) << (at % 64);
  }
  std::vector<quint64> m_bits;
  std::vector<qint64> m_sorted;
};

// What the SQL functions of one pass need.
struct Pass {
  const KeyFilter* filter = nullptr;
  std::vector<int> types;  // of the fields, in the pass's order
  const Recordset::ScanTest* test = nullptr;
  std::vector<ScanValue> row;
  // The set whose keys not fetched yet the pass fetches as it meets them
  // (when the set has no condition of its own every row is one of its
  // records, in order).
  RecordsetShared* fetching = nullptr;
  // Rewriting.
  const Recordset::Rewriter* rewrite = nullptr;
  std::vector<const RecordsetField*> fields;
  std::optional<FieldRules> rules;
  Recordset::RewriteCount count;
};

// The rows a pass visits, from the keys at places first..last, and the SQL
// that reads them: FROM `from` WHERE `where` (the key bound to ?2 and ?3).
// `skip`, when given, marks the places left out in place of the deleted
// records.
struct Rows {
  Rows(RecordsetShared& set, size_t first, size_t last, bool streaming, const std::vector<char>* skip = nullptr)
      : filter(set.keys, skip ? *skip : set.deleted, first, last) {
    from = set.rowsFrom.isEmpty() ? sqliteName(set.baseTable) : set.rowsFrom;
    where = QStringLiteral("%1 BETWEEN ?2 AND ?3").arg(set.key);
    lo = filter.lo;
    hi = filter.hi;
    if (!streaming) return;
    // The keys not fetched yet are the set's rows after the last fetched
    // one: the set's condition chooses them.
    filter.openAbove = set.keys.back();
    lo = set.keys[first];
    hi = std::numeric_limits<qint64>::max();
    if (!set.rowsWhere.isEmpty())
      where += QStringLiteral(" AND (%1 <= %2 OR (%3))").arg(set.key).arg(filter.openAbove).arg(set.rowsWhere);
  }
  KeyFilter filter;
  QString from, where;
  qint64 lo, hi;
};

// Whether a forward pass can read the rows that are not fetched yet itself
// instead of fetching every key first: a set in row id order (with no
// records added through it, which stand after the others).
bool streams(const RecordsetShared& set, bool backward) {
  return !backward && set.rowidOrder && !set.complete && set.added.empty() && !set.rowsFrom.isEmpty() &&
         !set.keys.empty();
}

// The columns after a function's other arguments.
QString columnList(const QStringList& columns) {
  QString out;
  for (const QString& c : columns) out += u',' + c;
  return out;
}

// The function that tests a pass's records.
QString passCondition(const QString& key, const QStringList& columns) {
  return QStringLiteral("qy_scan(?1, %1%2)").arg(key, columnList(columns));
}

// The statement of a pass that gives the keys of the rows whose `columns`
// (of the field types `types`) pass `test`, followed by `tail`; the pass
// bound to it.
Statement preparePass(Connection& conn, Pass& pass, const Rows& rows, const Recordset::ScanTest& test,
                      const std::vector<int>& types, const QString& key, const QStringList& columns,
                      const QString& tail = QString()) {
  pass.filter = &rows.filter;
  pass.test = &test;
  pass.types = types;
  pass.row.assign(types.size(), ScanValue(nullptr, 0));
  Statement s = conn.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND %4%5")
                                 .arg(key, rows.from, rows.where, passCondition(key, columns), tail));
  s.bindPointer(1, &pass, kPassPointer).bind(2, rows.lo).bind(3, rows.hi);
  return s;
}

// A pass that fetches the keys of the set it reads: the key statement is
// left (it resumes after the last key), room is made for every row there
// may be.
void startFetching(Pass& pass, RecordsetShared& set, Connection& conn, const QString& from) {
  set.filler.reset();
  Statement top = conn.prepare(QStringLiteral("SELECT max(%1) FROM %2").arg(set.key, from));
  if (top.step()) {
    const qint64 more = top.integer(0) - set.keys.back();
    if (more > 0 && more < (qint64(1) << 27)) {
      set.keys.reserve(set.keys.size() + size_t(more));
      set.deleted.reserve(set.keys.capacity());
    }
  }
  pass.fetching = &set;
}

// The pass met every row: the set's keys are all known.
void fetchedAll(RecordsetShared& set) {
  set.complete = true;
  set.keys.shrink_to_fit();
  set.deleted.shrink_to_fit();
}

// The pass a function call belongs to: its first argument, a bound pointer,
// kept by SQLite as the argument's auxiliary data after the first call.
Pass* passOf(sqlite3_context* ctx, sqlite3_value** argv) {
  if (auto* pass = static_cast<Pass*>(sqlite3_get_auxdata(ctx, 0))) return pass;
  auto* pass = static_cast<Pass*>(sqlite3_value_pointer(argv[0], kPassPointer));
  if (pass) sqlite3_set_auxdata(ctx, 0, pass, nullptr);
  return pass;
}

// qy_scan(pass, key, value...): whether the record is one the pass visits
// and its values pass the test. The keys not fetched yet are noted on the
// way.
void scanFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Pass* pass = argc >= 2 ? passOf(ctx, argv) : nullptr;
  if (!pass || size_t(argc - 2) != pass->types.size())
    return jetsql::resultError(ctx, engineError(Err::StoreOutOfPlace));
  const qint64 key = sqlite3_value_int64(argv[1]);
  if (RecordsetShared* set = pass->fetching; set && key > set->keys.back()) {
    set->keys.push_back(key);
    set->deleted.push_back(0);
  }
  if (!pass->filter->contains(key)) return sqlite3_result_int(ctx, 0);
  for (int k = 2; k < argc; ++k) pass->row[size_t(k - 2)] = ScanValue(argv[k], pass->types[size_t(k - 2)]);
  try {
    sqlite3_result_int(ctx, (*pass->test)(pass->row.data()) ? 1 : 0);
  } catch (const EngineError& e) {
    jetsql::resultError(ctx, e);
  }
}

// qy_rewrite(pass, k, value): what the pass's rewrite makes of field k's
// value, ready to be stored.
void rewriteFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Pass* pass = argc == 3 ? passOf(ctx, argv) : nullptr;
  const qint64 k = pass ? sqlite3_value_int64(argv[1]) : -1;
  if (!pass || !pass->rewrite || k < 0 || size_t(k) >= pass->fields.size())
    return jetsql::resultError(ctx, engineError(Err::StoreOutOfPlace));
  const RecordsetField& f = *pass->fields[size_t(k)];
  try {
    const std::optional<Recordset::Rewrite> r = (*pass->rewrite)(int(k), ScanValue(argv[2], f.type));
    if (!r) return sqlite3_result_value(ctx, argv[2]);
    if (f.def.isCounter()) throw engineError(Err::FieldNotUpdatable, f.name);
    if (r->utf8 && !r->utf8->isEmpty() && (f.type == fieldtype::kText || f.type == fieldtype::kMemo)) {
      const QByteArray& text = *r->utf8;
      // No character takes more bytes in code page 932 than in UTF-8: a text
      // within the size in UTF-8 fits without being counted.
      if (f.type == fieldtype::kText && text.size() > std::min(f.size, kMaxTextSize) &&
          shiftJisLength(QString::fromUtf8(text)) > std::min(f.size, kMaxTextSize)) {
        ++pass->count.skipped;
        return sqlite3_result_value(ctx, argv[2]);
      }
      // A text that is not empty meets Required and the zero-length rule.
      if (!f.def.validationRule.trimmed().isEmpty()) pass->rules->check(f.def, f.name, Value(QString::fromUtf8(text)));
      sqlite3_result_text64(ctx, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
      pass->count.changes += r->changes;
      return;
    }
    Value converted;
    try {
      converted = convertForField(r->value, f.type, f.size);
    } catch (const EngineError& e) {
      if (e.number() != 3163) throw;
      ++pass->count.skipped;
      return sqlite3_result_value(ctx, argv[2]);
    }
    pass->rules->check(f.def, f.name, converted);
    jetsql::resultCell(ctx, toStorage(converted, f.type));
    pass->count.changes += r->changes;
  } catch (const EngineError& e) {
    jetsql::resultError(ctx, e);
  }
}

}  // namespace

namespace jetsql {

void registerScanFunctions(sqlite3* db) {
  // Only for the statements the engine writes itself: never in a schema.
  sqlite3_create_function(db, "qy_scan", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, scanFunction, nullptr, nullptr);
  sqlite3_create_function(db, "qy_rewrite", 3, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, rewriteFunction, nullptr,
                          nullptr);
}

}  // namespace jetsql

std::optional<QStringList> LocalRecordset::scanColumns(const std::vector<int>& fields) const {
  if (m_shared->temporary || m_shared->baseTable.isEmpty() || m_shared->key.isEmpty()) return std::nullopt;
  QStringList columns;
  for (int i : fields) {
    const RecordsetField& f = field(i);
    if (!f.updatable()) return std::nullopt;
    columns << sqliteName(f.sourceColumn);
  }
  return columns;
}

bool LocalRecordset::testOne(qint64 index, const std::vector<int>& fields, const ScanTest& test) {
  if (m_shared->deleted[size_t(index)]) return false;
  // Its own statement: the current record's reader may be in use.
  if (!m_columnReader || m_columnReaderField != -2) {
    m_columnReader.emplace(m_db->connection().prepare(m_shared->readSql));
    m_columnReaderField = -2;
  }
  Statement& s = *m_columnReader;
  s.reset();
  s.bind(1, m_shared->keys[size_t(index)]);
  if (!s.step()) {  // deleted by another statement
    s.reset();
    return false;
  }
  std::vector<ScanValue> row;
  for (int i : fields) row.emplace_back(s.value(i), field(i).type);
  const bool passed = test(row.data());
  s.reset();
  return passed;
}

qint64 LocalRecordset::findRecord(qint64 from, bool backward, const std::vector<int>& fields, const ScanTest& test,
                                  const TextHint*) {
  check();
  for (int i : fields) field(i);
  const std::optional<QStringList> columns = scanColumns(fields);
  m_shared->fillTo(size_t(from) + 1);
  const bool streaming = columns && streams(*m_shared, backward);
  if (!streaming) m_shared->fillAll();
  const std::vector<qint64>& keys = m_shared->keys;
  const qint64 n = qint64(keys.size());
  if (from < 0 || from >= n) return -1;
  const qint64 first = backward ? 0 : from;
  const qint64 last = backward ? from : n - 1;
  const int step = backward ? -1 : 1;
  if (!columns) {
    if (!backward && !m_shared->rangeSql.isEmpty()) return findInKeyOrder(from, fields, test);
    for (qint64 i = from; i >= first && i <= last; i += step)
      if (testOne(i, fields, test)) return i;
    return -1;
  }
  const bool inKeyOrder = std::is_sorted(keys.begin() + first, keys.begin() + last + 1);
  qint64 probed = from;
  if (!inKeyOrder) {
    for (int k = 0; k < 64 && probed >= first && probed <= last; ++k, probed += step)
      if (testOne(probed, fields, test)) return probed;
    if (probed < first || probed > last) return -1;
  }
  const Rows rows(*m_shared, size_t(backward ? first : probed), size_t(backward ? probed : last), streaming);
  if (rows.filter.empty()) return -1;
  const QString& key = m_shared->key;
  Pass pass;
  Statement s = preparePass(
      m_db->connection(), pass, rows, test, typesOf(fields), key, *columns,
      inKeyOrder ? QStringLiteral(" ORDER BY %1 %2 LIMIT 1").arg(key, backward ? u"DESC" : u"ASC") : QString());
  if (streaming && m_shared->rowsWhere.isEmpty()) startFetching(pass, *m_shared, m_db->connection(), rows.from);
  if (inKeyOrder) {
    const bool any = s.step();
    const qint64 found = any ? s.integer(0) : 0;
    s = Statement();
    if (pass.fetching && !any) fetchedAll(*m_shared);
    if (!any) return -1;
    // A record not fetched yet: the keys are fetched up to it.
    while (!m_shared->complete && m_shared->keys.back() < found) m_shared->fillTo(m_shared->keys.size() + 4096);
    // Only the keys the pass visited are known to be in order (a sorted
    // set's keys may be in key order just there); a streaming pass's keys
    // are all in order, those fetched since included.
    const auto begin = m_shared->keys.begin() + first;
    const auto end = streaming ? m_shared->keys.end() : m_shared->keys.begin() + last + 1;
    const auto at = std::lower_bound(begin, end, found);
    return at != end && *at == found ? qint64(at - m_shared->keys.begin()) : -1;
  }
  std::unordered_set<qint64> matched;
  while (s.step()) matched.insert(s.integer(0));
  for (qint64 i = probed; i >= first && i <= last; i += step)
    if (!m_shared->deleted[size_t(i)] && matched.count(keys[size_t(i)])) return i;
  return -1;
}

qint64 LocalRecordset::findInKeyOrder(qint64 from, const std::vector<int>& fields, const ScanTest& test) {
  // The keys of a temporary copy are its row ids in ascending order; a row
  // missing from the table was deleted by another statement.
  const std::vector<qint64>& keys = m_shared->keys;
  const std::vector<int> types = typesOf(fields);
  Statement s = m_db->connection().prepare(m_shared->rangeSql);
  s.bind(1, keys[size_t(from)]);
  std::vector<ScanValue> row;
  row.reserve(fields.size());
  for (size_t i = size_t(from); i < keys.size() && s.step();) {
    const qint64 key = s.integer(0);
    while (i < keys.size() && keys[i] < key) ++i;
    if (i == keys.size() || keys[i] != key) continue;
    if (!m_shared->deleted[i]) {
      row.clear();
      for (size_t k = 0; k < fields.size(); ++k) row.emplace_back(s.value(fields[k] + 1), types[k]);
      if (test(row.data())) return qint64(i);
    }
    ++i;
  }
  return -1;
}

std::vector<qint64> LocalRecordset::findAllRecords(const std::vector<int>& fields, const ScanTest& test,
                                                   const TextHint*) {
  check();
  for (int i : fields) field(i);
  m_shared->fillAll();
  std::vector<qint64> found;
  const qint64 n = qint64(m_shared->keys.size());
  if (n == 0) return found;
  const std::optional<QStringList> columns = scanColumns(fields);
  if (!columns) {
    for (qint64 i = 0; i < n; ++i)
      if (testOne(i, fields, test)) found.push_back(i);
    return found;
  }
  const Rows rows(*m_shared, 0, size_t(n - 1), false);
  if (rows.filter.empty()) return found;
  Pass pass;
  Statement s = preparePass(m_db->connection(), pass, rows, test, typesOf(fields), m_shared->key, *columns);
  std::vector<qint64> matched;
  while (s.step()) matched.push_back(s.integer(0));
  s = Statement();
  std::sort(matched.begin(), matched.end());
  const std::vector<qint64>& keys = m_shared->keys;
  for (qint64 i = 0; i < n; ++i)
    if (!m_shared->deleted[size_t(i)] && std::binary_search(matched.begin(), matched.end(), keys[size_t(i)]))
      found.push_back(i);
  return found;
}

Recordset::RewriteCount LocalRecordset::rewriteRecords(qint64 from, bool backward, const std::vector<int>& fields,
                                                  const ScanTest& test, const Rewriter& rewrite,
                                                  const std::vector<qint64>* only) {
  check();
  for (int i : fields) field(i);
  const std::optional<QStringList> columns = scanColumns(fields);
  m_shared->fillTo(size_t(from) + 1);
  const bool writable = columns && m_shared->updatable;
  // A set's condition may name its table otherwise than an UPDATE can: only
  // a table's own set reads what is not fetched in the same statement.
  const bool streaming = !only && writable && m_shared->rowsWhere.isEmpty() && streams(*m_shared, backward);
  if (!streaming) m_shared->fillAll();
  const qint64 n = qint64(m_shared->keys.size());
  if (from < 0 || from >= n || fields.empty()) return {};
  const qint64 first = backward ? 0 : from;
  const qint64 last = backward ? from : n - 1;
  // The places left out: deleted records, and with `only` every other one.
  std::vector<char> skip;
  if (only) {
    skip.assign(size_t(n), 1);
    for (qint64 i : *only)
      if (i >= 0 && i < n && !m_shared->deleted[size_t(i)]) skip[size_t(i)] = 0;
  }
  const std::vector<char>& left = only ? skip : m_shared->deleted;
  if (!writable) {
    // Nothing can be written through this set: only a value that would
    // change is refused.
    const auto wouldChange = [&](const ScanValue* row) {
      if (!test(row)) return false;
      for (size_t k = 0; k < fields.size(); ++k)
        if (rewrite(int(k), row[k])) return true;
      return false;
    };
    for (qint64 i = first; i <= last; ++i)
      if (!left[size_t(i)] && testOne(i, fields, wouldChange)) throw engineError(Err::ReadOnlyObject);
    return {};
  }
  const Rows rows(*m_shared, size_t(first), size_t(last), streaming, &left);
  if (rows.filter.empty()) return {};
  Pass pass;
  pass.filter = &rows.filter;
  pass.test = &test;
  pass.rewrite = &rewrite;
  Connection& conn = m_db->connection();
  pass.rules.emplace(conn);
  QStringList sets;
  for (size_t k = 0; k < fields.size(); ++k) {
    pass.types.push_back(field(fields[k]).type);
    pass.row.emplace_back(nullptr, 0);
    pass.fields.push_back(&field(fields[k]));
    sets << QStringLiteral("%1 = qy_rewrite(?1, %2, %1)").arg((*columns)[qsizetype(k)]).arg(k);
  }
  if (streaming) startFetching(pass, *m_shared, conn, rows.from);
  // The keys are settled first: the statement changes the rows they come from.
  m_db->noteWrite(m_shared->baseTable);
  Savepoint all(conn);
  conn.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 AND %4")
                   .arg(sqliteName(m_shared->baseTable), sets.join(QStringLiteral(", ")), rows.where,
                        passCondition(m_shared->key, *columns)))
      .bindPointer(1, &pass, kPassPointer)
      .bind(2, rows.lo)
      .bind(3, rows.hi)
      .run();
  all.commit();
  if (streaming) fetchedAll(*m_shared);
  // The current record is read afresh.
  m_loaded = false;
  return pass.count;
}

}  // namespace qy
