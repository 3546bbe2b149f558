// The server a server benchmark measures against: the one named on the
// command line, or else a private cluster of the program's own, made as the
// tests make theirs; and psql, the anchor they measure against.
#pragma once

#include "BenchShell.h"
#include "engine/server/ServerAddress.h"
#include "support/PgCluster.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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

// libpq's connection string for psql: the same server, database and user.
inline QString conninfo(const ServerAddress& a) {
  QStringList parts;
  if (!a.host.isEmpty()) parts << QStringLiteral("host=") + a.host;
  if (a.port) parts << QStringLiteral("port=%1").arg(a.port);
  if (!a.database.isEmpty()) parts << QStringLiteral("dbname=") + a.database;
  if (!a.user.isEmpty()) parts << QStringLiteral("user=") + a.user;
  return parts.join(u' ');
}

// psql given one statement, its rows thrown away, from its start to its exit.
inline double psqlMs(const ServerAddress& a, const QString& password, const QString& sql) {
  return msOf([&] {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!password.isEmpty()) env.insert(QStringLiteral("PGPASSWORD"), password);
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                                     QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                     QStringLiteral("-d"), conninfo(a), QStringLiteral("-c"), sql});
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      fail(QStringLiteral("psql failed: ") + QString::fromUtf8(p.readAllStandardError()));
  });
}

}  // namespace qy::bench
