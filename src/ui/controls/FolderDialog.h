// FolderDialog: asks for a folder in a tree of the file system, the way the
// desktop's folder browser does: a prompt above the tree, a status line with
// the selected folder's full path below it, and OK only for a folder whose
// path has at least three characters.
#pragma once

#include <QString>

class QWidget;

namespace qy {

class FolderDialog {
 public:
  // The minimum length of a path that can be chosen.
  static constexpr int kShortestFolder = 3;

  void setOwner(QWidget* owner) { m_owner = owner; }
  void setInitialFolder(const QString& folder) { m_initial = folder; }
  void setPrompt(const QString& prompt) { m_prompt = prompt; }
  // The window title; without one the browser keeps its own.
  void setCaption(const QString& caption) { m_caption = caption; }
  // Shows the browser; true when a folder was chosen with OK.
  bool show();
  QString folder() const { return m_folder; }

 private:
  QWidget* m_owner = nullptr;
  QString m_initial;
  QString m_prompt;
  QString m_caption;
  QString m_folder;
};

}  // namespace qy
