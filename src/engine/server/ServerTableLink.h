// ServerTableLink: a table on a PostgreSQL server linked into a document's
// database (Database::linkTable), as Jet linked a server's table through its
// connect string. The database lists it among its tables; its definition is
// the server catalogue's, its record sets are server record sets, and the
// statements that write it run on the server.
//
// It is linked under its name on the server: statements name it so, and run
// there as written. A record set on the table by its name, or on a SELECT
// that reads the table alone with "*", a WHERE and an ORDER BY of fields, is
// a server record set that edits the records (its WHERE runs on the server,
// translated for it). Any other SELECT that reads the table and nothing else
// (chosen columns, expressions, groups, DISTINCT, TOP, UNION, and saved
// queries of the document's database over the table, which become named
// subqueries of the statement) runs on the server whole, as a read-only
// snapshot (ServerSnapshot).
#pragma once

#include "engine/Database.h"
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
  std::shared_ptr<Recordset> openQuery(const QString& jetSql, int type, const std::vector<QueryDef>& queries) override;
  qint64 execute(const QString& jetSql) override;
  // Design changes run in one server transaction: ALTER TABLE and the
  // catalogue rows together. Record sets opened before keep the fields they
  // had; they are opened again to see the new ones.
  void alterDesign(const TableDef& after, const QHash<QString, QString>& renamed) override;
  bool retypeField(const FieldDef& def) override;

  const ServerTable& table() const { return m_table; }

 private:
  // The link's connection, made again when the one before was lost.
  std::shared_ptr<ServerConnection> liveConnection();
  // A record set opened by `open` on the link's connection, and once more
  // on a new one when that session turns out to be gone.
  template <class Open>
  std::shared_ptr<Recordset> onLiveConnection(const Open& open);
  // The statement in the server's SQL, with the saved queries it reads as
  // named subqueries before it (WITH).
  QString serverStatement(const JetTranslation& t, const std::vector<QueryDef>& queries) const;

  // ALTER TABLE and catalogue rows in one transaction; the definition read
  // again.
  void changeDesign(const ServerDesignChange& change);

  std::shared_ptr<ServerConnection> m_connection;
  QString m_password;
  ServerTable m_table;
};

}  // namespace qy
