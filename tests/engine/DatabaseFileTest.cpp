// A database file that belongs to the user: copied and read without
// anything written beside it, and saved over only under its write lock, as
// one file in rollback-journal mode that replaces the old one whole.
#include "EngineFixture.h"
#include "support/FolderState.h"
#include "support/OrdinaryUser.h"
#include "support/UserDatabaseStates.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qy;
using namespace qy::test;

namespace {

// A database another program made: table t with `rows` texts.
void makeFile(const QString& file, int rows, bool wal, const QString& prefix = QStringLiteral("row")) {
  Connection c(file, false, true);
  // Both journal modes are made so that tests cover files written with and without a write-ahead
  // log.
  c.exec(wal ? QStringLiteral("PRAGMA journal_mode = WAL") : QStringLiteral("PRAGMA journal_mode = DELETE"));
  c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t(x)"));
  // One transaction holds all inserts; rows get texts such as row 0 and row 1, or saved 0 with the
  // prefix workingCopy passes.
  c.exec(QStringLiteral("BEGIN"));
  for (int i = 0; i < rows; ++i)
    c.prepare(QStringLiteral("INSERT INTO t VALUES (?)")).bind(1, QStringLiteral("%1 %2").arg(prefix).arg(i)).run();
  c.exec(QStringLiteral("COMMIT"));
}

qint64 rowsIn(const QString& file, const QString& where = QString()) {
  Connection c(file, true, false);
  // The condition is appended as it stands, so it must start with a space, e.g. " WHERE length(x)
  // > 100".
  Statement s = c.prepare(QStringLiteral("SELECT count(*) FROM t") + where);
  s.step();
  return s.integer(0);
}

class DatabaseFileTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Closes the fixture's own database; these tests work on files directly, with the user
    // subfolder standing for the user's folder.
    db->close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("user")));
  }
  QString user(const QString& name) const { return path(QStringLiteral("user/") + name); }
  // A working copy as the program keeps one: in write-ahead log mode.
  QString workingCopy(int rows) {
    const QString file = path(QStringLiteral("copy.sqlite"));
    makeFile(file, rows, true, QStringLiteral("saved"));
    return file;
  }
};

TEST_F(DatabaseFileTest, CopyingAndReadingWriteNothingBesideTheFile) {
  const UserDatabaseStates made = makeUserDatabaseStates(
      path(QStringLiteral("user")), dir.path(), [](const QString& file, int rows, bool wal) { makeFile(file, rows, wal); },
      QStringLiteral("t"), QStringLiteral("x"));
  const FolderState before = folderState(path(QStringLiteral("user")));
  // For each prepared state, in-place readability must match what the state expects, and only
  // files readable in place are opened directly.
  for (const UserDatabaseState& c : made.states) {
    const QString file = user(c.name);
    EXPECT_EQ(readableInPlace(file), c.inPlace) << qPrintable(c.name);
    if (c.inPlace) {
      auto shown = Database::open(file, true);
      EXPECT_EQ(shown->tableNames(), QStringList{QStringLiteral("t")}) << qPrintable(c.name);
      EXPECT_EQ(rowsIn(file), c.rows) << qPrintable(c.name);
    }
    const QString copy = path(QStringLiteral("copy of ") + c.name);
    Database::copyFile(file, copy);
    EXPECT_EQ(rowsIn(copy), c.rows) << qPrintable(c.name);
    EXPECT_EQ(rowsIn(copy, QStringLiteral(" WHERE length(x) > 100")), 0) << qPrintable(c.name);  // nothing of the dead writer
    // The copy must be one file, with no log, shared-memory index or journal beside it.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      EXPECT_FALSE(QFile::exists(copy + QLatin1String(suffix))) << qPrintable(c.name) << suffix;
    // Checked after every state, so a file left beside any user database by opening or copying it
    // fails that case.
    EXPECT_EQ(folderState(path(QStringLiteral("user"))), before) << qPrintable(c.name);
  }
}

