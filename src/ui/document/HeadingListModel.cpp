#include "ui/document/HeadingListModel.h"

#include "engine/EngineError.h"
#include "engine/Recordset.h"
#include "engine/TextMatch.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace qy {

namespace {

// Texts kept for rows read lately: many screens' worth, a few hundred KB.
constexpr int kCachedTexts = 4096;
// A heading is one line; a long memo shows its beginning.
constexpr qsizetype kLongestText = 255;

QString headingText(const Value& v) {
  if (v.isNull() || v.isEmpty() || v.isObject() || (v.isArray() && v.type() == VarType::Byte)) return QString();
  static const QRegularExpression lineEnd(QStringLiteral("[\\r\\n]"));
  QString t = v.toText();
  const qsizetype eol = t.indexOf(lineEnd);
  if (eol >= 0) t.truncate(eol);
  if (t.size() > kLongestText) t.truncate(kLongestText);
  return t;
}

// What the quick filter compares: a text whole (every line of a memo),
// anything else as its heading shows it.
QString filteredText(const Value& v) { return v.isText() ? v.toText() : headingText(v); }

int clampRow(qint64 row) { return int(std::min<qint64>(row, INT_MAX)); }

// Marks a change of the rows as under way, until its signals have all been
// delivered: whoever they reach may ask for more rows, and must wait.
class Changing {
 public:
  explicit Changing(bool& flag) : m_flag(flag) { m_flag = true; }
  ~Changing() { m_flag = false; }
  Changing(const Changing&) = delete;
  Changing& operator=(const Changing&) = delete;

 private:
  bool& m_flag;
};

}  // namespace

HeadingListModel::HeadingListModel(QObject* parent) : QAbstractListModel(parent), m_texts(kCachedTexts) {
  m_timer.setInterval(0);
  connect(&m_timer, &QTimer::timeout, this, [this] { fetchSlice(); });
}

HeadingListModel::~HeadingListModel() = default;

void HeadingListModel::setSliceSizes(qint64 firstKeys, qint64 keysPerSlice) {
  m_firstKeys = std::max<qint64>(1, firstKeys);
  m_keysPerSlice = std::max<qint64>(1, keysPerSlice);
}

bool HeadingListModel::setSource(std::shared_ptr<Recordset> recordset, const QString& headingField) {
  m_rs = std::move(recordset);
  return setHeadingField(headingField);
}

bool HeadingListModel::setHeadingField(const QString& headingField) {
  m_fieldName = headingField;
  m_field = -1;
  if (m_rs && !headingField.isEmpty()) m_field = m_rs->findField(headingField);
  reset();
  return m_field >= 0;
}

void HeadingListModel::clear() {
  m_rs.reset();
  m_fieldName.clear();
  m_field = -1;
  reset();
}

void HeadingListModel::reset() {
  m_timer.stop();
  {
    Changing changing(m_changing);
    beginResetModel();
    m_texts.clear();
    m_failed = false;
    m_fetched = m_added = 0;
    m_hidden.clear();
    m_matches.clear();
    if (m_rs && m_field >= 0 && isFiltered()) {
      m_matches = filterMatches(0);
    } else if (m_rs && m_field >= 0) {
      fetchKeys(m_firstKeys);
      takeCounts();
    }
    endResetModel();
  }
  startFetching();
}

void HeadingListModel::setFilter(const QString& text) {
  if (text == m_filter) return;
  m_filter = text;
  reset();
}

std::vector<qint64> HeadingListModel::filterMatches(qint64 first) {
  m_filterKeys = 0;
  if (!m_rs->isOpen()) return {};
  const TextMatch match(m_filter, TextMatch::Text, false);
  const auto holds = [&](const ScanValue* v) {
    if (v[0].isNull()) return false;
    if (const std::optional<QByteArrayView> utf8 = v[0].utf8()) return match.matchesUtf8(*utf8);
    return match.find(filteredText(v[0].value())).found();
  };
  try {
    std::vector<qint64> found;
    if (first == 0) {
      // A text field's whole text is what a server may be asked for.
      const Recordset::TextHint hint{&match, {{{0}, QString()}}};
      found = m_rs->findAllRecords({m_field}, holds, &hint);
    } else {
      // Records added since the last test: few, read one by one.
      for (qint64 i = first; i < m_rs->keyCount(); ++i)
        if (!m_rs->isDeletedAt(i) && match.find(filteredText(m_rs->valueAt(i, m_field))).found()) found.push_back(i);
    }
    m_filterKeys = m_rs->keyCount();
    return found;
  } catch (const EngineError&) {
    m_failed = true;
    return {};
  }
}

