// quillory-cli publish and import with a PostgreSQL server, run as a user
// runs them against the test program's private cluster.
#include "CliRunner.h"
#include "engine/Database.h"
#include "engine/Recordset.h"
#include "engine/server/ServerCatalogue.h"
#include "engine/server/ServerConnection.h"
#include "model/DocumentModel.h"
#include "model/LayoutFile.h"
#include "model/PropertyStore.h"
#include "support/PgCluster.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <poll.h>
#include <signal.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

using namespace qy;
using namespace qy::test;

namespace {

// Each test publishes to or imports from a table of the shared test cluster, working on documents
// made in a fresh temporary directory; the PGPASSFILE set in SetUp applies to the whole process,
// so every program a test starts inherits it.
class CliServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a running cluster, every test of this fixture is skipped rather than failed, with
    // the cluster's reason in the message.
    if (!PgCluster::shared().ok())
      GTEST_SKIP() << "no PostgreSQL server to test against: " << PgCluster::shared().problem().toStdString();
    // The programs started find no ~/.pgpass of anybody's.
    ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
    // Every path below is built under dir, so an unusable temporary directory stops the test here.
    ASSERT_TRUE(dir.isValid());
  }

  static QString password() { return QString::fromLatin1(PgCluster::kPassword); }
  // The URI of a table of the test user's database, without a password, and
  // with one.
  static QString uri(const QString& table) {
    ServerAddress a = PgCluster::shared().socketAddress();
    a.table = table;
    return a.toText();
  }
  static QString uriWithPassword(const QString& table, const QString& secret) {
    QString u = uri(table);
    const QString user = QString::fromLatin1(PgCluster::kUser);
    return u.replace(QStringLiteral("postgresql://%1@").arg(user),
                     QStringLiteral("postgresql://%1:%2@").arg(user, QString::fromLatin1(QUrl::toPercentEncoding(secret))));
  }

  // Drops both the server table and its catalogue definition, so a table left by an earlier run
  // does not make publish refuse with 3010; ensureTables runs before the catalogue is used to
  // qualify the name and remove the definition.
  static void dropOnServer(const QString& table) {
    ServerConnection c(PgCluster::shared().socketAddress(), password());
    ServerCatalogue catalogue(c);
    catalogue.ensureTables();
    c.execute(QStringLiteral("DROP TABLE IF EXISTS ") + catalogue.qualified(table));
    catalogue.removeDefinition(table);
  }

  // A document made from a CSV file, as a user makes one.
  QString makeDocument() {
    const QString csv = dir.filePath(QStringLiteral("会員.csv"));
    // The CSV packs the awkward cases into CRLF records: a quoted value with a line break, doubled
    // quotes inside quotes, empty fields, an era-style date and a tab inside a value.
    writeFile(csv, QStringLiteral("氏名,年齢,登録日,備考\r\n山田 太郎,30,2024/1/2,\"一行目\n二行目\"\r\n"
                                  "佐藤,41,令和6年2月3日,\r\n\"O'Brien \"\"Bob\"\"\",,2000/12/31,タブ\tあり\r\n")
                      .toUtf8());
    const QString doc = dir.filePath(QStringLiteral("会員.qyp"));
    // Import names the database after the document, so 会員.qyp gets 会員.sqlite, which is the path
    // the first test reads.
    const CliRun r = cli({QStringLiteral("import"), csv, doc});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return doc;
  }

  // The records of a table: each field's value by name.
  static std::vector<QMap<QString, Value>> recordsOf(const QString& dbPath, const QString& table) {
    auto db = Database::open(dbPath, true);
    auto rs = db->openRecordset(table, Database::kSnapshot);
    std::vector<QMap<QString, Value>> rows;
    for (; !rs->isEOF(); rs->moveNext()) {
      QMap<QString, Value> row;
      // Values are keyed by field name, so two tables compare equal whatever the order of their
      // columns.
      for (int i = 0; i < rs->fieldCount(); ++i) row.insert(rs->field(i).name, rs->value(i));
      rows.push_back(row);
    }
    return rows;
  }

  static void expectNoPassword(const CliRun& r, const QString& secret) {
    EXPECT_FALSE(r.out.contains(secret.toUtf8())) << r.out.constData();
    EXPECT_FALSE(r.err.contains(secret.toUtf8())) << r.err.constData();
  }

  QTemporaryDir dir;
};

// Bytes and modification time are taken together, so equal states show that a command neither
// rewrote a file nor touched it.
struct FileState {
  QByteArray bytes;
  QDateTime modified;
  bool operator==(const FileState&) const = default;
};
FileState stateOf(const QString& path) { return {readFile(path), QFileInfo(path).lastModified()}; }

