#include "ui/document/dlgInsLink.h"

#include "model/AlbumKinds.h"
#include "ui/controls/cCommonDlg.h"
#include "ui/shell/Modal.h"
#include "ui/shell/UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qy {

dlgInsLink::dlgInsLink(QWidget* parent) : QDialog(parent ? parent : frameWindow()) {
  setObjectName(QStringLiteral("dlgInsLink"));
  setWindowTitle(t(u"ﾊｲﾊﾟｰﾘﾝｸの編集"));
  auto* top = new QVBoxLayout(this);
  auto* addressLabel = new QLabel(t(u"URL/ﾒｰﾙｱﾄﾞﾚｽ/ﾌｧｲﾙ名 (&L):"), this);
  top->addWidget(addressLabel);
  auto* row = new QHBoxLayout;
  m_address = new QComboBox(this);
  m_address->setObjectName(QStringLiteral("cboLink"));
  m_address->setEditable(true);
  m_address->setMinimumContentsLength(40);
  // What the user typed in a browser: this platform keeps no such list.
  m_address->setInsertPolicy(QComboBox::NoInsert);
  addressLabel->setBuddy(m_address);
  m_browse = new QPushButton(t(u"参照(R)..."), this);
  m_browse->setObjectName(QStringLiteral("cmdBrowse"));
  row->addWidget(m_address, 1);
  row->addWidget(m_browse);
  top->addLayout(row);
  auto* hint = new QLabel(t(u"ここには、ｲﾝﾀｰﾈｯﾄ の URL (http:)、ﾒｰﾙｱﾄﾞﾚｽ (mailto:)、ﾌｧｲﾙのﾊﾟｽ名 などが入力できます。"), this);
  hint->setWordWrap(true);
  top->addWidget(hint);
  m_check = new QCheckBox(t(u"表示するﾃｷｽﾄを設定する(&S)"), this);
  m_check->setObjectName(QStringLiteral("chkTitle"));
  top->addWidget(m_check);
  m_title = new QLineEdit(this);
  m_title->setObjectName(QStringLiteral("txtTitle"));
  top->addWidget(m_title);
  top->addWidget(okCancel(this));
  connect(m_check, &QCheckBox::toggled, this, &dlgInsLink::lockTitle);
  connect(m_browse, &QPushButton::clicked, this, &dlgInsLink::browse);
}

void dlgInsLink::load() {
  const bool own = TitleText != LinkText;
  m_check->setChecked(own);
  m_title->setText(own ? TitleText : QString());
  m_address->setEditText(LinkText);
  lockTitle();
}

void dlgInsLink::lockTitle() {
  const bool on = m_check->isChecked();
  m_title->setReadOnly(!on);
  m_title->setBackgroundRole(on ? QPalette::Base : QPalette::Button);
  m_title->setAutoFillBackground(!on);
  m_title->setEnabled(on);
}

void dlgInsLink::browse() {
  cCommonDlg dialog;
  dialog.setForm(this);
  dialog.DialogTitle = t(u"ﾌｧｲﾙにﾘﾝｸ");
  dialog.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_LONGNAMES;
  dialog.InitDir = pictureFolder;
  dialog.setFilter(t(u"すべてのﾌｧｲﾙ (*.*)|*.*|HTML ﾌｧｲﾙ (*.htm;*.html)|*.htm;*.html|ﾃｷｽﾄ ﾌｧｲﾙ (*.txt)|*.txt|"
                     u"標準のﾋﾟｸﾁｬ ﾌｧｲﾙ|") +
                   extensionPatterns(pictureExtensions) + t(u"|すべてのﾋﾟｸﾁｬ ﾌｧｲﾙ|") +
                   extensionPatterns(pictureExtensions + viewerExtensions));
  dialog.ShowOpen();
  if (dialog.CancelButton || dialog.FileName.isEmpty()) return;
  m_address->setEditText(dialog.FileName);
  pictureFolder = QFileInfo(dialog.FileName).absolutePath();
}

void dlgInsLink::done(int result) {
  if (result == QDialog::Accepted) {
    LinkText = m_address->currentText();
    TitleText = m_check->isChecked() ? m_title->text() : LinkText;
    xCmd = 1;
  } else {
    xCmd = 2;
  }
  QDialog::done(result);
}

}  // namespace qy
