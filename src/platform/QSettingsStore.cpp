#include "platform/QSettingsStore.h"

#include <QStringList>

namespace qy {

QSettingsStore::QSettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillory"),
                                             QStringLiteral("Quillory"))) {}

QSettingsStore::QSettingsStore(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

namespace {
QString groupKey(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }
}  // namespace

QString QSettingsStore::read(const QString& section, const QString& key, const QString& defaultValue) const {
  const QVariant v = m_settings->value(groupKey(section, key));
  if (!v.isValid()) return defaultValue;
  // An INI value edited by hand as a,b,c (unquoted) reads as a list.
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
  return v.toString();
}

bool QSettingsStore::write(const QString& section, const QString& key, const QString& value) {
  m_settings->setValue(groupKey(section, key), value);
  return m_settings->status() == QSettings::NoError && m_settings->isWritable();
}

void QSettingsStore::deleteSection(const QString& section) { m_settings->remove(section); }

void QSettingsStore::removeKey(const QString& section, const QString& key) { m_settings->remove(groupKey(section, key)); }

void QSettingsStore::sync() { m_settings->sync(); }

QString QSettingsStore::fileName() const { return m_settings->fileName(); }

}  // namespace qy
