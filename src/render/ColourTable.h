// A decoded picture's colour table made complete. A damaged file can leave
// an indexed picture whose table is shorter than the indexes its pixels hold
// (or pixels never written at all); Qt's drawing and conversions look each
// index up without a check. With a full table (black for what the file did
// not give) every index finds a colour.
#pragma once

#include <QImage>

namespace qy {

inline void completeColourTable(QImage& image) {
  int needed = 0;
  switch (image.format()) {
    case QImage::Format_Indexed8:
      needed = 256;
      break;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      needed = 2;
      break;
    default:
      return;
  }
  if (image.colorCount() >= needed) return;
  QList<QRgb> table = image.colorTable();
  table.resize(needed, qRgb(0, 0, 0));
  image.setColorTable(table);
}

}  // namespace qy
