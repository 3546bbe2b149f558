// ColumnVault: the values of table columns kept aside so that a change of
// the table's structure (a field deleted, rebuilt as another type, renamed,
// numbered afresh) can be taken back with its data.
//
// The vault is a database file of its own in the user's private folder,
// attached to the document's database under the schema "qyvault": it never
// becomes part of the document's file, and it goes when the vault does.
// Values are kept by row id, exactly as stored. A record deleted after its
// values were kept is noted by a temporary trigger, so that a later record
// that is given the same row id never receives the deleted record's values.
//
// The attachment and the trigger belong to a connection: every call attaches
// the vault again when the database was closed and opened since (saving
// does that), and so needs to be made outside a transaction the first time
// after it.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace qy {

class Database;

class ColumnVault {
 public:
  // `path`: the vault's file, made (0600) on first use.
  explicit ColumnVault(QString path);
  ~ColumnVault();
  ColumnVault(const ColumnVault&) = delete;
  ColumnVault& operator=(const ColumnVault&) = delete;

  // Keeps the values of the given columns (those the table has) of every
  // record; returns the id of what was kept. Throws EngineError, keeping
  // nothing.
  int keep(Database& db, const QString& table, const QStringList& columns);
  // Where a part keeps a column (1, 2, ...; 0 when it does not).
  int columnOf(int part, const QString& name) const;
  // Writes the kept values into the columns of those names, in the records
  // that were there when they were kept and still are; the columns must
  // exist. Inside the caller's transaction.
  void restore(Database& db, int part, const QString& table, const QStringList& columns) const;
  // A column kept in a part.
  struct Source {
    int part = 0;
    QString column;
  };
  // Writes into `column` for every record `current` keeps: the value
  // `original` keeps when the record's `current` value is still the one
  // `arrival` kept (nobody changed it since), else its `current` value; a
  // record `arrival` does not know (added since) keeps its current value,
  // or with `numberNew` a number after the highest of the column. Inside
  // the caller's transaction.
  void restoreMerged(Database& db, const QString& table, const QString& column, const Source& original,
                     const Source& current, const Source& arrival, bool numberNew) const;
  // Whole records: every field of the records of `keys` (row ids) that the
  // table has, kept with their row ids, so that records added by a command
  // can be taken away and brought back as they were. Throws EngineError,
  // keeping nothing.
  int keepRecords(Database& db, const QString& table, const std::vector<qint64>& keys);
  // The table a part keeps values of; empty for a part it does not have.
  QString tableOf(int part) const;
  // The row ids a part of whole records keeps.
  std::vector<qint64> recordKeys(Database& db, int part) const;
  // Deletes the records a part of whole records keeps from its table (those
  // still there). Inside the caller's transaction.
  void removeRecords(Database& db, int part) const;
  // Adds the records a part of whole records keeps to its table again, with
  // their row ids and values; a row id taken since fails (nothing is
  // added). Inside the caller's transaction.
  void reinsertRecords(Database& db, int part) const;
  // Lets a part go.
  void drop(Database& db, int part);
  // Attaches the vault to the database (again, when it was opened anew),
  // with the triggers that note deletions from the tables it keeps values
  // of. Outside a transaction; restore() needs it done.
  void attach(Database& db);

 private:
  // Keeps the columns (all fields when null) of the records (all when null).
  int keepPart(Database& db, const QString& table, const QStringList* columns, const std::vector<qint64>* keys);
  bool attached(Database& db) const;
  void watchDeletions(Database& db, const QString& table);
  QString partTable(int part) const;

  struct Part {
    QString table;
    QStringList columns;  // as named in the part's table, c1, c2, ...
    qint64 goneMark = 0;  // the deletions noted when it was kept
  };
  QString m_path;
  std::map<int, Part> m_parts;
  int m_nextPart = 1;
};

}  // namespace qy
