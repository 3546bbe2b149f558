// The application-wide settings: their defaults, loading them from the
// persisted store into id 1 of the frame's property store, and writing them
// back when the frame closes.
//
// After loading, every scalar setting holds a text: the persisted one, or its
// default converted to text. Booleans travel as "-1" (true) and "0" (false),
// so callers compare them as numbers (Value::looseEquals, Value::toBool).
// List settings are one-dimensional arrays whose element 0 is the empty text
// and whose items start at 1.
#pragma once

#include "model/Value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qy {

class PropertyStore;
class SettingsStore;

// Setting numbers (rows of the settings table) that code refers to by name.
namespace setting {
constexpr int kNaviTime = 14;
constexpr int kNaviInterval = 15;
constexpr int kTaskInterval = 16;
constexpr int kFieldOutChr = 17;
constexpr int kGVPath = 18;
constexpr int kAlbums = 20;
constexpr int kAlbumExtensionNorm = 22;
constexpr int kAlbumExtensionGV = 23;
constexpr int kPictures = 24;
constexpr int kDefaultFieldLen = 25;
constexpr int kDefaultUnit = 26;
constexpr int kWinPosSplit = 27;
constexpr int kWinPosMDI = 28;
constexpr int kWinPosMain = 29;
constexpr int kDirMain = 30;
constexpr int kCardMargin = 31;
constexpr int kUserName = 32;
constexpr int kUserZip = 33;
constexpr int kUserAddress = 34;
constexpr int kUserMail = 35;
constexpr int kUserTel = 36;
constexpr int kUserFax = 37;
constexpr int kCardCashSize = 38;
constexpr int kDefaultFieldNum = 39;
constexpr int kStartupDialog = 41;
constexpr int kViewToolbar = 42;
constexpr int kViewStatusbar = 43;
constexpr int kDirGrph = 44;
constexpr int kPrinterOrg = 45;
constexpr int kVellaboDirectory = 47;
constexpr int kAnchorColor = 48;
constexpr int kSplashWindow = 50;
constexpr int kAlbumColor8bpp = 51;
constexpr int kWinPosAlbum = 52;
}  // namespace setting

// The id that holds the settings in the frame's property store.
constexpr int kSettingsId = 1;

// What the platform tells us for the defaults that depend on the machine.
struct SettingsEnvironment {
  // The folder of the running program, without a trailing separator. The
  // image viewer helper is installed beside the program, so this is also the
  // default image viewer folder.
  QString programFolder;
  // The account's full name, else its login name (see registeredOwnerName()).
  QString registeredOwner;
  // The default printer's physical page offsets in twips; 0 without a printer.
  int printerOffsetLeft = 0;
  int printerOffsetTop = 0;
  // Picture file extensions the program reads beyond the standard nine of
  // "AlbumExtensionNorm" (upper case); they follow those in its default.
  QStringList pictureExtensions;
};

// The default of one setting in its natural kind (numbers, booleans, texts,
// lists); Empty for a number that is not a setting or has no default.
Value settingDefault(int prop, const SettingsEnvironment& env);

// Writes the default of every setting into id 1 of the store. Used by
// LoadSettings and by whatever puts the settings back to their defaults.
void WriteSettingDefaults(PropertyStore& store, const SettingsEnvironment& env);

// The defaults, then every persisted value over them, into id 1 of `store`.
void LoadSettings(PropertyStore& store, const SettingsStore& persisted, const SettingsEnvironment& env);

// A window's placement in twips. State 0 normal, 1 minimised, 2 maximised.
struct WindowPlacement {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  int state = 0;
};

// "left,top,width,height,state": the rectangle rounded to whole twips for a
// normal window, four zeros for a minimised or maximised one.
QString FormatWindowPlacement(const WindowPlacement& placement);
// The numbers of a placement text, in order; missing or unreadable numbers
// read as 0. Also reads the four-number form of the album table window.
WindowPlacement ParseWindowPlacement(const QString& text);

struct SaveContext {
  WindowPlacement frame;
  // The active document window; none when no document is open.
  std::optional<WindowPlacement> activeDocument;
  QString programFolder;
  // Saves the recent-file list into the same store (none: nothing to save).
  std::function<void(SettingsStore&)> saveRecentFiles;
};

// Stores the window placements, then persists every setting, the
// installation values and the recent-file list. A step that fails is skipped
// and the rest go on, so closing the program never stops here; always true.
bool SaveSettings(PropertyStore& store, SettingsStore& persisted, const SaveContext& ctx);

// Splits `text` at `separator` (found without regard to case) into its
// pieces, trimming blanks around each. A trailing separator adds no empty
// piece, an empty separator between two others does; an empty text has none.
QStringList SplitList(const QString& text, const QString& separator = QStringLiteral(","));
// SplitList made into a list value (element 0 empty, items from 1).
Value SplitToItemList(const QString& text, const QString& separator = QStringLiteral(","));

// A value as it is persisted: booleans as "-1" and "0", anything else its text.
QString SettingText(const Value& value);
// Items 1..n of a list joined with `separator`, each as SettingText gives it;
// a list with no items joins to the empty text. A scalar is its own text.
QString JoinList(const Value& list, const QString& separator = QStringLiteral(","));

}  // namespace qy
