// Database: a document's database, an ordinary SQLite file, seen the way the
// program expects a Jet database through DAO: table definitions with Jet
// types, sizes, attributes, rules and custom properties; saved queries in Jet
// SQL; statements and record sets in Jet SQL.
//
// The records live in plain tables that any SQLite tool can read (dates as
// ISO-8601 text, yes/no as -1/0). What SQLite cannot say itself is kept in
// the engine's catalogue, tables whose names begin with "QySys":
//   QySysTables      name, attributes, created, updated
//   QySysFields      table, field, Jet type, size, attributes, zero-length,
//                    required, default value, validation rule and text
//   QySysProperties  table, field, property name, its value (for example
//                    the field's "PrintCheck")
//   QySysIndexes     table, index name, SQLite index name, primary,
//                    required, ignore nulls, clustered, foreign
//   QySysQueries     name, Jet SQL
// A database made by another program has no catalogue: Jet types are then
// inferred from the declared column types, and the catalogue is added the
// first time the engine changes the database's structure.
//
// The connection runs in WAL mode with normal synchronisation: a committed
// change survives a crash of the program without a sync per record.
// flush() checkpoints, leaving the main file complete.
#pragma once

#include "engine/EngineError.h"
#include "engine/JetSql.h"
#include "engine/Sqlite.h"
#include "engine/drivers/Driver.h"
#include "model/Value.h"

#include <QDateTime>
#include <QMap>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qy {

class Recordset;
struct RecordsetShared;

// Field attribute bits.
namespace fieldattr {
constexpr qint32 kFixed = 1, kVariable = 2, kCounter = 16, kUpdatable = 32;
// The attributes of a plain field of a type: variable length for text, memo
// and long binary, fixed for the others; updatable.
inline qint32 forType(int type) {
  const bool variable = type == fieldtype::kText || type == fieldtype::kMemo || type == fieldtype::kLongBinary;
  return (variable ? kVariable : kFixed) | kUpdatable;
}
}
// Table attribute bits: system and hidden tables (&H80000003).
constexpr qint32 kHiddenSystemTable = qint32(0x80000003);

struct FieldDef {
  QString name;
  int type = 10;
  int size = 50;
  qint32 attributes = fieldattr::kVariable | fieldattr::kUpdatable;
  bool allowZeroLength = false;
  bool required = false;
  QString defaultValue;
  QString validationRule;
  QString validationText;
  int ordinalPosition = 0;
  QMap<QString, Value> properties;  // custom properties, such as "PrintCheck"

  bool isCounter() const { return attributes & fieldattr::kCounter; }
};

struct IndexDef {
  QString name;
  QStringList fields;
  QList<bool> descending;  // per field; missing entries are ascending
  bool primary = false;
  bool unique = false;
  bool required = false;
  bool ignoreNulls = false;
  bool clustered = false;
  bool foreign = false;
};

struct TableDef {
  QString name;
  qint32 attributes = 0;
  QDateTime created;
  QDateTime updated;
  std::vector<FieldDef> fields;
  std::vector<IndexDef> indexes;

  const FieldDef* field(const QString& name) const;  // nullptr when none
  FieldDef* field(const QString& name) { return const_cast<FieldDef*>(std::as_const(*this).field(name)); }
  int fieldIndex(const QString& name) const;          // -1 when none
};

struct QueryDef {
  QString name;
  QString sql;
};

