/*
 * Implements moves, positions and bookmarks over a set's key list, leaving the fetching of keys to
 * the set's fillTo. A deleted key keeps its place with a flag, and deletedCount tracks the flags
 * so that the common case of no deletions can treat places as live numbers directly. A bookmark is
 * 12 bytes: the key, then the place as 32 bits. Lookup tries that place first and falls back to a
 * linear search.
 */
#include "engine/RecordKeys.h"

#include "engine/EngineErrors.h"

#include <algorithm>
#include <cstring>

namespace qy {

void RecordKeys::append(qint64 key) {
  keys.push_back(key);
  deleted.push_back(0);
  added.insert(key);
}

void RecordKeys::markDeleted(size_t index) {
  // Marking the same place twice must not count it twice, or deletedCount would stop matching the
  // flags.
  if (deleted[index]) return;  // found gone again
  deleted[index] = 1;
  ++deletedCount;
}

bool RecordKeys::isBOF(qint64 pos) const {
  if (pos < 0) return true;
  // Once fetching is complete and every key is deleted, every position reports both BOF and EOF.
  return complete && keys.size() == size_t(deletedCount);
}

bool RecordKeys::isEOF(qint64 pos) const {
  if (pos >= 0 && size_t(pos) >= keys.size() && complete) return true;
  return complete && keys.size() == size_t(deletedCount);
}

qint64 RecordKeys::step(qint64 from, int direction) {
  for (qint64 p = from;; p += direction) {
    if (p < 0) return -1;
    // Fetches up to p before the bounds check, so keys.size() is returned only when no more keys
    // exist.
    fillTo(size_t(p) + 1);
    if (size_t(p) >= keys.size()) return qint64(keys.size());
    if (!deleted[size_t(p)]) return p;
  }
}

qint64 RecordKeys::moved(qint64 pos, qint64 rows) {
  const int dir = rows > 0 ? 1 : -1;
  // For example, pos 3 with rows -5 clamps to step(-1) and gives -1; pos 3 with rows 2 gives
  // step(5, 1).
  if (deletedCount == 0) return step(std::max<qint64>(-1, pos + rows), dir);  // positions are indexes: no walking
  for (qint64 n = 0; n < std::abs(rows); ++n) {
    const qint64 next = step(pos + dir, dir);
    if (next < 0 || size_t(next) >= keys.size()) return next;
    pos = next;
  }
  return pos;
}

qint64 RecordKeys::livePosition(qint64 pos) const {
  if (pos < 0 || size_t(pos) >= keys.size() || deleted[size_t(pos)]) return -1;
  if (deletedCount == 0) return pos;
  // Subtracts the deleted places before pos: with 1 and 3 deleted, pos 4 gives 2.
  return pos - std::count(deleted.begin(), deleted.begin() + pos, 1);
}

qint64 RecordKeys::placeOfLive(qint64 position) {
  if (position < 0) throw engineError(Err::InvalidArgument);
  if (deletedCount == 0) {
    fillTo(size_t(position) + 1);
    if (size_t(position) >= keys.size()) throw engineError(Err::InvalidArgument);
    return position;
  }
  qint64 live = -1;
  for (size_t i = 0;; ++i) {
    fillTo(i + 1);
    if (i >= keys.size()) throw engineError(Err::InvalidArgument);
    // live starts at -1, so the first live key found is number 0.
    if (!deleted[i] && ++live == position) return qint64(i);
  }
}

std::vector<qint64> RecordKeys::deletedIndexes() const {
  std::vector<qint64> out;
  out.reserve(size_t(deletedCount));
  for (auto it = std::find(deleted.begin(), deleted.end(), 1); it != deleted.end(); it = std::find(it + 1, deleted.end(), 1))
    out.push_back(qint64(it - deleted.begin()));
  return out;
}

QByteArray RecordKeys::bookmarkAt(size_t index) const {
  QByteArray b(12, Qt::Uninitialized);
  const qint64 key = keys[index];
  const qint32 at = qint32(index);
  std::memcpy(b.data(), &key, 8);
  std::memcpy(b.data() + 8, &at, 4);
  return b;
}

qint64 RecordKeys::indexOfBookmark(const QByteArray& bookmark) const {
  if (bookmark.size() != 12) throw engineError(Err::InvalidBookmark);
  qint64 key;
  qint32 at;
  std::memcpy(&key, bookmark.constData(), 8);
  std::memcpy(&at, bookmark.constData() + 8, 4);
  if (at >= 0 && size_t(at) < keys.size() && keys[size_t(at)] == key) return at;
  // Keys fetched since moved it (it was added through the set): look for it.
  const auto it = std::find(keys.begin(), keys.end(), key);
  if (it == keys.end()) throw engineError(Err::InvalidBookmark);
  return qint64(it - keys.begin());
}

QByteArray RecordKeys::bookmarkOfKey(qint64 key, qint64 index) const {
  if (index < 0) throw engineError(Err::NoCurrentRecord);
  if (size_t(index) < keys.size() && keys[size_t(index)] == key) return bookmarkAt(size_t(index));
  const auto it = std::find(keys.begin(), keys.end(), key);
  if (it == keys.end()) throw engineError(Err::NoCurrentRecord);
  return bookmarkAt(size_t(it - keys.begin()));
}

}  // namespace qy
