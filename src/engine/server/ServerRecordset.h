// ServerRecordset: the records of one table on a PostgreSQL server, with the
// names and meanings of the local Recordset (Recordset.h): moves, BOF/EOF,
// bookmarks, positions, values, editing and the keys as a list. The table is
// never loaded; the set keeps the keys of its records in order and reads a
// record by its key when it becomes current.
//
// Keys: the values of the table's integer key column. The first page of them
// is read when the set opens, so its first record shows at once; the rest
// come in the background, page after page, on a second connection of the
// set's own (keyset pagination: each page starts after the last row of the
// one before, never at an offset, so a page costs the same wherever it is).
// A move or fetchKeys past the keys known so far waits for them. A table
// without such a key is read by its rows' places (ctid) instead and cannot
// be edited (3027).
//
// Order: the key, or the given fields and then the key (so that equal
// values keep one order); text and memo fields in Japanese order (the
// server's ICU collation "ja-x-icu"), Null first ascending as over SQLite.
//
// Writes go straight to the server, each in one transaction of its own, and
// are checked against changes by other users: a record is read with its row
// version (xmin), and an update or delete only touches the row if it still
// has that version. Otherwise the record was changed (3197) or deleted
// (3167) by another user; the edit stays as it was, and the caller chooses:
// update(true) writes the edit over the other user's change, reload() drops
// the edit and reads the record afresh, cancelUpdate() drops the edit.
//
// A lost connection (server restarted, network cut) is 3043: keys, position
// and the values of an edit stay, and after reconnect() the same update()
// can be tried again. A write whose commit was under way when the connection
// went is looked up on the server by its transaction first (pg_xact_status),
// so it is never made twice nor taken for undone when it was made.
//
// A search for a text (findRecord and findAllRecords given a hint) asks the
// server for the records whose fields may hold it, compared as the search
// compares (case, width and kana folded by a regular expression, or byte
// for byte), in the set's order from where the search starts, and tests
// only those; a search that goes on soon after takes up the server's last
// answer.
//
// The keys, the moves over them, positions and bookmarks are the local
// set's (RecordKeys.h, with its invariants). Besides:
//   - Clones share keys, deletions, the connections and the background
//     fetch; each has its own position and edit.
//   - Only the thread that uses the set touches the keys; the background
//     fetch hands its pages over under a lock (ServerKeyFetch).
#pragma once

#include "engine/Database.h"
#include "engine/KeyedRecordset.h"
#include "engine/server/ServerAddress.h"
#include "engine/server/ServerConnection.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <unordered_set>

namespace qy {

class ServerKeyFetch;
class ServerRecordset;

// Which records a set shows, and in what order besides the key that always
// ends the order.
struct ServerOrder {
  QStringList fields;      // field names of the table definition
  QList<bool> descending;  // per field; missing entries are ascending
  // Only the records of this condition, in the server's SQL as Jet SQL's
  // WHERE translates for it (translateJetSql with JetDialect::Server); the
  // session's functions it calls are made on every connection of the set.
  QString filter;
};

// A result column's value as a record set gives a field of Jet type `type`
// (the server's column may be of another type in a table made elsewhere).
Value serverFieldValue(const ServerResult& r, int row, int column, int type);

// What clones of one set share (ServerRecordset.cpp).
struct ServerRecordsetShared;

class ServerRecordset final : public KeyedRecordset {
 public:
  // value() and setValue() by a field's name are the interface's.
  using Recordset::setValue;
  using Recordset::value;
  // `table` as it is named on the server; `def` its fields with their Jet
  // types (the catalogue's, or inferred); `keyColumn` its integer primary
  // key, empty for a table without one (read only). The password, when
  // given, is kept in memory for the set's second connection and for
  // reconnect(); without one libpq looks in ~/.pgpass. Throws the
  // connection's ServerErrors, 3265 for an order field the definition does
  // not have.
  static std::shared_ptr<ServerRecordset> open(std::shared_ptr<ServerConnection> connection, const QString& password,
                                               const QString& table, const TableDef& def, const QString& keyColumn,
                                               const ServerOrder& order = {});
  static std::shared_ptr<ServerRecordset> open(const ServerAddress& address, const QString& password,
                                               const QString& table, const TableDef& def, const QString& keyColumn,
                                               const ServerOrder& order = {});
  ~ServerRecordset() override;
  ServerRecordset(const ServerRecordset&) = delete;
  ServerRecordset& operator=(const ServerRecordset&) = delete;

