#include "ui/document/ServerWork.h"

#include "document/DatabaseOpen.h"
#include "engine/server/ServerConnection.h"
#include "model/MessageCatalogue.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/ProgressWindows.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <thread>

namespace qy {

namespace {

// How often the window looks at the work, and after how many looks a cancel
// the server let go by is sent again.
constexpr int kPollMilliseconds = 30;
constexpr int kCancelAgainAfter = 10;

}  // namespace

ServerWork::ServerWork(ServerConnection& connection, QString prompt)
    : m_connection(connection), m_prompt(std::move(prompt)) {}

int ServerWork::ShowMessage(int number, const Value& argument) {
  QMutexLocker lock(&m_mutex);
  m_messages.emplace_back(number, argument);
  return 0;
}

void ServerWork::setProgress(int percent, const QString& nowOn) {
  QMutexLocker lock(&m_mutex);
  m_percent = percent;
  m_nowOn = nowOn;
}

ServerWork::Outcome ServerWork::run(const std::function<void(ServerWork&)>& work,
                                    const std::function<void(const EngineError&)>& failure) {
  // Made on the connection's thread, used from this one while the work runs.
  const std::unique_ptr<ServerCanceller> canceller = m_connection.canceller();
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work(*this);
    } catch (...) {
      error = std::current_exception();
    }
    m_done = true;
  });
  dlgSubMsgEnhance* window = showProgressWindow(m_prompt, kApplicationTitle, QString(), true);
  // Only the progress window takes input meanwhile: the document the work
  // reads is not closed or edited under it.
  const QPointer<dlgSubMsgEnhance> modal = window;
  window->hide();
  window->setWindowModality(Qt::ApplicationModal);
  window->show();
  int sinceCancel = 0;
  while (!m_done) {
    QEventLoop wait;
    QTimer::singleShot(kPollMilliseconds, &wait, &QEventLoop::quit);
    wait.exec();
    if (window != progressWindow()) window = nullptr;
    if (window) {
      QMutexLocker lock(&m_mutex);
      window->setXPrbValue(m_percent);
      window->setXNowOn(m_nowOn);
    }
    if (!m_cancelled && window && window->xfCancel) m_cancelled = true;
    if (m_cancelled && canceller && sinceCancel++ % kCancelAgainAfter == 0) canceller->cancel();
  }
  worker.join();
  closeProgressWindows();
  if (modal) modal->setWindowModality(Qt::NonModal);
  if (!error && m_messages.empty()) return Outcome::Done;
  if (m_cancelled) return Outcome::Cancelled;
  for (const auto& [number, argument] : m_messages) qy::ShowMessage(number, argument);
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const EngineError& e) {
      if (failure)
        failure(e);
      else
        ShowEngineError(e);
    }
  }
  return Outcome::Failed;
}

}  // namespace qy
