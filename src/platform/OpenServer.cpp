#include "platform/OpenServer.h"

#include "model/PrivateFolder.h"
#include "platform/LocalPeer.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

namespace qy {

namespace {

constexpr qsizetype kMaxCommand = 64 * 1024;

}  // namespace

OpenServer::OpenServer(QObject* parent) : QObject(parent) {}

OpenServer::~OpenServer() = default;

QString OpenServer::serverName() { return QDir(privateFolder()).filePath(QStringLiteral("Quillory.socket")); }

std::optional<QString> OpenServer::parseOpenCommand(const QString& text) {
  // In upper case the text must read ?OPEN("*")? (any one character around
  // it); the path is what stands between the first two double quotes.
  static const QRegularExpression pattern(QStringLiteral("^.OPEN\\(\".*\"\\).$"),
                                          QRegularExpression::DotMatchesEverythingOption);
  if (!pattern.match(text.toUpper()).hasMatch()) return std::nullopt;
  const qsizetype first = text.indexOf(u'"');
  const qsizetype second = text.indexOf(u'"', first + 1);
  const QString path = text.mid(first + 1, second - first - 1);
  // An empty path would put up the open dialog at another program's word; a
  // relative one would be taken from this program's folder, not the
  // sender's, and might name another file.
  if (path.isEmpty() || QDir::isRelativePath(path) || path.contains(QLatin1Char('\n')) ||
      path.contains(QLatin1Char('\0')))
    return std::nullopt;
  return path;
}

QString OpenServer::openCommand(const QString& path) { return QStringLiteral("[open(\"") + path + QStringLiteral("\")]"); }

bool OpenServer::listen(const QString& name) {
  // Another instance that answers keeps the name (listening with access
  // options would silently take the name over); a dead socket is removed.
  {
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) return false;
  }
  QLocalServer::removeServer(name);
  delete m_server;
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(name)) return false;
  connect(m_server, &QLocalServer::newConnection, this, &OpenServer::serve);
  return true;
}

void OpenServer::serve() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    if (!peerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxCommand) socket->abort();
        return;
      }
      const QString text = QString::fromUtf8(socket->readLine(kMaxCommand)).chopped(1);
      const auto path = parseOpenCommand(text);
      socket->write(path ? "OK\n" : "ERR\n");
      socket->flush();
      socket->disconnectFromServer();
      if (path) Q_EMIT openRequested(*path);
    });
  }
}

bool sendOpenCommand(const QString& path, int timeoutMs, const QString& name) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(timeoutMs) || !peerIsThisUser(socket.socketDescriptor())) return false;
  socket.write(OpenServer::openCommand(path).toUtf8() + '\n');
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  while (!socket.canReadLine())
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  return socket.readLine() == "OK\n";
}

}  // namespace qy
