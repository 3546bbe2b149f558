// The password dialog of a document on a server, answered as a person
// answers it.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"

#include "ui/document/dlgServerLogin.h"
#include "ui/shell/Modal.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace qy;
using namespace qy::uitest;

class ServerLoginDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void typedPasswordIsHiddenAndHandedOver() {
    UiFixture f;
    const ServerAddress address =
        ServerAddress::parse(QStringLiteral("postgresql://hanako@db.example:5433/kaiin?table=名簿")).address;
    // Runs the dialog twice, first as a first request and then after the server refused a
    // password; the refused label is visible only on the second run.
    for (const bool refused : {false, true}) {
      // The pushed hook answers the dialog that askServerPassword shows next, in place of a
      // person.
      ModalSeam::push([&](QDialog& d) {
        auto& dialog = dynamic_cast<dlgServerLogin&>(d);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ｻｰﾊﾞｰへの接続"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblServer"))->text(), address.serverName());
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblDatabase"))->text(), QStringLiteral("kaiin"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblUser"))->text(), QStringLiteral("hanako"));
        QCOMPARE(dialog.refusedLabel()->isVisibleTo(&dialog), refused);
        // Typed without echo, nothing to copy it out with.
        QCOMPARE(dialog.passwordBox()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.passwordBox()->contextMenuPolicy(), Qt::NoContextMenu);
        // The spaces are kept: the returned text is exactly what was typed.
        QTest::keyClicks(dialog.passwordBox(), QStringLiteral("pass word 1"));
        dialog.accept();
      });
      QCOMPARE(askServerPassword(address, refused), std::optional<QString>(QStringLiteral("pass word 1")));
    }
    // Typing and then cancelling returns no value at all, not the typed "x" and not an empty
    // string.
    ModalSeam::push([](QDialog& d) {
      QTest::keyClicks(dynamic_cast<dlgServerLogin&>(d).passwordBox(), QStringLiteral("x"));
      d.reject();
    });
    QCOMPARE(askServerPassword(address, false), std::optional<QString>());
  }
};

QY_UI_TEST(ServerLoginDialogTest)
#include "ServerLoginDialogTest.moc"
