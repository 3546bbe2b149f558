// ServerTableLink: a table on a PostgreSQL server linked into a document's
// database (Database::linkTable), as Jet linked a server's table through its
// connect string. The database lists it among its tables; its definition is
// the server catalogue's, its record sets are server record sets, and the
// statements that write it run on the server.
//
// It is linked under its name on the server: statements name it so, and run
// there as written. A record set is opened on the table by its name, or on a
// SELECT that reads
// the table alone with "*": its WHERE runs on the server (translated for it),
// its ORDER BY names fields. Other queries (joins, groups, chosen columns,
// expressions in ORDER BY) are refused (3219).
#pragma once

#include "engine/Database.h"
#include "engine/server/ServerAddress.h"
#include "engine/server/ServerCatalogue.h"

#include <memory>

namespace qy {

class ServerConnection;

class ServerTableLink : public LinkedTable {
 public:
  // Reads the table's definition (3078 when the server has no such table).
  // The password, when one was typed, is kept in memory for the record
  // sets' own connections.
  ServerTableLink(std::shared_ptr<ServerConnection> connection, QString password, const QString& table);

  TableDef tableDef() override { return m_table.def; }
  std::shared_ptr<Recordset> openRecordset(const QString& jetSql, int type) override;
  qint64 execute(const QString& jetSql) override;
  // Design changes run in one server transaction: ALTER TABLE and the
  // catalogue rows together. Record sets opened before keep the fields they
  // had; they are opened again to see the new ones.
  void alterDesign(const TableDef& after, const QHash<QString, QString>& renamed) override;
  bool retypeField(const QString& field, const FieldDef& def) override;

  const ServerTable& table() const { return m_table; }
  ServerConnection& connection() { return *live(); }

 private:
  std::shared_ptr<ServerConnection> m_connection;
  ServerAddress m_address;
  QString m_password;
  void changeDesign(const ServerDesignChange& change);
  // The connection, made anew when the one there was lost.
  const std::shared_ptr<ServerConnection>& live();

  ServerTable m_table;
};

}  // namespace qy
