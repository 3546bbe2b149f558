// frmMDI: the application frame. It owns the document windows (an MDI
// area), the toolbar, the status bar, the menus shown while no document is
// active, the application-wide settings and the recent-file list.
#pragma once

#include "model/PropertyStore.h"
#include "model/RecentFiles.h"
#include "model/Settings.h"
#include "model/SettingsStore.h"

#include <QHash>
#include <QMainWindow>

#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMimeData;
class QToolBar;

namespace qy {

class frmMain;

class frmMDI : public QMainWindow {
  Q_OBJECT
 public:
  // `persisted` is where the settings live (the user's settings file in the
  // program; a store of its own in tests).
  frmMDI(std::unique_ptr<SettingsStore> persisted, const SettingsEnvironment& env, QWidget* parent = nullptr);
  ~frmMDI() override;

  // The running program's frame (the last one made), or null.
  static frmMDI* instance();

  // The frame's load: settings, recent files, placement, bars.
  void load();

  PropertyStore& store() { return m_store; }
  SettingsStore& persisted() { return *m_persisted; }
  const SettingsEnvironment& environment() const { return m_env; }
  Value setting(int number) const { return m_store.Init(number, kSettingsId); }
  void setSetting(int number, const Value& value) { m_store.letInit(number, kSettingsId, value); }
  RecentFiles& recentFiles() { return m_recent; }

  QMdiArea* mdiArea() const { return m_mdi; }
  QToolBar* toolbar() const { return m_toolbar; }
  QAction* toolbarButton(const QString& key) const { return m_buttons.value(key); }
  QLabel* statusPanel(const QString& key) const { return m_panels.value(key); }

  // Document windows in the order they were opened.
  QList<frmMain*> documents() const;
  frmMain* activeDocument() const;
  void addDocument(frmMain* doc);
  void activateDocument(frmMain* doc);

  // The recent-file list changed: every File menu shows the new entries.
  void refreshRecentMenus();
  // Adds a path to the recent list (after an open or a save as).
  void addRecentFile(const QString& path);

  // Toolbar and status bar, as the View menus toggle them (settings 42, 43).
  void setToolbarShown(bool shown);
  void setStatusbarShown(bool shown);

  // The "Access" button: shown when an application is registered for our
  // databases.
  void setAccessButtonShown(bool shown);

  // Adds a separator and the recent-file entries (opening their file) to a
  // File menu; returns the separator, the entries go to `entries`.
  QAction* addRecentEntries(QMenu* file, QList<QAction*>& entries);
  // Fills the recent entries of a File menu: `entries` are its four actions
  // and `separator` the one before them.
  void fillRecentEntries(const QList<QAction*>& entries, QAction* separator) const;
  // Opens dropped files, in the order of the drop list; false when the data
  // holds no files.
  bool openDropped(const QMimeData& data);
  void showAbout();
  void openHelp();
  void openWebPage();
  // Arranges the document windows: 0 one above the other, 1 side by side,
  // 2 cascaded.
  void arrangeDocuments(int how);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildToolbar();
  void buildStatusbar();
  void buildMenus();
  void placeFromSettings();
  void toolbarClicked(const QString& key);
  void documentActivated(QMdiSubWindow* window);
  void updateIndicators();
  // The buttons that follow the active document: the sorts while it has a
  // field to sort by, the card editor while it shows a card sheet.
  void updateCommandButtons();
  // Saves the settings and the recent list (the frame's unload).
  void unload();

  std::unique_ptr<SettingsStore> m_persisted;
  SettingsEnvironment m_env;
  PropertyStore m_store;
  RecentFiles m_recent;
  QMdiArea* m_mdi = nullptr;
  QToolBar* m_toolbar = nullptr;
  QHash<QString, QAction*> m_buttons;
  QHash<QString, QLabel*> m_panels;
  QList<QMenu*> m_frameMenus;
  QList<QAction*> m_recentEntries;
  QAction* m_recentSeparator = nullptr;
  QAction* m_viewToolbar = nullptr;
  QAction* m_viewStatusbar = nullptr;
  bool m_unloaded = false;
};

}  // namespace qy
