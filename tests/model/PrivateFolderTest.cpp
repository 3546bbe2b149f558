// The user's private folder: made 0700 whatever the process's mask, and never
// taken over when something else stands under its name first.
#include "model/PrivateFolder.h"
#include "support/OrdinaryUser.h"
#include "support/PrintValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qy;
using namespace qy::test;

namespace {

// Mode and owner of one directory entry as lstat reports them; the defaulted equality lets a test
// check that an entry is exactly as it was before a call.
struct Entry {
  mode_t mode = 0;
  uid_t owner = 0;
  bool operator==(const Entry&) const = default;
};

// Uses lstat, not stat, so a symbolic link is described as the link itself and never as what it
// points at; nullopt when the entry is missing or lstat fails for any other reason.
std::optional<Entry> lstatOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  return Entry{st.st_mode, st.st_uid};
}

// Keeps only the permission, set-id and sticky bits (mask 07777) and drops the file type; a
// missing entry gives 0, which none of the expected modes equals.
mode_t modeOf(const QString& path) { return lstatOf(path) ? lstatOf(path)->mode & 07777 : 0; }

// Sets the process's mask while it lives.
class Umask {
 public:
  // umask returns the mask it replaces, which the destructor puts back, so each loop pass of a
  // test leaves the process mask as it found it.
  explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
  ~Umask() { ::umask(m_old); }

 private:
  mode_t m_old;
};

// privateFolder() reads the environment: a temporary folder of the test's
// own, and no session folder.
class Environment {
 public:
  // Saves both variables first; m_hadRuntime is needed because qgetenv gives an empty array both
  // for an unset variable and for an empty one, and only a variable that was set is restored.
  explicit Environment(const QString& temp)
      : m_tmp(qgetenv("TMPDIR")), m_runtime(qgetenv("XDG_RUNTIME_DIR")), m_hadRuntime(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
    qputenv("TMPDIR", QFile::encodeName(temp));
    // With no session folder, privateFolder() and createPrivateFile() fall back to the temporary
    // folder given here.
    qunsetenv("XDG_RUNTIME_DIR");
  }
  ~Environment() {
    qputenv("TMPDIR", m_tmp);
    if (m_hadRuntime) qputenv("XDG_RUNTIME_DIR", m_runtime);
  }

 private:
  QByteArray m_tmp, m_runtime;
  bool m_hadRuntime;
};

// Expected default path in a temporary folder: a fixed name, a dash, then the effective user id,
// so for id 1000 the name ends in "-1000".
QString usualName(const QString& temp) { return QDir(temp).filePath(QStringLiteral("quillory-%1").arg(::geteuid())); }

}  // namespace

// Mask 0000 would let a plain mkdir(0777) give 0777, and 0277 would cut 0700 down to 0500, so 0700
// for every mask shows the mode is set explicitly.
TEST(PrivateFolder, IsMadeForTheOwnerAloneWhateverTheMask) {
  for (const mode_t mask : {0000, 0022, 0277}) {
    QTemporaryDir dir;
    const QString run = dir.filePath(QStringLiteral("run"));
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(run) && QDir().mkpath(temp));
    // Declared after dir so it is destroyed first, putting the mask back before the temporary
    // folders are removed.
    Umask umask(mask);
    // In the session's folder when there is one, else in the temporary one.
    const QString inSession = privateFolderIn(run, temp);
    // The session folder's entry has no user id suffix, unlike the name used in the temporary
    // folder.
    EXPECT_EQ(inSession, QDir(run).filePath(QStringLiteral("quillory"))) << mask;
    EXPECT_EQ(modeOf(inSession), 0700u) << mask;
    // An empty session path means there is no session folder.
    const QString inTemp = privateFolderIn(QString(), temp);
    EXPECT_EQ(inTemp, usualName(temp)) << mask;
    EXPECT_EQ(modeOf(inTemp), 0700u) << mask;
    // Taken again as it is at the next start.
    EXPECT_EQ(privateFolderIn(run, temp), inSession) << mask;

    // Set only now because createPrivateFile reads TMPDIR itself, and inTemp already exists by
    // then, so the files must land in it.
    Environment env(temp);
    const QString a = createPrivateFile(QStringLiteral("QYW"), QStringLiteral(".sqlite"));
    const QString b = createPrivateFile(QStringLiteral("QYW"), QStringLiteral(".sqlite"));
    // Two calls with the same prefix and suffix still give different files.
    EXPECT_NE(a, b);
    for (const QString& file : {a, b}) {
      EXPECT_EQ(QFileInfo(file).absolutePath(), inTemp) << mask;
      // 0600 under every mask, including 0000 where a default create would give 0666.
      EXPECT_EQ(modeOf(file), 0600u) << mask;
      EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QLatin1String("QYW")));
      EXPECT_TRUE(file.endsWith(QLatin1String(".sqlite")));
    }
  }
}

