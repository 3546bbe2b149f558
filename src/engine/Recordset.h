// Recordset: the records of a table, a saved query or a SELECT statement,
// with a current record, moves, bookmarks, positions and editing.
//
// A record set never loads its table. It keeps the keys of its records in
// order (SQLite row ids in the document's database, LocalRecordset.h; the
// integer primary key of a table on a server, server/ServerRecordset.h),
// fetched only as far as a move needs; values are read by key when a record
// becomes current. A SELECT on one table keeps that table's keys, so its
// records are edited like the table's; any other query (joins, groups,
// unions) is copied into a temporary table once and read from there, and
// cannot be edited.
//
// Recordset is the interface callers hold; Recordset::open makes the set
// over the document's own database.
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
class TextMatch;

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


// One value of a record read by a whole pass (Recordset::findRecord,
// rewriteRecords): as SQLite holds it, or a value read elsewhere (a server's
// record) with its text as UTF-8; valid during the call it is given to.
class ScanValue {
 public:
  ScanValue(sqlite3_value* v, int type) : m_v(v), m_type(type) {}
  // `utf8` is the text of a text or memo field as read (null for others).
  ScanValue(const Value* v, int type, const char* utf8, qsizetype utf8Length)
      : m_value(v), m_type(type), m_utf8(utf8), m_utf8Length(utf8Length) {}
  bool isNull() const { return m_v ? sqlite3_value_type(m_v) == SQLITE_NULL : m_value->isNull(); }
  // A text or memo field's text as UTF-8; nothing for other fields and for
  // Null.
  std::optional<QByteArrayView> utf8() const;
  // The value as the record set gives it.
  Value value() const;

 private:
  sqlite3_value* m_v = nullptr;
  const Value* m_value = nullptr;
  int m_type;
  const char* m_utf8 = nullptr;
  qsizetype m_utf8Length = 0;
};

// A record's values of a pass's fields as the pass's test sees them,
// made from Values read elsewhere (a server's record): ScanValues with the
// texts' UTF-8 beside them.
class ScanRow {
 public:
  explicit ScanRow(std::vector<int> types) : m_types(std::move(types)) {}
  void set(std::vector<Value> values);
  const ScanValue* data() const { return m_scan.data(); }

 private:
  std::vector<int> m_types;
  std::vector<Value> m_values;
  std::vector<QByteArray> m_utf8;
  std::vector<ScanValue> m_scan;
};

class Recordset {
 public:
  virtual ~Recordset() = default;

  static std::shared_ptr<Recordset> open(const std::shared_ptr<Database>& db, const QString& source, int type);

  virtual int fieldCount() const = 0;
  virtual const RecordsetField& field(int i) const = 0;
  int fieldIndex(const QString& name) const;  // 3265 when there is none
  int findField(const QString& name) const;   // -1 when there is none
  // The types of the fields at these indexes.
  std::vector<int> typesOf(const std::vector<int>& fields) const;

  // The current record's value (in edit mode the edited value).
  virtual Value value(int i) = 0;
  Value value(const QString& name) { return value(fieldIndex(name)); }
  // Sets a value in edit mode: 3020 outside it, 3164 for a field that cannot
  // be written, 3163 for text too long, 3421 for a value of the wrong kind.
  virtual void setValue(int i, const Value& v) = 0;
  void setValue(const QString& name, const Value& v) { setValue(fieldIndex(name), v); }
  // A piece of a long value: bytes (long binary) or characters (memo).
  virtual Value getChunk(int i, qint64 offset, qint64 length) = 0;

  // Before the first record, after the last (EOF is a macro of the C library).
  virtual bool isBOF() const = 0;
  virtual bool isEOF() const = 0;
  virtual void moveFirst() = 0;
  virtual void moveLast() = 0;
  virtual void moveNext() = 0;
  virtual void movePrevious() = 0;
  virtual void move(qint64 rows, const QByteArray& start = QByteArray()) = 0;

  virtual QByteArray bookmark() const = 0;  // 3021 without a current record
  virtual void setBookmark(const QByteArray& bookmark) = 0;
  virtual qint64 absolutePosition() const = 0;  // -1 without a current record
  virtual void setAbsolutePosition(qint64 position) = 0;
  virtual qint64 recordCount() const = 0;

  virtual EditMode editMode() const = 0;
  virtual bool updatable() const = 0;
  // The table whose row ids the keys are (and whose records addNew adds).
  virtual QString baseTable() const = 0;
  virtual void addNew() = 0;
  virtual void edit() = 0;
  virtual void update() = 0;
  virtual void cancelUpdate() = 0;
  virtual void deleteRecord() = 0;
  virtual QByteArray lastModified() const = 0;

