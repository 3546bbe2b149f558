/*
 * Reads a picture file into a QImage. Qt's readers are tried first; if they fail for any reason
 * but size, the file's extension picks one fixed ImageMagick coder, which decodes the file's bytes
 * from memory. Both paths check the sides against kMaxSide before decoding and again after.
 * initPictureReaders must run before the first read so that both libraries' limits are in force.
 */
#include "GvPicture.h"

#include "render/ColourTable.h"

#include <Magick++.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include <mutex>

namespace qy::gv {

namespace {

// Megabytes Qt's readers may allocate for one image.
constexpr int kAllocationLimitMb = 512;
constexpr qint64 kMaxMagickFileBytes = 256ll * 1024 * 1024;
// Used for the memory and map limits; the area limit gets an eighth of it, 67,108,864.
constexpr MagickCore::MagickSizeType kMagickMemory = 512ull * 1024 * 1024;

bool sizeAllowed(qint64 width, qint64 height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

// Gives a null image when the read is refused or fails; canRead failing leaves `why` empty.
// `tooLarge` is set only when the header announces sides over the limit, and it stops the
// ImageMagick fallback.
QImage readWithQt(const QString& path, QString* why, bool* tooLarge) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  if (!reader.canRead()) return QImage();
  const QSize size = reader.size();
  // A reader that cannot tell the size before decoding is given the benefit
  // of the allocation limit; one that tells a huge size is not trusted.
  if (size.isValid() && !sizeAllowed(size.width(), size.height())) {
    *why = QStringLiteral("too large");
    *tooLarge = true;
    return QImage();
  }
  QImage image = reader.read();
  completeColourTable(image);
  if (image.isNull()) *why = reader.errorString();
  else if (!sizeAllowed(image.width(), image.height())) image = QImage();
  return image;
}

QImage readWithMagick(const QString& path, const QString& coder, QString* why) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *why = file.errorString();
    return QImage();
  }
  // An empty file is refused along with one over 256 MiB, before any bytes are read into memory.
  if (file.size() > kMaxMagickFileBytes || file.size() == 0) {
    *why = QStringLiteral("unsupported size");
    return QImage();
  }
  const QByteArray bytes = file.readAll();
  try {
    const Magick::Blob blob(bytes.constData(), size_t(bytes.size()));
    // The ping reads only the header, so the sides are checked before any pixels are decoded.
    // subImage(0) with subRange(1) keeps both reads to the first frame.
    Magick::Image header;
    header.quiet(true);
    header.magick(coder.toStdString());
    header.subImage(0);
    header.subRange(1);
    header.ping(blob);
    if (!sizeAllowed(qint64(header.columns()), qint64(header.rows()))) {
      *why = QStringLiteral("too large");
      return QImage();
    }
    Magick::Image picture;
    picture.quiet(true);
    picture.magick(coder.toStdString());
    picture.subImage(0);
    picture.subRange(1);
    picture.read(blob);
    const qint64 width = qint64(picture.columns());
    const qint64 height = qint64(picture.rows());
    // Checked again after decoding, because these sides size both buffers below.
    if (!sizeAllowed(width, height)) {
      *why = QStringLiteral("too large");
      return QImage();
    }
    QImage image(int(width), int(height), QImage::Format_RGBA8888);
    if (image.isNull()) return QImage();
    // Rows of the QImage may be padded; ImageMagick writes them packed.
    QByteArray pixels(qsizetype(width * height * 4), Qt::Uninitialized);
    // Exports packed 8-bit RGBA, four bytes a pixel, so a picture 100 pixels wide gives 400-byte
    // rows.
    picture.write(0, 0, size_t(width), size_t(height), "RGBA", Magick::CharPixel, pixels.data());
    // Row y starts at y*width*4 in the packed buffer; in that picture, row 2 starts at byte 800.
    for (int y = 0; y < int(height); ++y)
      memcpy(image.scanLine(y), pixels.constData() + qsizetype(y) * width * 4, size_t(width * 4));
    return image;
  } catch (const std::exception& e) {
    *why = QString::fromLocal8Bit(e.what());
    return QImage();
  }
}

}  // namespace

