// ViewerLink: the program's conversation with quillory-gv (see
// ViewerConversation.h for what callers get, platform/ViewerChannel.h and
// docs/viewer-protocol.md for the wire).
//
//   closed --ViewerStart--> open, status "DDE(GV)"
//   open --request DIBRequest--> "OK" ready / "WAIT", "NG" busy --execute--> open
//   open --no answer, refused, lost--> message 25 or 26: restart and drop the
//        command / restart and retry the step / cancel
//   any --ViewerClose--> closed (the helper is told to quit; one that does not
//        is ended, so no helper outlives its conversation)
//
// Every wait lets window messages run between short waits on the socket, so
// the progress window's Cancel button works and the processor stays idle.
#pragma once

#include "platform/ViewerChannel.h"
#include "ui/album/ViewerConversation.h"

#include <QStringList>

#include <memory>
#include <optional>

class QProcess;

namespace qy {

class ViewerLink : public ViewerConversation {
 public:
  ViewerLink();
  ~ViewerLink() override;

  bool ViewerStart(const QString& folder = QString()) override;
  void ViewerSend(const QString& command) override;
  void ViewerClose() override;
  QImage takeViewImage() override;

  // The data last received for the status item.
  QString status() const { return m_status; }
  bool linked() const { return m_linked; }

  // How long one request or command waits for its answer (5 s; tests
  // shorten it), and the helper for its greeting (at least 5 s).
  static int timeoutMs();
  static void setTimeoutMs(int ms);

 private:
  enum class Step { Request, Execute };
  std::optional<LinkError> start();
  std::optional<LinkError> requestStatus();
  std::optional<LinkError> execute(const QString& command);
  // The completion wait: until the helper says it is ready again; false when
  // the user cancelled.
  bool waitUntilReady(const QString& prompt);
  bool letMessagesRun();
  void endProcess();

  QString m_program;  // the kept command line: the program, then its switch
  std::unique_ptr<QProcess> m_process;
  ViewerChannel m_channel;
  bool m_linked = false;
  QString m_status;
  QImage m_image;
};

}  // namespace qy
