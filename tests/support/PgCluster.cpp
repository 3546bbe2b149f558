#include "support/PgCluster.h"

#include "engine/EngineError.h"
#include "engine/server/ServerConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

extern char** environ;

namespace qy::test {

namespace {

constexpr const char* kFolderPrefix = "qy-pg-";

// A port on 127.0.0.1 that nothing listens on at this moment.
int freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// The environment for the server programs, without the PG* variables of
// whoever runs the tests (PGDATA, PGPORT, ...).
std::vector<QByteArray> serverEnvironment() {
  std::vector<QByteArray> out;
  for (char** e = environ; *e; ++e)
    if (qstrncmp(*e, "PG", 2) != 0) out.emplace_back(*e);
  return out;
}

bool processAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

PgCluster& PgCluster::shared() {
  static const std::unique_ptr<PgCluster> cluster(new PgCluster);
  return *cluster;
}

PgCluster::PgCluster() {
  if (!initialise() && m_problem.isEmpty()) m_problem = QStringLiteral("the private PostgreSQL cluster did not start");
  if (!m_problem.isEmpty()) m_problem += logTail();
}

PgCluster::~PgCluster() {
  if (m_running) run(QString::fromLatin1(kBinDir) + u"/pg_ctl",
                     {QStringLiteral("stop"), QStringLiteral("-D") + m_folder + u"/data", QStringLiteral("-m"),
                      QStringLiteral("immediate"), QStringLiteral("-w")});
  if (!m_folder.isEmpty()) QDir(m_folder).removeRecursively();
}

bool PgCluster::initialise() {
  const QString bin = QString::fromLatin1(kBinDir);
  for (const char* program : {"initdb", "pg_ctl", "postgres"}) {
    if (!QFileInfo(bin + u'/' + QLatin1String(program)).isExecutable()) {
      m_problem = QStringLiteral("PostgreSQL is not installed (no %1/%2): scripts/install-deps installs it")
                      .arg(bin, QLatin1String(program));
      return false;
    }
  }
  if (::geteuid() == 0) {
    // initdb and postgres refuse root.
    for (const char* name : {"postgres", "nobody"}) {
      if (const passwd* pw = ::getpwnam(name)) {
        m_account = QString::fromLatin1(name);
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
        break;
      }
    }
    if (m_account.isEmpty()) {
      m_problem = QStringLiteral("running as root and no unprivileged account (postgres, nobody) to run PostgreSQL as");
      return false;
    }
  }

  // Clusters left behind by test programs that were killed before they could
  // stop theirs.
  const QDir tmp(QStringLiteral("/tmp"));
  for (const QString& name : tmp.entryList({QLatin1String(kFolderPrefix) + u'*'}, QDir::Dirs)) {
    QFile owner(tmp.filePath(name) + u"/owner.pid");
    if (!owner.open(QIODevice::ReadOnly)) continue;
    const pid_t pid = owner.readAll().trimmed().toInt();
    if (pid <= 0 || processAlive(pid)) continue;
    m_folder = tmp.filePath(name);
    run(bin + u"/pg_ctl", {QStringLiteral("stop"), QStringLiteral("-D") + m_folder + u"/data", QStringLiteral("-m"),
                           QStringLiteral("immediate"), QStringLiteral("-w")});
    QDir(m_folder).removeRecursively();
    m_folder.clear();
  }

  // Under /tmp rather than the test's TMPDIR: a socket's path is limited to
  // about 100 bytes, and the account must be able to reach the folder.
  QByteArray pattern = "/tmp/" + QByteArray(kFolderPrefix) + "XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    m_problem = QStringLiteral("cannot make a folder for the cluster under /tmp");
    return false;
  }
  m_folder = QString::fromLocal8Bit(pattern);
  {
    QFile owner(m_folder + u"/owner.pid");
    if (!owner.open(QIODevice::WriteOnly)) return false;
    owner.write(QByteArray::number(::getpid()));
  }
  if (!m_account.isEmpty() && (::chown(pattern.constData(), m_uid, m_gid) != 0 || ::chmod(pattern.constData(), 0700) != 0)) {
    m_problem = QStringLiteral("cannot give the cluster's folder to %1").arg(m_account);
    return false;
  }

