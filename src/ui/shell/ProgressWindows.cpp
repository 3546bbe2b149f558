#include "ui/shell/ProgressWindows.h"

#include "model/MessageCatalogue.h"
#include "ui/shell/Modal.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qy {

namespace {
QWidget* ownerOr(QWidget* parent) { return parent ? parent : frameWindow(); }
}  // namespace

dlgSubMsgSimple::dlgSubMsgSimple(QWidget* parent) : QDialog(ownerOr(parent)) {
  setWindowTitle(kApplicationTitle);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  m_lblMsg = new QLabel(this);
  m_lblMsg->setObjectName(QStringLiteral("lblMsg"));
  m_lblMsg->setAlignment(Qt::AlignCenter);
  m_lblMsg->setMinimumWidth(twipsToPixels(4800, this));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(twipsToPixels(360, this), twipsToPixels(300, this), twipsToPixels(360, this),
                        twipsToPixels(300, this));
  l->addWidget(m_lblMsg);
}

void dlgSubMsgSimple::setMessage(const QString& text) { m_lblMsg->setText(text); }
QString dlgSubMsgSimple::message() const { return m_lblMsg->text(); }

dlgSubMsgEnhance::dlgSubMsgEnhance(QWidget* parent) : QDialog(ownerOr(parent)) {
  setWindowTitle(kApplicationTitle);
  m_prompt = new QLabel(this);
  m_prompt->setWordWrap(true);
  m_nowOn = new QLabel(this);
  m_bar = new QProgressBar(this);
  m_bar->setRange(0, 100);
  m_left = new QLabel(this);
  m_cancel = new QPushButton(cancelCaption(), this);
  connect(m_cancel, &QPushButton::clicked, this, [this] { xfCancel = true; });
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_prompt);
  l->addWidget(m_nowOn);
  l->addWidget(m_bar);
  l->addWidget(m_left);
  l->addWidget(m_cancel, 0, Qt::AlignRight);
  setMinimumWidth(twipsToPixels(5400, this));
}

void dlgSubMsgEnhance::setXPrompt(const QString& text) { m_prompt->setText(text); }
void dlgSubMsgEnhance::setXNowOn(const QString& text) { m_nowOn->setText(text); }
void dlgSubMsgEnhance::setXPrbValue(int value) { m_bar->setValue(qBound(0, value, 100)); }
void dlgSubMsgEnhance::setXPrbEnabled(bool enabled) { m_bar->setEnabled(enabled); }
void dlgSubMsgEnhance::setXLeft(const QString& text) { m_left->setText(text); }
QString dlgSubMsgEnhance::xPrompt() const { return m_prompt->text(); }
QString dlgSubMsgEnhance::xNowOn() const { return m_nowOn->text(); }
int dlgSubMsgEnhance::xPrbValue() const { return m_bar->value(); }

void dlgSubMsgEnhance::closeEvent(QCloseEvent* event) {
  xfCancel = true;
  event->ignore();
}

void dlgSubMsgEnhance::reject() { xfCancel = true; }

dlgSubName::dlgSubName(QWidget* parent) : QDialog(ownerOr(parent)) {
  setWindowTitle(inputBoxDesignCaption());
  m_prompt = new QLabel(this);
  m_text = new QLineEdit(this);
  m_prompt->setBuddy(m_text);
  m_subPrompt = new QLabel(this);
  m_subPrompt->setWordWrap(true);
  m_subPrompt->hide();
  auto* box = new QDialogButtonBox(this);
  box->addButton(okCaption(), QDialogButtonBox::AcceptRole)->setDefault(true);
  box->addButton(cancelCaption(), QDialogButtonBox::RejectRole);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_prompt);
  l->addWidget(m_text);
  l->addWidget(m_subPrompt);
  l->addWidget(box);
  setMinimumWidth(twipsToPixels(4800, this));
  m_text->installEventFilter(this);
}

void dlgSubName::load() {
  if (!xTitle.isEmpty()) setWindowTitle(xTitle);
  m_prompt->setText(xPrompt);
  m_text->setText(xText);
  m_text->selectAll();
  m_subPrompt->setText(xSubPrompt);
  m_subPrompt->setVisible(!xSubPrompt.isEmpty());
  adjustSize();
}

void dlgSubName::accept() {
  xText = m_text->text();
  xCmd = 1;
  QDialog::accept();
}

void dlgSubName::reject() {
  xCmd = 2;
  QDialog::reject();
}

bool dlgSubName::eventFilter(QObject* watched, QEvent* event) {
  // The whole text is selected whenever the box gets the focus, so typing
  // replaces it.
  if (watched == m_text && event->type() == QEvent::FocusIn) QTimer::singleShot(0, m_text, &QLineEdit::selectAll);
  return QDialog::eventFilter(watched, event);
}

}  // namespace qy
