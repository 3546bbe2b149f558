// A picture file's bytes as an image: bitmaps through Qt's readers, WMF and
// EMF drawings played at their own size. A null image when the bytes are no
// picture.
#pragma once

#include <QByteArray>
#include <QImage>

namespace qy {

QImage imageFromPictureBytes(const QByteArray& bytes);

// Whether the bytes may be handed to Qt's image readers: false for a PNG
// file one of whose chunks claims more bytes than the file holds. The PNG
// library takes room for a chunk as it claims to be before reading it, so a
// few hundred bytes claiming two gigabytes would take them; such a file is
// damaged and is not read.
bool decodableImageBytes(QByteArrayView bytes);

}  // namespace qy
