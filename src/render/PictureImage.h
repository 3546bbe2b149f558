// A picture file's bytes as an image: bitmaps through Qt's readers, WMF and
// EMF drawings played at their own size. A null image when the bytes are no
// picture.
#pragma once

#include <QByteArray>
#include <QImage>

namespace qy {

QImage imageFromPictureBytes(const QByteArray& bytes);

}  // namespace qy
