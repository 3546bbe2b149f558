/*
 * LoadSettings fills a PropertyStore from built-in defaults, some taken from a
 * SettingsEnvironment, and replaces them with whatever a SettingsStore holds; SaveSettings writes
 * the store back, taking window placement and the program folder from a SaveContext. Scalars are
 * kept as texts and booleans as "-1" or "0". Lists are Values whose element 0 is an unused empty
 * text, joined and split with commas by JoinList and SplitList. Album groups are numbered keys in
 * their own section, and the wallpaper pictures are always the built-in three. The tests run
 * against an in-memory store kept as a map of sections.
 */
#include "model/PropertyStore.h"
#include "model/Settings.h"
#include "model/SettingsStore.h"
#include "model/SettingsTable.h"

#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qy;
using namespace Qt::StringLiterals;

namespace {

// A settings store in memory; writes to the sections in `failing` fail.
class MemoryStore : public SettingsStore {
 public:
  QString read(const QString& section, const QString& key, const QString& defaultValue) const override {
    const auto s = sections.constFind(section);
    if (s == sections.cend()) return defaultValue;
    // QMap::value gives the default when the key is missing, just as a missing section does.
    return s->value(key, defaultValue);
  }
  bool write(const QString& section, const QString& key, const QString& value) override {
    // A failing write returns false before touching the map, so a section that always fails is
    // never created.
    if (failing.contains(section)) return false;
    sections[section][key] = value;
    return true;
  }
  void deleteSection(const QString& section) override { sections.remove(section); }

  QMap<QString, QMap<QString, QString>> sections;
  QSet<QString> failing;
};

const QString kMain = QStringLiteral("Quillory");
const QString kAlbums = QStringLiteral("Albums");

// These values feed defaults: the program folder becomes the graphics viewer path without its
// trailing slash, the owner becomes the user name, and the two offsets become the printer origin
// "120,240".
SettingsEnvironment testEnvironment() {
  SettingsEnvironment env;
  env.programFolder = QStringLiteral("/opt/quillory/");
  env.registeredOwner = QStringLiteral("山田 太郎");
  env.printerOffsetLeft = 120;
  env.printerOffsetTop = 240;
  return env;
}

// Every test loads through here, so the defaults always come from testEnvironment() unless another
// environment is passed.
PropertyStore loaded(const SettingsStore& persisted, const SettingsEnvironment& env = testEnvironment()) {
  PropertyStore store(2);
  LoadSettings(store, persisted, env);
  return store;
}

QStringList items(const PropertyStore& store, int prop) {
  return itemsOf(store.Init(prop, kSettingsId));
}

// The display names of the album groups.
QStringList albumNames(const PropertyStore& store) {
  QStringList names;
  const Value groups = store.Init(setting::kAlbums, kSettingsId);
  // Element 0 is unused, and element 1 of each group is its display name.
  for (int i = 1; i <= groups.upperBound(); ++i) names << groups.at(i).at(1).toText();
  return names;
}

Value group(const QString& name, const QString& patterns, bool flag) {
  // A group's element 0 is an empty text, then its name, its file patterns and its flag.
  return Value::list({Value(QString()), Value(name), Value(patterns), Value::boolean(flag)});
}

// The built-in groups, in the order a load gives them whenever no album group is persisted.
const QStringList kBuiltInGroups = {QStringLiteral("すべての画像 (GVが必要です)"),
                                    QStringLiteral("すべてのミュージック"), QStringLiteral("すべてのビデオクリップ"),
                                    QStringLiteral("標準の画像")};

}  // namespace

// ---------------------------------------------------------------------------
// Loading