TEST_F(CliServer, PublishedAndImportedBackTheRecordsAreTheSame) {
  const QString table = QStringLiteral("cli_会員");
  dropOnServer(table);
  const QString doc = makeDocument();
  const QString dbPath = dir.filePath(QStringLiteral("会員.sqlite"));
  // These are taken before publish, to show that publishing only reads the source document and its
  // database.
  const FileState docBefore = stateOf(doc), dbBefore = stateOf(dbPath);

  const QString shared = dir.filePath(QStringLiteral("共有.qyp"));
  const CliRun p =
      cli({QStringLiteral("publish"), doc, uriWithPassword(table, password()), QStringLiteral("-o"), shared});
  ASSERT_EQ(p.exitCode, 0) << p.err.constData();
  // The URI a document uses: the table named, no password.
  EXPECT_EQ(QString::fromUtf8(p.out).trimmed(), uri(table));
  expectNoPassword(p, password());
  EXPECT_EQ(stateOf(doc), docBefore);
  EXPECT_EQ(stateOf(dbPath), dbBefore);
  // Publish must leave no SQLite write-ahead log beside the database.
  EXPECT_FALSE(QFile::exists(dbPath + QStringLiteral("-wal")));
  // -o: the document's layout, naming the server's table instead of its
  // database, without the password.
  EXPECT_FALSE(readFile(shared).contains(password().toUtf8()));
  // Both layouts are loaded into stores so the published one can be compared with the source,
  // property by property.
  PropertyStore mine, published;
  ASSERT_TRUE(mine.replaceTable(LoadLayoutFile(doc, nullptr)->table));
  ASSERT_TRUE(published.replaceTable(LoadLayoutFile(shared, nullptr)->table));
  EXPECT_EQ(published.Init(prop::kSourcePath, kDocumentId).toText(), uri(table));
  EXPECT_EQ(published.Init(prop::kMainTable, kDocumentId).toText(), table);
  EXPECT_EQ(published.Init(prop::kSourceFormat, kDocumentId).toInt(), 9);
  // The heading field and the form sheet's field table carry over unchanged.
  EXPECT_EQ(published.Init(prop::kHeadingField, kDocumentId), mine.Init(prop::kHeadingField, kDocumentId));
  EXPECT_EQ(published.Init(prop::kFieldTable, kFormSheetId), mine.Init(prop::kFieldTable, kFormSheetId));
  // The heading field's index, in Japanese order.
  ServerConnection server(PgCluster::shared().socketAddress(), password());
  EXPECT_EQ(server
                .execute(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename = $1 AND indexdef LIKE $2"),
                         {Value(table), Value(QStringLiteral("%\"氏名\" COLLATE \"ja-x-icu\"%"))})
                .text(0, 0),
            QStringLiteral("1"));

  // The same table again: refused, the first one kept.
  const CliRun again = cli({QStringLiteral("publish"), doc, uriWithPassword(table, password())});
  // A second publish to a table that already exists exits 1, with error 3010 in its message.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(again.err.contains("3010")) << again.err.constData();

  const QString out = dir.filePath(QStringLiteral("戻り.qyp"));
  const CliRun i = cli({QStringLiteral("import"), uriWithPassword(table, password()), out});
  ASSERT_EQ(i.exitCode, 0) << i.err.constData();
  expectNoPassword(i, password());
  EXPECT_FALSE(readFile(out).contains(password().toUtf8()));
  const auto original = recordsOf(dbPath, QStringLiteral("Main"));
  // The imported database is named after the output document, so 戻り.qyp gives 戻り.sqlite, and it
  // keeps the server's table name.
  const auto back = recordsOf(dir.filePath(QStringLiteral("戻り.sqlite")), table);
  ASSERT_EQ(back.size(), original.size());
  for (size_t r = 0; r < original.size(); ++r) {
    // The table had no key: the server gave it the counter ID.
    EXPECT_EQ(back[r].value(QStringLiteral("ID")), Value::int32(int(r) + 1));
    QMap<QString, Value> fields = back[r];
    fields.remove(QStringLiteral("ID"));
    // With ID removed, every other field must come back with the same value it had in the table
    // made from the CSV.
    EXPECT_EQ(fields, original[r]) << r;
  }
  // The new document opens its own table.
  const CliRun q = cli({QStringLiteral("find"), out, QStringLiteral("佐藤")});
  // find on the imported document must reach the server-named table; 佐藤 is one of the CSV's names.
  EXPECT_EQ(q.exitCode, 0) << q.err.constData();
  EXPECT_TRUE(q.out.contains("佐藤"));
}

