#include "platform/UserAccount.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace qy {

QString ownerNameFromAccount(const QString& gecos, const QString& login) {
  // The GECOS text is "full name,office,office phone,home phone,other".
  QString name = gecos.section(QLatin1Char(','), 0, 0).trimmed();
  if (name.contains(QLatin1Char('&'))) {
    QString capitalised = login;
    if (!capitalised.isEmpty()) capitalised[0] = capitalised[0].toUpper();
    name.replace(QLatin1Char('&'), capitalised);
  }
  return name.isEmpty() ? login : name;
}

QString registeredOwnerName() {
#ifdef Q_OS_UNIX
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size_t(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    return ownerNameFromAccount(QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : ""),
                                QString::fromLocal8Bit(found->pw_name ? found->pw_name : ""));
  // An account without a password entry (some containers) still has a
  // login name in the environment.
  return qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
#else
  return qEnvironmentVariable("USERNAME");
#endif
}

}  // namespace qy
