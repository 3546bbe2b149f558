/*
 * Builds and runs, on each call to show(), a modal folder browser over a QFileSystemModel tree
 * that lists only directories and drives. A status line follows the current tree item, and OK is
 * enabled only while that item is an existing directory whose path has at least kShortestFolder
 * characters. The length check runs again after the dialog is accepted, and only then is the
 * native-separator path saved for folder().
 */
#include "ui/controls/FolderDialog.h"

#include "ui/shell/Modal.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace qy {

bool FolderDialog::show() {
  QDialog dialog(m_owner);
  dialog.setWindowTitle(m_caption.isEmpty() ? QStringLiteral("フォルダの参照") : m_caption);
  auto* layout = new QVBoxLayout(&dialog);
  auto* prompt = new QLabel(m_prompt, &dialog);
  prompt->setObjectName(QStringLiteral("prompt"));
  prompt->setWordWrap(true);
  prompt->setVisible(!m_prompt.isEmpty());
  layout->addWidget(prompt);

  auto* model = new QFileSystemModel(&dialog);
  // NoDotAndDotDot keeps "." and ".." out of the tree, so they can never be chosen.
  model->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
  model->setRootPath(QDir::rootPath());
  auto* tree = new QTreeView(&dialog);
  tree->setObjectName(QStringLiteral("folders"));
  tree->setModel(model);
  tree->setHeaderHidden(true);
  // Only the name column stays visible.
  for (int c = 1; c < model->columnCount(); ++c) tree->hideColumn(c);
  layout->addWidget(tree, 1);

  auto* status = new QLabel(&dialog);
  status->setObjectName(QStringLiteral("status"));
  layout->addWidget(status);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

  // The status line shows the selection; a path too short to be a folder
  // one can work in (the root of everything) cannot be taken.
  const auto selected = [&] {
    const QModelIndex at = tree->currentIndex();
    return at.isValid() ? model->filePath(at) : QString();
  };
  const auto follow = [&] {
    const QString path = selected();
    status->setText(QDir::toNativeSeparators(path));
    ok->setEnabled(path.size() >= kShortestFolder && QFileInfo(path).isDir());
  };
  QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, &dialog, follow);
  // Runs once at once: with no current item, the path is empty, so OK starts disabled.
  follow();

  const QFileInfo initial(m_initial);
  // A starting folder that does not exist is ignored, and the tree opens with nothing chosen.
  if (!m_initial.isEmpty() && initial.isDir()) {
    const QModelIndex at = model->index(initial.absoluteFilePath());
    tree->setCurrentIndex(at);
    tree->scrollTo(at);
    tree->expand(at);
  }
  dialog.resize(360, 420);

  if (execModal(dialog) != QDialog::Accepted) return false;
  const QString path = selected();
  // Checked again because OK's state may lag behind the final current item.
  if (path.size() < kShortestFolder) return false;
  m_folder = QDir::toNativeSeparators(path);
  return true;
}

}  // namespace qy
