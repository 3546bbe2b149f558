// Hyperlink fields: the link dialog, opening a link on the desktop, the
// field's pop-up menu and what is dropped onto it. The field's box holds
// three labels: the display text, the address and the sub-address; the
// record's store writes them to the field (RecordEditor).
#include "model/DocumentModel.h"
#include "model/FieldTypes.h"
#include "model/LinkAddress.h"
#include "model/Settings.h"
#include "ui/document/FieldControls.h"
#include "ui/document/dlgInsLink.h"
#include "ui/document/frmMain.h"
#include "ui/shell/BinClipboard.h"
#include "ui/shell/DesktopOpen.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/UiText.h"
#include "ui/shell/frmMDI.h"

#include <QFileInfo>
#include <QMenu>
#include <QMimeData>

namespace qy {

namespace {

PictureFieldControl* linkControl(const frmMain& w, int fid) {
  FieldControl* c = w.fieldControl(fid);
  return c && c->displayForm() == displayform::kHyperlink ? static_cast<PictureFieldControl*>(c) : nullptr;
}

}  // namespace

int frmMain::activeLinkField() const {
  const int fid = FieldActiveID();
  return fid > 0 && linkControl(*this, fid) ? fid : 0;
}

void frmMain::setFieldLink(int fid, const QString& text, const QString& address, const QString& sub) {
  PictureFieldControl* link = linkControl(*this, fid);
  if (!link) return;
  link->setLabel(0, text);
  link->setLabel(1, address);
  link->setLabel(2, sub);
  m_doc->model().fields().setXField(fieldcol::kChanged, fid, Value::boolean(true));
}

void frmMain::xMnuInsLink() {
  const int fid = activeLinkField();
  if (fid <= 0) return;
  const QStringList labels = linkControl(*this, fid)->labels();
  dlgInsLink dialog;
  {
    Hourglass busy;
    dialog.TitleText = labels.value(0);
    dialog.LinkText = labels.value(1);
    dialog.pictureExtensions = itemsOf(m_frame.setting(setting::kAlbumExtensionNorm));
    dialog.viewerExtensions = itemsOf(m_frame.setting(setting::kAlbumExtensionGV));
    dialog.pictureFolder = m_frame.setting(setting::kDirGrph).toText();
    dialog.load();
  }
  if (FormShow(dialog, 1) != QDialog::Accepted || dialog.xCmd != 1) return;
  if (dialog.pictureFolder != m_frame.setting(setting::kDirGrph).toText())
    m_frame.setSetting(setting::kDirGrph, Value(dialog.pictureFolder));
  // The field may have gone while the dialog was open (a record move).
  if (!linkControl(*this, fid)) return;
  setFieldLink(fid, dialog.TitleText, dialog.LinkText, labels.value(2));
}

bool frmMain::openFieldLink(int fid) {
  PictureFieldControl* link = linkControl(*this, fid);
  if (!link) return false;
  const QString address = link->labels().value(1);
  if (address.trimmed().isEmpty()) return false;
  Hourglass busy;
  const QUrl url = linkTarget(address);
  // A missing file is not handed on: the desktop would only say so later.
  const bool opened = url.isValid() && (!url.isLocalFile() || QFileInfo::exists(url.toLocalFile())) &&
                      openOnDesktop(url);
  if (!opened) {
    setHourglass(false);
    ShowMessage(6, Value::list({Value(address), Value(QString())}));
  }
  return opened;
}

bool frmMain::dropOnLink(int fid, const QMimeData* data) {
  if (!data || !linkControl(*this, fid)) return false;
  QString address;
  // A text of its own wins over a list of files (which also reads as text).
  if (data->hasFormat(QStringLiteral("text/plain")) && !data->text().trimmed().isEmpty()) {
    address = data->text().trimmed();
  } else if (data->hasUrls() && !data->urls().isEmpty()) {
    const QUrl first = data->urls().constFirst();
    address = first.isLocalFile() ? first.toLocalFile() : first.toString();
  }
  if (address.isEmpty()) return false;
  setFieldLink(fid, address, address, QString());
  return true;
}

void frmMain::linkPopup(int fid, const QPoint& global) {
  PictureFieldControl* link = linkControl(*this, fid);
  if (!link) return;
  link->widget()->setFocus(Qt::MouseFocusReason);
  const bool shown = !link->labels().value(0).isEmpty();
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("mnuPopLink"));
  const auto run = [this](const char* command) {
    return [this, command] {
      if (QAction* a = menuAction(QString::fromLatin1(command))) a->trigger();
    };
  };
  menu.addAction(t(u"切り取り(&T)"), this, run("mnuEditCut"))->setEnabled(shown);
  menu.addAction(t(u"ｺﾋﾟｰ(&C)"), this, run("mnuEditCopy"))->setEnabled(shown);
  menu.addAction(t(u"貼り付け(P)"), this, run("mnuEditPaste"))->setEnabled(BinClipboard::hasText());
  menu.addAction(t(u"削除(&D)"), this, run("mnuEditDel"));
  menu.addSeparator();
  menu.addAction(t(u"ﾊｲﾊﾟｰﾘﾝｸの編集(&H),,,"), this, &frmMain::xMnuInsLink);
  menu.addAction(t(u"開く(&O)"), this, [this, fid] { openFieldLink(fid); });
  menu.exec(global);
}

}  // namespace qy
