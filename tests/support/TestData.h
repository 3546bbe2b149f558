// Where the tests find the files they do not make themselves, for every test
// program (the GoogleTest ones, the windows' tests and the fuzz replay):
//
// - the corpus of real files: QUILLORY_TESTDATA (set by ctest), else
//   ../shared/testdata beside the source tree;
// - the tests' own source folder (tests/, for files kept beside the tests):
//   QUILLORY_TEST_SOURCE (set by ctest), else the folder above this header.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace qy::test {

namespace detail {

inline QString underRoot(const char* variable, const QString& fallback, const QString& relative) {
  const QByteArray env = qgetenv(variable);
  const QString root = env.isEmpty() ? QFileInfo(QString::fromLocal8Bit(__FILE__)).dir().filePath(fallback)
                                     : QString::fromLocal8Bit(env);
  return relative.isEmpty() ? QDir::cleanPath(root) : QDir(root).filePath(relative);
}

}  // namespace detail

// A file or folder of the corpus ("csv/japanpost_13TOKYO.CSV"); the corpus
// folder itself without an argument.
inline QString testData(const QString& relative = QString()) {
  return detail::underRoot("QUILLORY_TESTDATA", QStringLiteral("../../../shared/testdata"), relative);
}

// The files of one corpus folder ("mdb"), as full paths in name order.
inline QStringList testDataFiles(const QString& folder) {
  const QDir dir(testData(folder));
  QStringList out;
  for (const QString& f : dir.entryList(QDir::Files, QDir::Name)) out << dir.filePath(f);
  return out;
}

// A file or folder under tests/ ("engine/sql"); tests/ itself without an
// argument.
inline QString testSource(const QString& relative = QString()) {
  return detail::underRoot("QUILLORY_TEST_SOURCE", QStringLiteral(".."), relative);
}

}  // namespace qy::test
