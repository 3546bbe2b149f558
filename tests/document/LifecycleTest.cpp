#include "FakeUi.h"
#include "document/Lifecycle.h"
#include "engine/Database.h"
#include "model/DocumentModel.h"
#include "support/PrintValue.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QFileInfo>

#include <unistd.h>

#include "support/MemorySettings.h"

#include <gtest/gtest.h>

using namespace qy;
using namespace qy::test;

namespace {


// Writes to a file and dates it a minute after its recorded time stamp: an
// edit made after the record, without waiting for the clock to move on.
void touch(const QString& path) {
  const QDateTime later = QFileInfo(path).lastModified().addSecs(60);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::Append));
  ASSERT_TRUE(f.write("x") == 1 && f.flush());  // before the time: writing would set it again
  ASSERT_TRUE(f.setFileTime(later, QFileDevice::FileModificationTime));
}

}  // namespace

TEST(Lifecycle, SaveChangesQuestion) {
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("QYWcopy.sqlite"));
  QFile(copy).open(QIODevice::WriteOnly);
  const QDateTime saved = workingCopyTimeStamp(copy);
  struct {
    const char* source;
    const char* layout;
    bool dirty, changed;
    int message;  // 0: no question; the answer is then `answer`
    const char* argument;
    int answer;
  } cases[] = {
      {"", "", false, false, 1, "", 1},                       // never saved: message 1, "無題"
      {"/d/a.sqlite", "", true, false, 2, "/d/a.sqlite", 1},  // layout changes a database cannot keep
      {"/d/a.sqlite", "", false, true, 1, "/d/a.sqlite", 1},
      {"/d/a.sqlite", "", false, false, 0, "", 7},
      {"/d/a.sqlite", "/d/a.qyp", true, false, 1, "/d/a.qyp", 1},
      {"/d/a.sqlite", "/d/a.qyp", false, true, 1, "/d/a.qyp", 1},
      {"/d/a.sqlite", "/d/a.qyp", false, false, 0, "", 7},
  };
  for (const auto& c : cases) {
    PropertyStore s;
    s.letInit(prop::kWorkingCopy, kDocumentId, Value(copy));
    s.letInit(prop::kSourcePath, kDocumentId, Value(QString::fromUtf8(c.source)));
    s.letInit(prop::kLayoutPath, kDocumentId, Value(QString::fromUtf8(c.layout)));
    FakeUi ui;
    const QDateTime stamp = c.changed ? saved.addSecs(-60) : workingCopyTimeStamp(copy);
    EXPECT_EQ(SaveChangesQuestion(s, stamp, c.dirty, ui), c.answer) << c.source << c.layout;
    EXPECT_EQ(ui.lastMessage(), c.message) << c.source << c.layout;
    if (c.message) {
      EXPECT_EQ(ui.messages.back().second.toText(), QString::fromUtf8(c.argument));
    }
  }
  PropertyStore gone;
  gone.letInit(prop::kWorkingCopy, kDocumentId, Value(dir.filePath(QStringLiteral("none.sqlite"))));
  FakeUi ui;
  EXPECT_EQ(SaveChangesQuestion(gone, saved, true, ui), 0);
  EXPECT_TRUE(ui.messages.empty());
}

TEST(Lifecycle, RecoveryOpensOnlyChangedCopiesThisProgramMade) {
  QTemporaryDir dir;  // outside the private folder
  MemorySettings settings;
  const auto record = [&](const QString& copy) {
    PropertyStore s;
    s.letInit(prop::kSourcePath, kDocumentId, Value(QStringLiteral("/d/") + QFileInfo(copy).fileName()));
    s.letInit(prop::kWorkingCopy, kDocumentId, Value(copy));
    RecordWorkingCopy(s, settings);
  };
  const auto replace = [&](const QString& copy, bool asLink) {
    // Something else under the recorded name, with changes the program would
    // offer to save: made beside it first, so it is never the same file.
    const QString other = dir.filePath(QFileInfo(copy).fileName());
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("planted");
    f.close();
    if (asLink) {
      ASSERT_TRUE(QFile::remove(copy));
      ASSERT_TRUE(QFile::link(other, copy));
    } else {
      ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(copy).constData()), 0);
    }
  };
  const bool root = ::geteuid() == 0;
  const struct {
    const char* name;
    std::function<void(const QString& copy)> afterRecord;
    bool restored;
    bool remains;  // the working copy (when not restored)
  } cases[] = {
      {"edited", [](const QString& copy) { touch(copy); }, true, true},
      {"edits still in the write-ahead log", [](const QString& copy) { touch(copy + QStringLiteral("-wal")); }, true, true},
      {"untouched", [](const QString&) {}, false, false},
      {"removed", [](const QString& copy) { removeWorkingCopy(copy); }, false, false},
      {"replaced by another file", [&](const QString& copy) { replace(copy, false); }, false, true},
      {"replaced by a link", [&](const QString& copy) { replace(copy, true); }, false, true},
      {"given to another user",
       [&](const QString& copy) {
         touch(copy);
         if (root) {
           ASSERT_EQ(::chown(QFile::encodeName(copy).constData(), 65534, 65534), 0);
         }
       },
       !root, true},
  };
  QMap<QString, const char*> names;
  QStringList expected;
  for (const auto& c : cases) {
    const QString copy = MakeWorkingCopyName();
    names[copy] = c.name;
    // What a killed run leaves beside an untouched copy.
    for (const char* suffix : {"-wal", "-shm"}) QFile(copy + QLatin1String(suffix)).open(QIODevice::WriteOnly);
    record(copy);
    c.afterRecord(copy);
    if (c.restored) expected << copy;
  }
  // A record of an earlier version (nothing to compare but the time), and a
  // copy outside the private folder, both with changes.
  const QString oldForm = MakeWorkingCopyName();
  names[oldForm] = "a record of an earlier version";
  settings.write(QStringLiteral("Quillory"), QStringLiteral("Backup9"),
                 QStringLiteral("\"/d/old.sqlite\",\"%1\",2020-01-01T00:00:00.000").arg(oldForm));
  const QString outside = dir.filePath(QStringLiteral("QYWoutside.sqlite"));
  QFile(outside).open(QIODevice::WriteOnly);
  names[outside] = "outside the private folder";
  record(outside);
  touch(outside);

  const auto restore = takeRecoverableWorkingCopies(settings);
  QStringList copies;
  for (const auto& r : restore) copies << r.workingCopy;
  EXPECT_EQ(copies, expected);
  ASSERT_FALSE(restore.empty());
  EXPECT_EQ(restore.front().sourcePath, QStringLiteral("/d/") + QFileInfo(expected.front()).fileName());
  EXPECT_TRUE(settings.values.isEmpty());  // every record is gone
  for (const auto& c : cases) {
    const QString copy = names.key(c.name);
    EXPECT_EQ(QFileInfo(copy).isSymLink() || QFileInfo::exists(copy), c.restored || c.remains) << c.name;
    if (!c.restored && !c.remains) {
      for (const char* suffix : {"-wal", "-shm"}) EXPECT_FALSE(QFile::exists(copy + QLatin1String(suffix))) << c.name;
    }
  }
  EXPECT_TRUE(QFile::exists(oldForm));
  EXPECT_TRUE(QFile::exists(outside));
  for (const QString& copy : names.keys()) removeWorkingCopy(copy);
}
