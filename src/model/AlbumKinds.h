// The kinds of files the album assistant looks for ("標準の画像", music,
// video clips, the user's own), the album settings a document keeps for its
// assistant, and the registered paths that a scan compares found files with.
#pragma once

#include "model/Value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qy {

struct AlbumKind {
  QString description;  // empty: deleted (neither listed nor saved)
  QString patterns;     // "*.BMP;*.DIB"
  bool thumbnails = false;
};

// The kinds of the setting (its entries 1, 2, ...), in order; a deleted kind
// keeps its place so that the numbers of the others hold.
std::vector<AlbumKind> albumKindsOf(const Value& setting);
Value albumKindsValue(const std::vector<AlbumKind>& kinds);

// "*.BMP;*.DIB" shown as "BMP DIB" for editing, and back: every blank
// becomes ";*." and "*." goes in front, so two blanks give an empty "*.".
QString extensionsOfPatterns(const QString& patterns);
QString patternsOfExtensions(const QString& extensions);
// A list of extensions ("BMP", "DIB") as the pattern list of a file dialog's
// filter or a kind ("*.BMP;*.DIB"); empty entries are left out.
QString extensionPatterns(const QStringList& extensions);

// A document's album settings: the kind it scans for, the folder and the
// album field that receives the files.
struct AlbumSettings {
  QString description;
  QString patterns;
  bool thumbnails = false;
  QString folder;
  QString field;
};
AlbumSettings albumSettingsOf(const Value& property);
Value albumSettingsValue(const AlbumSettings& settings);

// The paths already in the table, sorted once and then looked up by binary
// search while the files found are counted.
class RegisteredPaths {
 public:
  explicit RegisteredPaths(QStringList paths);
  bool contains(const QString& path) const;
  qsizetype size() const { return m_paths.size(); }

 private:
  QStringList m_paths;
};

// The date and time a file was last changed, whole seconds (as the album's
// date column keeps it); none when it cannot be read (the file is missing).
std::optional<QDateTime> fileModified(const QString& path);
// The text after the last separator.
QString fileNamePart(const QString& path);
// The extension of a path's file name, upper case; empty without a dot.
QString albumExtension(const QString& path);

}  // namespace qy
