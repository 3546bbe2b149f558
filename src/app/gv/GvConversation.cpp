#include "GvConversation.h"

#include "GvPicture.h"
#include "GvWindow.h"
#include "platform/LocalPeer.h"
#include "platform/ViewerChannel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>

namespace qy::gv {

GvConversation::GvConversation(GvWindow& window, QObject* parent) : QObject(parent), m_window(window) {}

GvConversation::~GvConversation() {
  if (m_reader) {
    // Reading is bounded by the readers' limits; it ends on its own.
    m_reader->wait();
    delete m_reader;
  }
}

bool GvConversation::connectTo(const QString& socketPath) {
  m_socket = new QLocalSocket(this);
  m_socket->connectToServer(socketPath);
  if (!m_socket->waitForConnected(5000) || !peerIsThisUser(m_socket->socketDescriptor())) return false;
  connect(m_socket, &QLocalSocket::readyRead, this, &GvConversation::readLines);
  connect(m_socket, &QLocalSocket::disconnected, this, &GvConversation::end);
  m_socket->write(QByteArray(viewer::kHello) + '\n');
  m_socket->flush();
  return true;
}

void GvConversation::end() {
  QCoreApplication::quit();
}

void GvConversation::readLines() {
  while (m_socket->canReadLine()) {
    QByteArray line = m_socket->readLine(viewer::kMaxLine + 1);
    if (!line.endsWith('\n')) break;
    line.chop(1);
    answer(line);
    if (m_socket->state() != QLocalSocket::ConnectedState) return;
  }
  // A line that never ends is no conversation.
  if (m_socket->bytesAvailable() > viewer::kMaxLine) {
    m_socket->abort();
    end();
  }
}

void GvConversation::reply(quint64 number, const QByteArray& text) {
  m_socket->write(QByteArray::number(number) + ' ' + text + '\n');
}

void GvConversation::answer(const QByteArray& line) {
  // "REQUEST <n> <item>" or "EXECUTE <n> <command>"; anything else means the
  // other end is not the program, and the conversation ends.
  const QList<QByteArray> parts = line.split(' ');
  bool ok = false;
  const quint64 number = parts.size() >= 3 ? parts.at(1).toULongLong(&ok) : 0;
  if (!ok) {
    m_socket->abort();
    end();
    return;
  }
  const QByteArray rest = line.mid(parts.at(0).size() + parts.at(1).size() + 2);
  if (parts.at(0) == "REQUEST") {
    if (rest.compare("DIBRequest", Qt::CaseInsensitive) == 0) reply(number, m_reader ? "DATA WAIT" : "DATA OK");
    else reply(number, "ERR unknown item");
  } else if (parts.at(0) == "EXECUTE") {
    reply(number, run(number, QString::fromUtf8(rest)));
  } else {
    m_socket->abort();
    end();
    return;
  }
  m_socket->flush();
}

QByteArray GvConversation::run(quint64 number, const QString& command) {
  static const QRegularExpression fileOpen(QStringLiteral("^FileOpen\\(\"([^\"]+)\"\\)$"),
                                           QRegularExpression::CaseInsensitiveOption);
  const QString text = command.trimmed();
  if (text.compare(QLatin1String("IconGV(ON)"), Qt::CaseInsensitive) == 0) {
    m_window.showMinimized();
    return "OK";
  }
  if (text.compare(QLatin1String("IconGV(OFF)"), Qt::CaseInsensitive) == 0) {
    m_window.showNormal();
    return "OK";
  }
  if (text.compare(QLatin1String("ExitGV()"), Qt::CaseInsensitive) == 0) {
    QMetaObject::invokeMethod(this, &GvConversation::end, Qt::QueuedConnection);
    return "OK";
  }
  // The commands below wait for the picture being read.
  if (m_reader) return "ERR busy";
  if (const QRegularExpressionMatch m = fileOpen.match(text); m.hasMatch()) {
    startReading(m.captured(1));
    return "OK";
  }
  if (text.compare(QLatin1String("ClipCopyViewImage()"), Qt::CaseInsensitive) == 0) {
    const QImage& shown = m_window.picture();
    // No picture shown (the file could not be read): nothing is sent.
    if (shown.isNull()) return "OK";
    // The program makes thumbnails of it: a smaller copy serves.
    QImage copy = shown;
    if (copy.width() > viewer::kMaxPictureSide || copy.height() > viewer::kMaxPictureSide)
      copy = copy.scaled(viewer::kMaxPictureSide, viewer::kMaxPictureSide, Qt::KeepAspectRatio,
                         Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!copy.save(&buffer, "PNG") || png.size() > viewer::kMaxPictureBytes) return "OK";
    m_socket->write(QByteArray::number(number) + " PICTURE " + QByteArray::number(png.size()) + '\n');
    m_socket->write(png);
    return "OK";
  }
  return "ERR unknown command";
}

void GvConversation::startReading(const QString& path) {
  m_readPath = path;
  m_read = QImage();
  m_reader = QThread::create([this, path] { m_read = readPicture(path); });
  connect(m_reader, &QThread::finished, this, [this] {
    m_reader->deleteLater();
    m_reader = nullptr;
    // A file that cannot be read leaves nothing shown, so no picture goes
    // back for it.
    m_window.setPicture(m_read, m_readPath);
    m_read = QImage();
  });
  m_reader->start();
}

}  // namespace qy::gv
