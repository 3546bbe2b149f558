// What the benchmarks that run the sqlite3 shell beside our code share: the
// shell program given a script, timings and medians.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qy::bench {

inline const QString kShell = QStringLiteral("/usr/bin/sqlite3");

inline double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

template <class Work>
double msOf(Work&& work) {
  QElapsedTimer t;
  t.start();
  work();
  return msSince(t);
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The value below which the fraction `q` of the times lie (0.95: the 95th
// percentile).
inline double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(double(v.size()) * q))];
}

[[noreturn]] inline void fail(const QString& what) {
  std::fprintf(stderr, "%s\n", qPrintable(what));
  std::exit(2);
}

// The script run by the sqlite3 program on the file, in one transaction,
// timed from the program's start to its exit; what it prints goes to `out`.
inline double shellMs(const QString& path, const QString& script, QByteArray* out = nullptr) {
  QProcess p;
  QElapsedTimer t;
  t.start();
  p.start(kShell, {QStringLiteral("-batch"), QStringLiteral("-bail"), path});
  p.write((QStringLiteral("BEGIN;\n") + script + QStringLiteral("COMMIT;\n")).toUtf8());
  p.closeWriteChannel();
  p.waitForFinished(-1);
  const double ms = msSince(t);
  const QByteArray errors = p.readAllStandardError();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !errors.isEmpty())
    fail(QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(errors) + QStringLiteral("\n") + script);
  if (out) *out = p.readAllStandardOutput();
  return ms;
}

// One statement given to the sqlite3 program as an argument, its rows thrown
// away, timed from the program's start to its exit.
inline double shellQueryMs(const QString& path, const QString& sql) {
  return msOf([&] {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(kShell, {QStringLiteral("-batch"), path, sql});
    p.waitForFinished(-1);
  });
}

}  // namespace qy::bench
