// FormPopupMenus: the pop-up menus of the form surface, the field menu
// (`mnuPopFd`, while fields are selected) and the form menu (`mnuPopFm`),
// and the menu of an object field's box (`mnuPopObj`).
//
// Most entries run a command of the menu bar (cut, copy, paste, delete, the
// field dialogs, sorting, inserting fields, the form dialog, the sheet
// commands). Such an entry is enabled only when its menu bar entry is, as
// the menu bar's own rules set it with the focus on the surface, and when
// the selection allows it here; so an entry whose command the program does
// not have yet stays greyed. "下端で折り返す(&W)" is the menu's own.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QPoint;

namespace qy {

class frmMain;

class FormPopupMenus {
 public:
  explicit FormPopupMenus(frmMain& window);

  QMenu* mnuPopFd() const { return m_fd; }
  QMenu* mnuPopFm() const { return m_fm; }
  QMenu* mnuPopObj() const { return m_obj; }
  // The menus' preparation as they open.
  void mnuPopFdClick();
  void mnuPopFmClick();
  void mnuPopObjClick();
  // Opens the field menu when fields are selected, else the form menu.
  void popup(const QPoint& global);
  // The object menu over the box of the object field `fid`, which takes the
  // focus first: its entries act on the focused field.
  void popupObject(int fid, const QPoint& global);

 private:
  struct Entry {
    QAction* action;
    QString command;              // the menu bar entry it runs
    std::function<bool()> allows;  // what the selection must be
  };
  void build();
  QAction* add(QMenu* menu, std::vector<Entry>& entries, const QString& caption, const char* name, const char* command,
               std::function<bool()> allows = {});
  void prepare(const std::vector<Entry>& entries);
  void toggleWrap();

  frmMain& m_w;
  QMenu* m_fd = nullptr;
  QMenu* m_fm = nullptr;
  QMenu* m_obj = nullptr;
  std::vector<Entry> m_fdEntries;
  std::vector<Entry> m_fmEntries;
  std::vector<Entry> m_objEntries;
  QAction* m_wrap = nullptr;
};

}  // namespace qy
