// The connection to a PostgreSQL server, against a real server: the test
// program's private cluster (support/PgCluster.h). Logging in and its
// failures, values bound and read back unchanged, the server's failures as
// the engine's numbered errors, transactions that leave nothing half-written,
// TLS, and a server that goes away under an open session.
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerError.h"
#include "support/PgCluster.h"
#include "support/ScratchFolder.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace qy {
namespace {

using test::PgCluster;

class ServerConnectionTest : public ::testing::Test {
 protected:
  // Skips every test when the shared cluster is not running.
  void SetUp() override {
    if (!cluster().ok()) GTEST_SKIP() << "no PostgreSQL server to test against: " << cluster().problem().toStdString();
    // Nobody's ~/.pgpass answers for the tests that give no password.
    ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
  }
  // One cluster for the whole program, shared with the catalogue tests.
  static PgCluster& cluster() { return PgCluster::shared(); }
  // Each call logs in anew over the cluster's socket with the right password.
  static ServerConnection connect() {
    return ServerConnection(cluster().socketAddress(), QString::fromLatin1(PgCluster::kPassword));
  }
};

// The error `work` throws, or a failure when it throws none.
ServerError errorOf(const std::function<void()>& work) {
  // Any other exception passes through. When nothing is thrown, the test fails and an empty
  // ServerFailure is returned so the caller's checks still run.
  try {
    work();
  } catch (const ServerError& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return ServerError(Err::ServerFailure, {QString(), QString()});
}

TEST_F(ServerConnectionTest, ConnectsOverTheSocketAsQuillory) {
  ServerConnection c = connect();
  EXPECT_TRUE(c.isOpen());
  EXPECT_FALSE(c.usesTls());
  // At least 150000, in the server's numeric version form.
  EXPECT_GE(c.serverVersion(), 150000);
  // The session must carry the program's application_name, the cluster's user and UTF8, whatever
  // the server's defaults are.
  const ServerResult r = c.execute(QStringLiteral("SELECT current_setting('application_name'), current_user, "
                                                  "current_setting('client_encoding')"));
  ASSERT_EQ(r.rowCount(), 1);
  EXPECT_EQ(r.text(0, 0), QStringLiteral("Quillory"));
  EXPECT_EQ(r.text(0, 1), QString::fromLatin1(PgCluster::kUser));
  EXPECT_EQ(r.text(0, 2), QStringLiteral("UTF8"));
}

TEST_F(ServerConnectionTest, LoginFailuresAreNumberedAndTellWhich) {
  const QString user = QString::fromLatin1(PgCluster::kUser);
  ServerAddress noDatabase = cluster().socketAddress();
  noDatabase.database = QStringLiteral("nosuchdb");
  ServerAddress nothingThere = cluster().socketAddress();
  // A folder with no server socket in it.
  nothingThere.host = cluster().folder() + QStringLiteral("/empty");
  ServerAddress closedPort = cluster().tcpAddress(QStringLiteral("127.0.0.1"));
  closedPort.port = 1;  // nothing listens on a privileged port here
  struct Case {
    const char* what;
    ServerAddress address;
    QString password;
    Err expected;
    int number;
    QString named;  // what the description names
  };
  // Both password cases give 3029 with different codes, and the other three give 3151. Each
  // description names what failed: the user, the database, the folder, or the host and port.
  const Case cases[] = {
      {"wrong password", cluster().socketAddress(), QStringLiteral("wrong"), Err::ServerLoginRefused, 3029, user},
      {"no password at all", cluster().socketAddress(), QString(), Err::ServerPasswordRequired, 3029, user},
      {"unknown database", noDatabase, QString::fromLatin1(PgCluster::kPassword), Err::ServerDatabaseNotFound, 3151,
       QStringLiteral("nosuchdb")},
      {"no server in the socket folder", nothingThere, QString(), Err::ServerUnreachable, 3151, nothingThere.host},
      {"no server on the port", closedPort, QString(), Err::ServerUnreachable, 3151, QStringLiteral("127.0.0.1:1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built as a temporary; only whether it throws, and what, matters.
    const ServerError e = errorOf([&] { ServerConnection(c.address, c.password); });
    EXPECT_EQ(e.code(), c.expected) << e.what();
    EXPECT_EQ(e.number(), c.number);
    EXPECT_TRUE(e.description().contains(c.named)) << e.what();
    // A refused password is never echoed.
    EXPECT_FALSE(e.description().contains(QStringLiteral("wrong"))) << e.what();
  }
}

TEST_F(ServerConnectionTest, PasswordComesFromThePasswordFile) {
  test::ScratchFolder folder;
  // A password-file line matching any host and port for the cluster's database and user.
  const QString file = folder.write(QStringLiteral("*:*:%1:%2:%3\n")
                                        .arg(QLatin1String(PgCluster::kDatabase), QLatin1String(PgCluster::kUser),
                                             QLatin1String(PgCluster::kPassword))
                                        .toUtf8(),
                                    QStringLiteral("pgpass"));
  QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);  // libpq ignores a file others can read
  ::setenv("PGPASSFILE", file.toLocal8Bit().constData(), 1);
  // No password is given, so it must come from the file named by PGPASSFILE.
  ServerConnection c(cluster().socketAddress());
  EXPECT_EQ(c.execute(QStringLiteral("SELECT 1")).value(0, 0), Value::int32(1));
}

TEST_F(ServerConnectionTest, ConnectingGivesUpAtTheTimeout) {
  // A socket that accepts (the kernel completes the handshake) and never
  // answers.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind picks a free one; getsockname then reads which.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // listen lets the kernel complete connections, while the test never accepts or answers them.
  ASSERT_EQ(::listen(s, 4), 0);
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length), 0);
  ServerAddress silent = cluster().tcpAddress(QStringLiteral("127.0.0.1"));
  silent.port = ntohs(a.sin_port);
  // One second, so the login gives up after about that long.
  silent.connectTimeout = 1;
  const ServerError e = errorOf([&] { ServerConnection(silent, QStringLiteral("x")); });
  ::close(s);
  // The timeout has its own code but shares the number 3151 with the other failures to reach a
  // server.
  EXPECT_EQ(e.code(), Err::ServerConnectTimeout) << e.what();
  EXPECT_EQ(e.number(), 3151);
}

TEST_F(ServerConnectionTest, BoundValuesAreStoredAsTheyAre) {
  ServerConnection c = connect();
  c.execute(QStringLiteral("DROP TABLE IF EXISTS kinds"));
  c.execute(QStringLiteral("CREATE TABLE kinds (id int PRIMARY KEY, t text, s smallint, n int, f real, d double "
                           "precision, m numeric(19,4), at timestamp, day date, b bool, raw bytea)"));
  const Value when = Value::date(Date::fromDateTime(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 15, 250))));
  const Value day = Value::date(Date::fromDate(QDate(1899, 12, 30)));
  // Every byte value from 0 to 255, once each.
  QByteArray allBytes;
  for (int i = 0; i < 256; ++i) allBytes += char(i);
  // Texts that would break a statement pasted together from them.
  const QString texts[] = {
      QStringLiteral("O'Brien\"; DROP TABLE kinds; --"),
      QStringLiteral("'); DELETE FROM kinds WHERE ('1'='1"),
      QStringLiteral("山田　太郎（ﾔﾏﾀﾞ）\\n $1 %s"),
      QString(),
  };
  // Row 1 holds the edges: the smallest smallint, the largest int, and every byte. Row 2 has Nulls
  // and an empty bytea. Rows 3 and 4 are Null in everything but the text.
  const std::vector<Value> rows[] = {
      {Value::int32(1), Value(texts[0]), Value::int16(-32768), Value::int32(2147483647), Value::single(1.5f),
       Value::dbl(0.1), Value::currency(Currency{-123456789}), when, day, Value::boolean(true), Value::bytes(allBytes)},
      {Value::int32(2), Value(texts[1]), Value::null(), Value::null(), Value::null(), Value::dbl(-1e300),
       Value::currency(Currency{5}), Value::null(), Value::null(), Value::boolean(false), Value::bytes({})},
      {Value::int32(3), Value(texts[2]), Value::null(), Value::null(), Value::null(), Value::null(), Value::null(),
       Value::null(), Value::null(), Value::null(), Value::null()},
      // An empty text is a text, not Null.
      {Value::int32(4), Value(texts[3]), Value::null(), Value::null(), Value::null(), Value::null(), Value::null(),
       Value::null(), Value::null(), Value::null(), Value::null()},
  };
  // Prepared once under a name and run for each row with its values bound, never pasted into the
  // SQL.
  c.prepare("insert_kind", QStringLiteral("INSERT INTO kinds VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)"));
  for (const std::vector<Value>& row : rows) {
    EXPECT_EQ(c.executePrepared("insert_kind", row).affectedRows(), 1);
  }
  // Binding 9 as $1 keeps all four rows.
  const ServerResult r = c.execute(QStringLiteral("SELECT * FROM kinds WHERE id <= $1 ORDER BY id"), {Value::int32(9)});
  ASSERT_EQ(r.rowCount(), 4);
  for (int i = 0; i < 4; ++i) {
    for (int col = 0; col < r.columnCount(); ++col) {
      SCOPED_TRACE(r.columnName(col).toStdString() + " of row " + std::to_string(i + 1));
      // The expected value is what was sent. A Currency is turned into the double it reads back
      // as, so -123456789 becomes -12345.6789.
      Value expected = rows[i][col];
      // Currency comes back as numeric, read as a double.
      if (expected.type() == VarType::Currency && !expected.isNull())
        expected = Value::dbl(expected.asCurrency().toDouble());
      // Row 4's text is the empty QString. It must read back as an empty text, not as Null.
      if (col == 1 && i == 3) {
        EXPECT_FALSE(r.isNull(i, col));
      }
      EXPECT_EQ(r.value(i, col), expected) << r.value(i, col).debugText().toStdString();
    }
  }
  // The same text found by a bound comparison: exactly one row, the table whole.
  EXPECT_EQ(c.execute(QStringLiteral("SELECT id FROM kinds WHERE t = $1"), {Value(texts[1])}).value(0, 0),
            Value::int32(2));
  // Still 4 rows, so none of the texts ran as SQL.
  EXPECT_EQ(c.execute(QStringLiteral("SELECT count(*) FROM kinds")).value(0, 0), Value::int32(4));
  // A text the server's types cannot hold is refused, never stored cut short.
  const std::vector<Value> withNul = {Value::int32(5), Value(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))};
  try {
    c.execute(QStringLiteral("INSERT INTO kinds (id, t) VALUES ($1, $2)"), withNul);
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3421);
  }
  // The refused insert added nothing.
  EXPECT_EQ(c.execute(QStringLiteral("SELECT count(*) FROM kinds")).value(0, 0), Value::int32(4));
}

