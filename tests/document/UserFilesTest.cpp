// The user's own files: opening and closing a document leaves them exactly
// as they were, only a save writes them, and a save that fails leaves them
// as they were too.
#include "FakeUi.h"
#include "document/Document.h"
#include "engine/Recordset.h"
#include "support/FolderState.h"
#include "support/MemorySettings.h"
#include "support/OrdinaryUser.h"
#include "support/SampleDatabase.h"
#include "support/UserDatabaseStates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qy;
using namespace qy::test;

namespace {

class UserFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh temporary directory with a "user" folder inside it. Every folder
    // comparison below is taken of that folder only. Files the tests make beside it, such as the
    // link and the copy folder, are left out of those comparisons.
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("user")));
  }
  // With no name this gives the user folder itself, otherwise a path inside it; user("蔵書.sqlite")
  // is <tmp>/user/蔵書.sqlite.
  QString user(const QString& name = QString()) const {
    return name.isEmpty() ? dir.filePath(QStringLiteral("user")) : dir.filePath(QStringLiteral("user/") + name);
  }
  // A database of ours with table 本 of `rows` titles, in write-ahead log
  // mode (as earlier versions saved it) or rollback-journal mode.
  static void makeBooks(const QString& file, int rows, bool wal) {
    QStringList titles;
    for (int i = 0; i < rows; ++i) titles << QStringLiteral("書名 %1").arg(i);
    makeDatabase(file, QStringLiteral("本"), {QStringLiteral("書名")}, titles);
    // Only when wal is false is the journal mode changed, through a separate connection that lasts
    // just for this statement. Otherwise the file keeps whatever mode makeDatabase gave it.
    if (!wal) Connection(file, false, false).exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
  }
  static qint64 count(Document& d) {
    auto rs = d.database()->openRecordset(d.mainTable(), Database::kSnapshot);
    // The set is moved to its last record before recordCount is read, so that the count covers
    // every record. An empty set is already at EOF and is counted without moving, giving 0.
    if (!rs->isEOF()) rs->moveLast();
    return rs->recordCount();
  }
  // Adds one title, so a table made with 2 rows counts 3 afterwards, as the tests below expect.
  static void addRecord(Document& d) {
    auto rs = d.database()->openRecordset(d.mainTable());
    rs->addNew();
    rs->setValue(QStringLiteral("書名"), Value(QStringLiteral("草枕")));
    rs->update();
  }
  QTemporaryDir dir;
  FakeUi ui;
  MemorySettings settings;
};

TEST_F(UserFilesTest, OpeningAndClosingLeaveTheFolderExactlyAsItWas) {
  const UserDatabaseStates made =
      makeUserDatabaseStates(user(), dir.path(), makeBooks, QStringLiteral("本"), QStringLiteral("書名"));
  // Taken once for every state, so a file touched while opening or closing any one state also
  // shows up as a failure for the states after it.
  const FolderState before = folderState(user());
  for (const UserDatabaseState& c : made.states) {
    // Shown from the user's file while the copy is made when it can be read
    // there, else from the copy.
    {
      MemorySheetTabs tabs;
      Document d(tabs, ui, &settings);
      d.setDeferWorkingCopy(true);
      ASSERT_TRUE(d.open(user(c.name))) << qPrintable(c.name);
      // With the working copy deferred, a state that can be read in place is shown from the user's
      // own file, and its copy is still pending here.
      EXPECT_EQ(d.workingCopyPending(), c.inPlace) << qPrintable(c.name);
      EXPECT_EQ(count(d), c.rows) << qPrintable(c.name);
      EXPECT_EQ(folderState(user()), before) << qPrintable(c.name);
      ASSERT_TRUE(d.completeWorkingCopy()) << qPrintable(c.name);
      // After the copy is complete the database is writable, and the unchanged count shows the
      // copy holds the same records.
      EXPECT_FALSE(d.database()->readOnly()) << qPrintable(c.name);
      EXPECT_EQ(count(d), c.rows) << qPrintable(c.name);
      EXPECT_EQ(d.SaveChangesQuestion(false), 7) << qPrintable(c.name);  // closing without saving
      // Unloaded inside the block so that the Document is gone before the folder is compared
      // again.
      d.unload();
    }
    EXPECT_EQ(folderState(user()), before) << qPrintable(c.name);
  }
}

