// RecordKeys: the keys of a record set in order, as the record sets over
// SQLite (Recordset.h) and over a server table (server/ServerRecordset.h)
// keep them, and the moves, positions and bookmarks over them. How keys are
// fetched is the set's own (fillTo).
//
// Invariants:
//   1. keys[i] for i < keys.size() are the records fetched so far, in order;
//      records added through the set follow them; `complete` says all have
//      been fetched.
//   2. A key deleted through the set stays in place, marked deleted: moves
//      step over it.
//   3. A position is -1 before the first record (BOF), keys.size() after
//      the last (EOF, only once complete), else a place in the keys.
#pragma once

#include <QByteArray>

#include <limits>
#include <unordered_set>
#include <vector>

namespace qy {

struct RecordKeys {
  std::vector<qint64> keys;
  std::vector<char> deleted;  // parallel to keys
  qint64 deletedCount = 0;
  std::unordered_set<qint64> added;  // keys added through the set
  bool complete = false;

  virtual ~RecordKeys() = default;
  // Fetches keys until `count` of them besides those added through the set
  // are known, or there are no more.
  virtual void fillTo(size_t count) = 0;
  void fillAll() { fillTo(std::numeric_limits<size_t>::max()); }

  // A record added through the set: at the end until the set is read again.
  void append(qint64 key);
  void markDeleted(size_t index);

  bool isBOF(qint64 pos) const;
  bool isEOF(qint64 pos) const;
  // The first live record from `from` on in `direction` (+1 or -1), fetching
  // as far as needed; -1 or keys.size() when there is none.
  qint64 step(qint64 from, int direction);
  // The place `rows` live records away from `pos` (-1 or keys.size() past
  // either end).
  qint64 moved(qint64 pos, qint64 rows);
  // The place's number among the live records; -1 without a record there.
  qint64 livePosition(qint64 pos) const;
  // The place of the live record numbered `position`; 3001 past the last.
  qint64 placeOfLive(qint64 position);
  std::vector<qint64> deletedIndexes() const;  // ascending

  // A record's bookmark: its key, and the place where it was, to find it
  // again at once.
  QByteArray bookmarkAt(size_t index) const;
  // The place of a bookmark's record; 3159 when it is not there.
  qint64 indexOfBookmark(const QByteArray& bookmark) const;
  // The bookmark of `key`, last seen at `index`: a record added through the
  // set moves back as keys are fetched before it. 3021 when it is gone.
  QByteArray bookmarkOfKey(qint64 key, qint64 index) const;
};

}  // namespace qy
