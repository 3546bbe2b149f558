// Recordset: the records of a table, a saved query or a SELECT statement,
// with a current record, moves, bookmarks, positions and editing.
//
// A record set never loads its table. It keeps the keys (SQLite row ids) of
// its records in order, filled from one prepared statement only as far as a
// move needs; values are read by key when a record becomes current. A
// SELECT on one table keeps that table's keys, so its records are edited
// like the table's; any other query (joins, groups, unions) is copied into a
// temporary table once and read from there, and cannot be edited.
//
// Edit modes (EditMode):
//
//           edit()                 update() / cancelUpdate()
//   None ----------------> InProgress ----------------------> None
//   None ----------------> Add -------------------------------> None
//           addNew()               update(): the record is added at the end
//                                  of the keys, the current record stays
//                                  where it was
//
// Members carry the record-set names of the program in camelCase (moveFirst,
// addNew, editMode, ...); docs/naming.md lists them.
//
// Invariants:
//   1. keys[i] for i < keys.size() are the records fetched so far, in order;
//      records added through the set follow them; `complete` says the
//      statement has given all.
//   2. A key deleted through the set stays in place, marked deleted: moves
//      step over it, reading it raises 3167.
//   3. pos is -1 before the first record (BOF), keys.size() after the last
//      (EOF, only once complete), else the current record.
//   4. Clones share keys and deletions; each has its own position and edit.
#pragma once

#include "engine/Database.h"
#include "engine/RecordKeys.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <unordered_set>

namespace qy {

class FieldRules;

// A record set's edit mode; the values are the numbers callers always used.
enum class EditMode { None = 0, InProgress = 1, Add = 2 };

struct RecordsetField {
  // A field that shows a column of the base table as it is.
  static RecordsetField of(const FieldDef& fd) {
    RecordsetField f;
    f.name = fd.name;
    f.type = fd.type;
    f.size = fd.size;
    f.attributes = fd.attributes;
    f.sourceColumn = fd.name;
    f.def = fd;
    return f;
  }

  QString name;
  int type = fieldtype::kMemo;  // 0: an expression, read as stored
  int size = 0;
  qint32 attributes = 0;
  QString sourceColumn;  // the base table's column it shows; empty for expressions
  FieldDef def;          // the base field's definition (rules), when sourceColumn is set
  bool updatable() const { return !sourceColumn.isEmpty(); }
};

// The place of the field named `name` (in any case); -1 when there is none.
int findRecordsetField(const std::vector<RecordsetField>& fields, const QString& name);
// A piece of a long value: bytes (long binary) or characters (memo).
Value chunkOf(const Value& v, qint64 offset, qint64 length);

// What clones of one record set share. The database tells it before it
// writes to a table, so that a pending key statement is settled first.
struct RecordsetShared : RecordKeys {
  Database* db = nullptr;
  QString baseTable;           // the table whose row ids the keys are
  QString key;                 // how SQL names those row ids (Database::rowKey)
  bool updatable = false;
  bool temporary = false;      // baseTable is a temporary copy, dropped with the set
  std::vector<RecordsetField> fields;
  // Fields of the base table the set does not show: a record added through
  // the set still gets their defaults and counters, and their rules hold.
  std::vector<RecordsetField> hiddenFields;
  QString readSql;             // one record by "?" = row id
  QString keySql;              // the keys in order
  // A temporary copy's records from "?" = a row id on, in key order, the
  // key first: a search reads them in one pass instead of one by one.
  QString rangeSql;
  bool rowidOrder = false;     // keySql runs in row id order without a limit: it can resume
  QString rowsFrom, rowsWhere;  // and then its FROM and WHERE (a set of one table only)
  // Sorted in memory rather than by keySql (see KeySorter.h): the first
  // keys at once, all of them when a move or a list goes past those.
  QString sortFrom, sortWhere;
  QStringList sortTerms;
  QList<bool> sortDescending;
  bool sortPending = false;  // only the first keys are known
  qint64 sortRows = 0;       // the rows the first keys were found among
  // (RecordKeys: the keys, their deletion marks and the keys added through
  // the set, skipped when filling resumes.)
  std::optional<Statement> filler;
  bool closed = false;

