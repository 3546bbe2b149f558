// A PostgreSQL cluster of the test program's own: made with initdb in a
// folder under /tmp, reached through a Unix socket in that folder and through
// 127.0.0.1 on a port no other program holds (the TLS tests need TCP: libpq
// never uses TLS over a Unix socket), stopped and removed when the program
// ends. Parallel test programs each have their own.
//
// PostgreSQL refuses to run as root, and the tests run as root on the build
// machine and in CI: there every server program runs as the "postgres"
// account (or "nobody"), switched to by setpriv, in a folder made for and
// owned by that account. As any other user they run as that user.
//
// The cluster has an administrator (kAdmin, a random password) and a user
// kUser with the password kPassword (scram-sha-256) who owns kDatabase. A
// self-signed certificate for "localhost" is in the folder; TLS is off until
// setTls(true).
#pragma once

#include "engine/server/ServerAddress.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace qy::test {

class PgCluster {
 public:
  static constexpr const char* kBinDir = "/usr/lib/postgresql/15/bin";
  static constexpr const char* kAdmin = "qyadmin";
  static constexpr const char* kUser = "qytest";
  static constexpr const char* kPassword = "qy-test-pass";
  static constexpr const char* kDatabase = "qydata";

  // The program's cluster, started on first use. When it could not start
  // (no PostgreSQL installed, a sanitizer run that cannot start programs as
  // another user) ok() is false and problem() says why: tests skip with it.
  static PgCluster& shared();

  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  bool ok() const { return m_problem.isEmpty(); }
  const QString& problem() const { return m_problem; }

  // The user's database through the socket folder, or through 127.0.0.1 /
  // "localhost" on the cluster's port.
  ServerAddress socketAddress() const;
  ServerAddress tcpAddress(const QString& host = QStringLiteral("localhost")) const;
  QString adminPassword() const { return m_adminPassword; }
  ServerAddress adminAddress() const;
  QString certificate() const { return m_folder + QStringLiteral("/server.crt"); }
  QString folder() const { return m_folder; }

  // pg_ctl stop (fast: sessions are ended) and start; false on failure.
  bool stop();
  bool start();
  // Turns TLS on or off and waits until new sessions see it.
  bool setTls(bool on);

 private:
  PgCluster();
  bool initialise();
  // Runs a server program (as the cluster's account when root), its output
  // added to the folder's commands.log; true when it exits with 0.
  bool run(const QString& program, const QStringList& arguments, int timeoutSeconds = 60);
  bool appendSettings(const QString& lines);
  QString logTail() const;

  QString m_folder;
  QString m_account;  // empty: the current user
  uid_t m_uid = 0;
  gid_t m_gid = 0;
  int m_port = 0;
  QString m_adminPassword;
  QString m_problem;
  bool m_running = false;
};

}  // namespace qy::test
