/*
 * Runs a program through fork and execve under resource limits, reads its standard output through
 * a pipe with poll and a deadline, and collects its end with waitpid. start builds argv and envp
 * before forking and learns whether execve failed through a second, close-on-exec pipe: end of
 * file means the exec happened, an int means it failed with that errno. read, waitForExit and kill
 * share m_pid and m_output. reap records how the process ended and sets m_pid to -1, so later
 * waits and kills return at once.
 */
#include "engine/drivers/HelperProcess.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace qy {

namespace {

// A monotonic clock, so deadlines do not move when the wall clock is changed.
qint64 nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

QString errnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// In the child between fork and exec, where only async-signal-safe calls
// may be made.
void setLimit(int resource, rlim_t value) {
  rlimit l{};
  if (getrlimit(resource, &l) != 0) return;
  // Soft and hard limit both become the smaller of the current hard limit and `value`, so the
  // program cannot raise them again. With an unlimited hard limit and 4 GiB asked, both become 4
  // GiB.
  l.rlim_cur = l.rlim_max = std::min(l.rlim_max, value);
  setrlimit(resource, &l);
}

}  // namespace

HelperProcess::~HelperProcess() { kill(); }

bool HelperProcess::start(const QString& program, const QList<QByteArray>& arguments, const Limits& limits,
                          const QList<QByteArray>& environment) {
  // Everything the child needs is made before the fork.
  std::vector<QByteArray> argStore{QFile::encodeName(program)};
  argStore.insert(argStore.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (QByteArray& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<QByteArray> envStore(environment.begin(), environment.end());
  std::vector<char*> envp;
  // An inherited entry is dropped when a given entry has the same name up to '='. With inherited
  // "LANG=x" (eq 4), "LANG=C" replaces it, while "LANGUAGE=y" has 'U' at index 4 and does not.
  // Entries with no '=' or a leading '=' are always kept.
  for (char** e = environ; e && *e; ++e) {
    const QByteArrayView entry(*e);
    const qsizetype eq = entry.indexOf('=');
    const bool replaced = std::any_of(envStore.begin(), envStore.end(), [&](const QByteArray& mine) {
      return eq > 0 && mine.size() > eq && mine[eq] == '=' && QByteArrayView(mine).first(eq) == entry.first(eq);
    });
    if (!replaced) envp.push_back(*e);
  }
  for (QByteArray& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  int output[2], failure[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    m_error = errnoText(errno);
    return false;
  }
  if (pipe2(failure, O_CLOEXEC) != 0) {
    m_error = errnoText(errno);
    ::close(output[0]);
    ::close(output[1]);
    return false;
  }
  // If /dev/null cannot be opened no fork happens, and errno from open becomes the error.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  // The limits are copied into locals before the fork, so the child reads only its own stack.
  const rlim_t addressSpace = limits.addressSpaceBytes, seconds = limits.processorSeconds;
  const bool writesFiles = limits.writesFiles;

  const pid_t pid = null < 0 ? -1 : fork();
  if (pid == 0) {
    if (seconds) setLimit(RLIMIT_CPU, seconds);
    setLimit(RLIMIT_CORE, 0);
    if (!writesFiles) setLimit(RLIMIT_FSIZE, 0);
    dup2(null, STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // No descriptor of this process but the failure pipe (closed by exec).
    close_range(3, unsigned(failure[1]) - 1, 0);
    close_range(unsigned(failure[1]) + 1, ~0u, 0);
    sigset_t none;
    sigemptyset(&none);
    // exec keeps the signal mask and ignored signals, so both are reset here rather than inherited
    // from this process.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, nullptr);
    // The address space is limited last: until the exec this is still the
    // parent's program, whose runtime (a sanitizer's) may map memory.
    if (addressSpace) setLimit(RLIMIT_AS, addressSpace);
    // argv[0] is used as a path, with no PATH search.
    execve(argv[0], argv.data(), envp.data());
    const int e = errno;
    [[maybe_unused]] const ssize_t n = write(failure[1], &e, sizeof e);
    _exit(127);
  }
  // errno is saved before the close calls can change it.
  const int forkError = errno;
  ::close(output[1]);
  ::close(failure[1]);
  if (null >= 0) ::close(null);
  if (pid < 0) {
    m_error = errnoText(forkError);
    ::close(output[0]);
    ::close(failure[0]);
    return false;
  }
  m_pid = pid;
  int e = 0;
  ssize_t n;
  // Blocks until exec closes the pipe (0 bytes) or the child writes its errno. Only a whole int
  // counts as a failed exec.
  do n = ::read(failure[0], &e, sizeof e);
  while (n < 0 && errno == EINTR);
  ::close(failure[0]);
  if (n == sizeof e) {
    // The child exits at once with 127, so a blocking wait is short.
    reap(true);
    ::close(output[0]);
    m_error = errnoText(e);
    return false;
  }
  m_output = output[0];
  return true;
}

HelperProcess::Read HelperProcess::read(QByteArray& out, qint64 most, int timeoutMs) {
  if (m_output < 0) return Read::End;
  const qint64 deadline = nowMs() + timeoutMs;
  for (;;) {
    pollfd p{m_output, POLLIN, 0};
    // The remaining time is recomputed on each pass, so retries after EINTR do not extend the
    // deadline. A passed deadline becomes 0, a poll that returns at once.
    const int ready = poll(&p, 1, int(std::max<qint64>(0, deadline - nowMs())));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Read::Quiet;
    const qsizetype was = out.size();
    // out grows by `most` and is cut back to what was read. End of file or an error closes the
    // pipe and gives End.
    out.resize(was + most);
    ssize_t n;
    do n = ::read(m_output, out.data() + was, size_t(most));
    while (n < 0 && errno == EINTR);
    out.resize(was + std::max<qsizetype>(n, 0));
    if (n > 0) return Read::Data;
    ::close(m_output);
    m_output = -1;
    return Read::End;
  }
}

bool HelperProcess::reap(bool block) {
  if (m_pid < 0) return true;
  int status = 0;
  pid_t r;
  do r = waitpid(m_pid, &status, block ? 0 : WNOHANG);
  while (r < 0 && errno == EINTR);
  // r is 0 only with WNOHANG while the program still runs.
  if (r == 0) return false;
  if (r == m_pid) {
    m_crashed = WIFSIGNALED(status);
    // A program ended by a signal has exit code -1.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else {
    // Reaped by someone else (SIGCHLD ignored): ended, how is not known.
    m_crashed = false;
    m_exitCode = 0;
  }
  m_pid = -1;
  return true;
}

bool HelperProcess::waitForExit(int timeoutMs) {
  const qint64 deadline = nowMs() + timeoutMs;
  while (!reap(false)) {
    if (nowMs() >= deadline) return false;
    // poll with no descriptors serves as a 2 ms sleep.
    poll(nullptr, 0, 2);
  }
  return true;
}

void HelperProcess::kill() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    // SIGKILL cannot be caught, so the blocking reap returns once the process has died.
    reap(true);
  }
  if (m_output >= 0) {
    ::close(m_output);
    m_output = -1;
  }
}

}  // namespace qy
