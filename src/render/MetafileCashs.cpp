/*
 * Builds the text keys that the bookmark-keyed picture caches use to find their entries.
 */
#include "render/MetafileCashs.h"

namespace qy {

QString cashKey(const QByteArray& bookmark) {
  QString key;
  key.reserve(1 + 3 * bookmark.size());
  key += u'D';
  for (const char b : bookmark) key += QString::number(uchar(b)).rightJustified(3, u'0');
  return key;
}

}  // namespace qy
