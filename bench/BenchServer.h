// The server a server benchmark measures against: the one named on the
// command line, or else a private cluster of the program's own, made as the
// tests make theirs.
#pragma once

#include "BenchShell.h"
#include "engine/server/ServerAddress.h"
#include "support/PgCluster.h"

#include <QString>

namespace qy::bench {

struct BenchServer {
  ServerAddress address;
  QString password;
};

// argv[1], when given, is a postgresql:// URI; its password, or else
// PGPASSWORD's.
inline BenchServer benchServer(int argc, char** argv) {
  BenchServer s;
  s.password = qEnvironmentVariable("PGPASSWORD");
  if (argc > 1) {
    const ServerAddress::Parsed parsed = ServerAddress::parse(QString::fromLocal8Bit(argv[1]));
    s.address = parsed.address;
    if (parsed.hasPassword) s.password = parsed.password;
  } else {
    test::PgCluster& cluster = test::PgCluster::shared();
    if (!cluster.ok()) fail(QStringLiteral("no server: ") + cluster.problem());
    s.address = cluster.socketAddress();
    s.password = QString::fromLatin1(test::PgCluster::kPassword);
  }
  return s;
}

}  // namespace qy::bench
