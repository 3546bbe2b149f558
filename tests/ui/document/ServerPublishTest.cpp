// A document's table published to a server from the File menu, and a
// server's table saved back as a local document, as a user does them: the
// dialogs answered, the progress window's cancel pressed. Against the test
// program's private cluster.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"

#include "ServerDocumentSupport.h"
#include "engine/JetSqlServer.h"
#include "engine/server/ServerCatalogue.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerTransfer.h"
#include "support/PgCluster.h"
#include "ui/document/dlgServerPublish.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/ProgressWindows.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <stdlib.h>

using namespace qy;
using namespace qy::uitest;
using qy::test::PgCluster;

class ServerPublishTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ServerConnection> m_server;

  ServerConnection& server() {
    if (!m_server)
      m_server = std::make_unique<ServerConnection>(PgCluster::shared().socketAddress(),
                                                    QString::fromLatin1(PgCluster::kPassword));
    return *m_server;
  }
  void dropOnServer(const QString& table) { dropPublished(server(), table); }
  bool onServer(const QString& table) { return ServerCatalogue(server()).hasRelation(table); }
  // A table's rows as text, in key order: what "untouched" compares.
  QStringList rowsOf(const QString& table, const QString& key) {
    const ServerResult r = server().execute(
        QStringLiteral("SELECT t::text FROM %1 t ORDER BY %2").arg(serverName(table), serverName(key)));
    QStringList rows;
    for (int i = 0; i < r.rowCount(); ++i) rows << r.text(i, 0);
    return rows;
  }
  // Fills the publish dialog with the cluster's server and `table`.
  static ModalHook publishAs(const QString& table, QString* offered = nullptr) {
    return [table, offered](QDialog& d) {
      auto& dialog = dynamic_cast<dlgServerPublish&>(d);
      if (offered) *offered = dialog.tableBox()->text();
      const ServerAddress a = PgCluster::shared().socketAddress();
      dialog.hostBox()->setText(a.host);
      dialog.portBox()->setValue(a.port);
      dialog.databaseBox()->setText(a.database);
      dialog.userBox()->setText(a.user);
      dialog.tableBox()->setText(table);
      dialog.accept();
    };
  }
  // Presses the progress window's cancel as soon as it is up.
  static void cancelWhenShown(QObject& guard) {
    auto* timer = new QTimer(&guard);
    QObject::connect(timer, &QTimer::timeout, &guard, [] {
      if (dlgSubMsgEnhance* w = progressWindow(); w && w->isVisible()) w->xfCancel = true;
    });
    timer->start(0);
  }
  // Another user holds `table` until the transaction ends: whatever reads or
  // writes it waits (the catalogue: every publishing and copying).
  static std::unique_ptr<ServerConnection> lock(const QString& table) {
    auto other = std::make_unique<ServerConnection>(PgCluster::shared().socketAddress(),
                                                    QString::fromLatin1(PgCluster::kPassword));
    other->begin();
    other->execute(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(serverName(table)));
    return other;
  }
  static void checkMenus(frmMain& doc, bool server) {
    doc.updateMenuStates();
    QCOMPARE(doc.menuAction(QStringLiteral("mnuFileServerPublish"))->isEnabled(), !server);
    QCOMPARE(doc.menuAction(QStringLiteral("mnuFileSaveLocal"))->isEnabled(), server);
  }

 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }
  void cleanup() {
    ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
    m_server.reset();
  }

  void publishedFromTheMenu() {
    if (!PgCluster::shared().ok()) QSKIP(qPrintable(PgCluster::shared().problem()));
    UiFixture f;
    usePasswordFile(f);
    const QString table = QStringLiteral("公開名簿"), cancelled = QStringLiteral("取消名簿");
    dropOnServer(table);
    dropOnServer(cancelled);
    frmMain* doc =
        f.openCsv(QStringLiteral("名簿.csv"), QStringLiteral("氏名,年齢\r\nやまだ,30\r\nあべ,41\r\n").toUtf8());
    QVERIFY(doc);
    checkMenus(*doc, false);
    // A query sheet of the table, which is published under another name.
    const QString local = doc->document().mainTable();
    QVERIFY(doc->QueryNew(QStringLiteral("年長"),
                          QStringLiteral("SELECT * FROM [") + local + QStringLiteral("] WHERE [年齢] > 35")));

    // Published, and the published document opened: the same records on
    // the server's table, the local document as it was.
    QString offered;
    ModalSeam::push(publishAs(table, &offered));
    MessageSeam::answerNext(0);
    doc->mnuFileServerPublish();
    QCOMPARE(offered, doc->document().mainTable());
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{61});
    ServerAddress published = PgCluster::shared().socketAddress();
    published.table = table;
    QVERIFY(MessageSeam::shown().first().text.contains(published.toText()));
    QCOMPARE(rowsOf(table, QStringLiteral("ID")).size(), 2);
    QVERIFY(!doc->document().isServer());
    frmMain* opened = f.frame->activeDocument();
    QVERIFY(opened && opened != doc);
    QVERIFY(opened->document().isServer());
    QCOMPARE(opened->document().mainTable(), table);
    QCOMPARE(opened->xFileName, published.toText());
    checkMenus(*opened, true);
    opened->runPendingTasks();
    QCOMPARE(opened->records()->value(QStringLiteral("氏名")).toText(), QStringLiteral("やまだ"));
    // The query sheet reads the table by its name on the server.
    auto older = opened->document().database()->openRecordset(QStringLiteral("年長"));
    QCOMPARE(older->value(QStringLiteral("氏名")).toText(), QStringLiteral("あべ"));
    older->close();

    // The name taken: never replaced, the dialog asks for another.
    MessageSeam::clear();
    ModalSeam::push(publishAs(table));
    MessageSeam::answerNext(0);
    bool askedAgain = false;
    ModalSeam::push([&](QDialog& d) {
      askedAgain = dynamic_cast<dlgServerPublish&>(d).tableBox()->text() == table;
      d.reject();
    });
    doc->mnuFileServerPublish();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{62});
    QVERIFY(askedAgain);
    QCOMPARE(rowsOf(table, QStringLiteral("ID")).size(), 2);

    // Cancelled while the server waits for another user: nothing left.
    MessageSeam::clear();
    std::unique_ptr<ServerConnection> other = lock(QStringLiteral("QySysTables"));
    QObject guard;
    cancelWhenShown(guard);
    ModalSeam::push(publishAs(cancelled));
    doc->mnuFileServerPublish();
    other->rollback();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{});
    QCOMPARE(ModalSeam::pending(), 0);
    QVERIFY(!onServer(cancelled));
    QCOMPARE(server()
                 .execute(QStringLiteral("SELECT count(*) FROM \"QySysTables\" WHERE name = $1"), {Value(cancelled)})
                 .text(0, 0),
             QStringLiteral("0"));
  }

  void savedAsALocalDocument() {
    if (!PgCluster::shared().ok()) QSKIP(qPrintable(PgCluster::shared().problem()));
    UiFixture f;
    usePasswordFile(f);
    const QString table = QStringLiteral("控え名簿");
    dropOnServer(table);
    const QString source = f.path(QStringLiteral("source.sqlite"));
    UiFixture::makeDatabase(source, QStringLiteral("名簿"), {QStringLiteral("氏名"), QStringLiteral("備考")},
                            {QStringLiteral("山田"), QStringLiteral("一行目\n二行目")});
    publishTable(*Database::open(source), QStringLiteral("名簿"), server(), table);
    const QStringList before = rowsOf(table, QStringLiteral("ID"));
    ServerAddress address = PgCluster::shared().socketAddress();
    address.table = table;
    frmMain* doc = MenuFileOpen(address.toText());
    QVERIFY(doc);
    doc->runPendingTasks();
    checkMenus(*doc, true);

    // Cancelled while another user holds the catalogue (the open window
    // reads the table itself): no file written.
    const QString out = f.path(QStringLiteral("控え.qyp"));
    {
      std::unique_ptr<ServerConnection> other = lock(QStringLiteral("QySysTables"));
      QObject guard;
      cancelWhenShown(guard);
      QVERIFY(!doc->mnuFileSaveLocal(out));
      other->rollback();
    }
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{});
    QVERIFY(!QFile::exists(out));

    // Saved and opened: the server's fields and records in a document of
    // its own; the server's table as it was, the window still on it.
    MessageSeam::answerNext(0);
    QVERIFY(doc->mnuFileSaveLocal(out));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{63});
    QCOMPARE(rowsOf(table, QStringLiteral("ID")), before);
    QVERIFY(doc->document().isServer());
    frmMain* local = f.frame->activeDocument();
    QVERIFY(local && local != doc && !local->document().isServer());
    QCOMPARE(local->xFileName, out);
    auto db = Database::open(f.path(QStringLiteral("控え.sqlite")), true);
    const TableDef def = db->tableDef(table);
    const ServerTable onServer = ServerCatalogue(server()).readTable(table);
    QCOMPARE(def.fields.size(), onServer.def.fields.size());
    for (size_t i = 0; i < def.fields.size(); ++i) {
      QCOMPARE(def.fields[i].name, onServer.def.fields[i].name);
      QCOMPARE(def.fields[i].type, onServer.def.fields[i].type);
    }
    const ServerResult rows = server().execute(
        QStringLiteral("SELECT \"ID\"::text, \"氏名\", \"備考\" FROM %1 ORDER BY \"ID\"").arg(serverName(table)));
    auto rs = db->openRecordset(QStringLiteral("SELECT * FROM [%1] ORDER BY ID").arg(table), Database::kSnapshot);
    for (int r = 0; r < rows.rowCount(); ++r, rs->moveNext()) {
      QVERIFY(!rs->isEOF());
      QCOMPARE(rs->value(QStringLiteral("ID")).toText(), rows.text(r, 0));
      for (int c = 1; c <= 2; ++c) {
        const Value v = rs->value(c == 1 ? QStringLiteral("氏名") : QStringLiteral("備考"));
        QCOMPARE(v.isNull(), rows.isNull(r, c));
        QCOMPARE(v.toText(), rows.isNull(r, c) ? QString() : rows.text(r, c));
      }
    }
    QVERIFY(rs->isEOF());
  }
};

QY_UI_TEST(ServerPublishTest)
#include "ServerPublishTest.moc"
