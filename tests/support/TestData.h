// Where the corpus of real files is: QUILLORY_TESTDATA (set by ctest), else
// ../shared/testdata beside the source tree.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace qy::test {

inline QString testData(const QString& relative = QString()) {
  const QByteArray env = qgetenv("QUILLORY_TESTDATA");
  const QString root = env.isEmpty()
                           ? QFileInfo(QString::fromLocal8Bit(__FILE__)).dir().filePath(QStringLiteral("../../../shared/testdata"))
                           : QString::fromLocal8Bit(env);
  return relative.isEmpty() ? QDir::cleanPath(root) : QDir(root).filePath(relative);
}

}  // namespace qy::test