TEST_F(ServerConnectionTest, ServerFailuresBecomeTheEngineNumbers) {
  ServerConnection c = connect();
  c.execute(QStringLiteral("DROP TABLE IF EXISTS people"));
  c.execute(QStringLiteral("CREATE TABLE people (id int PRIMARY KEY, name varchar(5) NOT NULL)"));
  c.execute(QStringLiteral("INSERT INTO people VALUES (1, 'Anna')"));
  // A table of the administrator's that the user may not read.
  ServerAddress adminHere = cluster().adminAddress();
  adminHere.database = QString::fromLatin1(PgCluster::kDatabase);
  ServerConnection(adminHere, cluster().adminPassword())
      .execute(QStringLiteral("CREATE TABLE IF NOT EXISTS admin_only (x int)"));
  // Half a second, so pg_sleep(5) below is cancelled and maps to ServerQueryTimeout, 3234.
  c.execute(QStringLiteral("SET statement_timeout = '500ms'"));
  struct Case {
    const char* sql;
    std::vector<Value> parameters;
    Err expected;
    int number;
    const char* sqlState;
  };
  // Each case gives a statement, its bound values, and the code, engine number and SQLSTATE it
  // must raise.
  const Case cases[] = {
      {"SELECT * FROM nosuchtable", {}, Err::TableOrQueryNotFound, 3078, "42P01"},
      {"SELECT nosuchfield FROM people", {}, Err::FieldNotFound, 3265, "42703"},
      {"INSERT INTO people VALUES ($1, $2)", {Value::int32(1), Value(u"Bob")}, Err::DuplicateKey, 3022, "23505"},
      {"INSERT INTO people VALUES ($1, $2)", {Value::int32(2), Value::null()}, Err::RequiredValue, 3314, "23502"},
      {"INSERT INTO people VALUES ($1, $2)", {Value::int32(2), Value(u"Maximilian")}, Err::FieldTooSmall, 3163, "22001"},
      {"INSERT INTO people VALUES ($1, $2)", {Value(u"two"), Value(u"Bob")}, Err::ConversionError, 3421, "22P02"},
      {"SELECT 1 / $1", {Value::int32(0)}, Err::DivisionByZero, 11, "22012"},
      {"CREATE TABLE people (x int)", {}, Err::TableExists, 3010, "42P07"},
      {"SELECT * FROM admin_only", {}, Err::ServerPermissionDenied, 3033, "42501"},
      {"SELECT pg_sleep(5)", {}, Err::ServerQueryTimeout, 3234, "57014"},
      {"SELEKT 1", {}, Err::ServerFailure, 3146, "42601"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    const ServerError e = errorOf([&] { c.execute(QString::fromLatin1(k.sql), k.parameters); });
    EXPECT_EQ(e.code(), k.expected) << e.what();
    EXPECT_EQ(e.number(), k.number);
    EXPECT_EQ(e.sqlState(), QByteArray(k.sqlState));
    // The session goes on after each.
    EXPECT_TRUE(c.isOpen());
  }
  // The description carries the server's message, which names the missing table.
  const ServerError missing = errorOf([&] { c.execute(QStringLiteral("SELECT * FROM nosuchtable")); });
  EXPECT_TRUE(missing.description().contains(QStringLiteral("nosuchtable"))) << missing.what();
  // Every case failed, so people still holds its one row.
  EXPECT_EQ(c.execute(QStringLiteral("SELECT count(*) FROM people")).value(0, 0), Value::int32(1));
}

TEST_F(ServerConnectionTest, TransactionsLeaveNothingHalfWritten) {
  ServerConnection c = connect();
  c.execute(QStringLiteral("DROP TABLE IF EXISTS ledger"));
  c.execute(QStringLiteral("CREATE TABLE ledger (id int PRIMARY KEY)"));
  const auto count = [&] { return c.execute(QStringLiteral("SELECT count(*) FROM ledger")).value(0, 0).toInt(); };
  const QString insert = QStringLiteral("INSERT INTO ledger VALUES ($1)");

  // Left by an exception: undone.
  try {
    // The second insert of 1 throws 3022 before commit, so t's destructor rolls back and the first
    // insert is gone too.
    ServerTransaction t(c);
    c.execute(insert, {Value::int32(1)});
    c.execute(insert, {Value::int32(1)});
    t.commit();
  } catch (const ServerError& e) {
    EXPECT_EQ(e.number(), 3022);
  }
  EXPECT_FALSE(c.inTransaction());
  EXPECT_EQ(count(), 0);

  // A commit after a failed statement reports the failure, not success.
  c.begin();
  // In a transaction opened by hand, the second insert of 2 fails and aborts the transaction.
  c.execute(insert, {Value::int32(2)});
  EXPECT_THROW(c.execute(insert, {Value::int32(2)}), ServerError);
  // commit then reports ServerTransactionAborted, ends the transaction and keeps nothing.
  EXPECT_EQ(errorOf([&] { c.commit(); }).code(), Err::ServerTransactionAborted);
  EXPECT_FALSE(c.inTransaction());
  EXPECT_EQ(count(), 0);

  // Committed: kept. Rolled back: gone.
  {
    ServerTransaction t(c);
    c.execute(insert, {Value::int32(3)});
    t.commit();
  }
  c.begin();
  EXPECT_THROW(c.begin(), EngineError);  // one level, as on the server
  c.execute(insert, {Value::int32(4)});
  // Only row 3, committed earlier, remains.
  c.rollback();
  EXPECT_EQ(count(), 1);
  // commit and rollback both throw when no transaction is open.
  EXPECT_THROW(c.commit(), EngineError);
  EXPECT_THROW(c.rollback(), EngineError);
}

TEST_F(ServerConnectionTest, ConcurrentWritersGetConflictErrors) {
  ServerConnection a = connect();
  ServerConnection b = connect();
  a.execute(QStringLiteral("DROP TABLE IF EXISTS shared"));
  a.execute(QStringLiteral("CREATE TABLE shared (id int PRIMARY KEY, v int)"));
  a.execute(QStringLiteral("INSERT INTO shared VALUES (1, 0)"));

  // A record the other session holds locked.
  a.begin();
  // a's FOR UPDATE holds row 1 locked until a ends its transaction.
  a.execute(QStringLiteral("SELECT * FROM shared WHERE id = 1 FOR UPDATE"));
  b.begin();
  // NOWAIT makes b fail at once instead of waiting for a's lock.
  const ServerError locked = errorOf([&] { b.execute(QStringLiteral("SELECT * FROM shared WHERE id = 1 FOR UPDATE NOWAIT")); });
  EXPECT_EQ(locked.code(), Err::ServerRecordLocked) << locked.what();
  EXPECT_EQ(locked.number(), 3260);
  b.rollback();
  a.rollback();

  // A record changed by the other session since this one's snapshot.
  b.execute(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
  // Under REPEATABLE READ, this first statement fixes b's snapshot.
  b.execute(QStringLiteral("SELECT v FROM shared WHERE id = 1"));
  // a changes the row outside any transaction, after b's snapshot was taken.
  a.execute(QStringLiteral("UPDATE shared SET v = 1 WHERE id = 1"));
  // b's update of the row that a changed is refused as a write conflict, 3197.
  const ServerError conflict = errorOf([&] { b.execute(QStringLiteral("UPDATE shared SET v = 2 WHERE id = 1")); });
  EXPECT_EQ(conflict.code(), Err::ServerWriteConflict) << conflict.what();
  EXPECT_EQ(conflict.number(), 3197);
  // The failed update aborted b's transaction, so commit reports that, and v keeps a's 1.
  EXPECT_EQ(errorOf([&] { b.commit(); }).code(), Err::ServerTransactionAborted);
  EXPECT_EQ(a.execute(QStringLiteral("SELECT v FROM shared")).value(0, 0), Value::int32(1));
}

TEST_F(ServerConnectionTest, TlsIsUsedWhenRequired) {
  const QString password = QString::fromLatin1(PgCluster::kPassword);
  // Connects over TCP with the given sslmode, adding the cluster's root certificate when asked,
  // and reports whether TLS was used.
  const auto tls = [&](const QString& host, const char* mode, bool withRoot) {
    ServerAddress a = cluster().tcpAddress(host);
    a.sslMode = QString::fromLatin1(mode);
    if (withRoot) a.sslRootCert = cluster().certificate();
    return ServerConnection(a, password).usesTls();
  };
  const QString localhost = QStringLiteral("localhost");
  const QString ip = QStringLiteral("127.0.0.1");

  // A server without TLS: refused where TLS is required, plain otherwise.
  ASSERT_TRUE(cluster().setTls(false));
  // prefer falls back to a plain connection when the server offers no TLS.
  EXPECT_FALSE(tls(localhost, "prefer", false));
  EXPECT_EQ(errorOf([&] { tls(localhost, "require", false); }).code(), Err::ServerUnreachable);

  ASSERT_TRUE(cluster().setTls(true));
  // With TLS on, require encrypts without checking the certificate, verify-full with the root
  // checks it, and disable stays plain.
  EXPECT_TRUE(tls(localhost, "require", false));
  EXPECT_TRUE(tls(localhost, "verify-full", true));
  EXPECT_FALSE(tls(localhost, "disable", false));
  // The certificate names "localhost" only, and an unknown certificate is not
  // trusted: verify-full refuses both.
  EXPECT_EQ(errorOf([&] { tls(ip, "verify-full", true); }).number(), 3151);
  EXPECT_EQ(errorOf([&] { tls(localhost, "verify-full", false); }).number(), 3151);
  // Turned off again, so later tests see the cluster as it was.
  EXPECT_TRUE(cluster().setTls(false));
}

TEST_F(ServerConnectionTest, ServerStoppedUnderAnOpenSession) {
  ServerConnection c = connect();
  c.execute(QStringLiteral("DROP TABLE IF EXISTS notes"));
  c.execute(QStringLiteral("CREATE TABLE notes (id int PRIMARY KEY)"));
  {
    ServerTransaction t(c);
    c.execute(QStringLiteral("INSERT INTO notes VALUES (1)"));
    // The cluster stops while the transaction holds an uncommitted row.
    ASSERT_TRUE(cluster().stop());
    const ServerError lost = errorOf([&] { c.execute(QStringLiteral("INSERT INTO notes VALUES (2)")); });
    EXPECT_EQ(lost.code(), Err::ServerConnectionLost) << lost.what();
    EXPECT_EQ(lost.number(), 3043);
    EXPECT_TRUE(lost.connectionLost());
    // The lost session is marked closed.
    EXPECT_FALSE(c.isOpen());
    // The session stays gone, and says so, however it is used.
    EXPECT_EQ(errorOf([&] { c.execute(QStringLiteral("SELECT 1")); }).code(), Err::ServerConnectionLost);
    EXPECT_EQ(errorOf([&] { t.commit(); }).code(), Err::ServerConnectionLost);
  }  // the transaction's clean-up throws nothing
  // With the server down, a new login cannot reach it.
  EXPECT_EQ(errorOf([&] { connect(); }).code(), Err::ServerUnreachable);

  // Started again, so later tests find the cluster running.
  ASSERT_TRUE(cluster().start());
  ServerConnection again = connect();
  // The server undid the transaction the lost session had open.
  EXPECT_EQ(again.execute(QStringLiteral("SELECT count(*) FROM notes")).value(0, 0), Value::int32(0));
}

}  // namespace
}  // namespace qy
