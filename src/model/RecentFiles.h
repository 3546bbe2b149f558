// The documents opened or saved most recently, most recent first: ten are
// kept (keys "File1".."File10" in section "Quillory"), four are offered in
// the File menus and the start-up dialog.
#pragma once

#include "model/SettingsStore.h"

#include <QStringList>

namespace qy {

class RecentFiles {
 public:
  static constexpr int kKept = 10;
  static constexpr int kShown = 4;

  // Moves the path, made absolute, to the front (no duplicate); the
  // eleventh entry drops.
  void add(const QString& path);
  // The entries read at start-up: "File1".."File4" up to the first empty one.
  void load(const SettingsStore& settings);
  // Every entry, up to ten, as "File1".."File10".
  void save(SettingsStore& settings) const;

  const QStringList& entries() const { return m_entries; }
  // The entries the menus show.
  QStringList shown() const { return m_entries.mid(0, kShown); }
  // Entry n (from 1), or an empty text.
  QString entry(int n) const { return m_entries.value(n - 1); }

 private:
  QStringList m_entries;
};

// A path as the menus show it, relative to a base folder: the base removed,
// then, while it is 50 characters or longer and has two separators left,
// the first folder name replaced by "...".
QString recentDisplayForm(const QString& path, const QString& baseFolder);

// The caption of menu entry n: "&n " and the display form.
QString recentMenuCaption(int n, const QString& path, const QString& baseFolder);

}  // namespace qy