TEST_F(DatabaseFileTest, CopiesAreTheUsersAloneAndNeverWrittenThroughALink) {
  // lstat reports a link itself rather than its target, and the inode shows whether a name still
  // refers to the same file.
  const auto statOf = [](const QString& file) {
    struct stat st {};
    ::lstat(QFile::encodeName(file).constData(), &st);
    return std::pair<mode_t, ino_t>(st.st_mode & 07777, st.st_ino);
  };
  const auto reserve = [](const QString& file) {
    // O_EXCL makes the call fail if the name exists, so the file is new and empty, and with umask
    // 0 its mode is exactly 0600.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  };
  const mode_t mask = ::umask(0);  // whatever is not asked for explicitly would show as 0644 or 0666
  const QString source = user(QStringLiteral("台帳.sqlite"));
  makeFile(source, 3, false);

  // A new copy, and a name reserved by making the file, which stays that
  // file with its permissions.
  const QString fresh = path(QStringLiteral("fresh.sqlite"));
  Database::copyFile(source, fresh);
  EXPECT_EQ(statOf(fresh).first, 0600u);
  const QString reserved = path(QStringLiteral("reserved.sqlite"));
  reserve(reserved);
  const auto before = statOf(reserved);
  Database::copyFile(source, reserved);
  // Same inode and mode: the copy was written into the reserved file instead of replacing it.
  EXPECT_EQ(statOf(reserved), before);
  EXPECT_EQ(rowsIn(reserved), 3);

  // A database made in a reserved file: SQLite's log and index beside it
  // take its permissions.
  const QString made = path(QStringLiteral("made.sqlite"));
  reserve(made);
  const auto madeBefore = statOf(made);
  {
    auto d = Database::create(made);
    FieldDef x;
    x.name = QStringLiteral("x");
    d->createTable(TableDef{QStringLiteral("t"), 0, {}, {}, {x}, {}});
    d->execute(QStringLiteral("INSERT INTO [t] VALUES (\"a\")"));
    EXPECT_EQ(statOf(made), madeBefore);
    for (const char* suffix : {"-wal", "-shm"}) {
      // The log and index must exist and carry 0600, the mode of the reserved file.
      ASSERT_TRUE(QFile::exists(made + QLatin1String(suffix))) << suffix;
      EXPECT_EQ(statOf(made + QLatin1String(suffix)).first, 0600u) << suffix;
    }
  }

  // A link under the name is never written through, and a file with
  // contents is no reserved name.
  const QString victim = user(QStringLiteral("victim.txt"));
  {
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the user's own text");
  }
  const QString link = path(QStringLiteral("link.sqlite"));
  ASSERT_TRUE(QFile::link(victim, link));
  // Copying over a symbolic link must fail rather than write into the file it points to.
  EXPECT_NE(engineErrorOf([&] { Database::copyFile(source, link); }), 0);
  // Either the link was removed and is made again, or it is still there; both leave a link under
  // the name for create to refuse.
  ASSERT_TRUE(QFile::link(victim, link) || QFileInfo(link).isSymLink());
  EXPECT_EQ(engineErrorOf([&] { Database::create(link); }), 3204);
  EXPECT_EQ(fileBytes(victim), QByteArray("the user's own text"));
  // A name holding an existing database is no reserved file either, and its rows stay.
  EXPECT_EQ(engineErrorOf([&] { Database::create(source); }), 3204);
  EXPECT_EQ(rowsIn(source), 3);
  ::umask(mask);
}

TEST_F(DatabaseFileTest, ReadingInPlaceTakesAnyFileName) {
  // Read in place, the name goes into a URI.
  for (const char* name : {"a#b.sqlite", "q?x=1&y.sqlite", "100%25.sqlite", "空 白.sqlite"}) {
    for (const bool wal : {false, true}) {
      const QString file = user(QString::fromUtf8(name));
      makeFile(file, 2, wal);
      ASSERT_TRUE(readableInPlace(file)) << name;
      EXPECT_EQ(Database::open(file, true)->tableNames(), QStringList{QStringLiteral("t")}) << name << wal;
      EXPECT_EQ(rowsIn(file), 2) << name << wal;
      // Removing each file lets the final check show that reading in place left no side file.
      QFile::remove(file);
    }
  }
  EXPECT_TRUE(QDir(path(QStringLiteral("user"))).isEmpty());
}

TEST_F(DatabaseFileTest, CopyingRefusesAFileThatIsNoDatabase) {
  QFile text(user(QStringLiteral("notes.sqlite")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write(QByteArray("These are notes, not a database.\n").repeated(20));
  text.close();
  // A file that is not a database is refused before anything is written at the destination.
  EXPECT_EQ(engineErrorOf([&] { Database::copyFile(text.fileName(), path(QStringLiteral("c.sqlite"))); }), 3343);
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("c.sqlite"))));
  EXPECT_EQ(engineErrorOf([&] { Database::copyFile(user(QStringLiteral("none.sqlite")), path(QStringLiteral("c.sqlite"))); }),
            3024);
}

