// The whole passes of a record set made one record at a time (Recordset.h):
// for sets whose storage cannot run a pass in one statement of its own.
#include "engine/EngineErrors.h"
#include "engine/Recordset.h"

#include <limits>

namespace qy {

namespace {

// One record's values of the pass's fields, read by valueAt.
class RecordValues {
 public:
  RecordValues(Recordset& rs, const std::vector<int>& fields) : m_rs(rs), m_fields(fields), m_row(rs.typesOf(fields)) {}
  // Reads the record at `index`; false when another user deleted it.
  bool read(qint64 index) {
    std::vector<Value> values(m_fields.size());
    try {
      for (size_t k = 0; k < m_fields.size(); ++k) values[k] = m_rs.valueAt(index, m_fields[k]);
    } catch (const EngineError& e) {
      if (e.number() == 3167) return false;
      throw;
    }
    m_row.set(std::move(values));
    return true;
  }
  const ScanValue* row() const { return m_row.data(); }

 private:
  Recordset& m_rs;
  const std::vector<int>& m_fields;
  ScanRow m_row;
};

// Whether the place `index` holds a key, fetching keys up to it.
bool reach(Recordset& rs, qint64 index) {
  if (index < rs.keyCount()) return true;
  if (!rs.keysComplete()) rs.fetchKeys(index + 1);
  return index < rs.keyCount();
}

}  // namespace

std::vector<int> Recordset::typesOf(const std::vector<int>& fields) const {
  std::vector<int> types;
  for (int f : fields) types.push_back(field(f).type);
  return types;
}

void ScanRow::set(std::vector<Value> values) {
  m_values = std::move(values);
  m_utf8.resize(m_values.size());
  m_scan.clear();
  for (size_t k = 0; k < m_values.size(); ++k) {
    const int type = m_types[k];
    const bool text = type == fieldtype::kText || type == fieldtype::kMemo;
    m_utf8[k] = text && !m_values[k].isNull() ? m_values[k].toText().toUtf8() : QByteArray();
    m_scan.emplace_back(&m_values[k], type, text ? m_utf8[k].constData() : nullptr, m_utf8[k].size());
  }
}

qint64 Recordset::findRecordByRecord(qint64 from, bool backward, const std::vector<int>& fields, const ScanTest& test) {
  if (!isOpen()) throw engineError(Err::InvalidObject);
  for (int f : fields) field(f);
  if (from < 0 || !reach(*this, from)) return -1;
  RecordValues values(*this, fields);
  for (qint64 i = from; backward ? i >= 0 : reach(*this, i); i += backward ? -1 : 1) {
    if (isDeletedAt(i) || !values.read(i)) continue;
    if (test(values.row())) return i;
  }
  return -1;
}

std::vector<qint64> Recordset::findAllRecordsByRecord(const std::vector<int>& fields, const ScanTest& test) {
  if (!isOpen()) throw engineError(Err::InvalidObject);
  for (int f : fields) field(f);
  fetchKeys(std::numeric_limits<qint64>::max());
  RecordValues values(*this, fields);
  std::vector<qint64> out;
  for (qint64 i = 0; i < keyCount(); ++i)
    if (!isDeletedAt(i) && values.read(i) && test(values.row())) out.push_back(i);
  return out;
}

Recordset::RewriteCount Recordset::rewriteRecordsByRecord(qint64 from, bool backward, const std::vector<int>& fields,
                                                          const ScanTest& test, const Rewriter& rewrite,
                                                          const std::vector<qint64>* only) {
  if (!isOpen()) throw engineError(Err::InvalidObject);
  for (int f : fields) field(f);
  RewriteCount count;
  if (from < 0 || fields.empty()) return count;
  fetchKeys(std::numeric_limits<qint64>::max());
  if (from >= keyCount()) return count;
  std::vector<char> visit(size_t(keyCount()), only ? 0 : 1);
  if (only)
    for (qint64 i : *only)
      if (i >= 0 && i < keyCount()) visit[size_t(i)] = 1;
  const qint64 first = backward ? 0 : from;
  const qint64 last = backward ? from : keyCount() - 1;

  // The new values of every record first, each checked by setting it on an
  // edit that is then dropped: a value refused (other than too long) stops
  // the pass before anything is written.
  struct Change {
    qint64 index;
    std::vector<std::pair<int, Value>> values;
    qint64 changes = 0;
  };
  std::vector<Change> changes;
  RecordValues values(*this, fields);
  const std::shared_ptr<Recordset> editor = clone();
  for (qint64 i = first; i <= last; ++i) {
    if (!visit[size_t(i)] || isDeletedAt(i) || !values.read(i) || !test(values.row())) continue;
    Change change{i, {}, 0};
    for (size_t k = 0; k < fields.size(); ++k) {
      std::optional<Rewrite> r = rewrite(int(k), values.row()[k]);
      if (!r) continue;
      Value v = r->utf8 ? Value(QString::fromUtf8(*r->utf8)) : r->value;
      if (!updatable()) throw engineError(Err::ReadOnlyObject);
      if (editor->editMode() == EditMode::None) {
        editor->setBookmark(bookmarkAt(i));
        editor->edit();
      }
      try {
        editor->setValue(fields[k], v);
      } catch (const EngineError& e) {
        if (e.number() != 3163) {
          editor->cancelUpdate();
          throw;
        }
        ++count.skipped;
        continue;
      }
      change.values.emplace_back(fields[k], std::move(v));
      change.changes += r->changes;
    }
    if (editor->editMode() != EditMode::None) editor->cancelUpdate();
    if (!change.values.empty()) changes.push_back(std::move(change));
  }
  for (const Change& c : changes) {
    editor->setBookmark(bookmarkAt(c.index));
    editor->edit();
    for (const auto& [f, v] : c.values) editor->setValue(f, v);
    editor->update();
    count.changes += c.changes;
  }
  // The current record shows what was written.
  if (!changes.empty() && editMode() == EditMode::None && !isBOF() && !isEOF()) reload();
  return count;
}

}  // namespace qy
