#include "platform/ViewerChannel.h"

#include "model/PrivateFolder.h"
#include "platform/LocalPeer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QRandomGenerator>

namespace qy {

namespace {

// How long one wait on the socket lasts before window messages run again.
constexpr int kSliceMs = 20;

int slice(const QDeadlineTimer& deadline) {
  return int(qBound(qint64(1), deadline.remainingTime(), qint64(kSliceMs)));
}

}  // namespace

namespace viewer {

QString programName() {
#ifdef Q_OS_WIN
  return QStringLiteral("quillory-gv.exe");
#else
  return QStringLiteral("quillory-gv");
#endif
}

}  // namespace viewer

ViewerChannel::ViewerChannel() = default;

ViewerChannel::~ViewerChannel() {
  close();
}

QString ViewerChannel::listen() {
  close();
  const QString folder = privateFolder();
  if (!isPrivateFolder(folder)) return QString();
  // Unguessable, and short: a socket's path has little room.
  const QString path = QDir(folder).filePath(QStringLiteral("gv-") +
                                             QString::number(QRandomGenerator::system()->generate64(), 36));
  auto server = std::make_unique<QLocalServer>();
  // The folder already keeps others out; the socket's own mode says so too.
  server->setSocketOptions(QLocalServer::UserAccessOption);
  server->setMaxPendingConnections(1);
  if (!server->listen(path)) return QString();
  m_server = std::move(server);
  m_path = path;
  return path;
}

std::optional<LinkError> ViewerChannel::accept(int timeoutMs, const Pump& pump) {
  if (!m_server) return linkNoAnswer();
  QDeadlineTimer deadline(timeoutMs);
  while (!m_socket) {
    if (m_server->waitForNewConnection(slice(deadline))) {
      while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(nullptr);
        std::unique_ptr<QLocalSocket> peer(socket);
        // Only a program of this user may hold the conversation.
        if (!m_socket && peerIsThisUser(peer->socketDescriptor())) m_socket = std::move(peer);
        else peer->abort();
      }
    }
    if (m_socket) break;
    if (deadline.hasExpired()) return linkNoAnswer();
    if (!pump()) return linkEscaped();
  }
  stopListening();
  // The helper greets first: whatever else is at the other end is no helper.
  while (!m_socket->canReadLine()) {
    if (m_socket->bytesAvailable() > viewer::kMaxLine || m_socket->state() != QLocalSocket::ConnectedState ||
        deadline.hasExpired()) {
      close();
      return linkNoAnswer();
    }
    m_socket->waitForReadyRead(slice(deadline));
    if (!m_socket->canReadLine() && !pump()) {
      close();
      return linkEscaped();
    }
  }
  const QByteArray hello = m_socket->readLine(viewer::kMaxLine + 1).trimmed();
  if (hello != viewer::kHello) {
    close();
    return linkNoAnswer();
  }
  return std::nullopt;
}

bool ViewerChannel::connected() const {
  return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

std::optional<LinkError> ViewerChannel::request(const QString& item, QString* value, int timeoutMs,
                                                const Pump& pump) {
  QByteArray answer;
  if (auto error = command("REQUEST", item.toUtf8(), &answer, nullptr, timeoutMs, pump)) return error;
  if (!answer.startsWith("DATA ")) return linkRefused();
  *value = QString::fromUtf8(answer.mid(5));
  return std::nullopt;
}

std::optional<LinkError> ViewerChannel::execute(const QString& text, QByteArray* picture, int timeoutMs,
                                                const Pump& pump) {
  QByteArray answer;
  if (picture) picture->clear();
  if (auto error = command("EXECUTE", text.toUtf8(), &answer, picture, timeoutMs, pump)) return error;
  if (answer != "OK") return linkRefused();
  return std::nullopt;
}

void ViewerChannel::idle(int ms, const Pump& pump) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    // Wakes early when something arrives; it is read by the next command.
    if (connected()) m_socket->waitForReadyRead(slice(deadline));
    else QThread::msleep(slice(deadline));
    if (!pump()) return;
  }
}

void ViewerChannel::close() {
  stopListening();
  if (m_socket) {
    m_socket->abort();
    m_socket.reset();
  }
  m_pictureSize = -1;
}

void ViewerChannel::stopListening() {
  if (!m_server) return;
  m_server->close();
  m_server.reset();
  // QLocalServer removes its socket file on close; a leftover is no use to
  // anyone.
  QFile::remove(m_path);
}

std::optional<LinkError> ViewerChannel::command(const QByteArray& verb, const QByteArray& text, QByteArray* answer,
                                                QByteArray* picture, int timeoutMs, const Pump& pump) {
  if (!connected()) return linkNoChannel();
  // A line feed would end the command early and make the rest a command of
  // its own.
  if (text.contains('\n') || text.contains('\r') || text.size() >= viewer::kMaxLine - 64) return linkRefused();
  const quint64 number = ++m_number;
  m_socket->write(verb + ' ' + QByteArray::number(number) + ' ' + text + '\n');
  m_socket->flush();
  QDeadlineTimer deadline(timeoutMs);
  while (true) {
    switch (readAnswer(number, answer, picture)) {
      case Read::Answer:
        return std::nullopt;
      case Read::Broken:
        // Nonsense from the helper ends the conversation: what follows it
        // cannot be trusted to be in step.
        m_socket->abort();
        return linkRefused();
      case Read::Incomplete:
        break;
    }
    if (!connected()) return linkQuit();
    if (deadline.hasExpired()) return linkTimedOut();
    m_socket->waitForReadyRead(slice(deadline));
    if (!pump()) return linkEscaped();
  }
}

ViewerChannel::Read ViewerChannel::readAnswer(quint64 number, QByteArray* answer, QByteArray* picture) {
  while (true) {
    if (m_pictureSize >= 0) {
      if (m_socket->bytesAvailable() < m_pictureSize) return Read::Incomplete;
      const QByteArray bytes = m_socket->read(m_pictureSize);
      m_pictureSize = -1;
      // A picture is followed by its command's answer line.
      if (m_pictureNumber == number && picture) *picture = bytes;
      continue;
    }
    if (!m_socket->canReadLine()) return m_socket->bytesAvailable() > viewer::kMaxLine ? Read::Broken : Read::Incomplete;
    QByteArray line = m_socket->readLine(viewer::kMaxLine + 1);
    if (!line.endsWith('\n')) return Read::Broken;
    line.chop(1);
    const qsizetype space = line.indexOf(' ');
    bool ok = false;
    const quint64 lineNumber = space > 0 ? line.left(space).toULongLong(&ok) : 0;
    if (!ok) return Read::Broken;
    const QByteArray rest = line.mid(space + 1);
    if (rest.startsWith("PICTURE ")) {
      bool sizeOk = false;
      const qint64 size = rest.mid(8).toLongLong(&sizeOk);
      if (!sizeOk || size < 0 || size > viewer::kMaxPictureBytes) return Read::Broken;
      m_pictureSize = size;
      m_pictureNumber = lineNumber;
      continue;
    }
    // An answer to a command that timed out earlier is dropped.
    if (lineNumber != number) continue;
    *answer = rest;
    return Read::Answer;
  }
}

}  // namespace qy
