// LocalRecordset: the record set over the document's own database (SQLite),
// the one Recordset::open makes. Recordset.h describes what every record set
// does; this header is the engine's own.
#pragma once

#include "engine/KeyedRecordset.h"

#include <QByteArray>

#include <optional>
#include <unordered_set>

namespace qy {

class FieldRules;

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

class LocalRecordset final : public KeyedRecordset {
 public:
  // value() and setValue() by a field's name are the interface's.
  using Recordset::setValue;
  using Recordset::value;
  int fieldCount() const override { return int(m_shared->fields.size()); }
  const RecordsetField& field(int i) const override;
  Value value(int i) override;
  void setValue(int i, const Value& v) override;
  bool updatable() const override { return m_shared->updatable; }
  QString baseTable() const override { return m_shared->baseTable; }
  void addNew() override;
  void edit() override;
  void update() override;
  void cancelUpdate() override;
  void deleteRecord() override;
  QByteArray lastModified() const override;
  std::shared_ptr<Recordset> clone() const override;
  void requery() override;
  Value getRows(qint64 rows) override;
  void close() override;
  qint64 memoryBytes() const override {
    return qint64(m_shared->keys.capacity() * sizeof(qint64) + m_shared->deleted.capacity() +
                  m_shared->added.size() * 2 * sizeof(qint64));
  }
  bool isOpen() const override { return !m_closed && !m_shared->closed; }
  Value valueAt(qint64 index, int field) override;
  // The hint is not needed: SQLite reads every record in one pass as fast.
  qint64 findRecord(qint64 from, bool backward, const std::vector<int>& fields, const ScanTest& test,
                    const TextHint* hint = nullptr) override;
  std::vector<qint64> findAllRecords(const std::vector<int>& fields, const ScanTest& test,
                                     const TextHint* hint = nullptr) override;
  RewriteCount rewriteRecords(qint64 from, bool backward, const std::vector<int>& fields, const ScanTest& test, const Rewriter& rewrite, const std::vector<qint64>* only) override;

 private:
  friend class Recordset;
  LocalRecordset() = default;
  RecordKeys& keys() const override { return *m_shared; }
  void load();
  Value defaultFor(FieldRules& rules, const RecordsetField& f);
  void validate(FieldRules& rules, const std::vector<RecordsetField>& fields, const std::vector<Value>& row);
  // For the whole passes: the fields' columns when they can be read from the
  // base table in one statement; and one record's fields read by its key.
  std::optional<QStringList> scanColumns(const std::vector<int>& fields) const;
  bool testOne(qint64 index, const std::vector<int>& fields, const ScanTest& test);
  // findRecord forward through a temporary copy, by rangeSql.
  qint64 findInKeyOrder(qint64 from, const std::vector<int>& fields, const ScanTest& test);

  std::shared_ptr<Database> m_db;
  std::shared_ptr<RecordsetShared> m_shared;
  std::vector<Value> m_values;  // the current record's
  qint64 m_loadedKey = 0;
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
