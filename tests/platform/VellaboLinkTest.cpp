// The card editor conversation as the program holds it, against an editor
// that answers the first command after LINK with the bytes a case gives.
#include "platform/VellaboLink.h"
#include "support/CoreApplication.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace qy;

namespace {

// Answers LINK with OK and the next command with `reply`, then hangs up
// when told to; it lives on a thread of its own, since the program waits
// for answers without running its event loop.
class ScriptedEditor {
 public:
  ScriptedEditor(const QString& socket, QByteArray reply, bool hangUp) {
    QLocalServer::removeServer(socket);
    std::atomic<bool> ready = false;
    m_thread.reset(QThread::create([socket, reply, hangUp, &ready, this] {
      QLocalServer server;
      const bool listening = server.listen(socket);
      ready = true;
      if (!listening || !server.waitForNewConnection(5000)) return;
      QLocalSocket* peer = server.nextPendingConnection();
      int lines = 0;
      while (lines < 2 && peer->waitForReadyRead(5000)) {
        while (peer->canReadLine()) {
          peer->readLine();
          peer->write(++lines == 1 ? QByteArray("OK\n") : reply);
        }
        peer->flush();
      }
      if (hangUp) peer->disconnectFromServer();
      while (!m_stop && peer->state() == QLocalSocket::ConnectedState) peer->waitForReadyRead(20);
      delete peer;
    }));
    m_thread->start();
    while (!ready) QThread::yieldCurrentThread();
  }
  ~ScriptedEditor() {
    m_stop = true;
    m_thread->wait();
  }

 private:
  std::unique_ptr<QThread> m_thread;
  std::atomic<bool> m_stop = false;
};

}  // namespace

TEST(VellaboLink, AnswersAndAnnouncementsAreToldApart) {
  qy::test::coreApplication();
  const struct {
    const char* name;
    QByteArray reply;
    bool hangUp;
    int error;          // 0: none
    int announcements;  // heard once the call is over
  } cases[] = {
      {"done", "OK\n", false, 0, 0},
      {"refused", "ERR busy\n", false, 285, 0},
      {"data for a command", "DATA x\n", false, 285, 0},
      {"announced before the answer", "ADVISE State\nADVISE State\nOK\n", false, 0, 2},
      {"gone without an answer", "", true, 291, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString topic = QStringLiteral("%1%2").arg(QCoreApplication::applicationPid()).arg(++n);
    ScriptedEditor editor(VellaboLink::socketPath(topic), c.reply, c.hangUp);
    VellaboLink link(7);
    int heard = 0, closed = 0;
    QObject::connect(&link, &VellaboLink::notified, [&](const QString& item) {
      EXPECT_EQ(item, QStringLiteral("State"));
      ++heard;
    });
    QObject::connect(&link, &VellaboLink::closed, [&] { ++closed; });
    ASSERT_FALSE(link.open(topic).has_value());
    ASSERT_TRUE(link.linked());
    const std::optional<LinkError> error = link.execute(QStringLiteral("[DdeOpen()]"));
    EXPECT_EQ(error ? error->number : 0, c.error);
    // Nothing is heard inside the call; what came is heard after it.
    EXPECT_EQ(heard, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, c.announcements);
    EXPECT_EQ(closed, c.hangUp ? 1 : 0);
    EXPECT_EQ(link.linked(), !c.hangUp);
  }
}

TEST(VellaboLink, ALineFeedInAValueIsNotSent) {
  qy::test::coreApplication();
  const QString topic = QStringLiteral("%1lf").arg(QCoreApplication::applicationPid());
  ScriptedEditor editor(VellaboLink::socketPath(topic), "OK\n", false);
  VellaboLink link(7);
  ASSERT_FALSE(link.open(topic).has_value());
  const auto error = link.poke(QStringLiteral("State"), QStringLiteral("OK\nEXECUTE [Quit()]"));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number, 285);
  // The conversation goes on: the editor's one answer is still to come.
  EXPECT_FALSE(link.execute(QStringLiteral("[Activate()]")).has_value());
}
