// Replacing a user's file: what the file is afterwards (contents,
// permissions, owner, links) and what a refused or failed write leaves.
#include "model/FileReplace.h"
#include "support/FolderState.h"
#include "support/OrdinaryUser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace qy;
using namespace qy::test;

namespace {

void put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

struct stat statOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << qPrintable(path);
  return st;
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const QString& name) const { return dir.filePath(name); }
  QTemporaryDir dir;
};

TEST_F(FileReplaceTest, TheFileKeepsItsPermissionsAndNothingElseStays) {
  for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664), mode_t(0755)}) {
    const QString file = path(QStringLiteral("秘密.qyp"));
    put(file, "old contents, longer than the new");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
    EXPECT_EQ(writeWholeFile(file, "new"), std::nullopt) << std::oct << mode;
    EXPECT_EQ(fileBytes(file), QByteArray("new"));
    EXPECT_EQ(statOf(file).st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("秘密.qyp")});
  }
}

TEST_F(FileReplaceTest, ANewFileGetsTheUsualPermissions) {
  const mode_t mask = ::umask(027);
  const QString file = path(QStringLiteral("new.qyp"));
  EXPECT_EQ(writeWholeFile(file, "x"), std::nullopt);
  ::umask(mask);
  EXPECT_EQ(statOf(file).st_mode & 07777, mode_t(0640));
}

TEST_F(FileReplaceTest, TheOwnerAndGroupStayWhereTheSystemAllows) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the administrator can make a file of another user";
  const QString file = path(QStringLiteral("theirs.qyp"));
  put(file, "old");
  ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
  EXPECT_EQ(writeWholeFile(file, "new"), std::nullopt);
  EXPECT_EQ(statOf(file).st_uid, uid_t(65534));
  EXPECT_EQ(statOf(file).st_gid, gid_t(65534));
}

TEST_F(FileReplaceTest, ALinkStaysALinkAndItsFileIsReplaced) {
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
  const QString real = path(QStringLiteral("real/台帳.qyp"));
  put(real, "old");
  // Two links in a row, the first relative to its folder.
  ASSERT_TRUE(QFile::link(real, path(QStringLiteral("real/second.qyp"))));
  ASSERT_EQ(::symlink("real/second.qyp", QFile::encodeName(path(QStringLiteral("link.qyp"))).constData()), 0);
  EXPECT_EQ(realFilePath(path(QStringLiteral("link.qyp"))), real);
  EXPECT_EQ(writeWholeFile(path(QStringLiteral("link.qyp")), "new"), std::nullopt);
  EXPECT_TRUE(S_ISLNK(statOf(path(QStringLiteral("link.qyp"))).st_mode));
  EXPECT_TRUE(S_ISLNK(statOf(path(QStringLiteral("real/second.qyp"))).st_mode));
  EXPECT_EQ(fileBytes(real), QByteArray("new"));
  EXPECT_EQ(entries(path(QStringLiteral("real"))), (QStringList{QStringLiteral("second.qyp"), QStringLiteral("台帳.qyp")}));
  // A link to a file not yet there makes that file.
  ASSERT_TRUE(QFile::link(path(QStringLiteral("real/later.qyp")), path(QStringLiteral("dangling.qyp"))));
  EXPECT_EQ(writeWholeFile(path(QStringLiteral("dangling.qyp")), "made"), std::nullopt);
  EXPECT_TRUE(S_ISLNK(statOf(path(QStringLiteral("dangling.qyp"))).st_mode));
  EXPECT_EQ(fileBytes(path(QStringLiteral("real/later.qyp"))), QByteArray("made"));
}

TEST_F(FileReplaceTest, RefusedAndFailedWritesLeaveTheFolderAsItWas) {
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("locked")));
  const QString inLocked = path(QStringLiteral("locked/a.qyp"));
  put(inLocked, "kept");
  const QString readOnly = path(QStringLiteral("readonly.qyp"));
  put(readOnly, "kept");
  ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
  const QString plain = path(QStringLiteral("plain.qyp"));
  put(plain, "kept");
  const QByteArray locked = QFile::encodeName(path(QStringLiteral("locked")));
  ASSERT_EQ(::chmod(locked.constData(), 0555), 0);
  const std::unique_ptr<const char, void (*)(const char*)> unlock(locked.constData(), [](const char* p) { ::chmod(p, 0755); });

  const struct {
    const char* name;
    QString file;
    bool writerFails;
    FileError error;
  } cases[] = {
      {"a file in a read-only folder", inLocked, false, kAccess},
      {"a read-only file", readOnly, false, kAccess},
      {"a folder", path(QStringLiteral("locked")), false, kAccess},
      {"contents that cannot be written", plain, true, kDiskFull},
  };
  OrdinaryUser user;
  if (!user.ok()) GTEST_SKIP() << "folder permissions cannot be made to hold here";
  for (const auto& c : cases) {
    const FolderState before = folderState(dir.path()), beforeLocked = folderState(path(QStringLiteral("locked")));
    const auto error = replaceFile(c.file, [&](int fd) {
      if (c.writerFails) errno = ENOSPC;
      return !c.writerFails && writeBytes(fd, "new");
    });
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_EQ(error->number, c.error.number) << c.name;
    EXPECT_EQ(folderState(dir.path()), before) << c.name;
    EXPECT_EQ(folderState(path(QStringLiteral("locked"))), beforeLocked) << c.name;
  }
}

}  // namespace
