// What the tests of documents on a server share: a table on the test
// program's private cluster, published afresh, reached with a password file
// as a user keeps one.
#pragma once

#include "ui/UiFixture.h"

#include "engine/Database.h"
#include "engine/server/ServerAddress.h"
#include "engine/server/ServerCatalogue.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerTransfer.h"
#include "support/PgCluster.h"
#include "support/SampleDatabase.h"

#include <QFile>

#include <stdlib.h>

namespace qy::uitest {

// The password of the test program's cluster in a password file of the
// fixture, as a user keeps it.
inline void usePasswordFile(UiFixture& f) {
  using qy::test::PgCluster;
  const QString pgpass = f.path(QStringLiteral("pgpass"));
  f.writeFile(QStringLiteral("pgpass"), QByteArray("*:*:*:") + PgCluster::kUser + ':' + PgCluster::kPassword + '\n');
  QFile::setPermissions(pgpass, QFile::ReadOwner | QFile::WriteOwner);
  ::setenv("PGPASSFILE", QFile::encodeName(pgpass).constData(), 1);
}

// No table `table` on the server, nor its catalogue rows.
inline void dropPublished(ServerConnection& server, const QString& table) {
  ServerCatalogue c(server);
  c.ensureTables();
  server.execute(QStringLiteral("DROP TABLE IF EXISTS ") + c.qualified(table));
  c.removeDefinition(table);
}

// The table `table` of text fields on the server (the first holding `texts`,
// the key ID that publishing adds), published from a local table; the
// password in a password file of the fixture. Returns the table's URI.
inline QString publishOnServer(UiFixture& f, ServerConnection& server, const QString& table, const QStringList& fields,
                               const QStringList& texts) {
  using qy::test::PgCluster;
  usePasswordFile(f);
  const QString local = f.path(QStringLiteral("local.sqlite"));
  QFile::remove(local);  // published afresh each time
  qy::test::makeDatabase(local, table, fields, texts);
  dropPublished(server, table);
  publishTable(*Database::open(local), table, server, table);
  ServerAddress address = PgCluster::shared().socketAddress();
  address.table = table;
  return address.toText();
}

}  // namespace qy::uitest
