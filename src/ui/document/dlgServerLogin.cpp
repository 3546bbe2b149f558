#include "ui/document/dlgServerLogin.h"

#include "ui/shell/Modal.h"
#include "ui/shell/UiText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>


namespace qy {

namespace {

// The user libpq logs in as when the address names none: the account's name.
QString userOf(const ServerAddress& a) {
  if (!a.user.isEmpty()) return a.user;
  return qEnvironmentVariable("PGUSER", qEnvironmentVariable("USER"));
}

}  // namespace

dlgServerLogin::dlgServerLogin(const ServerAddress& address, bool refused, QWidget* parent)
    : QDialog(parent ? parent : frameWindow()) {
  setObjectName(QStringLiteral("dlgServerLogin"));
  setWindowTitle(t(u"ｻｰﾊﾞｰへの接続"));
  auto* top = new QVBoxLayout(this);
  auto* intro = new QLabel(t(u"ﾃﾞｰﾀﾍﾞｰｽ ｻｰﾊﾞｰに接続するﾊﾟｽﾜｰﾄﾞを入力してください。"), this);
  intro->setWordWrap(true);
  top->addWidget(intro);
  auto* form = new QFormLayout;
  const auto fixed = [this](const QString& text, const char* name) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
  };
  form->addRow(t(u"ｻｰﾊﾞｰ:"), fixed(address.serverName(), "lblServer"));
  form->addRow(t(u"ﾃﾞｰﾀﾍﾞｰｽ:"), fixed(address.database.isEmpty() ? userOf(address) : address.database, "lblDatabase"));
  form->addRow(t(u"ﾕｰｻﾞｰ名:"), fixed(userOf(address), "lblUser"));
  m_password = new QLineEdit(this);
  m_password->setObjectName(QStringLiteral("txtPassword"));
  m_password->setEchoMode(QLineEdit::Password);
  // Never offered to input methods' dictionaries or the clipboard.
  m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  m_password->setContextMenuPolicy(Qt::NoContextMenu);
  form->addRow(t(u"ﾊﾟｽﾜｰﾄﾞ(&P):"), m_password);
  top->addLayout(form);
  m_refused = new QLabel(t(u"ﾕｰｻﾞｰ名またはﾊﾟｽﾜｰﾄﾞが正しくありません。"), this);
  m_refused->setObjectName(QStringLiteral("lblRefused"));
  m_refused->setVisible(refused);
  top->addWidget(m_refused);
  top->addWidget(okCancel(this));
  m_password->setFocus();
}

QString dlgServerLogin::password() const { return m_password->text(); }

std::optional<QString> askServerPassword(const ServerAddress& address, bool refused) {
  setHourglass(false);
  dlgServerLogin dialog(address, refused);
  if (execModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.password();
}

}  // namespace qy
