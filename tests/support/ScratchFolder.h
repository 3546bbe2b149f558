// A folder of the test's own that files are written into.
#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qy::test {

struct ScratchFolder {
  QTemporaryDir dir;
  // Writes the bytes as the file `name` in the folder; returns its path.
  QString write(const QByteArray& bytes, const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
};

}  // namespace qy::test
