// DocumentMenus: a document window's menu bar. Every entry of the program is
// here, named as the command table names it; an entry whose command the
// program does not have yet stays greyed. The rules that enable and check
// entries as a menu opens are here too (updateStates).
#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>

class QAction;
class QMenu;

namespace qy {

class frmMDI;
class frmMain;

class DocumentMenus {
 public:
  DocumentMenus(frmMain& window, frmMDI& frame) : m_w(window), m_frame(frame) {}
  ~DocumentMenus();
  // Makes every menu and entry; the window takes their shortcuts.
  void build();
  QList<QMenu*> menus() const { return m_menus; }
  QAction* action(const QString& name) const { return m_actions.value(name); }
  // The recent files at the end of the File menu.
  void fillRecent();
  // Sets the entries' states as a menu opening does.
  void updateStates();
  // The Edit menu's entries by where the focus is (ClipboardCommands.h),
  // loosely: their shortcuts work as the selection and the clipboard change.
  void updateSelectionStates();
  // "元に戻す(&U)" and "やり直し(&Y)" by the history and the focus.
  void updateHistoryStates();

 private:
  void applyEditStates(bool exact);
  frmMain& m_w;
  frmMDI& m_frame;
  QList<QMenu*> m_menus;
  QHash<QString, QAction*> m_actions;
  QList<QAction*> m_recentEntries;
  QAction* m_recentSeparator = nullptr;
  // Follows the focus for the entries whose state depends on it; it ends
  // with the menus, before the window's controls go.
  QMetaObject::Connection m_focusWatch;
};

}  // namespace qy
