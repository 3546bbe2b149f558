#include "model/Settings.h"

#include "model/PropertyStore.h"
#include "model/SettingsStore.h"
#include "model/SettingsTable.h"

#include <exception>

namespace qy {

namespace {

// Read back as "not persisted": a real value never holds these texts.
const QString kReadFailed = QStringLiteral("FAIL");
const QString kNoFirstEntry = QStringLiteral("Not Found");

const QString kMainSection = QStringLiteral("Quillory");
const QString kInstalledVersion = QStringLiteral("33.77");
const QString kNoWindow = QStringLiteral("0,0,0,0,0");

// The settings persisted as one text of comma-separated items.
bool isListSetting(int prop) {
  return prop == setting::kFieldOutChr || prop == setting::kAlbumExtensionNorm || prop == setting::kAlbumExtensionGV ||
         prop == setting::kPrinterOrg;
}

// The settings persisted as one key per entry, "1", "2", ... in their own
// section.
bool isEntrySetting(int prop) {
  return prop == setting::kAlbums || prop == setting::kPictures;
}

Value textList(std::initializer_list<const char16_t*> items) {
  QStringList l;
  for (const char16_t* s : items) l << QString::fromUtf16(s);
  return makeItemList(l);
}

// The picture kinds also find what this build reads besides the pictures
// they name (PNG, WebP, HEIC, ...): today's photographs are such files.
Value albumGroupDefaults(const QStringList& extra) {
  const auto with = [&](const char16_t* patterns) {
    QString all = QString::fromUtf16(patterns);
    for (const QString& e : extra)
      if (!all.split(u';').contains(QStringLiteral("*.") + e.toUpper(), Qt::CaseInsensitive)) all += QStringLiteral(";*.") + e.toUpper();
    return all;
  };
  const auto group = [](const char16_t* name, const QString& patterns, bool needsViewer) {
    return Value::list({Value(QString()), Value(name), Value(patterns), Value::boolean(needsViewer)});
  };
  return Value::list({
      Value(QString()),
      group(u"すべての画像 (GVが必要です)",
            with(u"*.BMP;*.DIB;*.RLE;*.CAM;*.GIF;*.J61;*.JPG;*.JPEG;*.MAG;*.MKI;*.PCD;*.PI;*.PIC;*.P2;*.PCT;"
                 u"*.PICT;*.PMP;*.Q0;*.Q4;*.RGB;*.RAS;*.RF;*.SJ1;*.TIF;*.TIFF;*.X;*.XBM;*.XPM;*.WMF;*.EMF;*.ICO"),
            true),
      group(u"すべてのミュージック", QStringLiteral("*.MID;*.RMI;*.RCP;*.S3M;*.MOD"), false),
      group(u"すべてのビデオクリップ",
            QStringLiteral("*.AVI;*.MPEG;*.FLC;*.MMM;*.MPEG;*.MPE;*.ENC;*.M1V;*.MP2;*.MPA;*.DAT;*.MPG;*.QT;*.MOV"), false),
      group(u"標準の画像", with(u"*.BMP;*.DIB;*.RLE;*.ICO;*.WMF;*.EMF;*.GIF;*.JPG;*.JPEG"), true),
  });
}

Value wallpaper(qint32 resource, const char16_t* name) {
  return Value::list({Value(QString()), Value::int32(resource), Value(name)});
}

Value wallpaperDefaults() {
  return Value::list(
      {Value(QString()), wallpaper(10, u"竹林"), wallpaper(11, u"オーシャン"), wallpaper(12, u"ペーパー")});
}

// Red + green * 256 + blue * 65536.
constexpr qint32 rgb(int r, int g, int b) {
  return qint32(r) | qint32(g) << 8 | qint32(b) << 16;
}

QString withoutTrailingSeparator(QString folder) {
  while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))) folder.chop(1);
  return folder;
}

}  // namespace

// ---------------------------------------------------------------------------
// Defaults

