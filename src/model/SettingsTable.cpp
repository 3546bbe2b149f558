/*
 * Builds the settings table once and hands it out through settingsTable(). Each row maps a
 * property number to the section and key it is persisted under. Numbers outside 0..128 read as an
 * empty row, and writes to them are dropped, so hasKey is false for any such number.
 */
#include "model/SettingsTable.h"

namespace qy {

// An out-of-range number returns a shared empty row instead of indexing past the array, so
// section(), key() and hasKey() answer empty or false.
const SettingsTable::Row& SettingsTable::row(int prop) const {
  static const Row none;
  return prop >= 0 && prop < kRows ? m_rows[size_t(prop)] : none;
}

void SettingsTable::set(int prop, const QString& section, const QString& key) {
  if (prop >= 0 && prop < kRows) m_rows[size_t(prop)] = {section, key};
}

SettingsTable BuildSettingsTable() {
  SettingsTable t;
  const QString main = QStringLiteral("Quillory");
  struct Entry {
    int prop;
    const char* key;
  };
  // Every row listed here goes under the section "Quillory". Numbers that are not listed (0..13,
  // 19, 21, 40, 46, 49 and those above 52) keep empty rows and are not settings.
  static const Entry entries[] = {
      {14, "NaviTime"},          {15, "NaviInterval"},       {16, "TaskInterval"},   {17, "FieldOutChr"},
      {18, "GVPath"},            {22, "AlbumExtensionNorm"}, {23, "AlbumExtensionGV"}, {25, "DefaultFieldLen"},
      {26, "DefaultUnit"},       {27, "WinPosSplit"},        {28, "WinPosMDI"},      {29, "WinPosMain"},
      {30, "DirMain"},           {31, "CardMargin"},         {32, "UserName"},       {33, "UserZip"},
      {34, "UserAddress"},       {35, "UserMail"},           {36, "UserTel"},        {37, "UserFax"},
      {38, "CardCashSize"},      {39, "DefaultFieldNum"},    {41, "StartupDialog"},  {42, "ViewToolbar"},
      {43, "ViewStatusbar"},     {44, "DirGrph"},            {45, "PrinterOrg"},     {48, "AnchorColor"},
      {50, "SplashWindow"},      {51, "AlbumColor8bpp"},     {52, "WinPosAlbum"},
  };
  for (const Entry& e : entries) t.set(e.prop, main, QString::fromLatin1(e.key));
  // These three rows each use a section of their own instead of "Quillory".
  t.set(20, QStringLiteral("Albums"), QStringLiteral("DUMMY"));
  t.set(24, QStringLiteral("Pictures"), QStringLiteral("DUMMY"));
  t.set(47, QStringLiteral("Vellabo"), QStringLiteral("InstalledDirectory"));
  return t;
}

const SettingsTable& settingsTable() {
  // A function-local static is built on the first call, with initialisation guarded by the
  // language. Later calls return the same table.
  static const SettingsTable table = BuildSettingsTable();
  return table;
}

}  // namespace qy