TEST(LoadSettings, DefaultsWhenNothingIsPersisted) {
  const MemoryStore empty;
  const PropertyStore store = loaded(empty);

  // Scalars end up as texts, booleans as "-1".
  const struct {
    int prop;
    const char16_t* text;
  } scalars[] = {
      {setting::kNaviTime, u"200"},
      {setting::kNaviInterval, u"5"},
      {setting::kTaskInterval, u"40"},
      {setting::kGVPath, u"/opt/quillory"},
      {setting::kDefaultFieldLen, u"20"},
      {setting::kDefaultUnit, u"6"},
      {setting::kWinPosSplit, u"2500"},
      {setting::kWinPosMDI, u"0,0,0,0,0"},
      {setting::kWinPosMain, u"0,0,0,0,0"},
      {setting::kDirMain, u""},
      {setting::kCardMargin, u"120"},
      {setting::kUserName, u"山田 太郎"},
      {setting::kUserZip, u""},
      {setting::kUserFax, u""},
      {setting::kCardCashSize, u"60"},
      {setting::kDefaultFieldNum, u"3"},
      {setting::kStartupDialog, u"-1"},
      {setting::kViewToolbar, u"-1"},
      {setting::kViewStatusbar, u"-1"},
      {setting::kDirGrph, u""},
      {setting::kVellaboDirectory, u""},
      {setting::kAnchorColor, u"16711680"},
      {setting::kSplashWindow, u"-1"},
      {setting::kAlbumColor8bpp, u"-1"},
      {setting::kWinPosAlbum, u"0,0,0,0"},
  };
  for (const auto& c : scalars) {
    SCOPED_TRACE(c.prop);
    const Value v = store.Init(c.prop, kSettingsId);
    // Every scalar default is a text, even numbers and booleans.
    EXPECT_TRUE(v.isText()) << v.debugText().toStdString();
    EXPECT_EQ(v.toText(), QString::fromUtf16(c.text));
  }

  EXPECT_EQ(items(store, setting::kFieldOutChr), (QStringList{u"フリガナ"_s, u"*カナ"_s, u"分類"_s}));
  EXPECT_EQ(items(store, setting::kAlbumExtensionNorm).join(u','), u"BMP,DIB,EMF,ICO,RLE,WMF,JPG,JPEG,GIF"_s);
  EXPECT_EQ(items(store, setting::kAlbumExtensionGV).join(u','),
            u"CAM,J61,MAG,MKI,PCD,PI,PIC,P2,PCT,PICT,PMP,Q0,Q4,RGB,RAS,RF,SJ1,TIF,TIFF,X,XBM,XPM"_s);
  EXPECT_EQ(items(store, setting::kPrinterOrg), (QStringList{u"120"_s, u"240"_s}));
  // Element 0 of a loaded list is an empty text, not an item.
  EXPECT_EQ(store.Init(setting::kFieldOutChr, kSettingsId).at(0), Value(QString()));

  EXPECT_EQ(albumNames(store), kBuiltInGroups);
  const Value music = store.Init(setting::kAlbums, kSettingsId).at(2);
  EXPECT_EQ(music.at(2).toText(), u"*.MID;*.RMI;*.RCP;*.S3M;*.MOD"_s);
  EXPECT_FALSE(music.at(3).toBool());
  // The music group's flag is false and the fourth built-in group's flag is true.
  EXPECT_TRUE(store.Init(setting::kAlbums, kSettingsId).at(4).at(3).toBool());

  const Value pictures = store.Init(setting::kPictures, kSettingsId);
  // Exactly three wallpapers, numbered from 10.
  ASSERT_EQ(pictures.upperBound(), 3);
  EXPECT_EQ(pictures.at(1).at(1).toInt(), 10);
  EXPECT_EQ(pictures.at(3).at(2).toText(), u"ペーパー"_s);
}

TEST(LoadSettings, PicturesTheBuildReadsFollowTheStandardNine) {
  SettingsEnvironment env;
  env.pictureExtensions = {u"PNG"_s, u"webp"_s, u"JPG"_s};
  // The environment's extensions are upper-cased and appended after the standard nine, and JPG,
  // already among them, is not repeated: nine plus PNG and WEBP makes eleven.
  EXPECT_EQ(itemsOf(settingDefault(setting::kAlbumExtensionNorm, env)).join(u','),
            u"BMP,DIB,EMF,ICO,RLE,WMF,JPG,JPEG,GIF,PNG,WEBP"_s);
}