// A table of the database whose records live elsewhere (a table on a
// database server): the database lists it among its tables, and its
// definition, its record sets and the statements that write it are the
// link's. Its design is not changed through the database (3611), and a
// statement may not read it together with other tables (3219).
class LinkedTable {
 public:
  virtual ~LinkedTable() = default;
  virtual TableDef tableDef() = 0;
  // A record set on the table itself (`jetSql` is its name) or on a SELECT
  // (Jet SQL) that reads it and no other table.
  virtual std::shared_ptr<Recordset> openRecordset(const QString& jetSql, int type) = 0;
  // A record set on a SELECT that reads the table through saved queries of
  // the database: `queries` are those it reads, directly or through others,
  // each after the ones it reads, named as the statements name them. A link
  // that cannot read saved queries refuses them (3219).
  virtual std::shared_ptr<Recordset> openQuery(const QString& jetSql, int type, const std::vector<QueryDef>& queries);
  // An action statement (Jet SQL) that writes the table and reads no other.
  virtual qint64 execute(const QString& jetSql) = 0;
  // Gives the table the design `after` (its definition as it is to be; the
  // fields in `renamed` under their new names, each with its old one), all of
  // it or nothing. A link that keeps its design elsewhere refuses (3611).
  virtual void alterDesign(const TableDef& after, const QHash<QString, QString>& renamed);
  // Gives the field named as `def` the data type, size and attributes of
  // `def`, its values converted as the engine converts them; false, with
  // nothing changed, when a value cannot be.
  virtual bool retypeField(const FieldDef& def);
};

class Database : public std::enable_shared_from_this<Database> {
 public:
  enum RecordsetType { kTable = 1, kDynaset = 2, kSnapshot = 4 };

  // Opens a database file read-write (or read-only). Throws EngineError:
  // 3024 no such file, 3044 no such folder, 3343 not a database.
  static std::shared_ptr<Database> open(const QString& path, bool readOnly = false);
  // Creates a new database file (an existing file of that name is an error,
  // 3204, except an empty one made to reserve the name, which keeps its
  // permissions). The locale text is accepted as given
  // (";LANGID=0x0411;CP=932;...").
  static std::shared_ptr<Database> create(const QString& path, const QString& locale = QString());
  // Copies a database file, with what its write-ahead log holds (or with a
  // rollback journal left by a program that was stopped, rolled back), into
  // the destination: a file there is written over (never through a link)
  // and keeps its permissions, a new one is made 0600, for it holds the
  // user's data. A file that is no database is refused (3343). Nothing is
  // written beside the source: it may be the user's file.
  static void copyFile(const QString& source, const QString& destination);
  // Saves the database file `source` (closed; a working copy) over `target`,
  // the user's file: one self-contained file in rollback-journal mode, safe
  // to copy or mail alone, written beside the target and renamed over it
  // (replaceFile) while the target's write lock is held. The target keeps
  // its permissions; a link stays a link. Throws, with the target as it
  // was, 3260 when another program holds the target's lock, 3051 when the
  // target is read only or cannot be replaced, 3026 when the disk is full.
  static void saveCopy(const QString& source, const QString& target);
  // Repairs a database in place: when SQLite finds it damaged, every table
  // and index is rebuilt from what can still be read. Returns whether it
  // needed repair.
  static bool repair(const QString& path);
  // Writes a compacted copy of a database to a new file.
  static void compact(const QString& source, const QString& destination);

  ~Database();
  void close();
  bool isOpen() const { return m_conn != nullptr; }
  QString path() const { return m_path; }
  QString version() const { return QStringLiteral("4.0"); }
  bool readOnly() const { return m_readOnly; }

  // ----- table definitions
  // Creating a table of more than kMaxFields fields (FieldTypes.h), or
  // appending one to a full table, fails with 3190.
  QStringList tableNames() const;  // in the order they were made
  bool hasTable(const QString& name) const;
  TableDef tableDef(const QString& name) const;  // 3265 when there is none
  // Creates the table with its fields and indexes (3010 when it exists).
  void createTable(const TableDef& def);
  void deleteTable(const QString& name);
  void renameTable(const QString& from, const QString& to);

