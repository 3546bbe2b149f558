// Helpers the tests of the spreadsheet and database drivers share: where the
// sample files are, reading a whole table, and damaged copies of a file.
#pragma once

#include "engine/EngineError.h"
#include "DriverTestSupport.h"
#include "engine/drivers/Driver.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qy {
inline void PrintTo(const ForeignColumn& c, std::ostream* os) {
  *os << c.name.toStdString() << " " << c.type << "/" << c.size;
}
}  // namespace qy

namespace qy::testing {

using test::testData;
using test::testDataFiles;
using TableContents = test::Table;
using test::readTable;

inline QStringList tablesOf(const QString& connect) {
  const ConnectString c = ConnectString::parse(connect);
  return driverFor(c).tableNames(c);
}

// Reads every table of a file: either every table reads to its end, or the
// file is refused with one of the errors a damaged file gives. Returns the
// number of rows read, or -1 when the file was refused.
inline long readEverything(const QString& connect) {
  try {
    long rows = 0;
    for (const QString& t : tablesOf(connect)) rows += long(readTable(connect, t).rows.size());
    return rows;
  } catch (const EngineError& e) {
    EXPECT_TRUE(e.number() == 3274 || e.number() == 3343 || e.number() == 3011) << e.number() << " "
                                                                                   << e.description().toStdString();
    EXPECT_FALSE(e.description().isEmpty());
    return -1;
  }
}

// A copy of the first `size` bytes of a file, in `dir`, under the same name.
inline QString truncatedCopy(const QString& path, qint64 size, const QTemporaryDir& dir) {
  QFile in(path);
  EXPECT_TRUE(in.open(QIODevice::ReadOnly));
  const QString out = dir.filePath(QFileInfo(path).fileName());
  QFile f(out);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(in.read(size));
  return out;
}

inline QString writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  return path;
}

}  // namespace qy::testing