Value settingDefault(int prop, const SettingsEnvironment& env) {
  using namespace setting;
  switch (prop) {
    case kNaviTime:
      return Value::int32(200);
    case kNaviInterval:
      return Value::int32(5);
    case kTaskInterval:
      return Value::int32(40);
    case kFieldOutChr:
      return textList({u"フリガナ", u"*カナ", u"分類"});
    case kGVPath:
      return Value(withoutTrailingSeparator(env.programFolder));
    case kAlbums:
      return albumGroupDefaults(env.pictureExtensions);
    case kAlbumExtensionNorm:
    {
      // The standard nine, then what this build reads besides.
      QStringList l;
      for (const char16_t* s : {u"BMP", u"DIB", u"EMF", u"ICO", u"RLE", u"WMF", u"JPG", u"JPEG", u"GIF"})
        l << QString::fromUtf16(s);
      for (const QString& e : env.pictureExtensions)
        if (!l.contains(e, Qt::CaseInsensitive)) l << e.toUpper();
      return makeItemList(l);
    }
    case kAlbumExtensionGV:
      return textList({u"CAM", u"J61", u"MAG", u"MKI", u"PCD", u"PI",  u"PIC", u"P2",   u"PCT", u"PICT", u"PMP",
                       u"Q0",  u"Q4",  u"RGB", u"RAS", u"RF",  u"SJ1", u"TIF", u"TIFF", u"X",   u"XBM",  u"XPM"});
    case kPictures:
      return wallpaperDefaults();
    case kDefaultFieldLen:
      return Value::int32(20);
    case kDefaultUnit:
      return Value::int32(6);
    case kWinPosSplit:
      return Value::int32(2500);
    case kWinPosMDI:
    case kWinPosMain:
      return Value(kNoWindow);
    case kDirMain:
      return Value(QString());
    case kCardMargin:
      return Value::int32(120);
    case kUserName:
      return Value(env.registeredOwner);
    case kUserZip:
    case kUserAddress:
    case kUserMail:
    case kUserTel:
    case kUserFax:
      return Value(QString());
    case kCardCashSize:
      return Value::int32(60);
    case kDefaultFieldNum:
      return Value::int32(3);
    case kStartupDialog:
    case kViewToolbar:
    case kViewStatusbar:
      return Value::boolean(true);
    case kDirGrph:
      return Value();  // no default: reads as ""
    case kPrinterOrg:
      // Element 0 is a number here, unlike in lists read back from the store;
      // only elements 1 and 2 are ever used.
      return Value::list({Value::int32(0), Value::int32(env.printerOffsetLeft), Value::int32(env.printerOffsetTop)});
    case kVellaboDirectory:
      return Value(QString());
    case kAnchorColor:
      return Value::int32(rgb(0, 0, 255));
    case kSplashWindow:
    case kAlbumColor8bpp:
      return Value::boolean(true);
    case kWinPosAlbum:
      return Value(QStringLiteral("0,0,0,0"));
    default:
      return Value();
  }
}

void WriteSettingDefaults(PropertyStore& store, const SettingsEnvironment& env) {
  const SettingsTable& table = settingsTable();
  for (int prop = 1; prop < SettingsTable::kRows; ++prop)
    if (table.hasKey(prop)) store.letInit(prop, kSettingsId, settingDefault(prop, env));
}

// ---------------------------------------------------------------------------
// Loading

void LoadSettings(PropertyStore& store, const SettingsStore& persisted, const SettingsEnvironment& env) {
  WriteSettingDefaults(store, env);
  const SettingsTable& table = settingsTable();
  for (int prop = 1; prop < SettingsTable::kRows; ++prop) {
    if (!table.hasKey(prop)) continue;
    const QString section = table.section(prop);
    const QString key = table.key(prop);

    if (isListSetting(prop)) {
      const QString text = persisted.read(section, key, kReadFailed);
      if (text != kReadFailed) store.letInit(prop, kSettingsId, SplitToItemList(text));
    } else if (prop == setting::kAlbums) {
      // Keys "1", "2", ... up to the first one missing; nothing persisted
      // keeps the built-in groups.
      std::vector<Value> entries{Value(QString())};
      for (int i = 1;; ++i) {
        const QString text = persisted.read(section, QString::number(i), kReadFailed);
        if (text == kReadFailed) break;
        entries.push_back(SplitToItemList(text));
      }
      if (entries.size() > 1) store.letInit(prop, kSettingsId, Value::list(std::move(entries)));
    } else if (prop == setting::kPictures) {
      // The built-in wallpapers are the program's own; what was saved is
      // never read back.
    } else {
      const QString fallback = SettingText(store.Init(prop, kSettingsId));
      store.letInit(prop, kSettingsId, Value(persisted.read(section, key, fallback)));
    }
  }
}

