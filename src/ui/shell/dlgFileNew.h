// The new-document dialog: a blank database, or one of the templates found
// in the program's folders, listed by category.
#pragma once

#include "model/TemplateFile.h"

#include <QDialog>

#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QTabBar;

namespace qy {

// A template of the dialog's list: a chunk of a template file.
struct TemplateEntry {
  TemplateHeader header;
  QString path;
};

// The folders templates are looked for in: the program's own folder and the
// installed data folder (share/quillory beside the program's bin folder).
QStringList templateFolders();

// Every chunk of every template file under the folders (FindFiles, "*.qyt"),
// folder by folder; a file found twice is listed once, and a file that
// cannot be read lists nothing.
std::vector<TemplateEntry> findTemplates(const QStringList& folders);

class dlgFileNew : public QDialog {
  Q_OBJECT
 public:
  explicit dlgFileNew(const QStringList& folders = templateFolders(), QWidget* parent = nullptr);

  // 1 OK, 2 cancel; the template's path and chunk (empty and 0 for a blank
  // database).
  int xCmd = 2;
  QString xFileName;
  int xChunk = 0;

  QTabBar* tabNew() const { return m_tabs; }
  QListWidget* lstNew() const { return m_list; }
  QPlainTextEdit* lblNew() const { return m_details; }
  // Room for a picture of the chosen template; empty and hidden until there
  // is a picture to show.
  QLabel* picPreview() const { return m_preview; }
  const std::vector<TemplateEntry>& entries() const { return m_entries; }

  void accept() override;
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showTab(int index);
  void showDetails(const QListWidgetItem* item);

  std::vector<TemplateEntry> m_entries;
  QTabBar* m_tabs;
  QListWidget* m_list;
  QPlainTextEdit* m_details;
  QLabel* m_preview;
  void showPreview(const TemplateEntry& e);
};

}  // namespace qy