  // Appends a field to an existing table. A counter field numbers the
  // records already there in stored order.
  void appendField(const QString& table, const FieldDef& field);
  void deleteField(const QString& table, const QString& field);
  void renameField(const QString& table, const QString& from, const QString& to);
  // Sets the properties that need no new column: required, zero-length,
  // default value, validation rule and text, a larger text size.
  void updateField(const QString& table, const QString& field, const FieldDef& def);
  void setFieldProperty(const QString& table, const QString& field, const QString& name, const Value& value);
  // Places a field in the table's field order: the order of tableDef() and
  // of "SELECT *" on the table. Fields never placed stand at the position of
  // their column; ties keep the order the columns were made in. 3265 when
  // there is no such field.
  void setOrdinalPosition(const QString& table, const QString& field, int position);

  void createIndex(const QString& table, const IndexDef& index);
  void deleteIndex(const QString& table, const QString& index);

  // ----- linked tables
  // Links `link` under `name` (3010 when a table of that name exists);
  // deleteTable() drops the link and nothing of what it links to.
  void linkTable(const QString& name, std::shared_ptr<LinkedTable> link);
  std::shared_ptr<LinkedTable> linkedTable(const QString& name) const;  // nullptr when not linked
  // The linked table a SELECT reads, directly or through the saved queries
  // it reads (and those they read), when it reads one; nullptr otherwise.
  // The saved queries on the way go to `queries`, each after those it
  // reads. 3219 when it reads the link together with other tables or
  // foreign sources, 3103 for a query that reads itself.
  std::shared_ptr<LinkedTable> linkReadBy(const JetTranslation& t, std::vector<QueryDef>& queries) const;

  // ----- saved queries
  QStringList queryNames() const;
  bool hasQuery(const QString& name) const;
  QueryDef queryDef(const QString& name) const;  // 3265 when there is none
  // An empty name makes a temporary query that is not saved.
  QueryDef createQuery(const QString& name, const QString& jetSql);
  void setQuerySql(const QString& name, const QString& jetSql);
  void renameQuery(const QString& from, const QString& to);
  void deleteQuery(const QString& name);

  // ----- statements
  // Runs an action statement (INSERT, UPDATE, DELETE, SELECT ... INTO) and
  // returns the number of records it affected. Every value it writes is
  // converted and checked as a record set converts and checks it (3421,
  // 3163, 3314, 3315, 3317; FieldRules.h), and a record INSERT adds gets the
  // defaults of the fields it leaves out. A statement refused on any record
  // changes nothing.
  qint64 execute(const QString& jetSql);
  qint64 recordsAffected() const { return m_recordsAffected; }
  // The same as "SELECT * INTO [target] FROM [connect].[table]" and "SELECT *
  // INTO [connect].[table] FROM [source]", for callers that hold the parts:
  // no part of a path can then change the statement.
  qint64 importTable(const ConnectString& connect, const QString& table, const QString& target);
  qint64 exportTable(const QString& source, const ConnectString& connect, const QString& table);
  // The tables of a foreign source, opened read-only through its driver.
  static QStringList foreignTableNames(const ConnectString& connect);

  // A record set on a table, a saved query or a SELECT statement.
  std::shared_ptr<Recordset> openRecordset(const QString& source, int type = kDynaset);

  // ----- transactions and durability
  void beginTrans();
  void commitTrans();
  void rollback();
  // Makes the main file complete and current (a checkpoint of the log).
  void flush();
  // Loading a new database in one go: without the write-ahead log the pages
  // are written once instead of twice. Only for a database nobody else
  // has open and that is thrown away if the load fails; the log is back
  // when the load ends.
  void beginBulkLoad();
  void endBulkLoad();

  // ----- row identity
  // SQLite finds a record by its row id, which SQL names rowid, _rowid_ or
  // oid; a field of one of those names takes the name over. A table the
  // engine makes with fields of all three names gets an INTEGER PRIMARY KEY
  // column of this name, which holds the row id and is no field of the table
  // (no field may have this name).
  static const QString kRowKeyColumn;
  // How SQL names the row ids of a table: rowid, else _rowid_ or oid when a
  // field has the name before, else the table's INTEGER PRIMARY KEY column
  // (quoted). Empty when there is none of these (a table of another program
  // with fields of all three names and no such key, or one without row ids).
  QString rowKey(const QString& table, const QString& schema = QStringLiteral("main")) const;

