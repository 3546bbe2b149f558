// Picture: the picture object of the program, a value that is either a
// raster picture (a bitmap or an icon) or a recorded drawing (a metafile or
// an enhanced metafile). Raster pictures keep their pixels; drawings keep
// the recorded painting, the logical rectangle they were recorded in and
// the size they are shown at, in HIMETRIC units (1/100 mm) as picture
// objects report it.
#pragma once

#include <QImage>
#include <QList>
#include <QPicture>
#include <QRectF>
#include <QSize>

class QPainter;

namespace qy {

class Picture {
 public:
  // The picture types, numbered as picture objects number them.
  enum Type { kNone = 0, kBitmap = 1, kMetafile = 2, kIcon = 3, kEnhMetafile = 4 };

  Picture() = default;
  // A bitmap with the palette it is shown with (at most 256 entries kept).
  static Picture bitmap(const QImage& image, const QList<QRgb>& palette = {});
  static Picture icon(const QImage& image);
  // A drawing recorded over `frame` (in the recording's logical units),
  // shown at `himetric`; an empty frame is the drawing's bounding rectangle.
  static Picture drawing(Type type, const QPicture& picture, const QSize& himetric, const QRectF& frame = {});

  bool isNull() const { return type_ == kNone; }
  Type type() const { return type_; }
  bool isRaster() const { return type_ == kBitmap || type_ == kIcon; }
  const QImage& image() const { return image_; }
  const QList<QRgb>& palette() const { return palette_; }
  const QPicture& recording() const { return recording_; }
  QRectF frame() const { return frame_; }

  // The shown size in HIMETRIC (raster pictures at the screen's resolution)
  // and in pixels of a device of the given resolution.
  QSize himetricSize() const;
  QSize pixelSize(double dpiX, double dpiY) const;
  QSize screenPixelSize() const;

  // Draws the whole picture stretched over `target` (painter's logical
  // units).
  void render(QPainter& painter, const QRectF& target) const;

 private:
  Type type_ = kNone;
  QImage image_;
  QList<QRgb> palette_;
  QPicture recording_;
  QRectF frame_;
  QSize himetric_;
};

// The screen's logical resolution (96 when there is no screen), and
// conversions between its pixels and HIMETRIC units.
double screenDpiX();
double screenDpiY();
int pixelsToHimetric(double pixels, double dpi);
int himetricToPixels(double himetric, double dpi);

}  // namespace qy
