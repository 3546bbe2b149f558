#include "model/PrivateFolder.h"
#include "platform/OpenServer.h"
#include "support/CoreApplication.h"
#include "support/OrdinaryUser.h"
#include "support/PrintValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace qy;
using qy::test::AnotherUser;

namespace {

QCoreApplication& app() { return qy::test::coreApplication(); }

// A local socket address for plain system calls (made before a fork).
sockaddr_un addressOf(const QString& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  std::memcpy(address.sun_path, name.constData(), std::min<size_t>(size_t(name.size()), sizeof address.sun_path - 1));
  return address;
}

// Waits up to three seconds for something to read; the bytes read, 0 at the
// end, -1 when nothing came.
ssize_t readWithin(int fd, char* buffer, size_t size) {
  pollfd wait{fd, POLLIN, 0};
  if (::poll(&wait, 1, 3000) != 1) return -1;
  return ::read(fd, buffer, size);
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
  // A relative path would be resolved against this program's folder, not
  // the sender's.
  for (const char* bad : {"", "[open(\"\")]", "open(\"/a\")", "[open(/a)]", "[close(\"/a\")]", "[open(\"/a\")] ",
                          "[open(\"/a\nb\")]", "[open(\"b.qyp\")]", "[open(\"../b.qyp\")]"})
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

TEST(OpenServer, LivesInThePrivateFolder) {
  EXPECT_EQ(QFileInfo(OpenServer::serverName()).absolutePath(), privateFolder());
}

// Where another user can reach the socket (a folder left open, an older
// version's name in the shared temporary folder), the kernel still tells
// who is at the other end: such a program's path is not opened, and no path
// goes to such a program.
TEST(OpenServer, AnotherUsersProgramNeitherSendsNorReceivesPaths) {
  app();
  QTemporaryDir dir;
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
  const QString ours = dir.filePath(QStringLiteral("ours.socket"));
  OpenServer server;
  ASSERT_TRUE(server.listen(ours));
  ASSERT_EQ(::chmod(QFile::encodeName(ours).constData(), 0777), 0);
  QStringList opened;
  QObject::connect(&server, &OpenServer::openRequested, [&](const QString& p) { opened << p; });

  // Exit code: 0 refused, 1 "OK", 2 the socket could not be reached.
  const sockaddr_un server_address = addressOf(ours);
  AnotherUser sender([&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&server_address), sizeof server_address) != 0) return 2;
    static const char command[] = "[open(\"/home/me/住所録.qyp\")]\n";
    (void)::send(fd, command, sizeof command - 1, MSG_NOSIGNAL);
    char answer[4] = {};
    return readWithin(fd, answer, sizeof answer) > 0 && std::memcmp(answer, "OK", 2) == 0 ? 1 : 0;
  });
  if (!sender.started()) GTEST_SKIP() << "only the administrator can act as another user";
  pump([&] { return sender.finished(); });
  ASSERT_TRUE(sender.finished());
  EXPECT_EQ(sender.exitCode(), 0);
  EXPECT_TRUE(opened.isEmpty());

  // Exit code: 0 nothing arrived, 1 a command arrived, 2 no socket made.
  const QString theirs = dir.filePath(QStringLiteral("theirs.socket"));
  const sockaddr_un their_address = addressOf(theirs);
  AnotherUser receiver([&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&their_address), sizeof their_address) != 0 || ::listen(fd, 4) != 0)
      return 2;
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 5000) != 1) return 0;
    const int client = ::accept(fd, nullptr, nullptr);
    char received[64] = {};
    return readWithin(client, received, sizeof received) > 0 ? 1 : 0;
  });
  QElapsedTimer t;
  t.start();
  while (!QFileInfo::exists(theirs) && t.elapsed() < 5000) QThread::msleep(10);
  EXPECT_FALSE(sendOpenCommand(QStringLiteral("/home/me/住所録.qyp"), 2000, theirs));
  pump([&] { return receiver.finished(); });
  ASSERT_TRUE(receiver.finished());
  EXPECT_EQ(receiver.exitCode(), 0);
}
