// KeyedRecordset: what the record sets over keys (RecordKeys.h) do alike,
// whatever holds their records: the current place, the moves, bookmarks and
// positions, and the keys as a list. A move leaves an edit (it is dropped,
// as Jet drops it) and has the record read afresh when it is next asked for.
#pragma once

#include "engine/RecordKeys.h"
#include "engine/Recordset.h"

#include <functional>

namespace qy {

class KeyedRecordset : public Recordset {
 public:
  Value getChunk(int i, qint64 offset, qint64 length) override;

  bool isBOF() const override;
  bool isEOF() const override;
  void moveFirst() override;
  void moveLast() override;
  void moveNext() override;
  void movePrevious() override;
  void move(qint64 rows, const QByteArray& start = QByteArray()) override;

  QByteArray bookmark() const override;
  void setBookmark(const QByteArray& bookmark) override;
  qint64 absolutePosition() const override;
  void setAbsolutePosition(qint64 position) override;
  qint64 recordCount() const override;
  EditMode editMode() const override { return m_editMode; }

  qint64 keyCount() const override;
  qint64 addedKeyCount() const override;
  bool keysComplete() const override;
  void fetchKeys(qint64 count) override;
  bool isDeletedAt(qint64 index) const override;
  std::vector<qint64> deletedIndexes() const override;
  qint64 keyAt(qint64 index) const override;
  QByteArray bookmarkAt(qint64 index) const override;
  qint64 indexOfBookmark(const QByteArray& bookmark) const override;

  // The whole passes one record at a time (Recordset's), for a set that
  // cannot hand them to its storage in one statement.
  qint64 findRecord(qint64 from, bool backward, const std::vector<int>& fields, const ScanTest& test,
                    const TextHint* = nullptr) override {
    return findRecordByRecord(from, backward, fields, test);
  }
  std::vector<qint64> findAllRecords(const std::vector<int>& fields, const ScanTest& test,
                                     const TextHint* = nullptr) override {
    return findAllRecordsByRecord(fields, test);
  }
  RewriteCount rewriteRecords(qint64 from, bool backward, const std::vector<int>& fields, const ScanTest& test,
                              const Rewriter& rewrite, const std::vector<qint64>* only) override {
    return rewriteRecordsByRecord(from, backward, fields, test, rewrite, only);
  }

 protected:
  // The keys this set shares with its clones.
  virtual RecordKeys& keys() const = 0;
  // Takes in keys that came since (a set whose keys arrive in the background).
  virtual void refreshKeys() const {}

  void check() const;  // 3420 once closed
  void leaveEdit();
  qint64 currentKey() const;     // 3021 without a current record
  void requireCurrent() const;   // and 3167 for one deleted through the set
  bool stepTo(qint64 from, int direction);  // to the first live record from `from`
  // getRows: up to `rows` records from the current one, each as `current`
  // reads the current record's values, moving past them.
  Value takeRows(qint64 rows, const std::function<std::vector<Value>()>& current);

  qint64 m_pos = -1;
  EditMode m_editMode = EditMode::None;
  bool m_loaded = false;  // the current record's values are read
};

}  // namespace qy
