// The settings table: for each property number 0..128, the section and key
// under which an application-wide setting is persisted. A number with a key
// is a setting: id 1 of every document store forwards it to the frame's store.
#pragma once

#include <QString>

#include <array>

namespace qy {

class SettingsTable {
 public:
  static constexpr int kRows = 129;

  struct Row {
    QString section;
    QString key;
  };

  const Row& row(int prop) const;
  QString section(int prop) const { return row(prop).section; }
  QString key(int prop) const { return row(prop).key; }
  bool hasKey(int prop) const { return !row(prop).key.isEmpty(); }

  void set(int prop, const QString& section, const QString& key);

 private:
  std::array<Row, kRows> m_rows;
};

// The program's table (fills every row that is a setting).
SettingsTable BuildSettingsTable();

// The one table of the running program, built on first use.
const SettingsTable& settingsTable();

}  // namespace qy
