#include "render/PictureImage.h"

#include "render/ColourTable.h"
#include "render/MetafilePlayer.h"

#include <QPainter>
#include <QtEndian>

namespace qy {

bool decodableImageBytes(QByteArrayView bytes) {
  static constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
  if (!bytes.startsWith(QByteArrayView(kPngSignature, 8))) return true;
  // Chunks: a 32-bit length, the type, the data and a CRC of 32 bits, up to
  // IEND.
  qsizetype at = 8;
  while (at + 8 <= bytes.size()) {
    const quint32 length = qFromBigEndian<quint32>(bytes.data() + at);
    if (qint64(length) > qint64(bytes.size()) - at - 12) return false;
    if (bytes.sliced(at + 4, 4) == "IEND") return true;
    at += 12 + qsizetype(length);
  }
  return true;  // cut short: the reader says so itself
}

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
  if (!decodableImageBytes(bytes)) return QImage();
  QImage image = QImage::fromData(bytes);
  completeColourTable(image);
  return image;
}

}  // namespace qy
