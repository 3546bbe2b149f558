// The single-instance open server: a running Quillory takes the open
// command of the shell ("[open(\"path\")]", the execute text of the DDE topic
// "system") over a local socket that only the same user can reach, so that
// opening a document from the desktop hands it to the program already
// running instead of starting a second one.
//
// The socket lives in the user's private folder, and both ends ask the
// kernel who the other one runs as: a path is sent only to a program of the
// same user, and only such a program's paths are opened.
//
// On the wire: the client sends the command text in UTF-8 and a line feed;
// the server answers "OK\n" for an open command it took, "ERR\n" otherwise.
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;

namespace qy {

class OpenServer : public QObject {
  Q_OBJECT
 public:
  explicit OpenServer(QObject* parent = nullptr);
  ~OpenServer() override;

  // Starts serving; false when another instance serves already. A socket
  // left behind by a program that ended abnormally is taken over.
  bool listen(const QString& name = serverName());
  // "Quillory.socket" in the private folder.
  static QString serverName();

  // The path of an open command; nothing for any other text, nor for a
  // relative path (its sender resolves it against its own folder).
  static std::optional<QString> parseOpenCommand(const QString& text);
  static QString openCommand(const QString& path);

 Q_SIGNALS:
  void openRequested(const QString& path);

 private:
  void serve();
  QLocalServer* m_server = nullptr;
};

// Hands a path to the running instance; true when it took it.
bool sendOpenCommand(const QString& path, int timeoutMs = 3000, const QString& name = OpenServer::serverName());

}  // namespace qy
