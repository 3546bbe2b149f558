// SettingsStore: where application settings persist. Values are texts
// addressed by section and key under the application name "Quillory"; a
// missing value yields the caller's default and a section can be deleted
// whole.
#pragma once

#include <QString>

namespace qy {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual QString read(const QString& section, const QString& key, const QString& defaultValue) const = 0;
  // Returns false when the value could not be written.
  virtual bool write(const QString& section, const QString& key, const QString& value) = 0;
  virtual void deleteSection(const QString& section) = 0;
  // Removes one value; a store that cannot remove single values empties it.
  virtual void removeKey(const QString& section, const QString& key) { write(section, key, QString()); }
};

}  // namespace qy
