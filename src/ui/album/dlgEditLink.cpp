/*
 * A dialog for the file an album field links to. It shows the file's path and date, lets the user
 * pick another file or open this one, and can take the thumbnail again straight away. load reads
 * the path and date from the field's picture control labels. showLink stores the path and
 * refreshes the info line, which says from the document's extension lists whether a thumbnail can
 * be taken. changeFile only marks the link as changed. On OK, done runs updateNow for a pending
 * change and sets xCmd to 1, or to 2 for cancel.
 */
#include "ui/album/dlgEditLink.h"

#include "engine/JetDate.h"
#include "model/DocumentModel.h"
#include "model/Settings.h"
#include "ui/album/AlbumThumb.h"
#include "ui/controls/cCommonDlg.h"
#include "ui/document/FieldControls.h"
#include "ui/document/frmMain.h"
#include "ui/shell/DesktopOpen.h"
#include "ui/shell/Modal.h"
#include "ui/shell/UiText.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qy {

namespace {

QPushButton* button(QWidget* parent, const char16_t* caption, const char* name) {
  auto* b = new QPushButton(t(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  // Not auto-default, so these buttons never become the dialog's default button when they take
  // focus, and Enter does not trigger them.
  b->setAutoDefault(false);
  return b;
}

bool listedIn(const Value& list, const QString& extension) {
  // The match ignores case, so "JPG" is found in a list holding "jpg". An empty extension is never
  // counted as listed.
  return !extension.isEmpty() && itemsOf(list).contains(extension, Qt::CaseInsensitive);
}

}  // namespace

dlgEditLink::dlgEditLink(QWidget* parent) : QDialog(parent ? parent : frameWindow()) {
  setObjectName(QStringLiteral("dlgEditLink"));
  setWindowTitle(t(u"ｱﾙﾊﾞﾑ ﾘﾝｸの設定"));
  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  m_lblLink = new QLabel(this);
  m_lblLink->setObjectName(QStringLiteral("lblLink"));
  m_lblLink->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_lblLink->setMinimumWidth(360);
  m_lblLink->setWordWrap(true);
  m_lblLinkDate = new QLabel(this);
  m_lblLinkDate->setObjectName(QStringLiteral("lblLinkDate"));
  m_cmdChange = button(this, u"ﾌｧｲﾙの変更(&C)...", "cmdChange");
  m_cmdOpen = button(this, u"開く(&O)...", "cmdOpen");
  grid->addWidget(m_lblLink, 0, 0);
  grid->addWidget(m_cmdChange, 0, 1);
  grid->addWidget(m_lblLinkDate, 1, 0);
  grid->addWidget(m_cmdOpen, 1, 1);
  top->addLayout(grid);
  m_lblLinkInfo = new QLabel(this);
  m_lblLinkInfo->setObjectName(QStringLiteral("lblLinkInfo"));
  m_lblLinkInfo->setWordWrap(true);
  top->addWidget(m_lblLinkInfo);
  auto* row = new QHBoxLayout;
  m_cmdUpdate = button(this, u"今すぐ更新(&U)", "cmdUpdate");
  row->addWidget(m_cmdUpdate);
  row->addStretch(1);
  QDialogButtonBox* buttons = okCancel(this);
  for (QAbstractButton* b : buttons->buttons())
    if (buttons->buttonRole(b) == QDialogButtonBox::RejectRole) m_cancel = static_cast<QPushButton*>(b);
  row->addWidget(buttons);
  top->addLayout(row);
  connect(m_cmdChange, &QPushButton::clicked, this, &dlgEditLink::changeFile);
  connect(m_cmdOpen, &QPushButton::clicked, this, &dlgEditLink::openFile);
  connect(m_cmdUpdate, &QPushButton::clicked, this, &dlgEditLink::updateNow);
}

void dlgEditLink::load() {
  QStringList labels;
  if (auto* box = xForm ? dynamic_cast<PictureFieldControl*>(xForm->fieldControl(xFID)) : nullptr)
    labels = box->labels();
  std::optional<QDateTime> date;
  // A date that cannot be read is left out.
  if (const auto parsed = parseJetDate(labels.value(1), DateOrder::YearMonthDay))
    date = Date{parsed->toSerial()}.toDateTime();
  showLink(labels.value(0), date);
  // Cleared after showLink, so loading alone is not counted as a change.
  m_changed = false;
}

void dlgEditLink::showLink(const QString& path, const std::optional<QDateTime>& date) {
  m_path = path;
  m_lblLink->setText(path);
  m_lblLinkDate->setText(date ? albumDateText(*date) : QString());
  refreshInfo();
}

void dlgEditLink::refreshInfo() {
  const QString extension = albumExtension(m_path);
  PropertyStore* store = xForm ? &xForm->store() : nullptr;
  // A file counts as a picture when its extension is in the normal list, or when it is in the
  // viewer list and the document uses the viewer. Without a form nothing counts as a picture.
  const bool picture =
      store && (listedIn(store->Init(setting::kAlbumExtensionNorm, kDocumentId), extension) ||
                (listedIn(store->Init(setting::kAlbumExtensionGV, kDocumentId), extension) &&
                 store->Init(prop::kUseViewer, kDocumentId).toBool()));
  m_lblLinkInfo->setText(picture ? t(u"このﾌｧｲﾙは画像です。更新時にｻﾑﾈｲﾙを取り出すことができます。")
                                 : t(u"このﾌｧｲﾙからｻﾑﾈｲﾙを取り出すことはできません。"));
}

void dlgEditLink::changeFile() {
  cCommonDlg dialog;
  dialog.setForm(this);
  dialog.DialogTitle = t(u"ﾌｧｲﾙの変更");
  dialog.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_LONGNAMES;
  dialog.FileName = m_path;
  dialog.setFilter(t(u"すべてのﾌｧｲﾙ |*.*"));
  dialog.ShowOpen();
  // Cancel or an empty name keeps the old link and leaves m_changed as it was.
  if (dialog.CancelButton || dialog.FileName.isEmpty()) return;
  // The date shown is the new file's modification time; when fileModified gives none, the date
  // label is left blank.
  showLink(dialog.FileName, fileModified(dialog.FileName));
  m_changed = true;
}

void dlgEditLink::openFile() {
  if (!m_path.isEmpty()) openOnDesktop(QUrl::fromLocalFile(m_path));
}

void dlgEditLink::updateNow() {
  if (!xForm) return;
  if (xForm->xAlbumThumb(xFID, m_path, true)) {
    // The change is in the record's boxes now: there is no going back.
    if (m_cancel) m_cancel->setEnabled(false);
    if (const std::optional<QDateTime> when = fileModified(m_path)) m_lblLinkDate->setText(albumDateText(*when));
    m_changed = false;
  }
  // This second call, with field 0 and an empty path, is made whether or not the update above
  // succeeded.
  xForm->xAlbumThumb(0, QString(), true);
}

void dlgEditLink::done(int result) {
  // A pending change is written before the dialog closes. If the update fails, the dialog still
  // closes.
  if (result == QDialog::Accepted && m_changed) updateNow();
  xCmd = result == QDialog::Accepted ? 1 : 2;
  QDialog::done(result);
}

}  // namespace qy
