// Moving a table between a document's database and a PostgreSQL server.
//
// Publishing copies a local table to the server in one server transaction:
// the table (ServerCatalogue.h says how its types and indexes become the
// server's), its catalogue rows and its rows, sent with COPY. Either all of
// it is on the server afterwards or none of it: a name already taken is
// refused (3010) before anything is written, and a failure or the caller's
// cancel on the way rolls the transaction back. Counters keep their numbers
// and the server goes on numbering after the highest.
//
// A table whose primary key is not one integer field gets a counter field
// "ID" (or "ID1", "ID2", ... when a field has that name) as its primary key
// on the server, numbering the records in their stored order: the server
// finds records by such a key. Its former primary index stays as a unique,
// required index.
//
// Importing reads a server table (its catalogue rows, else its column
// types) into a new table of a local database, with its rows, in one local
// transaction. A text longer than its field's size (the server counts
// characters, the engine code page 932 bytes) widens the field up to 255;
// a longer one fails the import (3163).
#pragma once

#include "engine/Database.h"

#include <functional>

namespace qy {

class ServerConnection;

// Called as the rows go: the rows done and all there are. False cancels
// (the work then fails with 3059 and leaves nothing).
using TransferProgress = std::function<bool(qint64 done, qint64 total)>;

struct PublishResult {
  QString table;     // the server table's name
  QString keyField;  // its primary key ("ID" when one was added)
  qint64 records = 0;
};

// Copies `localTable` of `db` to a new table `serverTable` of the
// connection's current schema; a linked table's records are read through its
// link. `orderField` (the document's heading field) gets the server index
// that gives the first records sorted by it at once
// (ServerCatalogue::createOrderIndex). The connection must not be in a
// transaction.
PublishResult publishTable(Database& db, const QString& localTable, ServerConnection& connection,
                           const QString& serverTable, const TransferProgress& progress = {},
                           const QString& orderField = {});

// The table definition a local table gets on the server: the same, or with
// the counter "ID" added as its primary key. `keyField` receives the key.
TableDef serverTableDef(const TableDef& local, QString& keyField);

// Copies the server table `serverTable` into a new table `localTable` of
// `db` (3010 when the name is taken there). Returns the number of records.
qint64 importServerTable(ServerConnection& connection, const QString& serverTable, Database& db,
                         const QString& localTable, const TransferProgress& progress = {});

}  // namespace qy
