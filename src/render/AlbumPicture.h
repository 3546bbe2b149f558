// AlbumPicture: the pictures album fields show of their files, read by the
// program itself: Windows bitmaps (run-length encoded ones too), icons,
// Windows and enhanced metafiles, JPEG, GIF, and what else the platform
// reads well (PNG, WebP, TIFF through Qt; HEIC, HEIF and AVIF through
// libheif). Photographs are turned as their EXIF orientation says.
//
// A thumbnail needs no more pixels than its box: JPEG is decoded at the
// reduced size directly, and a drawing is played at the box's size. A
// picture whose header claims more than kAlbumMaxSide pixels either way is
// refused before anything is decoded, so a small hostile file cannot take
// the memory of the machine; a damaged, truncated or empty file gives no
// picture (or what could be read of it), never a crash.
//
// Everything here runs on any thread: it uses QImage and plain files, no
// pixmaps, widgets or screens, so that a scan can decode ahead on every core.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace qy {

// The longest side a picture file may claim.
constexpr int kAlbumMaxSide = 20000;

struct AlbumPicture {
  // What the picture was made from: the 8-bit reduction applies to bitmaps
  // alone (an icon keeps its transparency, a drawing was never a bitmap).
  enum Kind { kNone, kBitmap, kIcon, kDrawing };
  Kind kind = kNone;
  QImage image;
  bool isNull() const { return image.isNull(); }
};

// The picture of the file at `path`, decoded no larger than needed to fill
// `box` (an empty box: at its own size). None when the file is not one of
// the pictures read here, or cannot be read.
AlbumPicture loadAlbumPicture(const QString& path, const QSize& box = QSize());
// The same from the file's bytes.
AlbumPicture decodeAlbumPicture(const QByteArray& bytes, const QSize& box = QSize());

// When the photograph was taken, as its EXIF data says (the original date,
// else the date of the picture); none when the file has no such date.
std::optional<QDateTime> albumPictureDate(const QString& path);

// `picture` fitted into `box` keeping its proportions, never enlarged.
QSize albumFittedSize(const QSize& picture, const QSize& box);
// The picture scaled down to fit `box` (unchanged when it fits already).
AlbumPicture albumFitted(const AlbumPicture& picture, const QSize& box);
// A bitmap of more than 8 bits per pixel reduced to 8 bits (256 colours);
// anything else unchanged.
AlbumPicture albumReduced8Bit(const AlbumPicture& picture);

// A thumbnail as a record keeps it: the bytes of a PNG file, which the
// record loader reads back whatever their format (PNG keeps an 8-bit
// thumbnail at 8 bits, and small); empty for no picture.
QByteArray albumPictureBytes(const QImage& image);

// The inside of an album field's picture box, in pixels, for a field laid
// out `widthTwips` by `heightTwips` on a screen of `dpi` dots per inch: as
// the card sizes the box, less its one-pixel frame. Empty when the layout
// gives no size.
QSize albumBoxSize(int widthTwips, int heightTwips, double dpi = 96.0);

// The extensions, upper case, that this build reads beyond the standard
// list of Windows bitmaps, icons, metafiles, JPEG and GIF.
QStringList albumExtraExtensions();

}  // namespace qy
