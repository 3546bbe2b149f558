#include "document/ServerLogin.h"

#include "engine/server/ServerConnection.h"
#include "engine/server/ServerError.h"

#include <QHash>
#include <QMutex>

namespace qy {

namespace {

// Passwords accepted this session, by server, database and user: never
// written anywhere.
struct SessionPasswords {
  QMutex mutex;
  QHash<QString, QString> byServer;
};

SessionPasswords& session() {
  static SessionPasswords s;
  return s;
}

// Who logs in where: the address without its table and options, which do
// not change the password.
QString loginKey(const ServerAddress& a) {
  return QStringList{a.user, a.host, QString::number(a.port), a.database}.join(QChar(0));
}

std::optional<QString> remembered(const QString& key) {
  QMutexLocker lock(&session().mutex);
  const auto it = session().byServer.constFind(key);
  if (it == session().byServer.constEnd()) return std::nullopt;
  return *it;
}

void remember(const QString& key, const std::optional<QString>& password) {
  QMutexLocker lock(&session().mutex);
  if (password)
    session().byServer.insert(key, *password);
  else
    session().byServer.remove(key);
}

bool isLoginFailure(const ServerError& e) {
  return e.code() == Err::ServerPasswordRequired || e.code() == Err::ServerLoginRefused;
}

}  // namespace

std::unique_ptr<ServerConnection> connectToServer(const ServerAddress& address, const PasswordPrompt& prompt,
                                                  const QString& given) {
  const QString key = loginKey(address);
  // The first try: a password handed over, one typed earlier this session,
  // or none (libpq then reads ~/.pgpass, or the server needs none).
  std::optional<QString> password = given.isEmpty() ? remembered(key) : std::optional<QString>(given);
  bool refused = false;
  for (;;) {
    try {
      auto connection = std::make_unique<ServerConnection>(address, password.value_or(QString()));
      if (password) remember(key, password);
      return connection;
    } catch (const ServerError& e) {
      if (!isLoginFailure(e)) throw;
      // A password of ours that was refused is not tried again; one from
      // ~/.pgpass is libpq's, and the typed one takes its place.
      refused = e.code() == Err::ServerLoginRefused;
      if (password) remember(key, std::nullopt);
    }
    password = prompt ? prompt(address, refused) : std::nullopt;
    if (!password) return nullptr;
  }
}

QString sessionServerPassword(const ServerAddress& address) { return remembered(loginKey(address)).value_or(QString()); }

void forgetServerPasswords() {
  QMutexLocker lock(&session().mutex);
  session().byServer.clear();
}

}  // namespace qy
