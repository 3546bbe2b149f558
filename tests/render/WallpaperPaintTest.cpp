#include "render/WallpaperPaint.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace qy;

namespace {

// A 4 × 3 tile whose pixel (x, y) has the colour x * 16 + y.
QImage tile() {
  QImage t(4, 3, QImage::Format_RGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) t.setPixel(x, y, qRgb(x * 16 + y, 0, 0));
  return t;
}

QImage paint(int placement, const QRect& area) {
  QImage out(20, 15, QImage::Format_RGB32);
  out.fill(qRgb(0, 0, 255));
  QPainter p(&out);
  WallpaperPaint(p, tile(), area, placement);
  return out;
}

bool isTile(const QImage& img, int x, int y) { return img.pixel(x, y) == qRgb((x % 4) * 16 + (y % 3), 0, 0); }
bool isBlank(const QImage& img, int x, int y) { return img.pixel(x, y) == qRgb(0, 0, 255); }

}  // namespace

TEST(WallpaperPaint, PlacementsCoverTheirPart) {
  const QRect all(0, 0, 20, 15);
  struct Case {
    int placement;
    int width, height;  // the part covered
  };
  for (const Case& c : {Case{1, 4, 3}, Case{2, 20, 3}, Case{3, 4, 15}, Case{4, 20, 15}, Case{0, 0, 0}}) {
    const QImage img = paint(c.placement, all);
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool inside = x < c.width && y < c.height;
        ASSERT_TRUE(inside ? isTile(img, x, y) : isBlank(img, x, y))
            << "placement " << c.placement << " at " << x << "," << y;
      }
  }
}

TEST(WallpaperPaint, APartRepaintedMatchesTheWhole) {
  // Tiles stay anchored at the surface's origin, whatever part is painted.
  const QImage part = paint(4, QRect(5, 4, 7, 6));
  for (int y = 4; y < 10; ++y)
    for (int x = 5; x < 12; ++x) ASSERT_TRUE(isTile(part, x, y)) << x << "," << y;
  EXPECT_TRUE(isBlank(part, 4, 4));
  EXPECT_TRUE(isBlank(part, 12, 9));
  // Along the top, a part below the tile's height paints nothing.
  const QImage below = paint(2, QRect(0, 5, 20, 5));
  for (int x = 0; x < 20; ++x) EXPECT_TRUE(isBlank(below, x, 6));
}
