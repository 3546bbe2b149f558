// Logging in to a document's server: the password from ~/.pgpass, from the
// person asked, or from earlier in the session; a refused one asked for
// again, never kept; against the test program's own server.
#include "document/ServerLogin.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerError.h"
#include "support/PgCluster.h"
#include "support/ScratchFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdlib.h>

namespace qy {
namespace {

using test::PgCluster;

class ServerLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PgCluster::shared().ok()) GTEST_SKIP() << PgCluster::shared().problem().toStdString();
    ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
    forgetServerPasswords();
  }
  void TearDown() override { forgetServerPasswords(); }

  // A prompt that gives the answers in turn (nothing once they run out) and
  // records whether each call was told of a refusal.
  PasswordPrompt answering(std::vector<std::optional<QString>> answers) {
    return [this, answers = std::move(answers)](const ServerAddress&, bool refused) mutable {
      asked.push_back(refused);
      if (asked.size() > answers.size()) return std::optional<QString>();
      return answers[asked.size() - 1];
    };
  }

  const ServerAddress address = PgCluster::shared().socketAddress();
  const QString right = QString::fromLatin1(PgCluster::kPassword);
  std::vector<bool> asked;
};

TEST_F(ServerLoginTest, AskedOnceAndRememberedForTheSession) {
  struct {
    const char* what;
    std::vector<std::optional<QString>> answers;
    QString given;
    std::vector<bool> expectAsked;
  } cases[] = {
      {"asked when no password is known", {right}, QString(), {false}},
      {"a wrong answer is asked for again, saying so", {QStringLiteral("wrong"), right}, QString(), {false, true}},
      {"a password handed over that is refused", {right}, QStringLiteral("wrong"), {true}},
      {"a password handed over that is right is not asked for", {}, right, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    forgetServerPasswords();
    asked.clear();
    const auto connection = connectToServer(address, answering(c.answers), c.given);
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->isOpen());
    EXPECT_EQ(asked, c.expectAsked);
    // The next document on the same server and user is not asked again,
    // whatever its table.
    ServerAddress other = address;
    other.table = QStringLiteral("another");
    asked.clear();
    EXPECT_TRUE(connectToServer(other, answering({})));
    EXPECT_TRUE(asked.empty());
  }
}

TEST_F(ServerLoginTest, CancelledOrUnreachableConnectsNothingAndKeepsNothing) {
  // Cancelled at once, and after a refusal.
  EXPECT_FALSE(connectToServer(address, answering({})));
  EXPECT_EQ(asked, std::vector<bool>{false});
  asked.clear();
  EXPECT_FALSE(connectToServer(address, answering({QStringLiteral("wrong")})));
  EXPECT_EQ(asked, (std::vector<bool>{false, true}));
  // The refused password was not kept: the next login asks again.
  asked.clear();
  EXPECT_TRUE(connectToServer(address, answering({right})));
  EXPECT_EQ(asked, std::vector<bool>{false});

  // No server there: its error, and nobody asked for a password.
  ServerAddress nowhere = address;
  test::ScratchFolder empty;
  nowhere.host = empty.dir.path();
  asked.clear();
  try {
    connectToServer(nowhere, answering({right}));
    ADD_FAILURE() << "connected to no server";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.code(), Err::ServerUnreachable);
  }
  EXPECT_TRUE(asked.empty());
}

TEST_F(ServerLoginTest, PgpassAnswersWithoutAskingAndAWrongEntryIsAskedPast) {
  test::ScratchFolder folder;
  QString file;
  const auto writePgpass = [&](const QString& password) {
    file = folder.write(QStringLiteral("*:*:*:%1:%2\n").arg(QString::fromLatin1(PgCluster::kUser), password).toUtf8(),
                        QStringLiteral("pgpass"));
    // libpq ignores a file others can read.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
  };
  writePgpass(right);
  ::setenv("PGPASSFILE", file.toLocal8Bit().constData(), 1);
  EXPECT_TRUE(connectToServer(address, answering({})));
  EXPECT_TRUE(asked.empty());

  writePgpass(QStringLiteral("stale"));
  EXPECT_TRUE(connectToServer(address, answering({right})));
  EXPECT_EQ(asked, std::vector<bool>{true});
  ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
}

}  // namespace
}  // namespace qy
