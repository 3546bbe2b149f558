// The form's wallpaper: a picture repeated over part of a surface, the
// tiles anchored at the surface's origin so that repainting any part gives
// the same pattern as painting the whole.
#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace qy {

// Placement 1 once at the top-left, 2 repeated along the top, 3 repeated
// down the left edge, 4 over the whole surface, 0 nothing. `area` is the
// part of the surface to paint, in the painter's pixels.
void WallpaperPaint(QPainter& painter, const QImage& picture, const QRect& area, int placement);

}  // namespace qy