TEST_F(CliServer, ThePasswordComesFromThePasswordFileWhenTheUriHasNone) {
  const QString table = QStringLiteral("cli_pgpass");
  dropOnServer(table);
  const QString doc = makeDocument();
  const ServerAddress a = PgCluster::shared().socketAddress();
  const QString passFile = dir.filePath(QStringLiteral("pgpass"));
  // A password file line in host:port:database:user:password form, with host and port matched by
  // *, for the test user on the test database.
  writeFile(passFile, QStringLiteral("*:*:%1:%2:%3\n").arg(a.database, a.user, password()).toUtf8());
  // The file is made owner-only because libpq ignores a password file that group or others can
  // read.
  QFile::setPermissions(passFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  ::setenv("PGPASSFILE", passFile.toLocal8Bit().constData(), 1);
  // The URI has no password, so publish can only log in with the one from the file named by
  // PGPASSFILE.
  const CliRun p = cli({QStringLiteral("publish"), doc, uri(table)});
  EXPECT_EQ(p.exitCode, 0) << p.err.constData();
  expectNoPassword(p, password());
  // Import reads the same password file for the table that was just published.
  const CliRun i = cli({QStringLiteral("import"), uri(table), dir.filePath(QStringLiteral("b.qyp"))});
  EXPECT_EQ(i.exitCode, 0) << i.err.constData();
}

// quillory-cli run on a terminal of its own: what it wrote there, and its
// exit status. `answer` is typed once the terminal shows `prompt`.
struct TerminalRun {
  int exitCode = -1;  // -1: ended by a signal
  QByteArray screen;
  bool echoesAfter = false;  // the terminal echoes typing once the program has ended
};
// Starts the program on a new pseudo-terminal and reads everything it writes until it ends or 30 s
// pass, typing answer once after prompt appears; it then collects the exit status and the
// terminal's echo setting.
TerminalRun runOnTerminal(const QStringList& args, const QByteArray& prompt, const QByteArray& answer) {
  // execv needs a null-terminated array of char pointers, so the arguments are kept as 8-bit byte
  // arrays that live until the call.
  std::vector<QByteArray> argv8{QByteArray(QUILLORY_CLI)};
  for (const QString& a : args) argv8.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& a : argv8) argv.push_back(a.data());
  argv.push_back(nullptr);
  int terminal = -1;
  // forkpty gives the child the new terminal as its standard input, output and error, and gives
  // the parent the terminal's other end in terminal.
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    // As a user's shell starts it: Ctrl+C ends it.
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  TerminalRun run;
  // If the fork fails, the run comes back with exit code -1 and an empty screen.
  if (child < 0) return run;
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    pollfd p{terminal, POLLIN, 0};
    // Each poll waits at most a second, so the 30 s deadline is checked at least once a second
    // even when the program writes nothing.
    if (std::chrono::steady_clock::now() > deadline || ::poll(&p, 1, 1000) < 0) break;
    // POLLHUP is read as well, so the end of the program shows up as a read of zero or less and
    // stops the loop.
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    char buffer[4096];
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // the program has ended and closed the terminal
    run.screen.append(buffer, n);
    // The answer is typed only once, after the screen first holds the prompt; a prompt split
    // across two reads is still found because the whole screen is searched.
    if (!answered && run.screen.contains(prompt)) {
      answered = true;
      EXPECT_EQ(::write(terminal, answer.constData(), size_t(answer.size())), answer.size());
    }
  }
  int status = 0;
  pid_t ended = 0;
  // Up to 100 checks, 50 ms apart, give the program about 5 s to end before it is killed.
  for (int i = 0; i < 100 && (ended = ::waitpid(child, &status, WNOHANG)) == 0; ++i) ::usleep(50000);
  if (ended == 0) {
    ADD_FAILURE() << "the program did not end: " << run.screen.constData();
    ::kill(child, SIGKILL);
    ended = ::waitpid(child, &status, 0);
  }
  // exitCode stays -1 for a program ended by a signal, which is how the Ctrl+C run is recognised.
  if (ended == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  termios settings{};
  // This is read from the terminal after the program has ended, so it shows whether the program
  // left echo switched on.
  run.echoesAfter = ::tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO);
  ::close(terminal);
  return run;
}

