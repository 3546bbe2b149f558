// The layout file (".qyp"): a document's whole property store.
//
//   offset 0  "QYF"
//   offset 3  the layout version, three ASCII digits ("102" when written)
//   offset 6  the header record: properties 7, 8 and 9 of id 1 as three
//             tagged values (a reader ignores them)
//   then      the property table as one tagged value: a two-dimensional
//             array of values, property numbers 0..128 by ids 0..InitBound
//
// (The tagged form is described in ValueCodec.h.) Older versions are brought
// up to the current model right after reading.
#pragma once

#include "model/PropertyStore.h"
#include "model/ValueCodec.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace qy {

inline const QByteArray kLayoutMagic = QByteArrayLiteral("QYF");
// A layout holds the store and the wallpaper picture: a few megabytes at
// most. A larger file is refused (message 54, out of memory) before it is
// read.
inline constexpr qint64 kMaxLayoutBytes = qint64(64) << 20;
inline const QByteArray kLayoutVersion = QByteArrayLiteral("102");

// Why reading or writing failed, as the message the user is shown: 3 (not a
// layout file; argument the path), 5 (device not ready; the description),
// 6 (cannot open; the pair path, description) or 54 (the description
// followed by the error number).
struct LayoutFailure {
  int message = 0;
  Value argument;
  QString describe() const;  // one line for a log or a terminal
};

// Fills `failure` (when given) with the message and its argument; a
// codec's error is message 54 with its description followed by its number.
void setFailure(LayoutFailure* failure, int message, Value argument);
void setCodecFailure(LayoutFailure* failure, const CodecError& e);

struct LayoutContents {
  QByteArray version;
  Value header[3];
  Value table;
};

// Parses the bytes of a layout file. Returns nothing and fills `failure`
// (message 3 or 54) when they are not a readable layout file.
std::optional<LayoutContents> ParseLayout(QByteArrayView bytes, const QString& path, LayoutFailure* failure);

// Reads and parses a layout file without touching any store (failures as
// ReadLayout reports them). Only a regular file is read: a folder, a FIFO or
// a device gives message 6 with the access error.
std::optional<LayoutContents> LoadLayoutFile(const QString& path, LayoutFailure* failure);

// Opens a regular file of at most maxBytes and hands its bytes (valid only
// during the call) to `use`, whose result is returned. A file that cannot be
// read gives message 6 (path and description; also for a folder, a FIFO or a
// device), 5 (a read error) or 54 (out of memory: larger than maxBytes).
bool WithFileBytes(const QString& path, qint64 maxBytes, LayoutFailure* failure,
                   const std::function<bool(QByteArrayView)>& use);

// What `parse` makes of the bytes of the file (a parser that reports its
// own failures and returns an optional), the file read as WithFileBytes reads.
template <typename Parse>
auto ParseFile(const QString& path, qint64 maxBytes, LayoutFailure* failure, Parse parse) {
  decltype(parse(QByteArrayView())) out;
  WithFileBytes(path, maxBytes, failure, [&](QByteArrayView bytes) {
    out = parse(bytes);
    return out.has_value();
  });
  return out;
}

// The bytes of a layout file with exactly these contents.
QByteArray SerializeLayout(const LayoutContents& contents);

// The bytes of a layout file holding the store (object references written as
// Empty), at the given version.
QByteArray SerializeLayout(const PropertyStore& store, const QByteArray& version = kLayoutVersion);

// Writes the store to the file named by property 5 of id 1. The old file is
// replaced only when the new one is complete, so a failed save never leaves a
// broken layout behind.
bool WriteLayout(const PropertyStore& store, LayoutFailure* failure, const QByteArray& version = kLayoutVersion);
// Writes bytes to a file the same way (complete or not at all). More than
// kMaxLayoutBytes (or `maxBytes`, for files of another kind) are not
// written (message 54, out of memory), since no reader would take them.
bool WriteLayoutBytes(const QString& path, const QByteArray& bytes, LayoutFailure* failure,
                      qint64 maxBytes = kMaxLayoutBytes);

// Reads the file named by property 10 of id 1 into the store: the whole
// table is replaced, upgraded by version, property 5 of id 1 becomes the
// file's path, the database is opened (when a callback is given; its result
// is the result of the read) and the style defaults are widened to columns
// 0..128. On failure the store is left as it was, except when only the
// database could not be opened.
bool ReadLayout(PropertyStore& store, LayoutFailure* failure, const std::function<bool()>& openDatabase = {},
                QByteArray* versionRead = nullptr);

// Replaces the store's whole table with `table` (the bounds as they are in
// it) and upgrades it by `version`, as reading a layout file does. A value
// that is no table leaves the store as it was (message 54, type mismatch).
bool ReplaceStoreTable(PropertyStore& store, const Value& table, const QByteArray& version, LayoutFailure* failure);

// The upgrades by version ("000" and "100": build the sheet list, then set
// the border columns 42..44; "101": the border columns; others: nothing).
void UpgradeLayout(PropertyStore& store, const QByteArray& version);
void BuildSheetList(PropertyStore& store);
void SetBorderColumns(PropertyStore& store);
// Widens the style defaults (property 6 of id 2) to columns 0..128.
void WidenStyleDefaults(PropertyStore& store);

}  // namespace qy
