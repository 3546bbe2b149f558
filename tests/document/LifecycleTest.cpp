#include "FakeUi.h"
#include "document/Lifecycle.h"
#include "engine/Database.h"
#include "model/DocumentModel.h"
#include "support/PrintValue.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

#include "support/MemorySettings.h"

#include <gtest/gtest.h>

using namespace qy;
using namespace qy::test;

namespace {


void touch(const QString& path) {
  QThread::msleep(20);  // a later time stamp than the one recorded
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("x");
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
    s.letInit(prop::kWorkingCopy, 1, Value(copy));
    s.letInit(prop::kSourcePath, 1, Value(QString::fromUtf8(c.source)));
    s.letInit(prop::kLayoutPath, 1, Value(QString::fromUtf8(c.layout)));
    FakeUi ui;
    const QDateTime stamp = c.changed ? saved.addSecs(-60) : workingCopyTimeStamp(copy);
    EXPECT_EQ(SaveChangesQuestion(s, stamp, c.dirty, ui), c.answer) << c.source << c.layout;
    EXPECT_EQ(ui.lastMessage(), c.message) << c.source << c.layout;
    if (c.message) {
      EXPECT_EQ(ui.messages.back().second.toText(), QString::fromUtf8(c.argument));
    }
  }
  PropertyStore gone;
  gone.letInit(prop::kWorkingCopy, 1, Value(dir.filePath(QStringLiteral("none.sqlite"))));
  FakeUi ui;
  EXPECT_EQ(SaveChangesQuestion(gone, saved, true, ui), 0);
  EXPECT_TRUE(ui.messages.empty());
}

TEST(Lifecycle, RecoveryTakesChangedWorkingCopiesAndForgetsTheRest) {
  QTemporaryDir dir;
  MemorySettings settings;
  const auto record = [&](const QString& name) {
    const QString copy = dir.filePath(name);
    QFile(copy).open(QIODevice::WriteOnly);
    PropertyStore s;
    s.letInit(prop::kSourcePath, 1, Value(QStringLiteral("/d/") + name));
    s.letInit(prop::kWorkingCopy, 1, Value(copy));
    RecordWorkingCopy(s, settings);
    return copy;
  };
  const QString edited = record(QStringLiteral("QYWedited.sqlite"));
  record(QStringLiteral("QYWuntouched.sqlite"));
  const QString removed = record(QStringLiteral("QYWremoved.sqlite"));
  const QString logged = record(QStringLiteral("QYWlogged.sqlite"));
  touch(edited);
  QFile::remove(removed);
  touch(logged + QStringLiteral("-wal"));  // edits still in the write-ahead log
  const auto restore = takeRecoverableWorkingCopies(settings);
  QStringList copies;
  for (const auto& r : restore) copies << r.workingCopy;
  EXPECT_EQ(copies, (QStringList{edited, logged}));
  EXPECT_EQ(restore.front().sourcePath, QStringLiteral("/d/QYWedited.sqlite"));
  EXPECT_TRUE(settings.values.isEmpty());  // every record is gone
}
