/*
 * Keeps the field table in one flat vector with columns running fastest, so cell (column, fid)
 * sits at fid * m_columns + column. The chain operations read and write the next and previous
 * columns through link, which turns any id outside 1..highest into 0, so walks end instead of
 * indexing past the table. toArray and fromArray convert to and from the saved two-dimensional
 * array.
 */
#include "model/FieldTable.h"

#include <unordered_set>

namespace qy {

// A new table holds only the head record, id 0, with 65 empty cells.
FieldTable::FieldTable() : m_cells(size_t(kColumns)) {}

Value FieldTable::xField(int column, int fid) const {
  // A read outside the table gives an empty value rather than failing.
  if (!valid(column, fid)) return {};
  return m_cells[size_t(fid) * size_t(m_columns) + size_t(column)];
}

void FieldTable::setXField(int column, int fid, const Value& v) {
  if (!valid(column, fid)) {
    Q_ASSERT_X(false, "FieldTable", "column or field id outside the table");
    return;
  }
  m_cells[size_t(fid) * size_t(m_columns) + size_t(column)] = v;
}

int FieldTable::AppendField() {
  // The new id's row is appended with default cells, so its next and previous are empty and it
  // stays outside the chain.
  m_cells.resize(m_cells.size() + size_t(m_columns));
  ++m_ids;
  return highestId();
}

int FieldTable::link(int fid, int column) const {
  const int next = xField(column, fid).toInt();
  // With ids 0 to 4, a stored next of 7, 0 or -1 all give 0. The head record, 0, is never returned
  // as a link.
  return next > 0 && size_t(next) < m_ids ? next : 0;
}

int FieldTable::firstField() const { return link(0, fieldcol::kNext); }

QStringList FieldTable::dataNames(int fid) const {
  const Value names = xField(fieldcol::kDataNames, fid);
  QStringList out;
  if (names.isArray())
    for (int i = names.lowerBound(); i <= names.upperBound(); ++i) out << names.at(i).toText();
  else if (!names.toText().isEmpty())
    out << names.toText();
  return out;
}

std::vector<int> FieldTable::chain() const {
  std::vector<int> out;
  std::unordered_set<int> seen;
  // insert reports false for an id already walked, which ends the loop on a cycle.
  for (int f = firstField(); f && seen.insert(f).second; f = link(f, fieldcol::kNext)) out.push_back(f);
  return out;
}

void FieldTable::linkBefore(int fid, int before) {
  const std::vector<int> ids = chain();
  int prev = 0;
  if (before) {
    // Before the first field, before's previous is 0, so the head record's next is rewritten to
    // point at fid.
    prev = link(before, fieldcol::kPrev);
  } else if (!ids.empty()) {
    // Linking at the end makes the last field the predecessor. In an empty chain prev stays 0, so
    // fid becomes the first field.
    prev = ids.back();
  }
  setXField(fieldcol::kPrev, fid, Value::int16(qint16(prev)));
  setXField(fieldcol::kNext, fid, Value::int16(qint16(before)));
  setXField(fieldcol::kNext, prev, Value::int16(qint16(fid)));  // prev 0 is the head record
  if (before) setXField(fieldcol::kPrev, before, Value::int16(qint16(fid)));
}

void FieldTable::linkLast(int fid) { linkBefore(fid, 0); }

void FieldTable::unlink(int fid) {
  const int prev = link(fid, fieldcol::kPrev);
  const int next = link(fid, fieldcol::kNext);
  // When fid is the first field, prev is 0 and the head record's next moves on to fid's successor.
  setXField(fieldcol::kNext, prev, Value::int16(qint16(next)));
  if (next) setXField(fieldcol::kPrev, next, Value::int16(qint16(prev)));
  // Both links are cleared so that the field, now outside the chain, points nowhere.
  setXField(fieldcol::kNext, fid, Value::int16(0));
  setXField(fieldcol::kPrev, fid, Value::int16(0));
}

void FieldTable::moveField(int fid, int before, int after) {
  if (fid == before || fid == after) return;
  unlink(fid);
  // Must run after unlink, so that the successor is read from the chain without fid. For example,
  // chain 1,2,3 with moveField(1, 0, 2) links 1 before 3, giving 2,1,3. After the last field, the
  // successor is 0, so the field goes to the end.
  linkBefore(fid, after > 0 && before == 0 ? link(after, fieldcol::kNext) : before);
}

int FieldTable::xFieldToID(const QString& name, int mode) const {
  // Walked along without collecting the chain: cards look their fields up
  // by title for every placeholder of every card. A damaged chain that
  // comes back is walked no further than there are fields; the fields it
  // comes back to were looked at before.
  int f = firstField();
  // At most m_ids steps are taken, so a chain that loops back still ends.
  for (size_t steps = 0; f && steps < m_ids; ++steps, f = link(f, fieldcol::kNext)) {
    if (mode == 1 && xField(fieldcol::kTitle, f).toText() == name) return f;
    if (mode == 2) {
      const Value names = xField(fieldcol::kDataNames, f);
      if (!names.isArray()) continue;
      for (const Value& n : names.array().items)
        if (n.toText().compare(name, Qt::CaseInsensitive) == 0) return f;
    }
  }
  return 0;
}

Value FieldTable::toArray() const {
  ValueArray a;
  a.bounds = {ArrayBound{m_columns, 0}, ArrayBound{qint32(m_ids), 0}};
  a.items = m_cells;
  for (size_t id = 0; id < m_ids; ++id) {
    // The run-time controls are blanked in every id's row before saving.
    a.items[id * size_t(m_columns) + fieldcol::kControl] = Value();
    a.items[id * size_t(m_columns) + fieldcol::kSubControls] = Value();
  }
  return Value::array(std::move(a)).withoutObjects();
}

bool FieldTable::fromArray(const Value& table) {
  if (!table.isArray() || table.type() != VarType::Variant || table.dimensions() != 2) return false;
  const ValueArray& a = table.array();
  if (a.bounds[0].lower != 0 || a.bounds[1].lower != 0 || a.bounds[1].count < 1) return false;
  // Tables written before some columns existed are widened; columns the
  // program does not know are kept.
  const int columns = std::max(a.bounds[0].count, kColumns);
  const size_t ids = size_t(a.bounds[1].count);
  std::vector<Value> cells(size_t(columns) * ids);
  for (size_t id = 0; id < ids; ++id)
    for (int c = 0; c < a.bounds[0].count; ++c)
      cells[id * size_t(columns) + size_t(c)] = a.items[id * size_t(a.bounds[0].count) + size_t(c)];
  // The members change only after every check has passed, so a refused array leaves the table as
  // it was.
  m_columns = columns;
  m_ids = ids;
  m_cells = std::move(cells);
  return true;
}

}  // namespace qy