  ~RecordsetShared() override;
  void fillTo(size_t count) override;
  void beforeWrite(const QString& table);
  void restartFiller();
  // The keys of a set sorted in memory: the first ones, then all.
  void startSort();
  void completeSort();
};

// One value of a record read by a whole pass (Recordset::findRecord,
// rewriteRecords), as SQLite holds it; valid during the call it is given to.
class ScanValue {
 public:
  ScanValue(sqlite3_value* v, int type) : m_v(v), m_type(type) {}
  bool isNull() const { return sqlite3_value_type(m_v) == SQLITE_NULL; }
  // A text or memo field's text as SQLite holds it (UTF-8); nothing for other
  // fields and for Null.
  std::optional<QByteArrayView> utf8() const;
  // The value as the record set gives it.
  Value value() const;

 private:
  sqlite3_value* m_v;
  int m_type;
};

class Recordset {
 public:
  static std::shared_ptr<Recordset> open(const std::shared_ptr<Database>& db, const QString& source, int type);

  int fieldCount() const { return int(m_shared->fields.size()); }
  const RecordsetField& field(int i) const;
  int fieldIndex(const QString& name) const;  // 3265 when there is none
  int findField(const QString& name) const;   // -1 when there is none

  // The current record's value (in edit mode the edited value).
  Value value(int i);
  Value value(const QString& name) { return value(fieldIndex(name)); }
  // Sets a value in edit mode: 3020 outside it, 3164 for a field that cannot
  // be written, 3163 for text too long, 3421 for a value of the wrong kind.
  void setValue(int i, const Value& v);
  void setValue(const QString& name, const Value& v) { setValue(fieldIndex(name), v); }
  // A piece of a long value: bytes (long binary) or characters (memo).
  Value getChunk(int i, qint64 offset, qint64 length);

  // Before the first record, after the last (EOF is a macro of the C library).
  bool isBOF() const;
  bool isEOF() const;
  void moveFirst();
  void moveLast();
  void moveNext();
  void movePrevious();
  void move(qint64 rows, const QByteArray& start = QByteArray());

  QByteArray bookmark() const;  // 3021 without a current record
  void setBookmark(const QByteArray& bookmark);
  qint64 absolutePosition() const;  // -1 without a current record
  void setAbsolutePosition(qint64 position);
  qint64 recordCount() const { return qint64(m_shared->keys.size()) - m_shared->deletedCount; }

  EditMode editMode() const { return m_editMode; }
  bool updatable() const { return m_shared->updatable; }
  // The table whose row ids the keys are (and whose records addNew adds).
  QString baseTable() const { return m_shared->baseTable; }
  void addNew();
  void edit();
  void update();
  void cancelUpdate();
  void deleteRecord();
  QByteArray lastModified() const;

  std::shared_ptr<Recordset> clone() const;
  void requery();
  // Up to `rows` records from the current one as a two-dimensional array
  // (fields by records), moving past them.
  Value getRows(qint64 rows);
  void close();
  // What the open set itself holds in memory: its keys and their marks.
  qint64 memoryBytes() const {
    return qint64(m_shared->keys.capacity() * sizeof(qint64) + m_shared->deleted.capacity() +
                  m_shared->added.size() * 2 * sizeof(qint64));
  }
  bool isOpen() const { return !m_closed && !m_shared->closed; }

  // The keys as a list, for a view of every record (the heading list): an
  // index is a place in the keys, deleted records included, so it stays put
  // while the current record moves. Keys added through the set are the last
  // addedKeyCount() of them; keys fetched later go in before those.
  qint64 keyCount() const { return qint64(m_shared->keys.size()); }
  qint64 addedKeyCount() const { return qint64(m_shared->added.size()); }
  bool keysComplete() const { return m_shared->complete; }
  // Fetches keys until `count` are known or the statement has given all.
  void fetchKeys(qint64 count);
  bool isDeletedAt(qint64 index) const;
  std::vector<qint64> deletedIndexes() const;  // ascending
  qint64 keyAt(qint64 index) const;            // the row id; 3021 outside the keys
  QByteArray bookmarkAt(qint64 index) const;   // 3021 outside the keys
  qint64 indexOfBookmark(const QByteArray& bookmark) const;  // 3159 when unknown
  // One field of the record at an index, read by its key; the current
  // record and its edit stay as they are. 3167 for a deleted record.
  Value valueAt(qint64 index, int field);