// Records added through the set while a filter is shown join it when they
// match; a set queried again starts over.
void HeadingListModel::syncFiltered() {
  const qint64 keys = m_rs->keyCount();
  if (keys < m_filterKeys || !m_rs->keysComplete()) {
    reset();
    return;
  }
  if (keys == m_filterKeys) return;
  std::vector<qint64> more = filterMatches(m_filterKeys);
  m_filterKeys = keys;
  if (more.empty()) return;
  Changing changing(m_changing);
  const int first = rowCount();
  beginInsertRows(QModelIndex(), first, clampRow(first + qint64(more.size()) - 1));
  m_matches.insert(m_matches.end(), more.begin(), more.end());
  endInsertRows();
}

// Shows what the set holds now, without signals (inside a reset).
void HeadingListModel::takeCounts() {
  m_added = m_rs->addedKeyCount();
  m_fetched = m_rs->keyCount() - m_added;
  m_hidden = m_rs->deletedIndexes();  // indexes and slots agree: every key is shown
  m_nextAnnounce = std::max(2 * m_fetched, m_fetched + m_keysPerSlice);
}

void HeadingListModel::startFetching() {
  if (canFetchMore(QModelIndex())) m_timer.start();
}

void HeadingListModel::fetchKeys(qint64 count) {
  try {
    if (m_rs->isOpen()) m_rs->fetchKeys(count);
  } catch (const EngineError&) {
    // A statement that cannot go on (the database went away): the list
    // shows what came so far.
    m_failed = true;
  }
}

// ---------------------------------------------------------------------------
// Slots, rows and indexes

qint64 HeadingListModel::fetchedInSet() const { return m_rs->keyCount() - m_rs->addedKeyCount(); }

qint64 HeadingListModel::slotToIndex(qint64 slot) const {
  return slot < m_fetched ? slot : fetchedInSet() + (slot - m_fetched);
}

qint64 HeadingListModel::indexToSlot(qint64 index) const {
  const qint64 fetched = fetchedInSet();
  if (index < fetched) return index < m_fetched ? index : -1;
  const qint64 added = index - fetched;
  return added < m_added ? m_fetched + added : -1;
}

qint64 HeadingListModel::rowToSlot(qint64 row) const {
  qint64 slot = row;
  for (qint64 h : m_hidden) {
    if (h > slot) break;
    ++slot;
  }
  return slot;
}

qint64 HeadingListModel::slotToRow(qint64 slot) const {
  const auto it = std::lower_bound(m_hidden.begin(), m_hidden.end(), slot);
  if (it != m_hidden.end() && *it == slot) return -1;
  return slot - qint64(it - m_hidden.begin());
}

// ---------------------------------------------------------------------------
// Fetching

bool HeadingListModel::isComplete() const {
  if (isFiltered()) return true;
  return !m_rs || m_field < 0 || ((m_rs->keysComplete() || m_failed) && fetchedInSet() == m_fetched &&
                                  m_rs->addedKeyCount() == m_added);
}

bool HeadingListModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !m_changing && !isComplete();
}

void HeadingListModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  fetchKeys(m_rs->keyCount() + m_keysPerSlice);
  sync();
}

bool HeadingListModel::fetchSlice() {
  if (m_changing) return true;
  if (isComplete()) {
    m_timer.stop();
    return false;
  }
  fetchKeys(m_rs->keyCount() + m_keysPerSlice);
  // Each announcement makes a view lay out every row again, so they come
  // at doubling counts: the work stays proportional to the keys.
  if (m_rs->keysComplete() || m_failed || fetchedInSet() >= m_nextAnnounce) sync();
  if (isComplete()) {
    m_timer.stop();
    return false;
  }
  return true;
}

void HeadingListModel::fetchTo(int row) {
  while (row >= rowCount() && canFetchMore(QModelIndex())) {
    fetchKeys(m_rs->keyCount() + (row + 1 - rowCount()));
    sync();
  }
}

void HeadingListModel::sync() {
  if (!m_rs || m_field < 0 || m_changing) return;
  if (isFiltered()) return syncFiltered();
  const qint64 added = m_rs->addedKeyCount();
  const qint64 fetched = m_rs->keyCount() - added;
  if (fetched < m_fetched || added < m_added) {
    reset();  // queried again
    return;
  }
  if (fetched > m_fetched) {
    // Fetched keys go in before the records added through the set.
    const qint64 first = m_fetched - qint64(std::lower_bound(m_hidden.begin(), m_hidden.end(), m_fetched) - m_hidden.begin());
    const qint64 count = fetched - m_fetched;
    Changing changing(m_changing);
    beginInsertRows(QModelIndex(), clampRow(first), clampRow(first + count - 1));
    for (qint64& h : m_hidden)
      if (h >= m_fetched) h += count;
    m_fetched = fetched;
    m_nextAnnounce = std::max(2 * m_fetched, m_fetched + m_keysPerSlice);
    endInsertRows();
  }
  if (added > m_added) {
    const int first = rowCount();
    Changing changing(m_changing);
    beginInsertRows(QModelIndex(), first, clampRow(first + (added - m_added) - 1));
    m_added = added;
    endInsertRows();
  }
  startFetching();
}

