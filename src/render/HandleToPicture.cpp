#include "render/HandleToPicture.h"

namespace qy {

namespace {

// The size a recording has of itself: its bounds at the resolution it was
// recorded at.
QSize recordedHimetric(const QPicture& recording) {
  const QRect b = recording.boundingRect();
  return QSize(pixelsToHimetric(b.width(), recording.logicalDpiX()),
               pixelsToHimetric(b.height(), recording.logicalDpiY()));
}

}  // namespace

Picture PictureFromHandle(const PictureHandle& handle, int type, const QList<QRgb>& palette, int xExtent,
                          int yExtent) {
  const QImage* image = std::get_if<QImage>(&handle);
  const QPicture* recording = std::get_if<QPicture>(&handle);
  if (image && image->isNull()) image = nullptr;
  if (recording && recording->isNull()) recording = nullptr;
  if (type < Picture::kBitmap || type > Picture::kEnhMetafile) {
    if (image) type = Picture::kBitmap;
    else if (recording) type = Picture::kEnhMetafile;
    else return Picture();
  }
  switch (type) {
    case Picture::kBitmap: return image ? Picture::bitmap(*image, palette) : Picture();
    case Picture::kIcon: return image ? Picture::icon(*image) : Picture();
    default: {
      if (!recording) return Picture();
      // A metafile is shown at the extents given with it; an enhanced
      // metafile (and a metafile given no extents) at its own size.
      QSize himetric = recordedHimetric(*recording);
      if (type == Picture::kMetafile && xExtent > 0 && yExtent > 0) himetric = QSize(xExtent, yExtent);
      return Picture::drawing(Picture::Type(type), *recording, himetric);
    }
  }
}

Picture PictureCopySized(const Picture& picture, int width, int height) {
  if (picture.isNull() || width < 0 || height < 0) return Picture();
  if (picture.isRaster()) {
    const QImage& src = picture.image();
    const QImage copy = src.scaled(width ? width : src.width(), height ? height : src.height(), Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
    return picture.type() == Picture::kBitmap ? Picture::bitmap(copy, picture.palette()) : Picture::icon(copy);
  }
  // A drawing is not redrawn: the copy shows the same recording at the
  // size asked for, in the picture's own unit.
  const QSize own = picture.himetricSize();
  const QSize himetric(width ? pixelsToHimetric(width, screenDpiX()) : own.width(),
                       height ? pixelsToHimetric(height, screenDpiY()) : own.height());
  return Picture::drawing(picture.type(), picture.recording(), himetric, picture.frame());
}

}  // namespace qy