  // For the engine's own parts.
  Connection& connection() const;
  // The result columns of a prepared statement that are fields, by position:
  // all but the row-id columns (kRowKeyColumn) that "*" brings along.
  static std::vector<int> fieldColumns(const Statement& probe);
  // "WITH qy_rows(c1, ..., cn) AS (<sql>) ": the rows of a statement of n
  // result columns, named by position (numberedColumn) for what follows.
  static QString numberedRows(const QString& sql, int columnCount);
  static QString numberedColumn(int i);  // "c1" for 0, quoted
  // The rows of `sql` with only the given columns of its result.
  static QString columnsOf(const QString& sql, int columnCount, const std::vector<int>& columns);
  void changedTable(const QString& table);  // updates the table's time stamp
  void noteWrite(const QString& table);     // lets open record sets settle first
  void registerRecordset(const std::shared_ptr<RecordsetShared>& shared);

  // Turns a Jet name into an error when it is not a valid name (3125).
  static void checkName(const QString& name);

 private:
  Database(const QString& path, bool readOnly, bool create);
  bool hasCatalogue() const;
  void ensureCatalogue();
  void writeFieldRow(const QString& table, const FieldDef& f);
  void renumberCounter(const QString& table, const QString& field);
  void keepRowKey(const QString& table, const QString& field, bool keyed);
  qint64 selectInto(const JetTranslation& t);
  // INSERT and UPDATE rows written by the engine: every value is passed
  // through qy_store, which converts it for its field and holds the field's
  // rules (FieldRules) as a record set does.
  struct RowWrite;
  static void storeValue(sqlite3_context* ctx, int argc, sqlite3_value** argv);
  qint64 runRowWrite(RowWrite& write, const QString& sql);
  qint64 insertChecked(const TableDef& def, const QStringList& names, const QString& rowsSql);
  qint64 updateChecked(const TableDef& def, const JetTranslation& t);
  qint64 insertRows(ForeignTableReader& reader, const TableDef& def);
  qint64 exportTo(const JetTranslation& t);
  qint64 exportTo(const JetTranslation& t, const ConnectString* target);
  void loadForeignSources(const JetTranslation& t);
  // The saved queries a statement reads as tables, made temporary views of
  // their SQL as it stands now (and the queries they read, in turn).
  void defineQueryViews(const JetTranslation& t, int depth = 0);
  void dropQueryView(const QString& name);

  // The linked table among those of `names` (tables a statement reads or
  // writes), when there is one: 3219 when it is read with other tables.
  std::shared_ptr<LinkedTable> linkAmong(const QStringList& names) const;
  // The tables a statement reads through the saved queries it names, and
  // those queries (linkReadBy).
  void collectReads(const JetTranslation& t, QStringList& tables, bool& foreign, std::vector<QueryDef>& queries,
                    int depth) const;
  void refuseLinked(const QString& table) const;  // 3611 for a linked table
  // For a linked table: its definition changed by `change` (which may name
  // renamed fields) handed to the link; false for a table of this database.
  bool alterLinked(const TableDef& t, const std::function<void(TableDef&, QHash<QString, QString>&)>& change);

  QString m_path;
  bool m_readOnly = false;
  std::vector<std::pair<QString, std::shared_ptr<LinkedTable>>> m_links;
  // The temporary views of saved queries: the SQLite SQL each was made of.
  QHash<QString, QString> m_queryViews;
  std::unique_ptr<Connection> m_conn;
  qint64 m_recordsAffected = 0;
  int m_transactionDepth = 0;
  std::vector<std::weak_ptr<RecordsetShared>> m_recordsets;
  int m_tempCounter = 0;
  RowWrite* m_rowWrite = nullptr;  // the fields qy_store writes to, while a statement runs
  friend class Recordset;
  friend class LocalRecordset;
};

}  // namespace qy