TEST_F(UserFilesTest, ADocumentFromAReadOnlyFolderOpensAndOnlyItsSaveIsRefused) {
  const QString file = user(QStringLiteral("蔵書.sqlite"));
  makeBooks(file, 2, true);
  const QByteArray folder = QFile::encodeName(user());
  // The folder is made read-only, while the database file in it stays writable.
  ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
  // Used as a scope guard: the deleter restores 0755 however the test ends, including a failed
  // ASSERT or the skip, so the temporary directory can be removed. folder is declared first, so it
  // outlives this guard and the pointer stays valid.
  const std::unique_ptr<const char, void (*)(const char*)> unlock(folder.constData(), [](const char* p) { ::chmod(p, 0755); });
  OrdinaryUser ordinary;
  if (!ordinary.ok()) GTEST_SKIP() << "folder permissions cannot be made to hold here";
  const FolderState before = folderState(user());
  MemorySheetTabs tabs;
  Document d(tabs, ui, &settings);
  d.setDeferWorkingCopy(true);
  ASSERT_TRUE(d.open(file));
  ASSERT_TRUE(d.completeWorkingCopy());
  addRecord(d);
  EXPECT_FALSE(d.save());
  EXPECT_EQ(ui.lastMessage(), 7);
  // The refused save leaves the document marked as changed, so the edit is not lost.
  EXPECT_TRUE(d.changedSinceStamp());
  EXPECT_EQ(folderState(user()), before);
  // Saved elsewhere it keeps the edit.
  ASSERT_TRUE(d.saveAs(dir.filePath(QStringLiteral("控え.sqlite"))));
  // The 2 rows made plus the one added.
  EXPECT_EQ(count(d), 3);
  EXPECT_EQ(folderState(user()), before);
}

TEST_F(UserFilesTest, FailedSavesShowMessage7AndLeaveTheFolderAsItWas) {
  const struct {
    const char* name;
    bool readOnlyFile, readOnlyFolder, lockedByAnother;
  } cases[] = {
      {"a read-only file", true, false, false},
      {"a read-only folder", false, true, false},
      {"another program's lock", false, false, true},
  };
  for (const auto& c : cases) {
    const QString file = user(QStringLiteral("台帳.sqlite"));
    // Each case rebuilds the file in rollback-journal mode, since the previous case removed it.
    makeBooks(file, 2, false);
    MemorySheetTabs tabs;
    Document d(tabs, ui, &settings);
    ASSERT_TRUE(d.open(file)) << c.name;
    addRecord(d);
    if (c.readOnlyFile) {
      ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    }
    if (c.readOnlyFolder) {
      ASSERT_EQ(::chmod(QFile::encodeName(user()).constData(), 0555), 0);
    }
    std::optional<Connection> other;
    if (c.lockedByAnother) {
      // The second connection holds the write lock through BEGIN IMMEDIATE, with an uncommitted
      // insert, while the save is tried.
      other.emplace(file, false, false);
      other->exec(QStringLiteral("BEGIN IMMEDIATE"));
      other->exec(QStringLiteral("INSERT INTO 本 (書名) VALUES ('ほかのプログラム')"));
    }
    // Taken after the obstacle is in place, so the comparison is of what the failed save itself
    // did.
    const FolderState before = folderState(user());
    {
      // The ordinary user covers only the save, so the test's own chmod calls and checks run as
      // before.
      OrdinaryUser ordinary;
      if (!ordinary.ok()) GTEST_SKIP() << "folder permissions cannot be made to hold here";
      ui.messages.clear();
      EXPECT_FALSE(d.save()) << c.name;
    }
    EXPECT_EQ(ui.lastMessage(), 7) << c.name;
    // The message's second part is the path of the file that could not be saved.
    EXPECT_EQ(ui.messages.back().second.toText(), file) << c.name;
    EXPECT_EQ(folderState(user()), before) << c.name;
    EXPECT_TRUE(d.isOpen()) << c.name;
    EXPECT_TRUE(d.changedSinceStamp()) << c.name;
    EXPECT_EQ(count(d), 3) << c.name;
    // Once the obstacle is gone the same save goes through.
    if (other) other->exec(QStringLiteral("COMMIT"));
    other.reset();
    ::chmod(QFile::encodeName(user()).constData(), 0755);
    ::chmod(QFile::encodeName(file).constData(), 0644);
    EXPECT_TRUE(d.save()) << c.name;
    d.unload();
    QFile::remove(file);
  }
}