// ---------------------------------------------------------------------------
// Window placement

QString FormatWindowPlacement(const WindowPlacement& p) {
  const bool normal = p.state == 0;
  QStringList parts;
  for (double d : {p.left, p.top, p.width, p.height}) parts << QString::number(normal ? Value::dbl(d).toInt() : 0);
  parts << QString::number(p.state);
  return parts.join(QLatin1Char(','));
}

WindowPlacement ParseWindowPlacement(const QString& text) {
  const QStringList parts = SplitList(text);
  auto number = [&](int i) { return Value(parts.value(i)).toDouble(); };
  return WindowPlacement{number(0), number(1), number(2), number(3), Value(parts.value(4)).toInt()};
}

// ---------------------------------------------------------------------------
// Saving

bool SaveSettings(PropertyStore& store, SettingsStore& persisted, const SaveContext& ctx) {
  store.letInit(setting::kWinPosMDI, kSettingsId, Value(FormatWindowPlacement(ctx.frame)));
  store.letInit(setting::kWinPosMain, kSettingsId,
                Value(ctx.activeDocument ? FormatWindowPlacement(*ctx.activeDocument) : kNoWindow));

  // Writes report failure through their result; a failed write is simply
  // not there next time, and the program goes on closing.
  const SettingsTable& table = settingsTable();
  for (int prop = 1; prop < SettingsTable::kRows; ++prop) {
    if (!table.hasKey(prop)) continue;
    const QString section = table.section(prop);
    const QString key = table.key(prop);
    const Value value = store.Init(prop, kSettingsId);

    if (isListSetting(prop)) {
      persisted.write(section, key, JoinList(value));
    } else if (isEntrySetting(prop)) {
      // The section is rewritten whole so that entries removed since the
      // last start do not come back.
      if (persisted.read(section, QStringLiteral("1"), kNoFirstEntry) != kNoFirstEntry)
        persisted.deleteSection(section);
      int n = 0;
      if (value.isArray()) {
        for (int i = std::max(1, value.lowerBound()); i <= value.upperBound(); ++i) {
          const Value entry = value.at(i);
          // An album group without a name has been deleted by the user.
          if (prop == setting::kAlbums && entry.at(1).toText().isEmpty()) continue;
          persisted.write(section, QString::number(++n), JoinList(entry));
        }
      }
    } else {
      if (value.type() == VarType::Boolean && !value.isArray())
        store.letInit(prop, kSettingsId, Value(SettingText(value)));
      persisted.write(section, key, SettingText(value));
    }
  }

  persisted.write(kMainSection, QStringLiteral("InstalledDirectory"), ctx.programFolder);
  persisted.write(kMainSection, QStringLiteral("InstalledVersion"), kInstalledVersion);

  if (ctx.saveRecentFiles) {
    try {
      ctx.saveRecentFiles(persisted);
    } catch (const std::exception& e) {
      // The settings are saved; a recent-file list that could not be written
      // must not keep the program from closing.
      qWarning("the recent-file list was not saved: %s", e.what());
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Lists as texts

QStringList SplitList(const QString& text, const QString& separator) {
  QStringList items;
  if (text.isEmpty()) return items;
  if (separator.isEmpty()) return {text.trimmed()};
  // The text is read as if it ended with a separator; one that is already
  // there therefore ends the last item and adds no empty one.
  qsizetype pos = 0;
  while (pos < text.size()) {
    qsizetype hit = text.indexOf(separator, pos, Qt::CaseInsensitive);
    if (hit < 0) hit = text.size();
    items << text.mid(pos, hit - pos).trimmed();
    pos = hit + separator.size();
  }
  return items;
}

Value SplitToItemList(const QString& text, const QString& separator) {
  return makeItemList(SplitList(text, separator));
}

QString SettingText(const Value& value) {
  if (value.type() == VarType::Boolean && !value.isArray())
    return value.asBool() ? QStringLiteral("-1") : QStringLiteral("0");
  return value.toText();
}

QString JoinList(const Value& list, const QString& separator) {
  if (!list.isArray()) return SettingText(list);
  QStringList parts;
  for (int i = std::max(1, list.lowerBound()); i <= list.upperBound(); ++i) parts << SettingText(list.at(i));
  return parts.join(separator);
}

}  // namespace qy