TEST(PrivateFolder, WhatStandsUnderItsNameFirstIsNeverTaken) {
  const struct {
    const char* name;
    // at is the usual name, elsewhere a sibling path used as a link target; some cases never
    // create elsewhere.
    std::function<void(const QString& at, const QString& elsewhere)> plant;
  } cases[] = {
      {"a folder open to others",
       [](const QString& at, const QString&) {
         ASSERT_TRUE(QDir().mkdir(at));
         // mkdir's mode is cut by the mask, so chmod sets 0755 outright to make the folder open to
         // others.
         ASSERT_EQ(::chmod(QFile::encodeName(at).constData(), 0755), 0);
       }},
      {"a link to a private folder",
       [](const QString& at, const QString& elsewhere) {
         ASSERT_TRUE(QDir().mkdir(elsewhere));
         // The target is itself private, so refusal must come from the entry being a link, not
         // from the target's mode.
         ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
         // QFile::link(target, name) makes a symbolic link at the usual name pointing at
         // elsewhere.
         ASSERT_TRUE(QFile::link(elsewhere, at));
       }},
      {"a link to nowhere", [](const QString& at, const QString& elsewhere) { ASSERT_TRUE(QFile::link(elsewhere, at)); }},
      {"a file",
       [](const QString& at, const QString&) {
         QFile f(at);
         // Opening for writing creates an empty regular file under the usual name.
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
       }},
  };
  for (const auto& c : cases) {
    // A new temporary folder for each case, so one case's planted entry or fallback folder does
    // not affect the next.
    QTemporaryDir dir;
    const QString temp = dir.path();
    const QString usual = usualName(temp);
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    c.plant(usual, elsewhere);
    // Snapshots taken before the call; for cases where elsewhere was never made both are nullopt
    // and still compare equal afterwards.
    const auto planted = lstatOf(usual);
    const auto target = lstatOf(elsewhere);
    const QString taken = privateFolderIn(QString(), temp);
    EXPECT_NE(taken, usual) << c.name;
    // The fallback is the usual name followed by a dash and a made-up part.
    EXPECT_TRUE(taken.startsWith(usual + QLatin1Char('-'))) << c.name << " " << qPrintable(taken);
    EXPECT_TRUE(isPrivateFolder(taken)) << c.name;
    // Neither the entry nor what a link points at was touched.
    EXPECT_EQ(lstatOf(usual), planted) << c.name;
    EXPECT_EQ(lstatOf(elsewhere), target) << c.name;
    // The same holds in the session's folder, which then gives way to the
    // temporary one.
    QTemporaryDir session;
    c.plant(session.filePath(QStringLiteral("quillory")), session.filePath(QStringLiteral("elsewhere")));
    // The session entry is refused, so the folder comes from the temporary folder, where the usual
    // name is already occupied and a fallback starting with it is used.
    EXPECT_TRUE(privateFolderIn(session.path(), temp).startsWith(usual)) << c.name;
  }
}

