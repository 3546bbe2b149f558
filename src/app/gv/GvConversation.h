// The helper's end of the conversation with the program
// (docs/viewer-protocol.md): it connects to the socket named on its command
// line, greets, and answers one command at a time. A picture is read on a
// thread of its own, so that the status request is answered ("WAIT") while
// it is decoded.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

class QLocalSocket;
class QThread;

namespace qy::gv {

class GvWindow;

class GvConversation : public QObject {
  Q_OBJECT
 public:
  explicit GvConversation(GvWindow& window, QObject* parent = nullptr);
  ~GvConversation() override;
  // Connects and greets; false when nobody of this user listens there.
  bool connectTo(const QString& socketPath);

 private:
  void readLines();
  void answer(const QByteArray& line);
  void reply(quint64 number, const QByteArray& text);
  QByteArray run(quint64 number, const QString& command);
  void startReading(const QString& path);
  void end();

  GvWindow& m_window;
  QLocalSocket* m_socket = nullptr;
  QThread* m_reader = nullptr;
  QImage m_read;  // what the reader thread left, taken when it ends
  QString m_readPath;
};

}  // namespace qy::gv
