// ServerSnapshot: the rows of a query run on a PostgreSQL server (counts,
// chosen columns, groups, DISTINCT, TOP, saved queries over a linked table),
// read only, with the moves, bookmarks and positions of every record set
// (Recordset.h).
//
// The statement runs once, when the set opens: its rows stay on the server in
// a held cursor of the set's connection (DECLARE ... SCROLL CURSOR WITH
// HOLD), and the set keeps only their numbers. Values are read a page at a
// time by position, and the last few pages read are kept, so a result of a
// million rows costs the client its row numbers and a handful of pages. The
// rows are those of the moment the statement ran; requery() runs it again
// (and sees what other users wrote since).
//
// Writes are refused (3027). A lost connection is 3043 with the place kept;
// reconnect() runs the statement again on a new connection.
#pragma once

#include "engine/Database.h"
#include "engine/KeyedRecordset.h"
#include "engine/server/ServerConnection.h"

#include <memory>

namespace qy {

struct ServerSnapshotShared;

class ServerSnapshot final : public KeyedRecordset {
 public:
  using Recordset::setValue;
  using Recordset::value;
  // Runs `sql` (the server's SQL, as translateJetSql writes it for the
  // server) on `connection`. A result column named as a field of `table`
  // reads as that field's type, any other as the server gives it. The
  // password, when given, is kept in memory for reconnect(). Throws the
  // connection's ServerErrors and the statement's.
  static std::shared_ptr<ServerSnapshot> open(std::shared_ptr<ServerConnection> connection, const QString& password,
                                              const QString& sql, const TableDef& table);
  ~ServerSnapshot() override;

  int fieldCount() const override;
  const RecordsetField& field(int i) const override;
  Value value(int i) override;
  void setValue(int i, const Value& v) override;
  Value valueAt(qint64 index, int field) override;

  bool updatable() const override { return false; }
  QString baseTable() const override { return {}; }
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
  qint64 memoryBytes() const override;
  bool isOpen() const override;

  bool isConnected() const override;
  void reconnect() override;

 private:
  ServerSnapshot() = default;
  RecordKeys& keys() const override;
  const std::vector<Value>& row(qint64 index);

  std::shared_ptr<ServerSnapshotShared> m_shared;
  bool m_closed = false;
};

}  // namespace qy
