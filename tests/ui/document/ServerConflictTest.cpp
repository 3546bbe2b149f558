// A document on a server whose record another user changed while this one
// typed: the store asks, and each answer does what it says, nothing lost
// without the user's word. Against the test program's private cluster.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"

#include "RecordEditingSupport.h"
#include "ServerDocumentSupport.h"
#include "engine/server/ServerResult.h"
#include "engine/server/ServerTableLink.h"
#include "ui/document/FormSurface.h"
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
  static QString publishMembers(UiFixture& f, ServerConnection& server,
                                const QStringList& names = {QStringLiteral("元")}) {
    return publishOnServer(f, server, QStringLiteral("会員"), {QStringLiteral("氏名")}, names);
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

  // The record typed into is deleted by another user: the typing becomes a
  // new record, is dropped (the card goes on to the next record) or stays.
  void aRecordAnotherUserDeletedIsAskedAbout() {
    if (!PgCluster::shared().ok()) QSKIP(qPrintable(PgCluster::shared().problem()));
    UiFixture f;
    ServerConnection server(PgCluster::shared().socketAddress(), QString::fromLatin1(PgCluster::kPassword));
    const auto names = [&] {
      QStringList out;
      const ServerResult r = server.execute(QStringLiteral("SELECT \"氏名\" FROM \"会員\" ORDER BY \"ID\""));
      for (int i = 0; i < r.rowCount(); ++i) out << r.text(i, 0);
      return out;
    };
    struct {
      const char* what;
      int answer;
      QStringList serverAfter;
      QString shownAfter;
    } cases[] = {
        {"as new", 0, {QStringLiteral("次"), QStringLiteral("私の入力")}, QStringLiteral("私の入力")},
        {"drop", 1, {QStringLiteral("次")}, QStringLiteral("次")},
        {"stay", 2, {QStringLiteral("次")}, QStringLiteral("私の入力")},
    };
    for (const auto& c : cases) {
      const QString uri = publishMembers(f, server, {QStringLiteral("元"), QStringLiteral("次")});
      frmMain* doc = MenuFileOpen(uri);
      QVERIFY2(doc, c.what);
      doc->runPendingTasks();
      const int name = doc->document().model().fields().xFieldToID(QStringLiteral("氏名"), 1);
      QCOMPARE(shownText(*doc, name), QStringLiteral("元"));
      typeInto(f, *doc, name, QStringLiteral("私の入力"));
      server.execute(QStringLiteral("DELETE FROM \"会員\" WHERE \"ID\" = 1"));  // another user, meanwhile
      MessageSeam::answerNext(c.answer);
      QCOMPARE(doc->CommitEdit(false), c.answer != 2);
      doc->runPendingTasks();
      QCOMPARE(MessageSeam::shownNumbers(), QList<int>{59});
      QCOMPARE(names(), c.serverAfter);
      QCOMPARE(shownText(*doc, name), c.shownAfter);
      if (c.answer == 2) {
        // Asked again when stored again; kept as a new record this time.
        MessageSeam::clear();
        MessageSeam::answerNext(0);
        QVERIFY(doc->CommitEdit(false));
        doc->runPendingTasks();
        QCOMPARE(MessageSeam::shownNumbers(), QList<int>{59});
        QCOMPARE(names(), (QStringList{QStringLiteral("次"), QStringLiteral("私の入力")}));
      }
      MessageSeam::clear();
      QVERIFY(doc->subWindow()->close());
    }
  }

  // The server stops while the user types: the typing stays on the card
  // until the server is back and the user connects again.
  void theTypingWaitsForALostConnection() {
    PgCluster& cluster = PgCluster::shared();
    if (!cluster.ok()) QSKIP(qPrintable(cluster.problem()));
    UiFixture f;
    const QString uri = [&] {
      ServerConnection server(cluster.socketAddress(), QString::fromLatin1(PgCluster::kPassword));
      return publishMembers(f, server);
    }();
    frmMain* doc = MenuFileOpen(uri);
    QVERIFY(doc);
    doc->runPendingTasks();
    const int name = doc->document().model().fields().xFieldToID(QStringLiteral("氏名"), 1);
    typeInto(f, *doc, name, QStringLiteral("私の入力"));
    QVERIFY(cluster.stop());
    // Staying, then connecting again while the server is still down: asked
    // each time, nothing dropped.
    MessageSeam::answerNext(2);
    QVERIFY(!doc->CommitEdit(false));
    MessageSeam::answerNext(0);
    MessageSeam::answerNext(2);
    QVERIFY(!doc->CommitEdit(false));
    QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{60, 60, 60}));
    QCOMPARE(shownText(*doc, name), QStringLiteral("私の入力"));
    QVERIFY(cluster.start());
    MessageSeam::clear();
    MessageSeam::answerNext(0);
    QVERIFY(doc->CommitEdit(false));
    doc->runPendingTasks();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{60});
    ServerConnection server(cluster.socketAddress(), QString::fromLatin1(PgCluster::kPassword));
    QCOMPARE(server.execute(QStringLiteral("SELECT \"氏名\" FROM \"会員\"")).text(0, 0), QStringLiteral("私の入力"));
    QCOMPARE(shownText(*doc, name), QStringLiteral("私の入力"));
    // A server restarted while nothing is typed: refreshing connects again.
    MessageSeam::clear();
    QVERIFY(cluster.stop());
    QVERIFY(cluster.start());
    QVERIFY(doc->CommitEdit(true));
    doc->runPendingTasks();
    QVERIFY(MessageSeam::shownNumbers().isEmpty());
    QVERIFY(doc->records()->isConnected());
    QCOMPARE(shownText(*doc, name), QStringLiteral("私の入力"));
    QVERIFY(doc->subWindow()->close());
  }

  // A field inserted from the card is made on the server, in its place
  // among the others, as another user opening the table finds it; joining
  // and dividing fields, which take several steps, are greyed.
  void theTablesDesignChangesOnTheServer() {
    if (!PgCluster::shared().ok()) QSKIP(qPrintable(PgCluster::shared().problem()));
    UiFixture f;
    ServerConnection server(PgCluster::shared().socketAddress(), QString::fromLatin1(PgCluster::kPassword));
    frmMain* doc = MenuFileOpen(publishMembers(f, server));
    QVERIFY(doc);
    doc->runPendingTasks();
    const int name = doc->document().model().fields().xFieldToID(QStringLiteral("氏名"), 1);
    enter(f, *doc, name);
    doc->updateMenuStates();
    for (const char* command : {"mnuInsField", "mnuTolIndex", "mnuEditFind"})
      QVERIFY2(doc->menuAction(QString::fromLatin1(command))->isEnabled(), command);
    f.focus(doc->formSurface());
    doc->mnuInsFdQuick(1);  // a text field
    doc->runPendingTasks();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{});
    auto connection = std::make_shared<ServerConnection>(PgCluster::shared().socketAddress(),
                                                         QString::fromLatin1(PgCluster::kPassword));
    QStringList order;
    const TableDef onServer = ServerTableLink(connection, QString(), QStringLiteral("会員")).table().def;
    for (const FieldDef& d : onServer.fields) order << d.name;
    const QString added = QString::fromUtf16(u"フィールド 1");
    QVERIFY2(order.contains(added), qPrintable(order.join(u',')));
    QStringList shown;
    for (const FieldDef& d : doc->document().database()->tableDef(QStringLiteral("会員")).fields) shown << d.name;
    QCOMPARE(order, shown);
    QCOMPARE(server.execute(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_name = '会員' "
                                           "AND column_name = $1"),
                            {Value(added)})
                 .text(0, 0),
             QStringLiteral("1"));
    const std::vector<int> chain = doc->document().model().fields().chain();
    f.focus(doc->formSurface());
    doc->setLayoutSelection(chain, chain.front());
    QVERIFY(chain.size() >= 2);
    doc->updateMenuStates();
    for (const char* command : {"mnuFormFieldComb", "mnuFormFieldDiv", "mnuInsDatabase"})
      QVERIFY2(!doc->menuAction(QString::fromLatin1(command))->isEnabled(), command);
  }
};

QY_UI_TEST(ServerConflictTest)
#include "ServerConflictTest.moc"