TEST_F(UserFilesTest, SavingKeepsPermissionsAndLinks) {
  // A private database opened through a link, saved, and saved as a layout
  // over private files of that name.
  const QString file = user(QStringLiteral("私.sqlite"));
  makeBooks(file, 2, false);
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
  const QString link = dir.filePath(QStringLiteral("近道.sqlite"));
  ASSERT_TRUE(QFile::link(file, link));
  for (const char* name : {"私2.qyp", "私2.sqlite"}) {
    QFile f(user(QString::fromUtf8(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(f.fileName()).constData(), 0600), 0);
  }
  MemorySheetTabs tabs;
  Document d(tabs, ui, &settings);
  ASSERT_TRUE(d.open(link));
  addRecord(d);
  ASSERT_TRUE(d.save());
  ASSERT_TRUE(d.saveAs(user(QStringLiteral("私2.qyp"))));
  // lstat looks at the link itself, not its target, so this checks the save did not replace the
  // link with a file.
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(link).constData(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  for (const char* name : {"私.sqlite", "私2.qyp", "私2.sqlite"}) {
    ASSERT_EQ(::stat(QFile::encodeName(user(QString::fromUtf8(name))).constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600)) << name;
  }
  // Hidden files are listed too, so no journal or temporary file may be left behind. The link
  // lives outside this folder and is not listed.
  EXPECT_EQ(QDir(user()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("私.sqlite"), QStringLiteral("私2.qyp"), QStringLiteral("私2.sqlite")}));
  d.unload();
  MemorySheetTabs tabs2;
  Document again(tabs2, ui, &settings);
  ASSERT_TRUE(again.open(file));
  // Opening the real file shows the added record, so the save through the link wrote into its
  // target.
  EXPECT_EQ(count(again), 3);
}

}  // namespace

TEST_F(UserFilesTest, ACopiedDocumentSavesIntoItsOwnDatabase) {
  // A document saved in one folder, then copied with its database to
  // another: the copy reads the database beside it, and its save writes
  // there, leaving the original document as it was.
  const QString file = user(QStringLiteral("原本.sqlite"));
  makeBooks(file, 2, false);
  {
    MemorySheetTabs tabs;
    Document d(tabs, ui, &settings);
    ASSERT_TRUE(d.open(file));
    ASSERT_TRUE(d.saveAs(user(QStringLiteral("原本.qyp"))));
  }
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("copy")));
  const QString copy = dir.filePath(QStringLiteral("copy"));
  for (const char* name : {"原本.qyp", "原本.sqlite"})
    ASSERT_TRUE(QFile::copy(user(QString::fromUtf8(name)), copy + u'/' + QString::fromUtf8(name)));
  // Taken after the copy is made, so the save of the copy must touch nothing in the first folder.
  const FolderState original = folderState(user());
  MemorySheetTabs tabs;
  Document d(tabs, ui, &settings);
  ASSERT_TRUE(d.open(copy + QStringLiteral("/原本.qyp")));
  addRecord(d);
  ASSERT_TRUE(d.save());
  d.unload();
  EXPECT_EQ(folderState(user()), original);
  MemorySheetTabs again;
  Document reopened(again, ui, &settings);
  ASSERT_TRUE(reopened.open(copy + QStringLiteral("/原本.qyp")));
  // The reopened copy holds the added record in the database beside it.
  EXPECT_EQ(count(reopened), 3);
}
