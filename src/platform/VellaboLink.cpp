#include "platform/VellaboLink.h"

#include "model/PrivateFolder.h"
#include "platform/LocalPeer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <unistd.h>

namespace qy {

namespace {

constexpr qsizetype kMaxLine = 64 * 1024;
int g_timeoutMs = 5000;

}  // namespace

VellaboLink::VellaboLink(int sheetId, QObject* parent) : QObject(parent), m_sheetId(sheetId) {}

VellaboLink::~VellaboLink() {
  close();
}

bool VellaboLink::linked() const {
  return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

QString VellaboLink::folder() {
  return privateFolder();
}

QString VellaboLink::socketPath(const QString& topic) {
  return QDir(folder()).filePath(QStringLiteral("vellabo-%1-%2").arg(::geteuid()).arg(topic));
}

int VellaboLink::timeoutMs() {
  return g_timeoutMs;
}

void VellaboLink::setTimeoutMs(int ms) {
  g_timeoutMs = ms;
}

std::optional<LinkError> VellaboLink::open(const QString& topic) {
  close();
  const QString path = socketPath(topic);
  QDeadlineTimer deadline(g_timeoutMs);
  // The editor was just started: its socket comes when it is ready.
  auto socket = std::make_unique<QLocalSocket>();
  while (true) {
    socket->connectToServer(path);
    if (socket->waitForConnected(int(qBound(qint64(1), deadline.remainingTime(), qint64(200))))) break;
    socket->abort();
    if (deadline.hasExpired()) return linkNoAnswer();
    QThread::msleep(50);
  }
  // Someone else's socket under the name gets nothing from this program,
  // not even the name of a file.
  if (!peerIsThisUser(socket->socketDescriptor())) return linkNoAnswer();
  m_socket = socket.release();
  m_socket->setParent(this);
  connect(m_socket, &QLocalSocket::readyRead, this, &VellaboLink::readArrived);
  connect(m_socket, &QLocalSocket::disconnected, this, &VellaboLink::lost);
  if (auto error = command("LINK State", nullptr)) {
    close();
    return error;
  }
  return std::nullopt;
}

std::optional<LinkError> VellaboLink::execute(const QString& text) {
  return command("EXECUTE " + text.toUtf8(), nullptr);
}

std::optional<LinkError> VellaboLink::poke(const QString& item, const QString& value) {
  return command("POKE " + item.toUtf8() + ' ' + value.toUtf8(), nullptr);
}

std::optional<QString> VellaboLink::request(const QString& item, LinkError* error) {
  QByteArray answer;
  if (auto failed = command("REQUEST " + item.toUtf8(), &answer)) {
    if (error) *error = *failed;
    return std::nullopt;
  }
  return QString::fromUtf8(answer);
}

void VellaboLink::close() {
  m_announced.clear();
  if (!m_socket) return;
  QLocalSocket* socket = m_socket;
  m_socket = nullptr;
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

std::optional<LinkError> VellaboLink::command(const QByteArray& line, QByteArray* data) {
  if (!linked()) return linkNoChannel();
  // A line feed in an item or a value would end the line early and make the
  // rest a command of its own.
  if (line.contains('\n') || line.size() >= kMaxLine) return linkRefused();
  m_socket->write(line + '\n');
  m_waiting = true;
  QByteArray answer;
  QDeadlineTimer deadline(g_timeoutMs);
  std::optional<LinkError> error;
  while (!takeLines(&answer)) {
    if (!linked()) {
      error = linkQuit();
      break;
    }
    if (deadline.hasExpired() || !m_socket->waitForReadyRead(int(qMax(qint64(1), deadline.remainingTime())))) {
      error = linked() ? linkTimedOut() : linkQuit();
      break;
    }
  }
  m_waiting = false;
  // Announcements met while waiting are handled once this call is over.
  if (!m_announced.empty()) QMetaObject::invokeMethod(this, &VellaboLink::dispatch, Qt::QueuedConnection);
  if (error) return error;
  if (data && answer.startsWith("DATA ")) {
    *data = answer.mid(5);
    return std::nullopt;
  }
  if (!data && answer == "OK") return std::nullopt;
  return linkRefused();
}

bool VellaboLink::takeLines(QByteArray* answer) {
  if (!m_socket) return false;
  while (m_socket->canReadLine()) {
    QByteArray line = m_socket->readLine(kMaxLine + 1);
    line.chop(1);
    if (line.startsWith("ADVISE ")) {
      m_announced.push_back(QString::fromUtf8(line.mid(7)));
    } else if (answer) {
      *answer = line;
      return true;
    }
    // An answer nobody waits for (one that came too late) is dropped.
  }
  // A line that never ends is no conversation.
  if (m_socket->bytesAvailable() > kMaxLine) m_socket->abort();
  return false;
}

void VellaboLink::readArrived() {
  if (m_waiting) return;
  takeLines(nullptr);
  dispatch();
}

void VellaboLink::dispatch() {
  if (m_waiting || m_dispatching) return;
  m_dispatching = true;
  QPointer<VellaboLink> self(this);
  while (!m_announced.empty() && linked()) {
    const QString item = m_announced.front();
    m_announced.erase(m_announced.begin());
    Q_EMIT notified(item);
    if (!self) return;
  }
  m_dispatching = false;
}

void VellaboLink::lost() {
  // Met inside a wait as well: whoever listens hears of it afterwards.
  QMetaObject::invokeMethod(this, &VellaboLink::closed, Qt::QueuedConnection);
}

}  // namespace qy
