// A settings store in memory for tests: values under "section/key".
#pragma once

#include "model/SettingsStore.h"

#include <QMap>

namespace qy::test {

struct MemorySettings : SettingsStore {
  QMap<QString, QString> values;
  QString read(const QString& s, const QString& k, const QString& d) const override {
    return values.value(s + u'/' + k, d);
  }
  bool write(const QString& s, const QString& k, const QString& v) override {
    values[s + u'/' + k] = v;
    return true;
  }
  void deleteSection(const QString& s) override {
    for (auto it = values.begin(); it != values.end();)
      it = it.key().startsWith(s + u'/') ? values.erase(it) : std::next(it);
  }
  void removeKey(const QString& s, const QString& k) override { values.remove(s + u'/' + k); }
};

}  // namespace qy::test