TEST_F(CliServer, OnATerminalThePasswordIsAskedForWithoutEcho) {
  const QString table = QStringLiteral("cli_typed");
  dropOnServer(table);
  const QString doc = makeDocument();
  // The password is typed with a trailing newline, which acts as Enter at the prompt.
  const TerminalRun typed = runOnTerminal({QStringLiteral("publish"), doc, uri(table)}, "のパスワード: ",
                                          password().toUtf8() + '\n');
  EXPECT_EQ(typed.exitCode, 0) << typed.screen.constData();
  EXPECT_TRUE(typed.screen.contains(uri(table).toUtf8())) << typed.screen.constData();
  // The typed password was not echoed back to the screen.
  EXPECT_FALSE(typed.screen.contains(password().toUtf8())) << typed.screen.constData();
  const TerminalRun wrong = runOnTerminal({QStringLiteral("import"), uri(table), dir.filePath(QStringLiteral("w.qyp"))},
                                          "のパスワード: ", "wrong-typed\n");
  // A wrong typed password fails with 3029, is not echoed, and leaves no document behind.
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_TRUE(wrong.screen.contains("3029")) << wrong.screen.constData();
  EXPECT_FALSE(wrong.screen.contains("wrong-typed"));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("w.qyp"))));
  EXPECT_TRUE(typed.echoesAfter);
  EXPECT_TRUE(wrong.echoesAfter);
  // Ctrl+C at the prompt: the program ends and the terminal echoes again.
  const TerminalRun interrupted =
      runOnTerminal({QStringLiteral("import"), uri(table), dir.filePath(QStringLiteral("w.qyp"))}, "のパスワード: ", "\x03");
  // Here -1 means the program was ended by the signal rather than exiting.
  EXPECT_EQ(interrupted.exitCode, -1);
  EXPECT_TRUE(interrupted.echoesAfter);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("w.qyp"))));
}

TEST_F(CliServer, FailuresSayWhatWentWrongAndLeaveNothing) {
  const QString doc = makeDocument();
  const QString wrong = QStringLiteral("not-the-password-42");
  ServerAddress closed = PgCluster::shared().tcpAddress(QStringLiteral("127.0.0.1"));
  closed.port = 1;  // nothing listens there
  closed.table = QStringLiteral("x");
  struct Case {
    const char* what;
    QStringList args;
    int exitCode;
    const char* says;
  };
  const QString out = dir.filePath(QStringLiteral("never.qyp"));
  // Each case gives a command, its exit code and a text its error output must contain; only the
  // case with no table= exits 2. The .invalid host name never resolves, and connect_timeout=5
  // limits the wait for it.
  const Case cases[] = {
      {"a wrong password", {QStringLiteral("publish"), doc, uriWithPassword(QStringLiteral("cli_never"), wrong)}, 1,
       "3029"},
      {"a wrong password, importing", {QStringLiteral("import"), uriWithPassword(QStringLiteral("cli_never"), wrong), out},
       1, "3029"},
      // Standard input is no terminal: nobody to ask.
      {"no password anywhere", {QStringLiteral("publish"), doc, uri(QStringLiteral("cli_never"))}, 1, "3029"},
      {"a host that is not there",
       {QStringLiteral("import"),
        QStringLiteral("postgresql://qytest:%1@no-such-host.invalid/qydata?table=x&connect_timeout=5").arg(wrong), out},
       1, "3151"},
      {"a port nobody listens on", {QStringLiteral("import"), closed.toText(), out}, 1, "3151"},
      {"a table the server does not have",
       {QStringLiteral("import"), uriWithPassword(QStringLiteral("cli_no_such_table"), wrong).replace(wrong, password()),
        out},
       1, "3078"},
      {"a URI it cannot read", {QStringLiteral("import"), QStringLiteral("postgresql://u:%1@h/db?passfile=/etc/x").arg(wrong), out},
       1, "3170"},
      {"no table named", {QStringLiteral("import"), QStringLiteral("postgresql://u:%1@h/db").arg(wrong), out}, 2,
       "table="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliRun r = cli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.constData();
    EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
    // Neither the wrong password nor the real one appears in any output.
    expectNoPassword(r, wrong);
    expectNoPassword(r, password());
    // No failing case leaves an output document.
    EXPECT_FALSE(QFile::exists(out));
  }
  ServerConnection c(PgCluster::shared().socketAddress(), password());
  // to_regclass gives Null for a table that does not exist, which reads as empty text, so this
  // shows the failed publishes created no cli_never.
  EXPECT_EQ(c.execute(QStringLiteral("SELECT to_regclass('cli_never')::text")).text(0, 0), QString());
}

}  // namespace
