// Tests of what a read-only folder refuses. The administrator writes into
// any folder whatever its permissions, so where the tests run as root the
// calling thread sets that right aside while an OrdinaryUser lives (it is
// taken back afterwards); elsewhere nothing needs doing.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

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

}  // namespace qy::test
