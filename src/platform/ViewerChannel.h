// ViewerChannel: the program's end of the conversation with quillory-gv, the
// image viewer helper. docs/viewer-protocol.md describes the conversation;
// the constants both ends share are here.
//
// The program listens and the helper connects: the socket is made in the
// user's private folder under a name nobody can guess, before the helper is
// started with that name on its command line, and it accepts one peer, which
// must run as this user; then the socket file is removed, so nobody else can
// even try. Every wait is bounded and lets the caller run window messages
// (and give up) between short waits on the socket, which never spins.
#pragma once

#include "platform/LinkError.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace qy {

namespace viewer {

// The helper's program file, as it is installed beside the program.
QString programName();
// The argument that puts the helper in conversation mode; the socket's path
// follows it.
inline constexpr const char* kConversationSwitch = "--conversation";
// The line the helper greets with once connected.
inline constexpr const char* kHello = "HELLO quillory-gv 1";
// The longest line either end accepts (a command holds a file's path).
inline constexpr qsizetype kMaxLine = 64 * 1024;
// The largest picture either end sends or accepts, in bytes of PNG.
inline constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;
// The longest side of the picture the helper sends back: the program only
// makes thumbnails of it.
inline constexpr int kMaxPictureSide = 1024;

}  // namespace viewer

class ViewerChannel {
 public:
  // Called between short waits: runs window messages; false abandons the
  // wait (the user cancelled).
  using Pump = std::function<bool()>;

  ViewerChannel();
  ~ViewerChannel();
  ViewerChannel(const ViewerChannel&) = delete;
  ViewerChannel& operator=(const ViewerChannel&) = delete;

  // Makes the socket the helper is to connect to; its path, empty when it
  // cannot be made.
  QString listen();
  // Waits up to `timeoutMs` for the helper to connect and greet.
  std::optional<LinkError> accept(int timeoutMs, const Pump& pump);
  bool connected() const;

  // The value of an item ("DIBRequest").
  std::optional<LinkError> request(const QString& item, QString* value, int timeoutMs, const Pump& pump);
  // Runs a command; `picture` receives the PNG bytes the helper sent with its
  // answer (empty when it sent none).
  std::optional<LinkError> execute(const QString& command, QByteArray* picture, int timeoutMs, const Pump& pump);
  // Waits up to `ms` without expecting anything (between status requests).
  void idle(int ms, const Pump& pump);
  // Ends the conversation and removes the socket.
  void close();

 private:
  std::optional<LinkError> command(const QByteArray& verb, const QByteArray& text, QByteArray* answer,
                                   QByteArray* picture, int timeoutMs, const Pump& pump);
  enum class Read { Incomplete, Answer, Broken };
  Read readAnswer(quint64 number, QByteArray* answer, QByteArray* picture);
  void stopListening();

  std::unique_ptr<QLocalServer> m_server;
  QString m_path;
  std::unique_ptr<QLocalSocket> m_socket;
  // Commands are numbered, so that an answer that comes after its command
  // timed out is never taken for the answer of a later one.
  quint64 m_number = 0;
  // A picture being received: its size and the number of its command.
  qint64 m_pictureSize = -1;
  quint64 m_pictureNumber = 0;
};

}  // namespace qy
