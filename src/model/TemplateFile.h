// Template files (".qyt", in any case): ready-made documents for new ones.
//
//   offset 0  "QYT"
//   offset 3  the version, three ASCII digits (not read)
//   offset 6  one chunk per template, up to the end of the file
//             (ChunkFile.h): six tagged values heading it (the template's
//             name, its description, its authorship note, its category, a
//             reserved value and its content summary), then its data: an
//             array of two values, the document's property table as the
//             layout file holds it and the bytes of its database file.
//             A chunk whose data length is 0 ends the list.
//
// Chunks are numbered from 1 in file order.
#pragma once

#include "model/LayoutFile.h"
#include "model/PropertyStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qy {

inline const QByteArray kTemplateMagic = QByteArrayLiteral("QYT");
inline const QByteArray kTemplateVersion = QByteArrayLiteral("100");
// A template carries its database: larger files than layouts, yet read
// whole into memory when one is opened.
inline constexpr qint64 kMaxTemplateBytes = qint64(512) << 20;

struct TemplateHeader {
  QString name;
  QString description;
  QString authorship;  // may be empty
  QString category;    // the new-document dialog's tab
  QString content;     // what the document holds, in a few words
  int chunk = 0;       // from 1, in file order
  bool operator==(const TemplateHeader&) const = default;
};

struct TemplateChunk {
  TemplateHeader header;
  Value table;          // the property table, as a layout file holds it
  QByteArray database;  // the database file's bytes
};

// Every file in `folder` and in all folders below it whose full path
// matches one of the patterns (separated by ";", blanks trimmed, wildcards
// * and ?, compared without regard to case). Folders are visited breadth
// first, each folder's files in the order the file system lists them;
// symbolic links to folders are not followed and folders that cannot be
// read are skipped.
// `cancelled`, when given, is asked before each folder: true ends the scan
// with what was found so far.
QStringList FindFiles(const QString& folder, const QString& patterns, const std::function<bool()>& cancelled = {});

// Where the program's own templates and card designs are: the program's
// folder and the installed data folder (share/quillory beside bin).
QStringList programDataFolders();

// Every file matching `patterns` under those folders, a file reached from
// both listed once.
QStringList programDataFiles(const QString& patterns);

// Failures are reported as the message the user is shown: 3 (not a template
// file; the path) or 54 (the file cannot be read, or a chunk is damaged;
// the error's description followed by its number).

// The headers of every chunk of the file, in file order (the data skipped).
std::optional<std::vector<TemplateHeader>> ParseTemplateHeaders(QByteArrayView bytes, const QString& path,
                                                                LayoutFailure* failure);
std::optional<std::vector<TemplateHeader>> ReadTemplateHeaders(const QString& path, LayoutFailure* failure);

// Chunk `chunk` (from 1) with its data: refused (54) unless the data is an
// array of two values whose second is a byte array.
std::optional<TemplateChunk> ParseTemplateChunk(QByteArrayView bytes, const QString& path, int chunk,
                                                LayoutFailure* failure);
std::optional<TemplateChunk> LoadTemplateChunk(const QString& path, int chunk, LayoutFailure* failure);

// The layout version a template's store is upgraded by: its model version
// (property 6 of id 1) times 100, as digits ("100" for 1.0, "102" for 1.02).
QByteArray templateLayoutVersion(const Value& modelVersion);

// Puts a template's table into the store as opening a layout file does
// (replaced whole, upgraded by templateLayoutVersion, the style defaults
// widened), with no paths: the layout path (5) and the source path (10) of
// id 1 become empty texts, and it keeps no recovery key. A table the store refuses leaves it as it was.
bool ApplyTemplateTable(PropertyStore& store, const Value& table, LayoutFailure* failure);

// The bytes of a template file holding these chunks, in this order (their
// chunk numbers are not written; the reserved value is written Empty).
QByteArray makeTemplateFile(const std::vector<TemplateChunk>& chunks, const QByteArray& version = kTemplateVersion);

// Writes such a file in place of `path`, complete or not at all (as
// WriteLayoutBytes); more than kMaxTemplateBytes are not written.
bool WriteTemplateFile(const QString& path, const std::vector<TemplateChunk>& chunks, LayoutFailure* failure);

}  // namespace qy
