// The card-design file (".qyc"): ready-made designs for card sheets.
//
//   offset 0  "QYC"
//   offset 3  the version, "000" or "100" (both laid out alike)
//   offset 6  one chunk per design, up to the end of the file:
//               five tagged values: the design's name, its description, its
//                 author and rights information, its genre and its preview
//                 picture
//               a 32-bit little-endian byte count L
//               L bytes: one tagged value, the list of the card sheet's
//                 property values indexed by property number
//             a chunk whose L is 0 ends the list.
//
// (The tagged form is described in ValueCodec.h.) Chunks are numbered from 1
// in file order.
#pragma once

#include "model/LayoutFile.h"
#include "model/PropertyStore.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace qy {

inline const QByteArray kCardDesignMagic = QByteArrayLiteral("QYC");
inline const QByteArray kCardDesignVersion = QByteArrayLiteral("100");
// Designs with their preview pictures: a few megabytes at most.
inline constexpr qint64 kMaxCardDesignBytes = qint64(64) << 20;

struct CardDesignHeader {
  Value name;
  Value description;
  Value rights;  // author and rights information
  Value genre;
  Value preview;  // the preview picture, as stored
  int chunk = 0;  // from 1, in file order
  bool operator==(const CardDesignHeader&) const = default;
};

struct CardDesign {
  CardDesignHeader header;
  Value properties;  // the list of the sheet's property values
  bool operator==(const CardDesign&) const = default;
};

struct CardDesignFileContents {
  QByteArray version;
  std::vector<CardDesign> designs;
};

// Why a card-design file could not be read is reported as the message the
// user is shown, as for layout files: 3 (not a card-design file; the path),
// 5, 6 or 54 (the file's access, or a damaged chunk with the codec's error).
// A file of another version is refused with message 0: nothing is shown.

// The headers of every design of the file, in file order (the designs' data
// is skipped, not read).
std::optional<std::vector<CardDesignHeader>> ParseCardCatalog(QByteArrayView bytes, const QString& path,
                                                              LayoutFailure* failure);
std::optional<std::vector<CardDesignHeader>> ReadCatalog(const QString& path, LayoutFailure* failure);

// The design of chunk `chunk` (from 1), its data read.
std::optional<CardDesign> ParseCardDesign(QByteArrayView bytes, const QString& path, int chunk,
                                          LayoutFailure* failure);
// Every design of the file with its data.
std::optional<CardDesignFileContents> ParseCardDesignFile(QByteArrayView bytes, const QString& path,
                                                          LayoutFailure* failure);
std::optional<CardDesignFileContents> LoadCardDesignFile(const QString& path, LayoutFailure* failure);

// Whether a design's properties are a list ApplyCardDesign takes: a
// one-dimensional array naming properties within 0..128 (an empty one
// too). Otherwise message 54 with the codec's error.
bool CheckDesignProperties(const Value& properties, LayoutFailure* failure);

// Copies a design's properties into the sheet `sheetId`: every property of
// the list except 1 to 4 (kind, name, chain links) and 12 (the sheet's link
// object). A list that is not a one-dimensional array, or that names a
// property outside 0..128, changes nothing (message 54 with the codec's
// error).
bool ApplyCardDesign(PropertyStore& store, int sheetId, const Value& properties, LayoutFailure* failure);

// Reads chunk `chunk` of the file into the sheet: the design's name, or
// nothing (and no property changed) when the file or the chunk cannot be read.
std::optional<QString> LoadDesign(PropertyStore& store, int sheetId, const QString& path, int chunk,
                                  LayoutFailure* failure);

// The bytes of a card-design file holding these designs, in this order
// (their chunk numbers are not written). Object references are written as
// Empty.
QByteArray makeCardDesignFile(const std::vector<CardDesign>& designs, const QByteArray& version = kCardDesignVersion);

// Writes such a file in place of `path`, complete or not at all (as
// WriteLayoutBytes). Designs whose properties CheckDesignProperties refuses,
// or more than kMaxCardDesignBytes, are not written: the old file stays.
bool WriteCardDesignFile(const QString& path, const std::vector<CardDesign>& designs, const QByteArray& version,
                         LayoutFailure* failure);

// The transfer file through which a card sheet's design goes to the card
// editor and comes back: "~Qydde.tmp" in the private folder, one tagged
// value, a two-dimensional array of values, property numbers 0..128 by rows
// 1..1 (row 1 the card sheet).
QString cardTransferPath();
// The bytes of such a file holding the sheet's properties (object references
// written as Empty).
QByteArray makeCardTransfer(const PropertyStore& store, int sheetId);
// Writes the sheet's properties to the transfer file, made 0600, complete or
// not at all.
bool WriteCardTransferFile(const PropertyStore& store, int sheetId, LayoutFailure* failure);
// Row 1 of a transfer file as a list of property values by property number,
// ready for ApplyCardDesign; nothing (message 54 with the codec's error)
// when the bytes are not such a table.
std::optional<Value> ParseCardTransfer(QByteArrayView bytes, LayoutFailure* failure);
// The same from the transfer file, read as the other files are (a regular
// file of at most kMaxCardDesignBytes).
std::optional<Value> ReadCardTransferFile(LayoutFailure* failure);

}  // namespace qy