  virtual std::shared_ptr<Recordset> clone() const = 0;
  virtual void requery() = 0;
  // Up to `rows` records from the current one as a two-dimensional array
  // (fields by records), moving past them.
  virtual Value getRows(qint64 rows) = 0;
  virtual void close() = 0;
  // What the open set itself holds in memory: its keys and their marks.
  virtual qint64 memoryBytes() const = 0;
  virtual bool isOpen() const = 0;

  // The keys as a list, for a view of every record (the heading list): an
  // index is a place in the keys, deleted records included, so it stays put
  // while the current record moves. Keys added through the set are the last
  // addedKeyCount() of them; keys fetched later go in before those.
  virtual qint64 keyCount() const = 0;
  virtual qint64 addedKeyCount() const = 0;
  virtual bool keysComplete() const = 0;
  // Fetches keys until `count` are known or the statement has given all.
  virtual void fetchKeys(qint64 count) = 0;
  virtual bool isDeletedAt(qint64 index) const = 0;
  virtual std::vector<qint64> deletedIndexes() const = 0;  // ascending
  virtual qint64 keyAt(qint64 index) const = 0;            // the key; 3021 outside the keys
  virtual QByteArray bookmarkAt(qint64 index) const = 0;   // 3021 outside the keys
  virtual qint64 indexOfBookmark(const QByteArray& bookmark) const = 0;  // 3159 when unknown
  // One field of the record at an index, read by its key; the current
  // record and its edit stay as they are. 3167 for a deleted record.
  virtual Value valueAt(qint64 index, int field) = 0;

  // Whole passes over the records from the one at index `from` (a place in
  // the keys) to the last, or back to the first; deleted records are left
  // out, and the current record and its edit stay as they are. A pass reads
  // the table in one statement where it can, so that a million records take
  // what SQLite needs to read them. `test` sees the values of `fields` of a
  // record, in that order. (RecordScan.cpp)
  using ScanTest = std::function<bool(const ScanValue* values)>;

  // What a record needs to pass a search's test, told to the pass so that a
  // set whose storage can look for it (a table on a server) asks for the
  // records that may pass instead of reading every one: the test passes a
  // record only when one of `texts` holds a match of `match`. A text is the
  // values of some of the pass's fields (places in its `fields`) joined by a
  // separator, Null as an empty text, trailing separators removed. The test
  // still decides on every record; a set uses the hint only where those
  // fields are all text or memo fields, and may ignore it.
  struct TextHint {
    struct Text {
      std::vector<int> parts;
      QString separator;
    };
    const TextMatch* match = nullptr;
    std::vector<Text> texts;
  };

  // The index of the first of those records that passes `test`, in the
  // set's order; -1 when none does.
  virtual qint64 findRecord(qint64 from, bool backward, const std::vector<int>& fields, const ScanTest& test,
                            const TextHint* hint = nullptr) = 0;
  // The indexes of every record that passes `test`, ascending (every key
  // of the set is fetched first).
  virtual std::vector<qint64> findAllRecords(const std::vector<int>& fields, const ScanTest& test,
                                             const TextHint* hint = nullptr) = 0;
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
  virtual RewriteCount rewriteRecords(qint64 from, bool backward, const std::vector<int>& fields, const ScanTest& test,
                                      const Rewriter& rewrite, const std::vector<qint64>* only = nullptr) = 0;

  // Records other users write too (a table on a server): update() refused
  // because another user changed the record since it was read (3197) keeps
  // the edit, and updateOverwriting() then writes it all the same; reload()
  // drops the edit and reads the current record afresh. A lost connection
  // (3043) keeps keys, position and edit; reconnect() makes a new one (and
  // throws when it cannot), after which the same update() can be tried
  // again. A set over the document's own database has no other writers and
  // no connection to lose.
  virtual void updateOverwriting() { update(); }
  virtual void reload() {
    if (editMode() != EditMode::None) cancelUpdate();
  }
  virtual bool isConnected() const { return true; }
  virtual void reconnect() {}

 protected:
  Recordset() = default;
  // The whole passes made one record at a time through valueAt() and a
  // clone that edits, for sets that cannot hand a pass to their storage in
  // one statement. The rewrite computes and checks every new value before
  // it writes any.
  qint64 findRecordByRecord(qint64 from, bool backward, const std::vector<int>& fields, const ScanTest& test);
  std::vector<qint64> findAllRecordsByRecord(const std::vector<int>& fields, const ScanTest& test);
  RewriteCount rewriteRecordsByRecord(qint64 from, bool backward, const std::vector<int>& fields,
                                      const ScanTest& test, const Rewriter& rewrite, const std::vector<qint64>* only);
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;
};

}  // namespace qy