  // Whole passes over the records from the one at index `from` (a place in
  // the keys) to the last, or back to the first; deleted records are left
  // out, and the current record and its edit stay as they are. A pass reads
  // the table in one statement where it can, so that a million records take
  // what SQLite needs to read them. `test` sees the values of `fields` of a
  // record, in that order. (RecordScan.cpp)
  using ScanTest = std::function<bool(const ScanValue* values)>;

  // The index of the first of those records that passes `test`, in the
  // set's order; -1 when none does.
  qint64 findRecord(qint64 from, bool backward, const std::vector<int>& fields, const ScanTest& test);
  // The indexes of every record that passes `test`, ascending (every key
  // of the set is fetched first).
  std::vector<qint64> findAllRecords(const std::vector<int>& fields, const ScanTest& test);
  // What a rewrite makes of one value: the new value, and how many changes
  // it holds (counted only when it is stored).
  struct Rewrite {
    Value value;
    qint64 changes = 0;
    // A text or memo field's new text as UTF-8, in place of `value`: stored
    // without a trip through Value.
    std::optional<QByteArray> utf8;
  };
  using Rewriter = std::function<std::optional<Rewrite>(int k, const ScanValue& value)>;
  struct RewriteCount {
    qint64 changes = 0;  // the sum of the stored values' changes
    qint64 skipped = 0;  // values too long for their fields
  };
  // Gives every value of `fields` of the records that pass `test` to
  // `rewrite` and stores what it returns (nothing leaves the value as it
  // is), converted and checked as setValue and update do. A value too long
  // for its field (3163) stays as it was and counts as skipped; any other
  // refusal (3421, 3314, 3315, 3317, 3164 for a field that cannot be
  // written, 3027 for a set that cannot be) throws, and nothing is changed.
  // With `only`, just the records at those indexes are visited (and `from`
  // and `backward` still bound them).
  RewriteCount rewriteRecords(qint64 from, bool backward, const std::vector<int>& fields, const ScanTest& test,
                              const Rewriter& rewrite, const std::vector<qint64>* only = nullptr);

 private:
  Recordset() = default;
  void check() const;
  void requireCurrent() const;
  qint64 currentKey() const;
  void load();
  Value defaultFor(FieldRules& rules, const RecordsetField& f);
  void validate(FieldRules& rules, const std::vector<RecordsetField>& fields, const std::vector<Value>& row);
  bool stepTo(qint64 from, int direction);  // to the first live record from `from`
  // For the whole passes: the fields' columns when they can be read from the
  // base table in one statement; and one record's fields read by its key.
  std::optional<QStringList> scanColumns(const std::vector<int>& fields) const;
  bool testOne(qint64 index, const std::vector<int>& fields, const ScanTest& test);
  // findRecord forward through a temporary copy, by rangeSql.
  qint64 findInKeyOrder(qint64 from, const std::vector<int>& fields, const ScanTest& test);
  std::vector<int> typesOf(const std::vector<int>& fields) const;

  std::shared_ptr<Database> m_db;
  std::shared_ptr<RecordsetShared> m_shared;
  qint64 m_pos = -1;
  EditMode m_editMode = EditMode::None;
  std::vector<Value> m_values;  // the current record's
  qint64 m_loadedKey = 0;
  bool m_loaded = false;
  std::vector<Value> m_buffer;  // in edit mode
  std::vector<Value> m_hiddenBuffer;  // the hidden fields of a record being added
  std::vector<char> m_touched;
  std::optional<Statement> m_reader;
  std::optional<Statement> m_columnReader;  // valueAt's, for one field
  int m_columnReaderField = -1;
  qint64 m_lastModified = 0;
  qint64 m_lastModifiedIndex = -1;
  bool m_closed = false;
};

}  // namespace qy