TEST(LoadSettings, NoPrinterGivesZeroOffsets) {
  const MemoryStore empty;
  // A default environment carries no printer offsets, so the origin becomes "0,0".
  const PropertyStore store = loaded(empty, SettingsEnvironment{});
  EXPECT_EQ(JoinList(store.Init(setting::kPrinterOrg, kSettingsId)), u"0,0"_s);
  EXPECT_EQ(store.Init(setting::kPrinterOrg, kSettingsId).at(0).toInt(), 0);
}

TEST(LoadSettings, PersistedValuesReplaceDefaults) {
  MemoryStore persisted;
  persisted.sections[kMain] = {{u"NaviTime"_s, u"350"_s},
                               {u"UserAddress"_s, u"東京都\r\n千代田区"_s},
                               {u"DirGrph"_s, u"/home/taro/写真"_s},
                               {u"StartupDialog"_s, u"0"_s},
                               {u"GVPath"_s, u""_s}};
  // The graphics folder setting is read from the InstalledDirectory key of a section of its own.
  persisted.sections[u"Vellabo"_s] = {{u"InstalledDirectory"_s, u"/opt/vellabo"_s}};
  const PropertyStore store = loaded(persisted);

  EXPECT_EQ(store.Init(setting::kNaviTime, kSettingsId), Value(u"350"_s));
  EXPECT_EQ(store.Init(setting::kUserAddress, kSettingsId), Value(u"東京都\r\n千代田区"_s));
  EXPECT_EQ(store.Init(setting::kDirGrph, kSettingsId), Value(u"/home/taro/写真"_s));
  EXPECT_FALSE(store.Init(setting::kStartupDialog, kSettingsId).toBool());
  // A value persisted as empty is a value, not a missing one.
  EXPECT_EQ(store.Init(setting::kGVPath, kSettingsId), Value(QString()));
  EXPECT_EQ(store.Init(setting::kVellaboDirectory, kSettingsId), Value(u"/opt/vellabo"_s));
  // Settings that were not persisted keep their defaults.
  EXPECT_EQ(store.Init(setting::kNaviInterval, kSettingsId), Value(u"5"_s));
}

TEST(LoadSettings, PersistedMinusOneComparesEqualToTrue) {
  MemoryStore persisted;
  persisted.sections[kMain] = {{u"ViewToolbar"_s, u"-1"_s}, {u"ViewStatusbar"_s, u"0"_s}};
  const PropertyStore store = loaded(persisted);

  const Value on = store.Init(setting::kViewToolbar, kSettingsId),
              off = store.Init(setting::kViewStatusbar, kSettingsId);
  // "-1" compares loosely equal to true and "0" to false, so booleans loaded as texts still behave
  // as booleans.
  EXPECT_TRUE(on.looseEquals(Value::boolean(true)));
  EXPECT_TRUE(on.toBool());
  EXPECT_FALSE(off.looseEquals(Value::boolean(true)));
  EXPECT_TRUE(off.looseEquals(Value::boolean(false)));
  EXPECT_FALSE(off.toBool());
}