TEST_F(DatabaseFileTest, ASavedFileIsOneFileInRollbackJournalMode) {
  const QString target = user(QStringLiteral("台帳.sqlite"));
  makeFile(target, 2, true);  // saved by an earlier version, in log mode
  Database::saveCopy(workingCopy(7), target);
  // SQLite keeps the write and read format versions at header bytes 18 and 19, 1 for rollback
  // journal and 2 for write-ahead log, so the saved file is out of log mode although the old one
  // was in it.
  const QByteArray header = fileBytes(target).left(20);
  ASSERT_EQ(header.size(), 20);
  EXPECT_EQ(int(header[18]), 1);
  EXPECT_EQ(int(header[19]), 1);
  // No log, index or journal is left beside the saved file.
  EXPECT_EQ(QDir(path(QStringLiteral("user"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("台帳.sqlite")});
  EXPECT_EQ(rowsIn(target), 7);

  // Another tool reads it in a folder where nothing can be written beside it
  // (where the tests run as the administrator, the tool runs as nobody).
  if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) GTEST_SKIP() << "no sqlite3 shell";
  // The parent folder is made traversable by another user and the user folder read-only, so the
  // shell cannot create any file beside the database.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("user"))).constData(), 0555), 0);
  QProcess shell;
  shell.setChildProcessModifier([] {
    // Running as root, the child drops to user and group 65534; failing that it exits with 99, and
    // the output check below fails.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
  });
  shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), target, QStringLiteral("SELECT count(*) FROM t")});
  ASSERT_TRUE(shell.waitForFinished(30000));
  ::chmod(QFile::encodeName(path(QStringLiteral("user"))).constData(), 0755);
  // Standard error is appended so any message from the shell makes the comparison fail and appears
  // in the report.
  EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()).trimmed() + QString::fromUtf8(shell.readAllStandardError()),
            QStringLiteral("7"));
}

TEST_F(DatabaseFileTest, AnotherProgramsLockRefusesTheSaveAndChangesNothing) {
  const struct {
    const char* name;
    bool wal;
    const char* hold;  // what the other program is in the middle of
  } cases[] = {
      {"writing, rollback journal", false, "INSERT INTO t VALUES ('theirs')"},
      {"reading, rollback journal", false, "SELECT count(*) FROM t"},
      {"writing, write-ahead log", true, "INSERT INTO t VALUES ('theirs')"},
  };
  const QString copy = workingCopy(7);
  for (const auto& c : cases) {
    const QString target = user(QStringLiteral("held.sqlite"));
    makeFile(target, 3, c.wal);
    {
      // The other connection keeps its transaction open while the save is tried, so the lock it
      // holds is in force.
      Connection other(target, false, false);
      other.exec(QStringLiteral("BEGIN"));
      other.prepare(QString::fromLatin1(c.hold)).run();
      // Bytes and folder listing are taken while the lock is held, to show the refused save
      // changed neither.
      const QByteArray file = fileBytes(target);
      const QStringList names = QDir(path(QStringLiteral("user"))).entryList(QDir::Files | QDir::Hidden);
      EXPECT_EQ(engineErrorOf([&] { Database::saveCopy(copy, target); }), 3260) << c.name;
      EXPECT_EQ(fileBytes(target), file) << c.name;
      EXPECT_EQ(QDir(path(QStringLiteral("user"))).entryList(QDir::Files | QDir::Hidden), names) << c.name;
      other.exec(QStringLiteral("COMMIT"));
    }
    // Once the other program is done, the save goes through.
    Database::saveCopy(copy, target);
    EXPECT_EQ(rowsIn(target), 7) << c.name;
    QFile::remove(target);
  }
}