void initPictureReaders(const char* argv0) {
  // Only the first call's argv0 is used; later calls return at once.
  static std::once_flag once;
  std::call_once(once, [argv0] {
    QImageReader::setAllocationLimit(kAllocationLimitMb);
    Magick::InitializeMagick(argv0);
    Magick::ResourceLimits::memory(kMagickMemory);
    Magick::ResourceLimits::map(kMagickMemory);
    Magick::ResourceLimits::area(MagickCore::MagickSizeType(kMagickMemory / 8));
    Magick::ResourceLimits::width(kMaxSide);
    Magick::ResourceLimits::height(kMaxSide);
    // A picture that does not fit the memory limit is refused, not spilled
    // to a file on disk.
    Magick::ResourceLimits::disk(0);
    Magick::ResourceLimits::listLength(16);
  });
}

QString magickCoder(const QString& extension) {
  // Only coders that decode the file themselves: none that hands the file to
  // another program (PostScript, PDF, SVG, video, ...) or reads other files
  // it names (MSL, MVG, text lists).
  static const QHash<QString, QString> coders = {
      {QStringLiteral("XPM"), QStringLiteral("XPM")},   {QStringLiteral("XBM"), QStringLiteral("XBM")},
      {QStringLiteral("RAS"), QStringLiteral("SUN")},   {QStringLiteral("SUN"), QStringLiteral("SUN")},
      {QStringLiteral("IM1"), QStringLiteral("SUN")},   {QStringLiteral("IM8"), QStringLiteral("SUN")},
      {QStringLiteral("IM24"), QStringLiteral("SUN")},  {QStringLiteral("IM32"), QStringLiteral("SUN")},
      {QStringLiteral("RS"), QStringLiteral("SUN")},    {QStringLiteral("PCD"), QStringLiteral("PCD")},
      {QStringLiteral("PCT"), QStringLiteral("PICT")},  {QStringLiteral("PICT"), QStringLiteral("PICT")},
      {QStringLiteral("TIF"), QStringLiteral("TIFF")},  {QStringLiteral("TIFF"), QStringLiteral("TIFF")},
      {QStringLiteral("RGB"), QStringLiteral("SGI")},   {QStringLiteral("SGI"), QStringLiteral("SGI")},
      {QStringLiteral("BMP"), QStringLiteral("BMP")},   {QStringLiteral("DIB"), QStringLiteral("BMP")},
      {QStringLiteral("PCX"), QStringLiteral("PCX")},   {QStringLiteral("TGA"), QStringLiteral("TGA")},
      {QStringLiteral("PNM"), QStringLiteral("PNM")},   {QStringLiteral("PBM"), QStringLiteral("PNM")},
      {QStringLiteral("PGM"), QStringLiteral("PNM")},   {QStringLiteral("PPM"), QStringLiteral("PNM")},
      {QStringLiteral("XWD"), QStringLiteral("XWD")},   {QStringLiteral("ICO"), QStringLiteral("ICO")},
      {QStringLiteral("CUR"), QStringLiteral("CUR")},
  };
  // The lookup ignores case: "tif" becomes "TIF" and maps to "TIFF". An extension not in the list
  // gives an empty string.
  return coders.value(extension.toUpper());
}

QImage readPicture(const QString& path, QString* why) {
  QString reason;
  const QFileInfo info(path);
  if (!info.isFile()) {
    // `why` may be null, and every write to it here is guarded.
    if (why) *why = QStringLiteral("not a file");
    return QImage();
  }
  bool tooLarge = false;
  QImage image = readWithQt(path, &reason, &tooLarge);
  // A variant Qt's reader does not know may still be ImageMagick's; a
  // picture refused for its size is refused for good.
  if (image.isNull() && !tooLarge) {
    // suffix() is the text after the last dot, so "scan.old.pcx" gives "pcx", looked up as "PCX".
    const QString coder = magickCoder(info.suffix());
    if (!coder.isEmpty()) image = readWithMagick(path, coder, &reason);
    else if (reason.isEmpty()) reason = QStringLiteral("unknown kind of picture");
  }
  // A failure that left no reason, such as an ImageMagick image that could not be allocated, is
  // reported as "unreadable".
  if (image.isNull() && why) *why = reason.isEmpty() ? QStringLiteral("unreadable") : reason;
  return image;
}

}  // namespace qy::gv
