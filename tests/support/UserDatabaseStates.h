// A user's database file in each state the program may find it in, for the
// tests of what reading it leaves behind.
#pragma once

#include "engine/Sqlite.h"
#include "support/FolderState.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace qy::test {

struct UserDatabaseState {
  QString name;    // the file's name in the folder
  qint64 rows;     // the rows a reader sees in its table
  bool inPlace;    // SQLite reads it where it is without writing beside it
};

struct UserDatabaseStates {
  std::vector<UserDatabaseState> states;
  std::unique_ptr<Connection> other;  // the other program keeping "open.sqlite" open
};

// Makes, in `folder`, with `make(path, rows, wal)` making a database whose
// table `table` has `rows` texts in its column `column`:
//   rollback.sqlite  3 rows, rollback-journal mode
//   wal.sqlite       3 rows, write-ahead log mode, closed
//   open.sqlite      the same, kept open by another program with a fourth row
//                    committed in its log
//   crashed.sqlite   200 rows, rollback-journal mode, left by a writer that
//                    died in the middle of a transaction: changed pages
//                    already in the file and the journal that undoes them
// `scratch` is a folder for the file the crash is made from.
inline UserDatabaseStates makeUserDatabaseStates(const QString& folder, const QString& scratch,
                                                 const std::function<void(const QString&, int, bool)>& make,
                                                 const QString& table, const QString& column) {
  const QDir dir(folder);
  UserDatabaseStates made;
  make(dir.filePath(QStringLiteral("rollback.sqlite")), 3, false);
  make(dir.filePath(QStringLiteral("wal.sqlite")), 3, true);
  make(dir.filePath(QStringLiteral("open.sqlite")), 3, true);
  made.other = std::make_unique<Connection>(dir.filePath(QStringLiteral("open.sqlite")), false, false);
  made.other->exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
  made.other->exec(QStringLiteral("INSERT INTO %1 (%2) VALUES ('in the log')").arg(table, column));
  EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("open.sqlite-wal"))).size(), 0);

  const QString original = QDir(scratch).filePath(QStringLiteral("before-crash.sqlite"));
  const QString crashed = dir.filePath(QStringLiteral("crashed.sqlite"));
  make(original, 200, false);
  {
    Connection writer(original, false, false);
    writer.exec(QStringLiteral("PRAGMA cache_size = 10"));  // pages spill into the file before the commit
    writer.exec(QStringLiteral("BEGIN"));
    writer.exec(QStringLiteral("UPDATE %1 SET %2 = %2 || hex(randomblob(1500))").arg(table, column));
    EXPECT_TRUE(QFile::copy(original, crashed));
    EXPECT_TRUE(QFile::copy(original + QStringLiteral("-journal"), crashed + QStringLiteral("-journal")));
    writer.exec(QStringLiteral("ROLLBACK"));
  }
  EXPECT_NE(fileBytes(crashed), fileBytes(original)) << "the change never reached the file";

  made.states = {{QStringLiteral("rollback.sqlite"), 3, true},
                 {QStringLiteral("wal.sqlite"), 3, true},
                 {QStringLiteral("open.sqlite"), 4, false},
                 {QStringLiteral("crashed.sqlite"), 200, false}};
  return made;
}

}  // namespace qy::test
