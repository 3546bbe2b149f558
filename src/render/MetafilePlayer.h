// Windows metafiles (WMF, with or without the placeable header) and enhanced
// metafiles (EMF) read from their bytes and played record by record into a
// recorded drawing, so that showing the picture again is a plain replay.
//
// The drawing is recorded in the file's own units: for an EMF the pixels of
// the reference device the file was made on, for a WMF the logical units of
// its window (the placeable header's rectangle when there is one). The
// picture's frame is that rectangle and its shown size comes from the
// file: the EMF frame in 1/100 mm, the placeable header's units per inch, or
// for a bare WMF 1440 units per inch (96 when it never sets a window).
#pragma once

#include "render/Picture.h"

#include <QByteArray>

#include <optional>

namespace qy {

enum class MetafileKind { kNone, kWmf, kPlaceableWmf, kEmf };

// What the bytes start like; only the headers are looked at.
MetafileKind metafileKind(const QByteArray& bytes);
bool isMetafile(const QByteArray& bytes);

// The picture of the file: a kMetafile drawing for a WMF, kEnhMetafile for
// an EMF. Nothing when the bytes are no metafile or their header is broken.
// A record that runs past the end of the file ends the playing; what was
// drawn before it is kept.
std::optional<Picture> loadMetafile(const QByteArray& bytes);

}  // namespace qy
