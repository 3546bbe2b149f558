// Reading pictures in quillory-gv: Qt's readers first (with the image format
// plugins: TIFF, WebP, ...), then ImageMagick for the kinds Qt has no reader
// for (XPM, XBM, Sun raster, Photo CD, PICT, SGI, ...).
//
// The files come from anywhere, so every read is bounded: the size the
// file's header announces is checked before anything is decoded (no side
// over 20,000 pixels), Qt's readers have an allocation limit, ImageMagick
// has limits on memory, pixel area, sides and disk, and it only ever reads a
// file's bytes from memory through one coder chosen from a fixed list by the
// file's extension: it never sees a file name (which it could take for a
// command or a list of files) nor picks a coder of its own (some run other
// programs).
#pragma once

#include <QImage>
#include <QString>

namespace qy::gv {

inline constexpr int kMaxSide = 20000;

// Sets the limits of both libraries; once, before the first read.
void initPictureReaders(const char* argv0);

// The picture in the file, or a null image (with `why` set) when the file
// cannot be read, is damaged or is too large.
QImage readPicture(const QString& path, QString* why = nullptr);

// The coder ImageMagick reads a file of this extension with (upper case,
// no dot), empty when it reads none.
QString magickCoder(const QString& extension);

}  // namespace qy::gv
