#include "ui/document/dlgServerPublish.h"

#include "ui/shell/Modal.h"
#include "ui/shell/UiText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qy {

namespace {

constexpr int kDefaultPort = 5432;

// The choices of TLS with the sslmode each one passes on.
struct TlsChoice {
  const char16_t* caption;
  const char* mode;
};
constexpr TlsChoice kTlsChoices[] = {
    {u"ｻｰﾊﾞｰに合わせる", ""},
    {u"使わない (disable)", "disable"},
    {u"使う (require)", "require"},
    {u"使い、ｻｰﾊﾞｰの証明書を確かめる (verify-full)", "verify-full"},
};

// The server of the last publishing in this run: the next one is most
// often to the same place.
ServerAddress& lastServer() {
  static ServerAddress last = [] {
    ServerAddress a;
    a.port = kDefaultPort;
    return a;
  }();
  return last;
}

}  // namespace

dlgServerPublish::dlgServerPublish(QWidget* parent) : QDialog(parent ? parent : frameWindow()) {
  setObjectName(QStringLiteral("dlgServerPublish"));
  setWindowTitle(t(u"ｻｰﾊﾞｰに公開"));
  auto* top = new QVBoxLayout(this);
  auto* intro = new QLabel(t(u"文書のﾃｰﾌﾞﾙを、ﾌｨｰﾙﾄﾞの設定とすべてのﾚｺｰﾄﾞといっしょに"
                             u"ﾃﾞｰﾀﾍﾞｰｽ ｻｰﾊﾞｰの新しいﾃｰﾌﾞﾙにｺﾋﾟｰします。"
                             u"この文書のﾌｧｲﾙは変更されません。"),
                           this);
  intro->setWordWrap(true);
  top->addWidget(intro);
  auto* form = new QFormLayout;
  const auto box = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  m_host = box("txtHost");
  m_host->setPlaceholderText(t(u"省略するとこのｺﾝﾋﾟｭｰﾀ"));
  form->addRow(t(u"ｻｰﾊﾞｰ(&S):"), m_host);
  m_port = new QSpinBox(this);
  m_port->setObjectName(QStringLiteral("txtPort"));
  m_port->setRange(1, 65535);
  form->addRow(t(u"ﾎﾟｰﾄ(&P):"), m_port);
  m_database = box("txtDatabase");
  m_database->setPlaceholderText(t(u"省略するとﾕｰｻﾞｰ名と同じ"));
  form->addRow(t(u"ﾃﾞｰﾀﾍﾞｰｽ(&D):"), m_database);
  m_user = box("txtUser");
  m_user->setPlaceholderText(qEnvironmentVariable("PGUSER", qEnvironmentVariable("USER")));
  form->addRow(t(u"ﾕｰｻﾞｰ名(&U):"), m_user);
  m_table = box("txtTable");
  form->addRow(t(u"ﾃｰﾌﾞﾙ名(&T):"), m_table);
  m_tls = new QComboBox(this);
  m_tls->setObjectName(QStringLiteral("cboTls"));
  for (const TlsChoice& c : kTlsChoices) m_tls->addItem(t(c.caption), QString::fromLatin1(c.mode));
  form->addRow(t(u"暗号化 (TLS)(&E):"), m_tls);
  top->addLayout(form);
  auto* buttons = okCancel(this);
  top->addWidget(buttons);
  // A table needs a name.
  for (QAbstractButton* ok : buttons->buttons())
    if (buttons->buttonRole(ok) == QDialogButtonBox::AcceptRole)
      connect(m_table, &QLineEdit::textChanged, ok,
              [ok](const QString& text) { ok->setEnabled(!text.trimmed().isEmpty()); });
}

void dlgServerPublish::load(const QString& table) {
  const ServerAddress& last = lastServer();
  m_host->setText(last.host);
  m_port->setValue(last.port > 0 ? last.port : kDefaultPort);
  m_database->setText(last.database);
  m_user->setText(last.user);
  m_tls->setCurrentIndex(qMax(0, m_tls->findData(last.sslMode)));
  m_table->setText(table);
  m_table->selectAll();
  m_table->setFocus();
}

ServerAddress dlgServerPublish::address() const {
  ServerAddress a;
  a.host = m_host->text().trimmed();
  a.port = m_port->value();
  a.database = m_database->text().trimmed();
  a.user = m_user->text().trimmed();
  a.sslMode = m_tls->currentData().toString();
  a.table = m_table->text().trimmed();
  return a;
}

void dlgServerPublish::chooseAnotherTable() {
  m_table->setFocus();
  m_table->selectAll();
}

void dlgServerPublish::accept() {
  if (m_table->text().trimmed().isEmpty()) return;
  ServerAddress kept = address();
  kept.table.clear();
  lastServer() = kept;
  QDialog::accept();
}

}  // namespace qy
