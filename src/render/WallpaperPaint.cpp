#include "render/WallpaperPaint.h"

#include <QPainter>

#include <algorithm>

namespace qy {

void WallpaperPaint(QPainter& painter, const QImage& picture, const QRect& area, int placement) {
  if (placement < 1 || placement > 4 || picture.isNull() || picture.width() == 0 || picture.height() == 0) return;
  const int w = picture.width();
  const int h = picture.height();
  int right = area.right() + 1;
  int bottom = area.bottom() + 1;
  if (placement == 1 || placement == 3) right = std::min(right, w);
  if (placement == 1 || placement == 2) bottom = std::min(bottom, h);
  if (right <= area.left() || bottom <= area.top()) return;
  // Bands that end at the next multiple of the tile's height, pieces that
  // end at the next multiple of its width, each copied from the tile at the
  // point the surface's origin puts there.
  for (int y = std::max(0, area.top()); y < bottom;) {
    const int bandEnd = std::min(bottom, (y / h + 1) * h);
    for (int x = std::max(0, area.left()); x < right;) {
      const int pieceEnd = std::min(right, (x / w + 1) * w);
      painter.drawImage(QPoint(x, y), picture, QRect(x % w, y % h, pieceEnd - x, bandEnd - y));
      x = pieceEnd;
    }
    y = bandEnd;
  }
}

}  // namespace qy
