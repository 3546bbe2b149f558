// HeadingListModel: the rows of the heading list `dblTbl`, one per record of
// the current table sheet's record set in the set's order, each showing the
// record's heading field (Null as empty text).
//
// A table can hold a million records, so the model never reads the table.
// It shows the keys the record set has fetched so far and reads the heading
// text of a row only when a view asks for it, keeping a bounded cache of
// texts. The rest of the keys are fetched in the background, a slice per
// timer tick, and announced as rows as they arrive: the first screen is
// painted at once and the scroll bar grows to its full length shortly after.
//
// Rows and keys: the record set keeps its keys in order, records added
// through it after the fetched ones (fetching more inserts before them),
// and deleted records in place, marked. The model shows them as slots:
//   slot s < fetched           the fetched key at index s
//   fetched <= s < fetched+added  the (s - fetched)th added key
// and hides the slots of deleted records, so
//   row = slot - (number of hidden slots before it).
// Invariants between calls:
//   1. rowCount() == fetched + added - hidden.size().
//   2. fetched <= the keys the set has fetched, added <= the keys added
//      through it; more of either are announced by sync().
//   3. hidden is ascending and every entry is a slot below fetched + added.
//
// A filter shows only the records whose heading holds a text: the set is
// read once for it, and the rows are then its matches, ascending by index
// in the keys (records added through the set later are tested as they
// come). Slots play no part while a filter is set.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QCache>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

namespace qy {

class Recordset;

class HeadingListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // The role under which a row gives its record's bookmark.
  static constexpr int kBookmarkRole = Qt::UserRole + 1;

  explicit HeadingListModel(QObject* parent = nullptr);
  ~HeadingListModel() override;

  // Shows the records of the set by the named field. Returns false when the
  // set has no such field (or the name is empty): the list is then empty,
  // and setHeadingField can name another field of the same set.
  bool setSource(std::shared_ptr<Recordset> recordset, const QString& headingField);
  bool setHeadingField(const QString& headingField);
  void clear();
  const std::shared_ptr<Recordset>& recordset() const { return m_rs; }
  QString headingField() const { return m_fieldName; }

  // The record of a row; empty outside the rows.
  QByteArray bookmarkAt(int row) const;
  // The place in the set's keys of a row's record; -1 outside the rows.
  qint64 indexAt(int row) const;
  // The row of a record, announcing the keys the set already holds up to
  // it; -1 for a deleted or unknown record.
  int rowOf(const QByteArray& bookmark);
  // The row of the set's current record; -1 without one.
  int currentRow();
  // Fetches keys until the row exists or the set has no more.
  void fetchTo(int row);
  // Every key of the set is fetched and shown.
  bool isComplete() const;

  // After edits. A changed value: its row is read again.
  void recordChanged(const QByteArray& bookmark);
  // Every text is read again, records added through the set appear at the
  // end and deleted ones disappear; a set queried again starts over. Cheap:
  // only visible rows are read.
  void refresh();
  // The rows start over from what the set holds.
  void reset();

  // Shows only the records whose heading text holds `text`, compared as
  // text (case, full and half width and kana type make no difference); an
  // empty text shows every record again.
  void setFilter(const QString& text);
  const QString& filter() const { return m_filter; }
  bool isFiltered() const { return !m_filter.isEmpty(); }

  // One background slice; the timer runs it. Returns whether more follow.
  bool fetchSlice();
  // The keys fetched when a set is shown (more than a screen holds) and per
  // background slice (a few milliseconds of work). Small sizes let tests
  // see many slices over a small table.
  void setSliceSizes(qint64 firstKeys, qint64 keysPerSlice);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  qint64 fetchedInSet() const;
  qint64 slotToIndex(qint64 slot) const;
  qint64 indexToSlot(qint64 index) const;  // -1 when not shown yet
  qint64 rowToSlot(qint64 row) const;
  qint64 slotToRow(qint64 slot) const;     // -1 when hidden
  // Announces the keys the set holds beyond the rows shown.
  void sync();
  void hideIndex(qint64 index);
  void takeCounts();
  void startFetching();
  void fetchKeys(qint64 count);
  QString textAt(qint64 index) const;
  qint64 rowToIndex(qint64 row) const;
  // The filter's matches among the set's keys from `first` on.
  std::vector<qint64> filterMatches(qint64 first);
  void syncFiltered();

  std::shared_ptr<Recordset> m_rs;
  QString m_fieldName;
  int m_field = -1;
  qint64 m_fetched = 0;
  qint64 m_added = 0;
  std::vector<qint64> m_hidden;  // slots of deleted records, ascending
  qint64 m_nextAnnounce = 0;     // fetched keys that make the next announcement
  bool m_failed = false;         // the set could not give more keys
  bool m_changing = false;       // rows are being inserted, removed or reset
  qint64 m_firstKeys = 512;
  qint64 m_keysPerSlice = 32768;
  mutable QCache<qint64, QString> m_texts;  // by row id
  QTimer m_timer;
  QString m_filter;
  std::vector<qint64> m_matches;  // indexes in the keys, ascending
  qint64 m_filterKeys = 0;        // the keys the set held when they were tested
};

}  // namespace qy