// ---------------------------------------------------------------------------
// Rows and records

int HeadingListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  if (isFiltered()) return clampRow(qint64(m_matches.size()));
  return clampRow(m_fetched + m_added - qint64(m_hidden.size()));
}

qint64 HeadingListModel::rowToIndex(qint64 row) const {
  return isFiltered() ? m_matches[size_t(row)] : slotToIndex(rowToSlot(row));
}

QString HeadingListModel::textAt(qint64 index) const {
  try {
    const qint64 key = m_rs->keyAt(index);
    if (const QString* cached = m_texts.object(key)) return *cached;
    auto* text = new QString(headingText(m_rs->valueAt(index, m_field)));
    m_texts.insert(key, text);
    return *text;
  } catch (const EngineError&) {
    return QString();  // deleted by another statement, or the set closed
  }
}

QVariant HeadingListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
      return textAt(rowToIndex(index.row()));
    case kBookmarkRole:
      return bookmarkAt(index.row());
    default:
      return QVariant();
  }
}

QByteArray HeadingListModel::bookmarkAt(int row) const {
  if (row < 0 || row >= rowCount()) return QByteArray();
  try {
    return m_rs->bookmarkAt(rowToIndex(row));
  } catch (const EngineError&) {
    return QByteArray();
  }
}

qint64 HeadingListModel::indexAt(int row) const {
  return row < 0 || row >= rowCount() ? -1 : rowToIndex(row);
}

int HeadingListModel::rowOf(const QByteArray& bookmark) {
  if (!m_rs || m_field < 0) return -1;
  qint64 index;
  try {
    index = m_rs->indexOfBookmark(bookmark);
  } catch (const EngineError&) {
    return -1;
  }
  if (isFiltered()) {
    if (m_rs->isDeletedAt(index)) return -1;
    if (index >= m_filterKeys) sync();
    const auto at = std::lower_bound(m_matches.begin(), m_matches.end(), index);
    return at != m_matches.end() && *at == index ? clampRow(at - m_matches.begin()) : -1;
  }
  if (indexToSlot(index) < 0) sync();  // the set moved past the rows shown
  const qint64 slot = indexToSlot(index);
  return slot < 0 ? -1 : clampRow(slotToRow(slot));
}

int HeadingListModel::currentRow() {
  if (!m_rs) return -1;
  try {
    return rowOf(m_rs->bookmark());
  } catch (const EngineError&) {
    return -1;
  }
}

// ---------------------------------------------------------------------------
// After edits

void HeadingListModel::recordChanged(const QByteArray& bookmark) {
  const int row = rowOf(bookmark);
  if (row < 0) return;
  // rowOf found the row among the keys, so its key exists.
  m_texts.remove(m_rs->keyAt(rowToIndex(row)));
  const QModelIndex at = index(row);
  emit dataChanged(at, at, {Qt::DisplayRole});
}

void HeadingListModel::hideIndex(qint64 index) {
  if (isFiltered()) {
    const auto at = std::lower_bound(m_matches.begin(), m_matches.end(), index);
    if (at == m_matches.end() || *at != index) return;
    const int row = clampRow(at - m_matches.begin());
    Changing changing(m_changing);
    beginRemoveRows(QModelIndex(), row, row);
    m_matches.erase(at);
    endRemoveRows();
    return;
  }
  const qint64 slot = indexToSlot(index);
  if (slot < 0) return;
  const qint64 row = slotToRow(slot);
  if (row < 0) return;
  Changing changing(m_changing);
  beginRemoveRows(QModelIndex(), clampRow(row), clampRow(row));
  m_hidden.insert(std::lower_bound(m_hidden.begin(), m_hidden.end(), slot), slot);
  endRemoveRows();
}

void HeadingListModel::refresh() {
  if (!m_rs || m_field < 0) return;
  sync();
  // A hidden record that is no longer marked deleted: the set was queried
  // again without losing keys, and the rows start over.
  for (qint64 slot : isFiltered() ? std::vector<qint64>() : m_hidden)
    if (!m_rs->isDeletedAt(slotToIndex(slot))) {
      reset();
      return;
    }
  for (qint64 index : m_rs->deletedIndexes()) hideIndex(index);
  m_texts.clear();
  if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
}

}  // namespace qy
