// A document on a server whose record another user changed while this one
// typed: the store asks, and each answer does what it says, nothing lost
// without the user's word. Against the test program's private cluster.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"

#include "RecordEditingSupport.h"
#include "ServerDocumentSupport.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QtTest>

#include <stdlib.h>

using namespace qy;
using namespace qy::uitest;
using qy::test::PgCluster;

class ServerConflictTest : public QObject {
  Q_OBJECT
  // The table 会員 (氏名, and the key ID publishing adds) on the server,
  // published afresh, the password in a password file as a user keeps it;
  // its URI.
  static QString publishMembers(UiFixture& f, ServerConnection& server) {
    return publishOnServer(f, server, QStringLiteral("会員"), {QStringLiteral("氏名")}, {QStringLiteral("元")});
  }

 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }
  void cleanup() { ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1); }

  void aRecordAnotherUserChangedIsAskedAbout() {
    if (!PgCluster::shared().ok()) QSKIP(qPrintable(PgCluster::shared().problem()));
    UiFixture f;
    ServerConnection server(PgCluster::shared().socketAddress(), QString::fromLatin1(PgCluster::kPassword));
    const QString uri = publishMembers(f, server);
    const auto onServer = [&] {
      return server.execute(QStringLiteral("SELECT \"氏名\" FROM \"会員\" WHERE \"ID\" = 1")).text(0, 0);
    };
    const auto setOnServer = [&](const QString& name) {
      server.execute(QStringLiteral("UPDATE \"会員\" SET \"氏名\" = $1 WHERE \"ID\" = 1"), {Value(name)});
    };
    struct {
      const char* what;
      int answer;
      QString serverAfter;
      QString shownAfter;
    } cases[] = {
        {"overwrite", 0, QStringLiteral("私の入力"), QStringLiteral("私の入力")},
        {"reload", 1, QStringLiteral("他の変更"), QStringLiteral("他の変更")},
        {"stay", 2, QStringLiteral("他の変更"), QStringLiteral("私の入力")},
    };
    for (const auto& c : cases) {
      setOnServer(QStringLiteral("元"));
      frmMain* doc = MenuFileOpen(uri);
      QVERIFY2(doc, c.what);
      doc->runPendingTasks();
      const int name = doc->document().model().fields().xFieldToID(QStringLiteral("氏名"), 1);
      QCOMPARE(shownText(*doc, name), QStringLiteral("元"));
      typeInto(f, *doc, name, QStringLiteral("私の入力"));
      setOnServer(QStringLiteral("他の変更"));  // another user, meanwhile
      MessageSeam::answerNext(c.answer);
      doc->CommitEdit(false);
      doc->runPendingTasks();
      QCOMPARE(MessageSeam::shownNumbers(), QList<int>{58});
      QCOMPARE(onServer(), c.serverAfter);
      QCOMPARE(shownText(*doc, name), c.shownAfter);
      if (c.answer == 2) {
        // Stored again, it asks again; read afresh, the typing goes.
        MessageSeam::clear();
        MessageSeam::answerNext(1);
        doc->CommitEdit(false);
        doc->runPendingTasks();
        QCOMPARE(MessageSeam::shownNumbers(), QList<int>{58});
        QCOMPARE(shownText(*doc, name), QStringLiteral("他の変更"));
        QCOMPARE(onServer(), QStringLiteral("他の変更"));
      }
      MessageSeam::clear();
      QVERIFY(doc->subWindow()->close());
    }
  }

  void theTablesDesignIsNotChangedFromTheCard() {
    if (!PgCluster::shared().ok()) QSKIP(qPrintable(PgCluster::shared().problem()));
    UiFixture f;
    ServerConnection server(PgCluster::shared().socketAddress(), QString::fromLatin1(PgCluster::kPassword));
    frmMain* doc = MenuFileOpen(publishMembers(f, server));
    QVERIFY(doc);
    doc->runPendingTasks();
    enter(f, *doc, doc->document().model().fields().xFieldToID(QStringLiteral("氏名"), 1));
    doc->updateMenuStates();
    for (const char* name : {"mnuInsField", "mnuTolIndex"})
      QVERIFY2(!doc->menuAction(QString::fromLatin1(name))->isEnabled(), name);
    // Editing the records is the card's as ever.
    QVERIFY(doc->menuAction(QStringLiteral("mnuEditFind"))->isEnabled());
  }
};

QY_UI_TEST(ServerConflictTest)
#include "ServerConflictTest.moc"