// Runs privateFolder() in a forked child so that what happens at process end can be seen from the
// parent; the child reports the path through a file because it shares no memory with the parent.
TEST(PrivateFolder, AFolderOfAMadeUpNameGoesWhenTheProgramEndsIfEmpty) {
  for (const bool leaveAFile : {false, true}) {
    QTemporaryDir dir;
    const QString usual = usualName(dir.path());
    QFile planted(usual);
    // An empty file under the usual name forces a made-up fallback name.
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));  // the usual name is taken
    const QString report = dir.filePath(QStringLiteral("folder.txt"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Environment env(dir.path());
      const QString folder = privateFolder();
      QFile out(report);
      // The child cannot report through test assertions, so each failure becomes a distinct exit
      // code: 2 if the path could not be written, 3 if no file could be made.
      if (!out.open(QIODevice::WriteOnly) || out.write(QFile::encodeName(folder)) < 0) ::_exit(2);
      out.close();
      // With leaveAFile, a private file inside the folder keeps it from being empty at exit.
      if (leaveAFile && createPrivateFile(QStringLiteral("QYW"), QStringLiteral(".sqlite")).isEmpty()) ::_exit(3);
      // std::exit, unlike _exit, runs the handlers registered for process end, which is where an
      // empty made-up folder is removed.
      std::exit(0);  // as the program ends
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Anything but a normal exit with code 0 means the child's own checks failed.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    QFile in(report);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString folder = QFile::decodeName(in.readAll());
    ASSERT_TRUE(folder.startsWith(usual + QLatin1Char('-'))) << qPrintable(folder);
    // The folder survives only when a file was left in it.
    EXPECT_EQ(QFileInfo::exists(folder), leaveAFile) << leaveAFile;
  }
}

TEST(PrivateFolder, AnotherUsersFolderUnderTheUsualNameIsRefused) {
  QTemporaryDir dir;
  const QString temp = dir.path();
  // Sticky and writable by all, so another user can create the entry here but not remove or rename
  // ours.
  ASSERT_EQ(::chmod(QFile::encodeName(temp).constData(), 01777), 0);  // shared, as /tmp is
  const QByteArray usual = QFile::encodeName(usualName(temp));
  // Runs the lambda as another user; it returns 0 only if that user made the entry under our usual
  // name.
  AnotherUser other([&] { return ::mkdir(usual.constData(), 0700) == 0 ? 0 : 1; });
  if (!other.started()) GTEST_SKIP() << "only the administrator can act as another user";
  while (!other.finished()) QThread::msleep(10);
  ASSERT_EQ(other.exitCode(), 0);
  // Confirms the other user owns the entry before the call, so the refusal rests on ownership.
  ASSERT_EQ(lstatOf(usualName(temp))->owner, AnotherUser::kUid);
  const QString taken = privateFolderIn(QString(), temp);
  EXPECT_NE(taken, usualName(temp));
  EXPECT_TRUE(isPrivateFolder(taken));
  // The fallback belongs to the effective user, not to the other user.
  EXPECT_EQ(lstatOf(taken)->owner, ::geteuid());
}

// privateFolder() validates the folder on every call, not only on the first one.
TEST(PrivateFolder, IsCheckedAgainAtEveryUse) {
  QTemporaryDir dir;
  Environment env(dir.path());
  const QString first = privateFolder();
  EXPECT_EQ(first, usualName(dir.path()));
  // Removed by a cleaner of the temporary folder: made again.
  ASSERT_TRUE(QDir().rmdir(first));
  // The same path comes back and is private again.
  EXPECT_EQ(privateFolder(), first);
  EXPECT_TRUE(isPrivateFolder(first));
  // Opened to others since: no longer used.
  ASSERT_EQ(::chmod(QFile::encodeName(first).constData(), 0755), 0);
  const QString second = privateFolder();
  EXPECT_NE(second, first);
  EXPECT_TRUE(isPrivateFolder(second));
}

TEST(PrivateFolder, WithoutAFolderNothingIsMadeAnywhereElse) {
  QTemporaryDir dir;
  // A temporary folder that is missing, and one that is a file.
  const QString missing = dir.filePath(QStringLiteral("no/such/folder"));
  const QString notAFolder = dir.filePath(QStringLiteral("file"));
  // The temporary QFile creates an empty file and closes it at the end of the statement.
  QFile(notAFolder).open(QIODevice::WriteOnly);
  for (const QString& temp : {missing, notAFolder}) {
    // A path is still returned, but it must not be a private folder, and opening a file inside it
    // must fail.
    const QString folder = privateFolderIn(QString(), temp);
    EXPECT_FALSE(isPrivateFolder(folder)) << qPrintable(temp);
    QFile f(QDir(folder).filePath(QStringLiteral("QYWx.sqlite")));
    EXPECT_FALSE(f.open(QIODevice::WriteOnly)) << qPrintable(temp);
  }
  Environment env(notAFolder);
  EXPECT_TRUE(createPrivateFile(QStringLiteral("QYW"), QStringLiteral(".sqlite")).isEmpty());
  // Only the planted file remains: no parent of the missing path was created and no fallback
  // folder was made anywhere.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("file")});
}
