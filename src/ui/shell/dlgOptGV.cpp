/*
 * Edits two settings: the folder where the GV program is installed, and the picture extensions GV
 * makes thumbnails for. Both are read from the settings id of the store when the dialog is built,
 * and written back only when it ends with OK. Picking a listed extension copies it into the
 * extension box and enables delete. Typing text that is not blank enables add. done() sets xCmd to
 * 1 on accept and 2 otherwise, so callers can read the result after the dialog closes.
 */
#include "ui/shell/dlgOptGV.h"

#include "model/PropertyStore.h"
#include "model/Settings.h"
#include "platform/ViewerChannel.h"
#include "ui/controls/ColumnList.h"
#include "ui/controls/FolderDialog.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/UiText.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qy {

dlgOptGV::dlgOptGV(PropertyStore& store, QWidget* parent) : QDialog(parent), m_store(store) {
  setObjectName(QStringLiteral("dlgOptGV"));
  setWindowTitle(t(u"GVの設定"));
  auto* top = new QVBoxLayout(this);

  auto* folderLabel = new QLabel(t(u"GVがｲﾝｽﾄｰﾙされているﾌｫﾙﾀﾞ(&F):"), this);
  m_folder = new QLineEdit(this);
  m_folder->setObjectName(QStringLiteral("txtFolder"));
  folderLabel->setBuddy(m_folder);
  m_browse = new QPushButton(t(u"参照(&R)..."), this);
  m_browse->setObjectName(QStringLiteral("cmdBrowse"));
  top->addWidget(folderLabel);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(m_folder, 1);
  folderRow->addWidget(m_browse);
  top->addLayout(folderRow);

  auto* kinds = new QGroupBox(t(u"GV でｻﾑﾈｲﾙを取り出す画像の種類"), this);
  auto* grid = new QGridLayout(kinds);
  m_list = makeColumnList(kinds, 4, 6);
  m_list->setObjectName(QStringLiteral("lstExtension"));
  m_list->setMinimumWidth(320);
  grid->addWidget(m_list, 0, 0, 1, 4);
  auto* extensionLabel = new QLabel(t(u"拡張子(&X):"), kinds);
  m_extension = new QLineEdit(kinds);
  m_extension->setObjectName(QStringLiteral("txtExtension"));
  extensionLabel->setBuddy(m_extension);
  m_add = new QPushButton(t(u"追加(&A)"), kinds);
  m_add->setObjectName(QStringLiteral("cmdAdd"));
  m_delete = new QPushButton(t(u"削除(&D)"), kinds);
  m_delete->setObjectName(QStringLiteral("cmdDelete"));
  grid->addWidget(extensionLabel, 1, 0);
  grid->addWidget(m_extension, 1, 1);
  grid->addWidget(m_add, 1, 2);
  grid->addWidget(m_delete, 1, 3);
  top->addWidget(kinds);
  top->addWidget(okCancel(this));

  // The box and the list are filled before the connects below, so loading the stored extensions
  // runs none of the handlers.
  m_folder->setText(m_store.Init(setting::kGVPath, kSettingsId).toText());
  for (const QString& extension : itemsOf(m_store.Init(setting::kAlbumExtensionGV, kSettingsId)))
    addSorted(*m_list, extension);
  // Nothing is typed or picked yet, so neither button has anything to act on.
  m_add->setEnabled(false);
  m_delete->setEnabled(false);

  connect(m_browse, &QPushButton::clicked, this, &dlgOptGV::browse);
  connect(m_add, &QPushButton::clicked, this, &dlgOptGV::addExtension);
  connect(m_delete, &QPushButton::clicked, this, &dlgOptGV::deleteExtension);
  // Clicking an item and moving the current item by keyboard both use this handler. A null item,
  // as when the current item is cleared, changes nothing. Add is disabled because the text just
  // shown is already in the list.
  const auto picked = [this](QListWidgetItem* item) {
    if (!item) return;
    m_extension->setText(item->text());
    m_add->setEnabled(false);
    m_delete->setEnabled(true);
  };
  connect(m_list, &QListWidget::itemClicked, this, picked);
  connect(m_list, &QListWidget::currentItemChanged, this, picked);
  // An empty text is no extension.
  connect(m_extension, &QLineEdit::textEdited, this,
          [this](const QString& text) { m_add->setEnabled(!text.trimmed().isEmpty()); });
}

void dlgOptGV::browse() {
  FolderDialog browser;
  browser.setOwner(this);
  browser.setPrompt(t(u"GV (") + viewer::programName() + t(u")の場所を指定してください :"));
  browser.setInitialFolder(m_folder->text());
  // The folder changes only when the browser returns true, and is shown with the platform's
  // separators, for example backslashes on Windows.
  if (browser.show()) m_folder->setText(QDir::toNativeSeparators(browser.folder()));
}

void dlgOptGV::addExtension() {
  const QString text = m_extension->text().trimmed();
  // Surrounding spaces are dropped, so " jpg " adds "jpg", and a blank box adds nothing.
  if (text.isEmpty()) return;
  // A type listed already is selected rather than listed twice.
  QListWidgetItem* item = nullptr;
  // The match ignores case: typing "JPG" while "jpg" is listed selects "jpg" and adds nothing.
  for (int i = 0; i < m_list->count() && !item; ++i)
    if (m_list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0) item = m_list->item(i);
  if (!item) item = addSorted(*m_list, text);
  m_list->setCurrentItem(item);
  m_list->scrollToItem(item);
  // The typed extension is now in the list and current, so adding again would do nothing, while
  // deleting it is possible.
  m_add->setEnabled(false);
  m_delete->setEnabled(true);
}

void dlgOptGV::deleteExtension() {
  const QList<QListWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) return;
  // Signals stay blocked while the item goes, so the neighbour that becomes current does not run
  // the picked handler, which would fill the box and enable delete again.
  const QSignalBlocker quiet(m_list);
  delete selected.front();
  // Nothing is picked until the user picks again, so a second press does
  // not take a neighbour away.
  m_list->clearSelection();
  m_delete->setEnabled(false);
}

void dlgOptGV::done(int result) {
  if (result == QDialog::Accepted) {
    const QString folder = m_folder->text();
    // The warning does not stop OK: the folder is stored whether or not the program is found in
    // it. An empty folder is stored without any check.
    if (!folder.isEmpty() && !QFileInfo(QDir(folder).filePath(viewer::programName())).isFile()) ShowGvFolderWarning();
    m_store.letInit(setting::kGVPath, kSettingsId, Value(folder));
    QStringList extensions;
    // The extensions are saved in the order the list shows them.
    for (int i = 0; i < m_list->count(); ++i) extensions << m_list->item(i)->text();
    m_store.letInit(setting::kAlbumExtensionGV, kSettingsId, makeItemList(extensions));
    xCmd = 1;
  } else {
    xCmd = 2;
  }
  QDialog::done(result);
}

}  // namespace qy
