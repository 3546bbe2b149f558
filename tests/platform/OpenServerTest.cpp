#include "platform/OpenServer.h"
#include "support/PrintValue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QUuid>

#include <gtest/gtest.h>

#include <thread>

using namespace qy;

namespace {

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "platform_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);  // lives as long as the tests
  return *QCoreApplication::instance();
}

// Runs the event loop until done() or a time limit.
void pump(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST(OpenServer, CommandTexts) {
  EXPECT_EQ(OpenServer::parseOpenCommand(QStringLiteral("[open(\"/home/me/住所録.qyp\")]")),
            QStringLiteral("/home/me/住所録.qyp"));
  EXPECT_EQ(OpenServer::openCommand(QStringLiteral("/a b/c.qyp")), QStringLiteral("[open(\"/a b/c.qyp\")]"));
  EXPECT_EQ(OpenServer::parseOpenCommand(QStringLiteral("{OPEN(\"/x.qyp\")}")), QStringLiteral("/x.qyp"));
  for (const char* bad : {"", "[open(\"\")]", "open(\"/a\")", "[open(/a)]", "[close(\"/a\")]", "[open(\"/a\")] ",
                          "[open(\"/a\nb\")]"})
    EXPECT_FALSE(OpenServer::parseOpenCommand(QString::fromUtf8(bad))) << bad;
}

TEST(OpenServer, ARunningInstanceTakesTheOpenCommand) {
  app();
  const QString name = QStringLiteral("QuilloryTest-") + QUuid::createUuid().toString(QUuid::Id128);
  OpenServer server;
  ASSERT_TRUE(server.listen(name));
  QStringList opened;
  QObject::connect(&server, &OpenServer::openRequested, [&](const QString& p) { opened << p; });

  // A second instance finds the first one serving.
  OpenServer second;
  EXPECT_FALSE(second.listen(name));

  bool sent = false, done = false;
  std::thread client([&] {
    sent = sendOpenCommand(QStringLiteral("/home/me/住所録.qyp"), 3000, name);
    done = true;
  });
  pump([&] { return done && !opened.isEmpty(); });
  client.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(opened, QStringList{QStringLiteral("/home/me/住所録.qyp")});

  // Any other text is answered "ERR" and opens nothing.
  QByteArray answer;
  done = false;
  std::thread other([&] {
    QLocalSocket s;
    s.connectToServer(name);
    if (s.waitForConnected(3000)) {
      s.write("[shell(\"rm -rf /\")]\n");
      s.waitForBytesWritten(3000);
      while (!s.canReadLine() && s.waitForReadyRead(3000)) {
      }
      answer = s.readLine();
    }
    done = true;
  });
  pump([&] { return done; });
  other.join();
  EXPECT_EQ(answer, "ERR\n");
  EXPECT_EQ(opened.size(), 1);
}

TEST(OpenServer, NobodyServing) {
  EXPECT_FALSE(sendOpenCommand(QStringLiteral("/a.qyp"), 300, QStringLiteral("QuilloryTest-none-") +
                                                                   QUuid::createUuid().toString(QUuid::Id128)));
}
