// A document whose main table is on a PostgreSQL server: opened from the
// table's URI or from a layout that names it, its records read and written
// there, saved as a layout only; two documents on one table see each
// other's edits. Against the test program's private cluster.
#include "FakeUi.h"
#include "document/Document.h"
#include "document/ServerLogin.h"
#include "engine/Recordset.h"
#include "engine/server/ServerCatalogue.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerTransfer.h"
#include "support/MemorySettings.h"
#include "support/PgCluster.h"
#include "support/SampleDatabase.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdlib.h>

using namespace qy;
using namespace qy::test;

namespace {

// A FakeUi that answers the password prompt.
struct LoginUi : FakeUi {
  std::vector<std::optional<QString>> passwords;
  std::vector<bool> asked;
  std::optional<QString> askServerPassword(const ServerAddress&, bool refused) override {
    asked.push_back(refused);
    return asked.size() <= passwords.size() ? passwords[asked.size() - 1] : std::nullopt;
  }
};

class ServerDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PgCluster::shared().ok()) GTEST_SKIP() << PgCluster::shared().problem().toStdString();
    ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
    forgetServerPasswords();
    ASSERT_TRUE(dir.isValid());
    // 会員 of three names on the server, published from a local table.
    const QString local = dir.filePath(QStringLiteral("local.sqlite"));
    makeDatabase(local, QStringLiteral("会員"), {QStringLiteral("氏名")},
                 {QStringLiteral("山田"), QStringLiteral("川田"), QStringLiteral("森")});
    server = std::make_unique<ServerConnection>(PgCluster::shared().socketAddress(), password());
    ServerCatalogue c(*server);
    c.ensureTables();
    server->execute(QStringLiteral("DROP TABLE IF EXISTS ") + c.qualified(QStringLiteral("会員")));
    c.removeDefinition(QStringLiteral("会員"));
    auto db = Database::open(local);
    publishTable(*db, QStringLiteral("会員"), *server, QStringLiteral("会員"));
    ServerAddress a = PgCluster::shared().socketAddress();
    a.table = QStringLiteral("会員");
    uri = a.toText();
  }
  void TearDown() override { forgetServerPasswords(); }
  static QString password() { return QString::fromLatin1(PgCluster::kPassword); }
  static QStringList names(Document& d) {
    QStringList out;
    auto rs = d.database()->openRecordset(d.mainTable(), Database::kSnapshot);
    for (; !rs->isEOF(); rs->moveNext()) out << rs->value(QStringLiteral("氏名")).toText();
    return out;
  }

  QTemporaryDir dir;
  std::unique_ptr<ServerConnection> server;
  QString uri;
  LoginUi ui;
  MemorySettings settings;
};

TEST_F(ServerDocumentTest, OpenedFromTheServerEditedThereSavedAsALayoutOnly) {
  ui.passwords = {password()};
  MemorySheetTabs tabs;
  Document d(tabs, ui, &settings);
  ASSERT_TRUE(d.open(uri)) << (ui.messages.empty() ? std::string() : ui.messages.back().second.toText().toStdString());
  EXPECT_EQ(ui.asked, std::vector<bool>{false});
  EXPECT_TRUE(d.isServer());
  EXPECT_EQ(d.mainTable(), QStringLiteral("会員"));
  EXPECT_EQ(names(d), (QStringList{QStringLiteral("山田"), QStringLiteral("川田"), QStringLiteral("森")}));

  // An edit is on the server at once, before any save.
  {
    auto rs = d.database()->openRecordset(d.mainTable());
    rs->addNew();
    rs->setValue(QStringLiteral("氏名"), Value(QStringLiteral("谷")));
    rs->update();
  }
  EXPECT_EQ(server->execute(QStringLiteral("SELECT count(*) FROM \"会員\" WHERE \"氏名\" = '谷'")).value(0, 0).toInt(), 1);

  // Saved as a layout: only the layout is written, and it holds no password.
  const QString layout = dir.filePath(QStringLiteral("会員名簿.qyp"));
  ASSERT_TRUE(d.saveAs(layout));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("local.sqlite"), QStringLiteral("会員名簿.qyp")}));
  QFile file(layout);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains(password().toUtf8()));
  // Any other name is refused: the records are not the document's to copy.
  EXPECT_FALSE(d.saveAs(dir.filePath(QStringLiteral("会員.sqlite"))));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("会員.sqlite"))));
  d.unload();

  // A second document opened from the layout: the session's password, the
  // server's records with the edit.
  MemorySheetTabs tabs2;
  Document again(tabs2, ui, &settings);
  ASSERT_TRUE(again.open(layout));
  EXPECT_EQ(ui.asked.size(), 1u);
  EXPECT_TRUE(names(again).contains(QStringLiteral("谷")));
  ASSERT_TRUE(again.save());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(ServerDocumentTest, APromptCancelledOrAServerMissingOpensNothing) {
  MemorySheetTabs tabs;
  {
    Document d(tabs, ui, &settings);
    EXPECT_FALSE(d.open(uri));
    EXPECT_EQ(ui.asked, std::vector<bool>{false});
    EXPECT_TRUE(ui.messages.empty());  // cancelled: no message
  }
  ServerAddress missing = ServerAddress::parse(uri).address;
  missing.table = QStringLiteral("ない表");
  ui.passwords = {password(), password()};
  ui.asked.clear();
  Document d(tabs, ui, &settings);
  EXPECT_FALSE(d.open(missing.toText()));
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages.back().first, 54);
  EXPECT_TRUE(ui.messages.back().second.toText().endsWith(QStringLiteral("3078")));
}

}  // namespace
