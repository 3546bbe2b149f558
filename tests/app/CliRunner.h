// Runs quillory-cli as a user does and collects what it says.
#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace qy::test {

struct CliRun {
  int exitCode = -1;
  QByteArray out, err;
};

inline CliRun cli(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(QUILLORY_CLI), args);
  EXPECT_TRUE(p.waitForFinished(30000));
  CliRun r;
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;  // a crash is never an exit code
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace qy::test
