// A helper program of our own run under limits of address space and
// processor time, whose standard output is read through a pipe (its input
// and its error output go to /dev/null). It is started with an argument
// list, never through a shell. Plain POSIX rather than QProcess, so that the
// thread that reads may be another than the one that started it (imports
// read their source on a thread of their own); one thread at a time.
// Destroying it kills and reaps the process if it still runs.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

namespace qy {

class HelperProcess {
 public:
  // Core files are never written; each 0 leaves a limit as inherited.
  struct Limits {
    quint64 addressSpaceBytes = 0;
    quint64 processorSeconds = 0;
    bool writesFiles = false;  // false: no file may grow (a pipe still may)
  };

  HelperProcess() = default;
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Starts `program` with `arguments` (argv[1] on) and the environment of
  // this process plus `environment` ("NAME=value" each). False when it
  // cannot be started; errorString() says why.
  bool start(const QString& program, const QList<QByteArray>& arguments, const Limits& limits,
             const QList<QByteArray>& environment = {});

  enum class Read { Data, End, Quiet };
  // Appends what the program has written, up to `most` bytes, to `out`:
  // Data when there was some, End when its output is closed, Quiet when
  // nothing came within `timeoutMs`.
  Read read(QByteArray& out, qint64 most, int timeoutMs);

  // Waits at most `timeoutMs` for the program to end; true once it has.
  bool waitForExit(int timeoutMs);
  // Ends it at once (SIGKILL) and reaps it.
  void kill();

  bool crashed() const { return m_crashed; }  // ended by a signal
  int exitCode() const { return m_exitCode; }
  QString errorString() const { return m_error; }

 private:
  bool reap(bool block);

  pid_t m_pid = -1;
  int m_output = -1;
  bool m_crashed = false;
  int m_exitCode = -1;
  QString m_error;
};

}  // namespace qy
