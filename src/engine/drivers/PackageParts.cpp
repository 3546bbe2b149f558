/*
 * Opens a zip archive for libzip and guards XML parts: xmlTreeFits estimates a pugixml tree's
 * memory before parsing, and xmlDepth finds the nesting depth of a parsed tree with an iterative
 * walk.
 */
#include "engine/drivers/PackageParts.h"

#include "engine/EngineErrors.h"
#include "engine/drivers/Driver.h"

#include <QFile>

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace qy {

void ZipArchiveCloser::operator()(::zip* archive) const { zip_discard(archive); }

ZipArchive openZipArchive(const QString& path, int& error) {
  QFile file;
  openForeignFile(path, file);
  // libzip takes a descriptor of its own and closes it with the archive.
  const int fd = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
  file.close();
  if (fd < 0) throw engineError(Err::CannotOpenFile, path);
  ZipArchive archive(zip_fdopen(fd, 0, &error));
  // When zip_fdopen fails, the descriptor was not taken over, so it is closed here.
  if (!archive) ::close(fd);
  return archive;
}

bool xmlTreeFits(QByteArrayView xml) {
  qint64 elements = 0, attributes = 0;
  const char* p = xml.data();
  const char* const end = p + xml.size();
  for (; p < end; ++p) {
    if (*p == '<') ++elements;
    else if (*p == '=') ++attributes;
  }
  // Every '<' counts, closing tags too: 1000 bytes with 10 '<' and 5 '=' estimate 1000 + 640 + 200
  // = 1840.
  return xml.size() + elements * 64 + attributes * 40 <= kMaxXmlTreeBytes;
}

int xmlDepth(const pugi::xml_node& root) {
  int depth = 0, deepest = 0;
  pugi::xml_node n = root.first_child();
  if (n) depth = deepest = 1;
  while (n) {
    if (const pugi::xml_node c = n.first_child()) {
      n = c;
      deepest = std::max(deepest, ++depth);
      continue;
    }
    // Climbs through ancestors without a next sibling, one level of depth each.
    while (n && !n.next_sibling()) {
      n = n.parent();
      if (--depth == 0) return deepest;  // back at the root
    }
    if (n) n = n.next_sibling();
  }
  return deepest;
}

}  // namespace qy