  int fieldCount() const override;
  const RecordsetField& field(int i) const override;

  Value value(int i) override;
  void setValue(int i, const Value& v) override;



  bool updatable() const override;
  QString baseTable() const override;
  void addNew() override;
  void edit() override;
  // Writes the edit. 3197 when another user changed the record since it was
  // read, 3167 when another deleted it; the edit stays. With `force` the
  // edit's fields are written whatever the record holds now (the other
  // user's changes to the fields the edit did not touch stay).
  void update(bool force);
  void update() override { update(false); }
  void updateOverwriting() override { update(true); }
  void cancelUpdate() override;
  // Drops the edit, if any, and reads the current record afresh.
  void reload() override;
  void deleteRecord() override;
  QByteArray lastModified() const override;

  std::shared_ptr<Recordset> clone() const override;
  void requery() override;
  Value getRows(qint64 rows) override;
  void close() override;
  qint64 memoryBytes() const override;
  bool isOpen() const override;

  // The connection to the server is there (false after a 3043 until
  // reconnect()).
  bool isConnected() const override;
  // A new connection with the same address and password, or the one given,
  // for this set and its clones; the background fetch resumes where it
  // stopped. Throws the connection's errors and leaves the set as it was.
  void reconnect(std::shared_ptr<ServerConnection> connection);
  void reconnect() override { reconnect(nullptr); }

  Value valueAt(qint64 index, int field) override;

  // A search with a text hint asks the server for the records in which the
  // text may stand, in the set's order, and tests only those; where the
  // server cannot tell for sure (a field of another type, a text whose
  // folding it cannot write, a table without a key) and for passes without
  // a hint the server is asked for each record in turn.
  qint64 findRecord(qint64 from, bool backward, const std::vector<int>& fields, const ScanTest& test,
                    const TextHint* hint = nullptr) override;
  std::vector<qint64> findAllRecords(const std::vector<int>& fields, const ScanTest& test,
                                     const TextHint* hint = nullptr) override;
  // Whether searches use their hints (they do unless told otherwise; a
  // comparison that reads every record turns it off).
  void setSearchOnServer(bool on) { m_searchOnServer = on; }

 private:
  ServerRecordset() = default;
  RecordKeys& keys() const override;
  void refreshKeys() const override;
  static std::shared_ptr<ServerRecordset> start(std::shared_ptr<ServerRecordsetShared> shared);
  void load();
  struct Row {
    std::vector<Value> values;
    QString version;  // xmin
  };
  Row readRow(qint64 key);

  std::shared_ptr<ServerRecordsetShared> m_shared;
  Row m_current;
  qint64 m_loadedKey = 0;
  std::vector<Value> m_buffer;  // in edit mode
  std::vector<char> m_touched;
  QString m_editVersion;  // the record's xmin when the edit began
  // A write whose COMMIT was sent when the connection went: its outcome is
  // asked of the server before anything else is written.
  struct PendingCommit {
    QString transaction;  // pg_current_xact_id()
    EditMode mode = EditMode::None;
    qint64 key = 0;       // the record written (added, updated or deleted)
    bool deletion = false;
  };
  std::optional<PendingCommit> m_pending;
  // valueAt's last row, so that a list reading a row field by field asks
  // the server once.
  std::optional<std::pair<qint64, std::vector<Value>>> m_rowCache;
  qint64 m_lastModified = 0;
  qint64 m_lastModifiedIndex = -1;
  bool m_closed = false;
  bool m_searchOnServer = true;

  // A search asked of the server: the records a hint leaves, and the
  // columns of the pass's fields.
  struct Search {
    QString condition;              // in the server's SQL, its values $1, $2, ...
    std::vector<Value> parameters;  // ... these
    QString columns;                // ", a, b" after the keys
  };
  struct SearchCache;
  std::unique_ptr<SearchCache> m_searchCache;
  std::optional<Search> searchOf(const std::vector<int>& fields, const TextHint* hint) const;
  bool testAt(qint64 index, const std::vector<int>& fields, const ScanTest& test);
  qint64 locate(qint64 key, qint64 from, bool backward);
  std::optional<qint64> findOnServer(const Search& search, qint64 from, bool backward, const std::vector<int>& fields,
                                     const ScanTest& test);
};

}  // namespace qy