TEST_F(DatabaseFileTest, WhatStoodBesideTheOldFileIsNeverReadIntoTheNewOne) {
  // A log with committed rows kept by another program that stays open and
  // writes on after the save; a journal left by a writer that died. They
  // belong to the old file.
  const QString copy = workingCopy(7);
  const UserDatabaseStates made = makeUserDatabaseStates(
      path(QStringLiteral("user")), dir.path(), [](const QString& file, int rows, bool wal) { makeFile(file, rows, wal); },
      QStringLiteral("t"), QStringLiteral("x"));
  QStringList names;
  for (const UserDatabaseState& c : made.states) {
    Database::saveCopy(copy, user(c.name));
    // The connection kept open by the prepared states writes after the save; its rows must not
    // reach the new file.
    made.other->exec(QStringLiteral("INSERT INTO t VALUES ('after the save')"));
    EXPECT_EQ(rowsIn(user(c.name)), 7) << qPrintable(c.name);
    // Every remaining row carries the saved prefix of the working copy, so nothing from the old
    // file's log or journal was read in.
    EXPECT_EQ(rowsIn(user(c.name), QStringLiteral(" WHERE x NOT LIKE 'saved%'")), 0) << qPrintable(c.name);
    names << c.name;
  }
  names.sort();
  // After all saves the folder holds exactly one file per state and nothing else.
  EXPECT_EQ(QDir(path(QStringLiteral("user"))).entryList(QDir::Files | QDir::Hidden), names);
}

TEST_F(DatabaseFileTest, RefusedSavesLeaveTheFolderAsItWas) {
  const QString copy = workingCopy(7);
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("locked")));
  const QString inLocked = path(QStringLiteral("locked/a.sqlite"));
  makeFile(inLocked, 3, false);
  const QString readOnly = user(QStringLiteral("readonly.sqlite"));
  makeFile(readOnly, 3, false);
  ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
  const QByteArray locked = QFile::encodeName(path(QStringLiteral("locked")));
  ASSERT_EQ(::chmod(locked.constData(), 0555), 0);
  // The test is skipped unless OrdinaryUser reports it is usable, since the refusals depend on
  // permissions being enforced.
  OrdinaryUser ordinary;
  if (!ordinary.ok()) GTEST_SKIP() << "folder permissions cannot be made to hold here";
  // A file in a folder that cannot be written, a read-only file and a path whose folders do not
  // exist must each be refused.
  for (const QString& target : {inLocked, readOnly, user(QStringLiteral("no/such/folder.sqlite"))}) {
    const QString folder = QFileInfo(target).absolutePath();
    const FolderState before = folderState(folder);
    EXPECT_EQ(engineErrorOf([&] { Database::saveCopy(copy, target); }), 3051) << qPrintable(target);
    // The state of the target's folder must be the same as before the refused save.
    EXPECT_EQ(folderState(folder), before) << qPrintable(target);
  }
  ::chmod(locked.constData(), 0755);
}

TEST_F(DatabaseFileTest, TheSavedFileKeepsItsPermissionsAndLinks) {
  const QString copy = workingCopy(7);
  const QString target = user(QStringLiteral("private.sqlite"));
  makeFile(target, 3, false);
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(target, path(QStringLiteral("link.sqlite"))));
  // Saving under the link name: the link must survive as a link, and the file it points to must
  // get the new rows with its 0600 mode kept.
  Database::saveCopy(copy, path(QStringLiteral("link.sqlite")));
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(path(QStringLiteral("link.sqlite"))).constData(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
  EXPECT_EQ(rowsIn(target), 7);
}

}  // namespace
