// Tests of what a read-only folder refuses. The administrator writes into
// any folder whatever its permissions, so where the tests run as root the
// calling thread sets that right aside while an OrdinaryUser lives (it is
// taken back afterwards); elsewhere nothing needs doing.
//
// Tests of what another local user can do run an AnotherUser: a child
// process that has become "nobody".
#pragma once

#include <linux/capability.h>
#include <signal.h>
#include <grp.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace qy::test {

class OrdinaryUser {
 public:
  OrdinaryUser() {
    if (::geteuid() != 0) {
      m_ok = true;
      return;
    }
    if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
    __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
    lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    m_ok = m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
  }
  ~OrdinaryUser() {
    if (m_lowered) ::syscall(SYS_capset, &m_header, m_saved);
  }
  OrdinaryUser(const OrdinaryUser&) = delete;
  OrdinaryUser& operator=(const OrdinaryUser&) = delete;

  // Whether folder permissions now hold for this thread.
  bool ok() const { return m_ok; }

 private:
  __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct m_saved[2]{};
  bool m_ok = false;
  bool m_lowered = false;
};

// A forked child that drops to the user "nobody" and ends with what `work`
// returns (99 when it could not change user). Only the administrator can
// become another user: elsewhere nothing is started (started() is false) and
// the test is skipped. The parent may run threads, so `work` keeps to plain
// system calls.
class AnotherUser {
 public:
  static constexpr uid_t kUid = 65534;

  explicit AnotherUser(const std::function<int()>& work) {
    if (::geteuid() != 0) return;
    m_pid = ::fork();
    if (m_pid != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kUid, kUid, kUid) != 0 || ::setresuid(kUid, kUid, kUid) != 0)
      ::_exit(99);
    ::_exit(work());
  }
  ~AnotherUser() {
    if (m_pid > 0 && !finished()) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  AnotherUser(const AnotherUser&) = delete;
  AnotherUser& operator=(const AnotherUser&) = delete;

  bool started() const { return m_pid > 0; }
  // Whether the child has ended (without waiting); its exit code is then in
  // exitCode(), -1 when it did not exit normally.
  bool finished() {
    if (m_pid <= 0 || m_done) return true;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_done = true;
    m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }
  int exitCode() const { return m_exit; }

 private:
  pid_t m_pid = -1;
  bool m_done = false;
  int m_exit = -1;
};

}  // namespace qy::test
