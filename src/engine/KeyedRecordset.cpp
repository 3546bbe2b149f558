/*
 * Implements the moves, bookmarks, positions and key-list queries shared by record sets over keys,
 * working on the RecordKeys list reached through keys(). The current place is m_pos, an index into
 * keys().keys, and deleted entries stay in that list, marked in keys().deleted. Each move checks
 * that the set is open, drops any pending edit through cancelUpdate, sets m_pos and clears
 * m_loaded so the record is read again when next asked for. Queries that depend on how many keys
 * have arrived call refreshKeys first.
 */
#include "engine/KeyedRecordset.h"

#include "engine/EngineErrors.h"

namespace qy {

namespace {

[[noreturn]] void noCurrentRecord() { throw engineError(Err::NoCurrentRecord); }
[[noreturn]] void recordDeleted() { throw engineError(Err::RecordDeleted); }

// A piece of a long value: bytes (long binary) or characters (memo).
Value chunkOf(const Value& v, qint64 offset, qint64 length) {
  // A Null value, or a negative offset or length, gives Null rather than an empty piece.
  if (v.isNull() || offset < 0 || length < 0) return Value::null();
  // Only a byte array is cut by bytes; anything else is converted to text and cut by characters.
  if (v.isArray() && v.type() == VarType::Byte) return Value::bytes(v.byteArray().mid(offset, length));
  return Value(v.toText().mid(offset, length));
}

}  // namespace

Value KeyedRecordset::getChunk(int i, qint64 offset, qint64 length) { return chunkOf(value(i), offset, length); }

void KeyedRecordset::check() const {
  if (!isOpen()) throw engineError(Err::InvalidObject);
}

void KeyedRecordset::leaveEdit() {
  if (m_editMode != EditMode::None) cancelUpdate();
}

qint64 KeyedRecordset::currentKey() const {
  const RecordKeys& k = keys();
  if (m_pos < 0 || size_t(m_pos) >= k.keys.size()) noCurrentRecord();
  return k.keys[size_t(m_pos)];
}

void KeyedRecordset::requireCurrent() const {
  check();
  // Called only for its range check, so that the deleted lookup below indexes within the list.
  currentKey();
  if (keys().deleted[size_t(m_pos)]) recordDeleted();
}

// ---------------------------------------------------------------------------
// Moves

bool KeyedRecordset::isBOF() const {
  refreshKeys();
  return keys().isBOF(m_pos);
}

bool KeyedRecordset::isEOF() const {
  refreshKeys();
  return keys().isEOF(m_pos);
}

bool KeyedRecordset::stepTo(qint64 from, int direction) {
  // Every step, successful or not, makes the stored values stale.
  m_loaded = false;
  m_pos = keys().step(from, direction);
  // m_pos is set even when the step finds no key; the result tells the caller whether it did.
  return m_pos >= 0 && size_t(m_pos) < keys().keys.size();
}

void KeyedRecordset::moveFirst() {
  check();
  leaveEdit();
  if (!stepTo(0, 1)) noCurrentRecord();
}

void KeyedRecordset::moveLast() {
  check();
  leaveEdit();
  // Filling every key first makes the last index the true last record, not just the last one
  // loaded so far.
  keys().fillAll();
  if (!stepTo(qint64(keys().keys.size()) - 1, -1)) {
    // With no live record found going back, the place is set as a forward step from the start
    // leaves it before the error is raised.
    stepTo(0, 1);
    noCurrentRecord();
  }
}

void KeyedRecordset::moveNext() {
  check();
  leaveEdit();
  if (isEOF()) noCurrentRecord();
  stepTo(m_pos + 1, 1);
}

void KeyedRecordset::movePrevious() {
  check();
  leaveEdit();
  // The m_pos test comes first, so a set with no place fails without asking isBOF.
  if (m_pos < 0 || isBOF()) noCurrentRecord();
  stepTo(m_pos - 1, -1);
}

void KeyedRecordset::move(qint64 rows, const QByteArray& start) {
  check();
  leaveEdit();
  if (!start.isEmpty()) setBookmark(start);
  // A zero move re-reads the current record after checking that it exists and is not deleted.
  if (rows == 0) {
    requireCurrent();
    m_loaded = false;
    return;
  }
  // Only a move further past the end it already stands at is refused.
  if ((isBOF() && rows < 0) || (isEOF() && rows > 0)) noCurrentRecord();
  m_pos = keys().moved(m_pos, rows);
  m_loaded = false;
}

QByteArray KeyedRecordset::bookmark() const {
  requireCurrent();
  return keys().bookmarkAt(size_t(m_pos));
}

qint64 KeyedRecordset::indexOfBookmark(const QByteArray& bookmark) const { return keys().indexOfBookmark(bookmark); }

void KeyedRecordset::setBookmark(const QByteArray& bookmark) {
  check();
  const size_t index = size_t(indexOfBookmark(bookmark));
  leaveEdit();
  m_pos = qint64(index);
  m_loaded = false;
  // The place moves to a deleted record before the error is raised, so it stays there.
  if (keys().deleted[index]) recordDeleted();
}

qint64 KeyedRecordset::absolutePosition() const { return keys().livePosition(m_pos); }

void KeyedRecordset::setAbsolutePosition(qint64 position) {
  check();
  if (position < 0) throw engineError(Err::InvalidArgument);
  leaveEdit();
  m_pos = keys().placeOfLive(position);
  m_loaded = false;
}

qint64 KeyedRecordset::recordCount() const {
  refreshKeys();
  // Counts only live keys: 10 keys with 3 deleted give 7.
  return qint64(keys().keys.size()) - keys().deletedCount;
}

// ---------------------------------------------------------------------------
// The keys as a list

qint64 KeyedRecordset::keyCount() const {
  refreshKeys();
  return qint64(keys().keys.size());
}

qint64 KeyedRecordset::addedKeyCount() const { return qint64(keys().added.size()); }

bool KeyedRecordset::keysComplete() const {
  refreshKeys();
  return keys().complete;
}

void KeyedRecordset::fetchKeys(qint64 count) {
  check();
  const qint64 added = addedKeyCount();
  // Keys added through the set are subtracted before filling: a count of 50 with 2 added asks
  // fillTo for 48.
  if (count > keyCount() && count > added) keys().fillTo(size_t(count - added));
}

// The places below are those of the keys as they stand: none are taken in
// while a list reads them.
bool KeyedRecordset::isDeletedAt(qint64 index) const {
  // An index out of range reports false rather than throwing.
  return index >= 0 && index < qint64(keys().keys.size()) && keys().deleted[size_t(index)];
}

std::vector<qint64> KeyedRecordset::deletedIndexes() const { return keys().deletedIndexes(); }

qint64 KeyedRecordset::keyAt(qint64 index) const {
  if (index < 0 || index >= qint64(keys().keys.size())) noCurrentRecord();
  return keys().keys[size_t(index)];
}

QByteArray KeyedRecordset::bookmarkAt(qint64 index) const {
  if (index < 0 || index >= qint64(keys().keys.size())) noCurrentRecord();
  return keys().bookmarkAt(size_t(index));
}

Value KeyedRecordset::takeRows(qint64 rows, const std::function<std::vector<Value>()>& current) {
  check();
  std::vector<std::vector<Value>> taken;
  // Each row is read through `current` before stepping, stopping early at the end or when there is
  // no place.
  while (rows-- > 0 && !isEOF() && m_pos >= 0) {
    taken.push_back(current());
    stepTo(m_pos + 1, 1);
  }
  Value out = Value::table(fieldCount(), int(taken.size()));
  for (size_t r = 0; r < taken.size(); ++r)
    for (int c = 0; c < fieldCount(); ++c) out.setAt(c, int(r), taken[r][size_t(c)]);
  return out;
}

}  // namespace qy
