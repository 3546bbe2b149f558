/*
 * Implements the Picture value. Factories reject bad input by returning a null Picture. The size
 * queries convert between pixels and HIMETRIC at the screen's or a given resolution. render
 * stretches either kind of picture over a target rectangle.
 */
#include "render/Picture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace qy {

namespace {
constexpr double kHimetricPerInch = 2540;
}

double screenDpiX() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->logicalDotsPerInchX() : 96;
}

double screenDpiY() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->logicalDotsPerInchY() : 96;
}

// HIMETRIC counts 2540 to the inch, so 96 pixels at 96 dpi give 2540; both results round to the
// nearest whole unit.
int pixelsToHimetric(double pixels, double dpi) { return int(std::lround(pixels * kHimetricPerInch / dpi)); }
int himetricToPixels(double himetric, double dpi) { return int(std::lround(himetric * dpi / kHimetricPerInch)); }

Picture Picture::bitmap(const QImage& image, const QList<QRgb>& palette) {
  Picture p;
  if (image.isNull()) return p;
  p.type_ = kBitmap;
  p.image_ = image;
  // mid keeps at most the first 256 entries; a shorter palette is kept whole.
  p.palette_ = palette.mid(0, 256);
  return p;
}

Picture Picture::icon(const QImage& image) {
  Picture p;
  if (image.isNull()) return p;
  p.type_ = kIcon;
  p.image_ = image;
  return p;
}

Picture Picture::drawing(Type type, const QPicture& picture, const QSize& himetric, const QRectF& frame) {
  Picture p;
  if ((type != kMetafile && type != kEnhMetafile) || picture.isNull()) return p;
  p.type_ = type;
  p.recording_ = picture;
  p.frame_ = frame.isEmpty() ? QRectF(picture.boundingRect()) : frame;
  p.himetric_ = himetric;
  return p;
}

QSize Picture::himetricSize() const {
  if (isRaster())
    return QSize(pixelsToHimetric(image_.width(), screenDpiX()), pixelsToHimetric(image_.height(), screenDpiY()));
  return himetric_;
}

QSize Picture::pixelSize(double dpiX, double dpiY) const {
  if (isRaster()) return image_.size();
  return QSize(himetricToPixels(himetric_.width(), dpiX), himetricToPixels(himetric_.height(), dpiY));
}

QSize Picture::screenPixelSize() const { return pixelSize(screenDpiX(), screenDpiY()); }

void Picture::render(QPainter& painter, const QRectF& target) const {
  if (isNull() || target.isEmpty()) return;
  painter.save();
  if (isRaster()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
  } else if (!frame_.isEmpty()) {
    // The recording's frame laid over the target.
    painter.translate(target.topLeft());
    // These steps send a frame point f to (f − frame corner) × scale + target corner. A frame of
    // (10,10,100×50) on a target of (0,0,200×100) sends (60,35) to (100,50). A drawing with an
    // empty frame is not drawn.
    painter.scale(target.width() / frame_.width(), target.height() / frame_.height());
    painter.translate(-frame_.topLeft());
    painter.drawPicture(QPointF(0, 0), recording_);
  }
  painter.restore();
}

}  // namespace qy