  m_adminPassword = QString::number(QRandomGenerator::system()->generate64(), 36);
  const QString passwordFile = m_folder + u"/admin-password";
  {
    QFile f(passwordFile);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(m_adminPassword.toUtf8() + '\n');
  }
  if (!m_account.isEmpty()) ::chown(passwordFile.toLocal8Bit().constData(), m_uid, m_gid);
  const bool made = run(bin + u"/initdb",
                        {QStringLiteral("-D") + m_folder + u"/data", QStringLiteral("--username=") + QLatin1String(kAdmin),
                         QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("--auth=scram-sha-256"),
                         QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C.UTF-8"),
                         QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")});
  QFile::remove(passwordFile);
  if (!made) {
    m_problem = QStringLiteral("initdb failed");
    return false;
  }
  // A certificate for "localhost" only, so that verify-full against 127.0.0.1
  // fails as it must.
  if (!run(QStringLiteral("openssl"),
           {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), m_folder + u"/server.key", QStringLiteral("-out"), certificate(),
            QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost")})) {
    m_problem = QStringLiteral("openssl could not make the test certificate");
    return false;
  }
  QFile::setPermissions(m_folder + u"/server.key", QFile::ReadOwner | QFile::WriteOwner);
  if (!appendSettings(QStringLiteral("\n# The test cluster's own settings\n"
                                     "listen_addresses = '127.0.0.1'\n"
                                     "unix_socket_directories = '%1'\n"
                                     "ssl = off\n"
                                     "ssl_cert_file = '%1/server.crt'\n"
                                     "ssl_key_file = '%1/server.key'\n"
                                     "max_connections = 30\n"
                                     "shared_buffers = 16MB\n"
                                     "fsync = off\n"
                                     "synchronous_commit = off\n"
                                     "full_page_writes = off\n")
                          .arg(m_folder)))
    return false;

  // The port is free when chosen but may be taken before the server binds
  // it: another port then.
  for (int attempt = 0; attempt < 3 && !m_running; ++attempt) {
    m_port = freePort();
    if (m_port == 0 || !appendSettings(QStringLiteral("port = %1\n").arg(m_port))) return false;
    start();
  }
  if (!m_running) {
    m_problem = QStringLiteral("pg_ctl start failed");
    return false;
  }

  try {
    ServerConnection admin(adminAddress(), m_adminPassword);
    // Names and the password are constants of this file.
    admin.execute(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(QLatin1String(kUser), QLatin1String(kPassword)));
    admin.execute(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(QLatin1String(kDatabase), QLatin1String(kUser)));
  } catch (const EngineError& e) {
    m_problem = QStringLiteral("setting up the test user failed: ") + QString::fromUtf8(e.what());
    return false;
  }
  return true;
}

ServerAddress PgCluster::socketAddress() const {
  ServerAddress a;
  a.host = m_folder;
  a.port = m_port;
  a.user = QLatin1String(kUser);
  a.database = QLatin1String(kDatabase);
  return a;
}

ServerAddress PgCluster::tcpAddress(const QString& host) const {
  ServerAddress a = socketAddress();
  a.host = host;
  return a;
}

ServerAddress PgCluster::adminAddress() const {
  ServerAddress a = socketAddress();
  a.user = QLatin1String(kAdmin);
  a.database = QStringLiteral("postgres");
  return a;
}

bool PgCluster::stop() {
  if (!m_running) return true;
  m_running = !run(QString::fromLatin1(kBinDir) + u"/pg_ctl",
                   {QStringLiteral("stop"), QStringLiteral("-D") + m_folder + u"/data", QStringLiteral("-m"), QStringLiteral("fast"),
                    QStringLiteral("-w")});
  return !m_running;
}

bool PgCluster::start() {
  if (m_running) return true;
  m_running = run(QString::fromLatin1(kBinDir) + u"/pg_ctl",
                  {QStringLiteral("start"), QStringLiteral("-D") + m_folder + u"/data", QStringLiteral("-l") + m_folder + u"/server.log",
                   QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60")});
  return m_running;
}

bool PgCluster::setTls(bool on) {
  if (!appendSettings(on ? QStringLiteral("ssl = on\n") : QStringLiteral("ssl = off\n"))) return false;
  if (!run(QString::fromLatin1(kBinDir) + u"/pg_ctl", {QStringLiteral("reload"), QStringLiteral("-D") + m_folder + u"/data"}))
    return false;
  // The reload is a signal; the postmaster reads the files when it gets to it.
  const QString wanted = on ? QStringLiteral("on") : QStringLiteral("off");
  for (int i = 0; i < 200; ++i) {
    try {
      ServerConnection admin(adminAddress(), m_adminPassword);
      if (admin.execute(QStringLiteral("SHOW ssl")).text(0, 0) == wanted) return true;
    } catch (const EngineError&) {
    }
    QThread::msleep(25);
  }
  return false;
}

bool PgCluster::appendSettings(const QString& lines) {
  QFile f(m_folder + u"/data/postgresql.conf");
  if (!f.open(QIODevice::Append)) return false;
  return f.write(lines.toUtf8()) == lines.toUtf8().size();
}

bool PgCluster::run(const QString& program, const QStringList& arguments, int timeoutSeconds) {
  // Root hands the program to the account; setpriv takes an argument list,
  // so nothing here passes through a shell.
  std::vector<QByteArray> args;
  if (!m_account.isEmpty()) {
    args = {"setpriv", "--reuid=" + m_account.toLatin1(), "--regid=" + QByteArray::number(m_gid), "--init-groups", "--"};
  }
  args.push_back(program.toLocal8Bit());
  for (const QString& a : arguments) args.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<QByteArray> environment = serverEnvironment();
  std::vector<char*> envp;
  for (QByteArray& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  const QByteArray log = (m_folder + u"/commands.log").toLocal8Bit();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    QThread::msleep(10);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QString PgCluster::logTail() const {
  QString out;
  if (m_folder.isEmpty()) return out;
  for (const char* name : {"/commands.log", "/server.log"}) {
    QFile f(m_folder + QLatin1String(name));
    if (f.open(QIODevice::ReadOnly)) out += QStringLiteral("\n--- ") + QLatin1String(name + 1) + u":\n" + QString::fromUtf8(f.readAll().right(2000));
  }
  return out;
}

}  // namespace qy::test
