// The settings store of the platform through QSettings: an INI file in the
// user's configuration folder on Linux (Quillory/Quillory.ini), the registry on
// Windows. A section is a group.
#pragma once

#include "model/SettingsStore.h"

#include <QSettings>

#include <memory>

namespace qy {

class QSettingsStore : public SettingsStore {
 public:
  // The user's own store (organisation and application "Quillory").
  QSettingsStore();
  // A store in the given INI file (tests, portable use).
  explicit QSettingsStore(const QString& iniFile);

  QString read(const QString& section, const QString& key, const QString& defaultValue) const override;
  bool write(const QString& section, const QString& key, const QString& value) override;
  void deleteSection(const QString& section) override;
  void removeKey(const QString& section, const QString& key) override;

  // Writes pending changes to disk now.
  void sync();
  QString fileName() const;

 private:
  std::unique_ptr<QSettings> m_settings;
};

}  // namespace qy
