#include "model/PropertyStore.h"
#include "model/Settings.h"
#include "model/SettingsTable.h"
#include "platform/QSettingsStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qy;
using namespace Qt::StringLiterals;

namespace {

class QSettingsStoreTest : public ::testing::Test {
 protected:
  QString iniPath() const { return m_dir.filePath(u"Quillory.ini"_s); }

  void writeIni(const QByteArray& utf8) {
    QFile f(iniPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(utf8);
  }

  PropertyStore load() const {
    const QSettingsStore persisted(iniPath());
    PropertyStore store(2);
    LoadSettings(store, persisted, m_env);
    return store;
  }

  void save(PropertyStore& store, const SaveContext& ctx = {}) {
    QSettingsStore persisted(iniPath());
    SaveSettings(store, persisted, ctx);
    persisted.sync();
  }

  QTemporaryDir m_dir;
  SettingsEnvironment m_env{u"/opt/quillory"_s, u"Taro Yamada"_s, 90, 180};
};

Value group(const QString& name, const QString& patterns, bool flag) {
  return Value::list({Value(QString()), Value(name), Value(patterns), Value::boolean(flag)});
}

}  // namespace

TEST_F(QSettingsStoreTest, EverySettingSurvivesSaveAndLoad) {
  ASSERT_TRUE(m_dir.isValid());
  PropertyStore store = load();
  // Texts that an INI file has to quote or escape: Japanese, line breaks,
  // blanks at either end, ";" and "=" and a leading "@".
  store.letInit(setting::kFieldOutChr, kSettingsId, makeItemList({u"ﾌﾘｶﾞﾅ"_s, u"*よみ*"_s, u"分類"_s}));
  store.letInit(setting::kAlbums, kSettingsId,
                Value::list({Value(QString()), group(u"写真 (GV)"_s, u"*.JPG;*.TIF"_s, true),
                             group(u"音楽"_s, u"*.MID"_s, false)}));
  store.letInit(setting::kAlbumExtensionGV, kSettingsId, makeItemList({u"TIF"_s, u"PCD"_s}));
  store.letInit(setting::kDirMain, kSettingsId, Value(u"/home/taro/書類 2024"_s));
  store.letInit(setting::kUserName, kSettingsId, Value(u"山田 太郎"_s));
  store.letInit(setting::kUserZip, kSettingsId, Value(u"〒100-0001"_s));
  store.letInit(setting::kUserAddress, kSettingsId, Value(u"東京都千代田区\r\n千代田1-1"_s));
  store.letInit(setting::kUserMail, kSettingsId, Value(u"taro@example.jp"_s));
  store.letInit(setting::kUserTel, kSettingsId, Value(u" 03-1234-5678 "_s));
  store.letInit(setting::kUserFax, kSettingsId, Value(u"@Variant(x); a=b"_s));
  store.letInit(setting::kCardCashSize, kSettingsId, Value::int32(80));
  store.letInit(setting::kStartupDialog, kSettingsId, Value::boolean(false));
  store.letInit(setting::kPrinterOrg, kSettingsId, Value::list({Value::int32(0), Value::int32(198), Value::int32(85)}));
  store.letInit(setting::kAnchorColor, kSettingsId, Value::int32(255));
  SaveContext ctx;
  ctx.frame = {600, 400, 12000, 9000, 0};
  ctx.activeDocument = WindowPlacement{0, 0, 0, 0, 2};
  save(store, ctx);

  const PropertyStore back = load();
  for (int prop = 1; prop < SettingsTable::kRows; ++prop) {
    if (!settingsTable().hasKey(prop) || prop == setting::kAlbums) continue;
    SCOPED_TRACE(prop);
    EXPECT_EQ(JoinList(back.Init(prop, kSettingsId)), JoinList(store.Init(prop, kSettingsId)));
  }
  EXPECT_EQ(back.Init(setting::kUserAddress, kSettingsId), Value(u"東京都千代田区\r\n千代田1-1"_s));
  EXPECT_EQ(back.Init(setting::kWinPosMDI, kSettingsId), Value(u"600,400,12000,9000,0"_s));
  EXPECT_EQ(back.Init(setting::kWinPosMain, kSettingsId), Value(u"0,0,0,0,2"_s));
  EXPECT_FALSE(back.Init(setting::kStartupDialog, kSettingsId).toBool());
  EXPECT_EQ(itemsOf(back.Init(setting::kFieldOutChr, kSettingsId)), (QStringList{u"ﾌﾘｶﾞﾅ"_s, u"*よみ*"_s, u"分類"_s}));

  const Value groups = back.Init(setting::kAlbums, kSettingsId);
  ASSERT_EQ(groups.upperBound(), 2);
  EXPECT_EQ(groups.at(1),
            Value::list({Value(QString()), Value(u"写真 (GV)"_s), Value(u"*.JPG;*.TIF"_s), Value(u"-1"_s)}));
  EXPECT_EQ(groups.at(2).at(1), Value(u"音楽"_s));

  const QSettingsStore persisted(iniPath());
  EXPECT_EQ(persisted.read(u"Quillory"_s, u"InstalledVersion"_s, QString()), u"33.77"_s);
}

TEST_F(QSettingsStoreTest, HandEditedIniReadsLikeASavedOne) {
  writeIni(
      "[Quillory]\n"
      "AlbumExtensionGV=CAM , J61,  MAG\n"
      "FieldOutChr=\xe3\x83\x95\xe3\x83\xaa\xe3\x82\xac\xe3\x83\x8a,*\xe3\x82\xab\xe3\x83\x8a\n"  // フリガナ,*カナ
      "PrinterOrg=\"120,240\"\n"
      "ViewToolbar=0\n"
      "UserName=\xe5\xb1\xb1\xe7\x94\xb0\n"  // 山田
      "\n"
      "[Albums]\n"
      "1=Photos,*.JPG,-1\n"
      "2=\"Music,*.MID;*.RMI,0\"\n");  // patterns need quotes: ";" starts a comment
  const PropertyStore store = load();

  EXPECT_EQ(itemsOf(store.Init(setting::kAlbumExtensionGV, kSettingsId)), (QStringList{u"CAM"_s, u"J61"_s, u"MAG"_s}));
  EXPECT_EQ(itemsOf(store.Init(setting::kFieldOutChr, kSettingsId)), (QStringList{u"フリガナ"_s, u"*カナ"_s}));
  EXPECT_EQ(itemsOf(store.Init(setting::kPrinterOrg, kSettingsId)), (QStringList{u"120"_s, u"240"_s}));
  EXPECT_FALSE(store.Init(setting::kViewToolbar, kSettingsId).toBool());
  EXPECT_EQ(store.Init(setting::kUserName, kSettingsId), Value(u"山田"_s));
  const Value groups = store.Init(setting::kAlbums, kSettingsId);
  ASSERT_EQ(groups.upperBound(), 2);
  EXPECT_EQ(itemsOf(groups.at(1)), (QStringList{u"Photos"_s, u"*.JPG"_s, u"-1"_s}));
  EXPECT_EQ(itemsOf(groups.at(2)), (QStringList{u"Music"_s, u"*.MID;*.RMI"_s, u"0"_s}));
}

TEST_F(QSettingsStoreTest, DeletingEveryAlbumGroupEmptiesTheSection) {
  PropertyStore store = load();
  save(store);
  {
    const QSettings ini(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(u"Albums/4"_s).toString().left(5), u"標準の画像"_s);
  }

  store.letInit(setting::kAlbums, kSettingsId, makeItemList({}));
  save(store);
  QSettings ini(iniPath(), QSettings::IniFormat);
  ini.beginGroup(u"Albums"_s);
  EXPECT_TRUE(ini.childKeys().isEmpty());
  ini.endGroup();

  const Value groups = load().Init(setting::kAlbums, kSettingsId);
  ASSERT_EQ(groups.upperBound(), 4);
  EXPECT_EQ(groups.at(1).at(1), Value(u"すべての画像 (GVが必要です)"_s));
}

TEST_F(QSettingsStoreTest, MissingFileGivesTheDefaults) {
  const PropertyStore store = load();
  EXPECT_EQ(store.Init(setting::kGVPath, kSettingsId), Value(u"/opt/quillory"_s));
  EXPECT_EQ(store.Init(setting::kUserName, kSettingsId), Value(u"Taro Yamada"_s));
  EXPECT_EQ(itemsOf(store.Init(setting::kPrinterOrg, kSettingsId)), (QStringList{u"90"_s, u"180"_s}));
  EXPECT_FALSE(QFile::exists(iniPath()));
}