TEST(LoadSettings, ListsAreSplitAndTrimmed) {
  const struct {
    const char16_t* key;
    int prop;
    const char16_t* persisted;
    QStringList expected;
  } cases[] = {
      {u"AlbumExtensionGV", setting::kAlbumExtensionGV, u" TIF ,PCD,  XBM", {u"TIF"_s, u"PCD"_s, u"XBM"_s}},
      {u"AlbumExtensionNorm", setting::kAlbumExtensionNorm, u"BMP,PNG,", {u"BMP"_s, u"PNG"_s}},
      {u"FieldOutChr", setting::kFieldOutChr, u"ﾌﾘｶﾞﾅ,,ﾖﾐ*", {u"ﾌﾘｶﾞﾅ"_s, QString(), u"ﾖﾐ*"_s}},
      {u"PrinterOrg", setting::kPrinterOrg, u"198,85", {u"198"_s, u"85"_s}},
      {u"FieldOutChr", setting::kFieldOutChr, u"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.persisted).toStdString());
    MemoryStore persisted;
    persisted.sections[kMain][QString::fromUtf16(c.key)] = QString::fromUtf16(c.persisted);
    const PropertyStore store = loaded(persisted);
    const Value list = store.Init(c.prop, kSettingsId);
    EXPECT_EQ(itemsOf(list), c.expected);
    // Every loaded list starts at 0 with an empty element 0, whatever was persisted.
    EXPECT_EQ(list.lowerBound(), 0);
    EXPECT_EQ(list.at(0), Value(QString()));
  }
}

TEST(LoadSettings, AlbumGroupsAreReadUpToTheFirstMissingKey) {
  MemoryStore persisted;
  persisted.sections[kAlbums] = {
      {u"1"_s, u"写真, *.JPG;*.PNG ,-1"_s}, {u"2"_s, u"音楽,*.MID,0"_s}, {u"4"_s, u"迷子,*.X,0"_s}};
  const PropertyStore store = loaded(persisted);

  EXPECT_EQ(albumNames(store), (QStringList{u"写真"_s, u"音楽"_s}));
  const Value photos = store.Init(setting::kAlbums, kSettingsId).at(1);
  // The patterns are trimmed, but the flag stays the persisted text "-1".
  EXPECT_EQ(photos, Value::list({Value(QString()), Value(u"写真"_s), Value(u"*.JPG;*.PNG"_s), Value(u"-1"_s)}));
  EXPECT_TRUE(photos.at(3).looseEquals(Value::boolean(true)));
}

TEST(LoadSettings, WallpapersAreAlwaysTheBuiltInOnes) {
  MemoryStore persisted;
  // A persisted wallpaper is ignored: the built-in three are loaded regardless.
  persisted.sections[u"Pictures"_s] = {{u"1"_s, u"99,よそもの"_s}};
  const PropertyStore store = loaded(persisted);
  EXPECT_EQ(store.Init(setting::kPictures, kSettingsId).at(1).at(2).toText(), u"竹林"_s);
  EXPECT_EQ(store.Init(setting::kPictures, kSettingsId).upperBound(), 3);
}

// ---------------------------------------------------------------------------
// Saving

TEST(SaveSettings, NoDocumentWindowSavesZeroPlacement) {
  MemoryStore persisted;
  PropertyStore store = loaded(persisted);
  SaveContext ctx;
  // The frame's fractions are rounded when saved: 100.4 becomes 100 and 200.6 becomes 201.
  ctx.frame = {100.4, 200.6, 9000, 7000, 0};
  EXPECT_TRUE(SaveSettings(store, persisted, ctx));

  EXPECT_EQ(persisted.sections[kMain][u"WinPosMDI"_s], u"100,201,9000,7000,0"_s);
  // With no active document, zeros are saved and the store takes the same zero text.
  EXPECT_EQ(persisted.sections[kMain][u"WinPosMain"_s], u"0,0,0,0,0"_s);
  EXPECT_EQ(store.Init(setting::kWinPosMain, kSettingsId), Value(u"0,0,0,0,0"_s));
}

TEST(SaveSettings, DocumentPlacementIsStoredAndPersisted) {
  MemoryStore persisted;
  PropertyStore store = loaded(persisted);
  SaveContext ctx;
  ctx.frame = {10, 20, 30, 40, 2};
  // With state 0 the document rectangle is kept and rounded: 5000.7 becomes 5001 and 3000.2
  // becomes 3000.
  ctx.activeDocument = WindowPlacement{0, 0, 5000.7, 3000.2, 0};
  SaveSettings(store, persisted, ctx);
  // The frame's state 2 keeps only the state and zeroes its rectangle.
  EXPECT_EQ(store.Init(setting::kWinPosMDI, kSettingsId), Value(u"0,0,0,0,2"_s));
  EXPECT_EQ(store.Init(setting::kWinPosMain, kSettingsId), Value(u"0,0,5001,3000,0"_s));
  EXPECT_EQ(persisted.sections[kMain][u"WinPosMain"_s], u"0,0,5001,3000,0"_s);
}

TEST(SaveSettings, PersistsBooleansListsAndInstallationValues) {
  MemoryStore persisted;
  PropertyStore store = loaded(persisted);
  store.letInit(setting::kViewToolbar, kSettingsId, Value::boolean(false));
  store.letInit(setting::kViewStatusbar, kSettingsId, Value::boolean(true));
  // Element 0 of this list is an int, but saving skips element 0 and writes only "198.5,85".
  store.letInit(setting::kPrinterOrg, kSettingsId, Value::list({Value::int32(0), Value::dbl(198.5), Value::int32(85)}));
  // An empty item list is saved as an empty text.
  store.letInit(setting::kFieldOutChr, kSettingsId, makeItemList({}));
  store.letInit(setting::kDefaultFieldLen, kSettingsId, Value::int32(40));
  SaveContext ctx;
  ctx.programFolder = QStringLiteral("/usr/lib/quillory");
  SaveSettings(store, persisted, ctx);

  const auto& main = persisted.sections[kMain];
  EXPECT_EQ(main[u"ViewToolbar"_s], u"0"_s);
  EXPECT_EQ(main[u"ViewStatusbar"_s], u"-1"_s);
  EXPECT_EQ(main[u"PrinterOrg"_s], u"198.5,85"_s);
  EXPECT_EQ(main[u"FieldOutChr"_s], QString());
  EXPECT_EQ(main[u"DefaultFieldLen"_s], u"40"_s);
  EXPECT_EQ(main[u"AlbumExtensionNorm"_s], u"BMP,DIB,EMF,ICO,RLE,WMF,JPG,JPEG,GIF"_s);
  // The program folder comes from the SaveContext, not from the store.
  EXPECT_EQ(main[u"InstalledDirectory"_s], u"/usr/lib/quillory"_s);
  EXPECT_EQ(main[u"InstalledVersion"_s], u"33.77"_s);
  // The store keeps the booleans as the numbers they were saved as.
  EXPECT_EQ(store.Init(setting::kViewToolbar, kSettingsId), Value(u"0"_s));

  // The three built-in wallpapers are written on every save as number and name.
  EXPECT_EQ(persisted.sections[u"Pictures"_s],
            (QMap<QString, QString>{{u"1"_s, u"10,竹林"_s}, {u"2"_s, u"11,オーシャン"_s}, {u"3"_s, u"12,ペーパー"_s}}));
  EXPECT_EQ(persisted.sections[kAlbums][u"2"_s], u"すべてのミュージック,*.MID;*.RMI;*.RCP;*.S3M;*.MOD,0"_s);
  // The fourth built-in group's flag is true, saved as "-1".
  EXPECT_TRUE(persisted.sections[kAlbums][u"4"_s].endsWith(u",-1"_s));
}

TEST(SaveSettings, DeletedAlbumGroupsLeaveNoGapsAndNoLeftovers) {
  MemoryStore persisted;
  persisted.sections[kAlbums] = {{u"1"_s, u"a,*.A,0"_s}, {u"2"_s, u"b,*.B,0"_s}, {u"3"_s, u"c,*.C,0"_s}};
  PropertyStore store = loaded(persisted);
  store.letInit(setting::kAlbums, kSettingsId,
                Value::list({Value(QString()), group(u"写真"_s, u"*.JPG"_s, true), group(QString(), u"*.B"_s, false),
                             group(u"動画"_s, u"*.AVI"_s, false)}));
  SaveSettings(store, persisted, {});

  // The two groups left are renumbered 1 and 2, and the old key 3 is removed, so no gap stops a
  // later load early.
  EXPECT_EQ(persisted.sections[kAlbums],
            (QMap<QString, QString>{{u"1"_s, u"写真,*.JPG,-1"_s}, {u"2"_s, u"動画,*.AVI,0"_s}}));
  EXPECT_EQ(albumNames(loaded(persisted)), (QStringList{u"写真"_s, u"動画"_s}));
}

TEST(SaveSettings, DeletingEveryAlbumGroupRestoresTheBuiltInOnes) {
  MemoryStore persisted;
  persisted.sections[kAlbums] = {{u"1"_s, u"a,*.A,0"_s}};
  PropertyStore store = loaded(persisted);
  Value groups = store.Init(setting::kAlbums, kSettingsId);
  // Clearing every name deletes every group; groups.upperBound() is taken fresh on each pass.
  for (int i = 1; i <= groups.upperBound(); ++i) {
    Value g = groups.at(i);
    g.setAt(1, Value(QString()));
    groups.setAt(i, g);
  }
  store.letInit(setting::kAlbums, kSettingsId, groups);
  SaveSettings(store, persisted, {});

  // The albums section is left empty, so the next load falls back to the built-in groups.
  EXPECT_TRUE(persisted.sections.value(kAlbums).isEmpty());
  EXPECT_EQ(albumNames(loaded(persisted)), kBuiltInGroups);
}

TEST(SaveSettings, FailuresAreSkippedAndSavingGoesOn) {
  MemoryStore persisted;
  // Writes to these two sections fail, yet the other sections must still be written.
  persisted.failing = {kAlbums, u"Vellabo"_s};
  PropertyStore store = loaded(persisted);
  store.letInit(setting::kUserZip, kSettingsId, Value(u"100-0001"_s));
  SaveContext ctx;
  // This writer stores a value and then throws; SaveSettings must go on, still return true, and
  // keep the value already written.
  ctx.saveRecentFiles = [](SettingsStore& s) {
    s.write(u"Quillory"_s, u"File1"_s, u"/home/taro/住所録.qyp"_s);
    throw std::runtime_error("disk full");
  };
  EXPECT_TRUE(SaveSettings(store, persisted, ctx));

  EXPECT_FALSE(persisted.sections.contains(kAlbums));
  EXPECT_EQ(persisted.sections[kMain][u"UserZip"_s], u"100-0001"_s);
  EXPECT_EQ(persisted.sections[kMain][u"InstalledVersion"_s], u"33.77"_s);
  EXPECT_EQ(persisted.sections[kMain][u"File1"_s], u"/home/taro/住所録.qyp"_s);
}

TEST(SaveSettings, WhatIsSavedLoadsBackUnchanged) {
  MemoryStore persisted;
  PropertyStore store = loaded(persisted);
  store.letInit(setting::kFieldOutChr, kSettingsId, makeItemList({u"ﾌﾘｶﾞﾅ"_s, u"*よみ"_s}));
  store.letInit(setting::kAlbums, kSettingsId,
                Value::list({Value(QString()), group(u"写真"_s, u"*.JPG;*.PNG"_s, true)}));
  store.letInit(setting::kUserName, kSettingsId, Value(u"鈴木 花子"_s));
  store.letInit(setting::kSplashWindow, kSettingsId, Value::boolean(false));
  SaveSettings(store, persisted, {});

  const PropertyStore back = loaded(persisted);
  // Every property with a persisted key is compared through its joined text; the album groups are
  // checked field by field below.
  for (int prop = 1; prop < SettingsTable::kRows; ++prop) {
    if (!settingsTable().hasKey(prop) || prop == setting::kAlbums) continue;
    SCOPED_TRACE(prop);
    EXPECT_EQ(JoinList(back.Init(prop, kSettingsId)), JoinList(store.Init(prop, kSettingsId)));
  }
  EXPECT_EQ(back.Init(setting::kAlbums, kSettingsId).at(1).at(1), Value(u"写真"_s));
  EXPECT_TRUE(back.Init(setting::kAlbums, kSettingsId).at(1).at(3).toBool());
  EXPECT_FALSE(back.Init(setting::kSplashWindow, kSettingsId).toBool());
}

// ---------------------------------------------------------------------------
// Window placement

TEST(WindowPlacement, FormatsTheRectangleOnlyForANormalWindow) {
  const struct {
    WindowPlacement placement;
    const char* text;
  } cases[] = {
      {{120, 240, 9600.4, 7199.6, 0}, "120,240,9600,7200,0"},
      {{-30.2, 0, 100, 100, 0}, "-30,0,100,100,0"},
      {{120, 240, 9600, 7200, 1}, "0,0,0,0,1"},
      {{120, 240, 9600, 7200, 2}, "0,0,0,0,2"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatWindowPlacement(c.placement), QLatin1String(c.text));
}

TEST(WindowPlacement, ParsesFiveOrFewerNumbers) {
  // Spaces after the commas are accepted.
  const WindowPlacement p = ParseWindowPlacement(u"100, 200,3000,4000,2"_s);
  EXPECT_EQ(p.left, 100);
  EXPECT_EQ(p.top, 200);
  EXPECT_EQ(p.width, 3000);
  EXPECT_EQ(p.height, 4000);
  EXPECT_EQ(p.state, 2);
  // The album table window has four numbers; junk reads as zero.
  EXPECT_EQ(FormatWindowPlacement(ParseWindowPlacement(u"1,2,3,4"_s)), u"1,2,3,4,0"_s);
  // Fields that are not numbers, and missing ones, read as zero.
  EXPECT_EQ(FormatWindowPlacement(ParseWindowPlacement(u"x,,"_s)), u"0,0,0,0,0"_s);
}

// ---------------------------------------------------------------------------
// Lists as texts

TEST(SplitList, Pieces) {
  const struct {
    const char16_t* text;
    const char16_t* separator;
    QStringList expected;
  } cases[] = {
      {u"a,b,c", u",", {u"a"_s, u"b"_s, u"c"_s}},
      {u"a,b,", u",", {u"a"_s, u"b"_s}},  // a trailing separator adds nothing
      {u"a,,b", u",", {u"a"_s, QString(), u"b"_s}},
      {u",a", u",", {QString(), u"a"_s}},
      {u",", u",", {QString()}},
      {u"", u",", {}},
      {u"single", u",", {u"single"_s}},
      {u"  a  ,\tb , 　全角　", u",", {u"a"_s, u"b"_s, u"全角"_s}},
      {u"一ANDニandさん", u"And", {u"一"_s, u"ニ"_s, u"さん"_s}},
      {u"aXYbxy", u"xy", {u"a"_s, u"b"_s}},  // the trailing one matched without regard to case too
      {u"x#y", u",", {u"x#y"_s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    EXPECT_EQ(SplitList(QString::fromUtf16(c.text), QString::fromUtf16(c.separator)), c.expected);
  }
}

TEST(JoinList, ItemsFromOneWithBooleansAsNumbers) {
  const struct {
    Value list;
    const char16_t* text;
  } cases[] = {
      {Value::list({Value(u"ignored"_s), Value(u"a"_s), Value::boolean(true), Value::boolean(false), Value::int32(-5),
                    Value::dbl(1.25)}),
       u"a,-1,0,-5,1.25"},
      {makeItemList({}), u""},
      {makeItemList({u"x"_s, QString(), u"y"_s}), u"x,,y"},
      {Value::list({Value(u"a"_s), Value(u"b"_s)}, 1), u"a,b"},
      {Value::boolean(true), u"-1"},
      {Value(u"scalar"_s), u"scalar"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinList(c.list), QString::fromUtf16(c.text));
  // An empty middle item survives a join and split round trip.
  EXPECT_EQ(SplitList(JoinList(makeItemList({u"a"_s, QString(), u"c"_s}))), (QStringList{u"a"_s, QString(), u"c"_s}));
}
