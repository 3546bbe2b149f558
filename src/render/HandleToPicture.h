// Picture objects from what the drawing code holds (an image or a recorded
// drawing), and copies of pictures at another size.
#pragma once

#include "render/Picture.h"

#include <variant>

namespace qy {

// What a picture is made from: nothing, raster pixels, or a recording.
using PictureHandle = std::variant<std::monostate, QImage, QPicture>;

// A picture of `type` (Picture::Type: 1 bitmap with `palette`, 2 metafile
// shown at `xExtent` x `yExtent` HIMETRIC, 3 icon, 4 enhanced metafile)
// made from the handle. A type outside 1..4 is taken from the handle: an
// image is a bitmap, a recording an enhanced metafile. An empty handle, or
// a handle of the wrong kind for the type, gives no picture.
Picture PictureFromHandle(const PictureHandle& handle, int type, const QList<QRgb>& palette = {}, int xExtent = 0,
                          int yExtent = 0);

// A copy of the picture at `width` x `height` pixels (0 keeps the picture's
// own width or height): raster pictures are resampled (a bitmap keeps its
// palette), drawings keep their recording and are shown at the new size.
// No picture (or a negative size) gives no picture.
Picture PictureCopySized(const Picture& picture, int width, int height);

}  // namespace qy
