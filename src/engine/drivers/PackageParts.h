// What the readers of zip packages (.xlsx, .docx) share: opening the archive
// of a regular file, and the limits on parts read whole into a pugixml tree.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

struct zip;
namespace pugi {
class xml_node;
}

namespace qy {

struct ZipArchiveCloser {
  void operator()(::zip* archive) const;
};
using ZipArchive = std::unique_ptr<::zip, ZipArchiveCloser>;

// The archive of the file, read only. Throws requireForeignFile's errors for
// a path that is no regular file; null with `error` (a libzip error code)
// set when the file is no zip archive.
ZipArchive openZipArchive(const QString& path, int& error);

// A tree takes about 64 bytes an element and 40 an attribute besides its
// copy of the text, so a part of tiny elements takes many times its own
// size. Parts are measured before they are parsed: what would need more than
// this is refused as damaged.
inline constexpr qint64 kMaxXmlTreeBytes = qint64(256) << 20;
bool xmlTreeFits(QByteArrayView xml);

// Elements nested deeper than this are no one's document; the readers walk
// trees recursively and refuse such a tree before they start.
inline constexpr int kMaxXmlDepth = 256;
// The depth of the deepest element below `root` (its children are 1), found
// without recursion.
int xmlDepth(const pugi::xml_node& root);

}  // namespace qy
