// ServerWork: copying a table to or from a database server while the
// progress window shows how far it got, its cancel button working at every
// moment.
//
// The copy runs on a thread of its own, so that the window stays live even
// while the server takes its time over one statement (building an index,
// waiting for another user's lock, a slow network). Cancel is passed to the
// copy's progress (it stops between pieces of rows) and to the server (the
// statement under way is cancelled, sent again until the copy has ended);
// either way the copy's transaction is undone. The copy asks nobody
// anything: the messages it would show are kept and shown when it is over.
#pragma once

#include "document/DatabaseOpen.h"
#include "document/DocumentUi.h"
#include "engine/server/ServerTransfer.h"

#include <QMutex>

#include <atomic>
#include <exception>
#include <functional>
#include <vector>

namespace qy {

class ServerConnection;

class ServerWork : public DocumentUi {
 public:
  enum class Outcome { Done, Cancelled, Failed };

  // `connection` is the one the work uses; `prompt` heads the window.
  ServerWork(ServerConnection& connection, QString prompt);

  // Runs `work` (on the other thread) until it ends. Failed: the work threw
  // an engine error (shown as message 54 unless `failure` takes it) or
  // showed a message (shown now). A work that fails after the user
  // cancelled is Cancelled and shows nothing.
  Outcome run(const std::function<void(ServerWork&)>& work,
              const std::function<void(const EngineError&)>& failure = {});

  // The progress for the engine's copies, through this.
  TransferProgress progress() { return TransferProgressOf(*this); }

  // DocumentUi, for the work's thread.
  int ShowMessage(int number, const Value& argument) override;
  void ShowStatus(int, const Value&) override {}
  void setProgress(int percent, const QString& nowOn) override;
  bool progressCancelled() override { return m_cancelled; }
  std::optional<QString> chooseTable(const QStringList&) override { return std::nullopt; }

 private:
  ServerConnection& m_connection;
  QString m_prompt;
  QMutex m_mutex;
  int m_percent = 0;
  QString m_nowOn;
  std::vector<std::pair<int, Value>> m_messages;
  std::atomic<bool> m_cancelled{false};
  std::atomic<bool> m_done{false};
};

}  // namespace qy
