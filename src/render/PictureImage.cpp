#include "render/PictureImage.h"

#include "render/MetafilePlayer.h"

#include <QPainter>

namespace qy {

QImage imageFromPictureBytes(const QByteArray& bytes) {
  if (isMetafile(bytes)) {
    const std::optional<Picture> picture = loadMetafile(bytes);
    if (!picture) return QImage();
    const QSize size = picture->screenPixelSize();
    // A drawing larger than any card needs is drawn at a bounded size.
    if (size.isEmpty() || size.width() > 8192 || size.height() > 8192) return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    picture->render(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
  }
  return QImage::fromData(bytes);
}

}  // namespace qy
