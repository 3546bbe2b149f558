#include "render/AlbumPicture.h"

#include "model/RegularFile.h"
#include "render/ColourTable.h"
#include "render/MetafilePlayer.h"
#include "render/PictureImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <memory>
#include <mutex>

namespace qy {

namespace {

// The largest file read whole into memory, and the most bytes of pixels
// decoded at full size (a format that cannot decode at a reduced size; a
// JPEG of any allowed size decodes reduced well within it). A small file
// may claim a picture of this size, and a scan decodes on both cores at
// once: the limit is what two such pictures may take together. HEIF
// decoding takes twice the room again for its planes.
constexpr qint64 kMaxFileBytes = qint64(256) << 20;
constexpr qint64 kMaxDecodedBytes = qint64(400) << 20;
constexpr qint64 kMaxHeifBytes = qint64(256) << 20;
// Drawings are played at most this large.
constexpr int kMaxDrawingSide = 8192;

void initialiseLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    heif_init(nullptr);
    // Qt's own limit (256 MB) would refuse a large picture that is within
    // our own limit; it is only ever raised here.
    if (QImageReader::allocationLimit() < int(kMaxDecodedBytes >> 20))
      QImageReader::setAllocationLimit(int(kMaxDecodedBytes >> 20));
    // The library writes its complaints about damaged files to stderr.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
  });
}

bool tooLarge(const QSize& size) { return size.width() > kAlbumMaxSide || size.height() > kAlbumMaxSide; }

// An ISO base media file of the HEIF family: "ftyp" and one of its brands.
bool isHeif(const QByteArray& bytes) {
  if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp") return false;
  static const char* const kBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"};
  const QByteArray brand = bytes.mid(8, 4);
  for (const char* b : kBrands)
    if (brand == b) return true;
  return false;
}

AlbumPicture decodeHeif(const QByteArray& bytes, const QSize& box) {
  std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(), heif_context_free);
  if (!ctx) return {};
  heif_context_set_maximum_image_size_limit(ctx.get(), kAlbumMaxSide);
  if (heif_context_read_from_memory_without_copy(ctx.get(), bytes.constData(), size_t(bytes.size()), nullptr).code !=
      heif_error_Ok)
    return {};
  heif_image_handle* rawHandle = nullptr;
  if (heif_context_get_primary_image_handle(ctx.get(), &rawHandle).code != heif_error_Ok || !rawHandle) return {};
  std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(rawHandle, heif_image_handle_release);
  const QSize size(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
  if (size.isEmpty() || tooLarge(size) || qint64(size.width()) * size.height() * 4 > kMaxHeifBytes) return {};
  heif_image* rawImage = nullptr;
  // The decoder turns and mirrors the picture as the file says.
  if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
          heif_error_Ok ||
      !rawImage)
    return {};
  std::unique_ptr<heif_image, void (*)(const heif_image*)> image(rawImage, heif_image_release);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  if (!plane || width <= 0 || height <= 0 || tooLarge(QSize(width, height)) || stride < width * 4) return {};
  QImage out(width, height, QImage::Format_RGBA8888);
  if (out.isNull()) return {};
  for (int y = 0; y < height; ++y) memcpy(out.scanLine(y), plane + qsizetype(y) * stride, size_t(width) * 4);
  return albumFitted({AlbumPicture::kBitmap, out}, box.isEmpty() ? out.size() : box);
}

AlbumPicture decodeMetafile(const QByteArray& bytes, const QSize& box) {
  const std::optional<Picture> picture = loadMetafile(bytes);
  if (!picture) return {};
  // Its own size at the resolution of an ordinary screen: the screen itself
  // belongs to the interface's thread.
  const QSize own = picture->pixelSize(96, 96);
  if (own.isEmpty() || tooLarge(own)) return {};
  QSize size = box.isEmpty() ? own : albumFittedSize(own, box);
  size = albumFittedSize(size, QSize(kMaxDrawingSide, kMaxDrawingSide));
  if (size.isEmpty()) return {};
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::white);
  QPainter p(&image);
  picture->render(p, QRectF(QPointF(0, 0), QSizeF(size)));
  p.end();
  return {AlbumPicture::kDrawing, image};
}

// A device-independent bitmap as the clipboard holds one, without the file
// header of a bitmap file: the header is put in front, so that the bitmap
// reader takes it. Anything else is returned as it is.
QByteArray withBitmapFileHeader(const QByteArray& bytes) {
  if (bytes.size() < 40) return bytes;
  const quint32 headerSize = qFromLittleEndian<quint32>(bytes.constData());
  const quint16 planes = qFromLittleEndian<quint16>(bytes.constData() + 12);
  const quint16 bits = qFromLittleEndian<quint16>(bytes.constData() + 14);
  if ((headerSize != 40 && headerSize != 108 && headerSize != 124) || planes != 1 || bits == 0 || bits > 32)
    return bytes;
  const quint32 compression = qFromLittleEndian<quint32>(bytes.constData() + 16);
  quint32 colours = qFromLittleEndian<quint32>(bytes.constData() + 32);
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  // Three masks follow the short header of a bitmap with bit fields.
  const quint32 masks = headerSize == 40 && compression == 3 ? 12 : 0;
  if (colours > 256) return bytes;
  const quint32 offset = 14 + headerSize + masks + colours * 4;
  QByteArray header(14, '\0');
  header[0] = 'B';
  header[1] = 'M';
  qToLittleEndian(quint32(bytes.size() + 14), header.data() + 2);
  qToLittleEndian(offset, header.data() + 10);
  return header + bytes;
}

AlbumPicture decodeWithQt(const QByteArray& bytes, const QSize& box) {
  // A PNG whose chunks claim more than the file holds is damaged.
  if (!decodableImageBytes(bytes)) return {};
  QByteArray data = withBitmapFileHeader(bytes);
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  const QByteArray format = reader.format();
  if (format.isEmpty()) return {};
  const bool icon = format == "ico" || format == "cur";
  if (icon) {
    // An icon file holds several sizes: the largest shows best.
    int best = -1;
    QSize bestSize;
    for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
      const QSize s = reader.size();
      if (s.isValid() && !tooLarge(s) && qint64(s.width()) * s.height() > qint64(bestSize.width()) * bestSize.height()) {
        best = i;
        bestSize = s;
      }
    }
    if (best < 0 || !reader.jumpToImage(best)) return {};
  }
  QSize size = reader.size();
  if (size.isValid() && (size.isEmpty() || tooLarge(size))) return {};
  if (size.isValid() && !box.isEmpty()) {
    // The size in the file is before turning: a quarter turn swaps the box.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize target = turned ? box.transposed() : box;
    if (size.width() > target.width() || size.height() > target.height()) {
      if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
        size = albumFittedSize(size, target);
        reader.setScaledSize(size);
      }
    }
  }
  if (size.isValid() && qint64(size.width()) * size.height() * 4 > kMaxDecodedBytes) return {};
  QImage image;
  if (!reader.read(&image) || image.isNull() || tooLarge(image.size())) return {};
  completeColourTable(image);
  AlbumPicture out{icon ? AlbumPicture::kIcon : AlbumPicture::kBitmap, image};
  return box.isEmpty() ? out : albumFitted(out, box);
}

}  // namespace

AlbumPicture decodeAlbumPicture(const QByteArray& bytes, const QSize& box) {
  initialiseLibraries();
  if (bytes.isEmpty()) return {};
  if (isMetafile(bytes)) return decodeMetafile(bytes, box);
  if (isHeif(bytes)) return decodeHeif(bytes, box);
  return decodeWithQt(bytes, box);
}

AlbumPicture loadAlbumPicture(const QString& path, const QSize& box) {
  QFile file;
  if (openRegularFile(path, file) != FileKind::Regular || file.size() > kMaxFileBytes) return {};
  const QByteArray bytes = file.read(kMaxFileBytes);
  if (file.error() != QFileDevice::NoError) return {};
  return decodeAlbumPicture(bytes, box);
}

std::optional<QDateTime> albumPictureDate(const QString& path) {
  initialiseLibraries();
  if (regularFileKind(path) != FileKind::Regular) return std::nullopt;
  try {
    auto image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()));
    if (!image.get()) return std::nullopt;
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTime"}) {
      const auto it = exif.findKey(Exiv2::ExifKey(key));
      if (it == exif.end()) continue;
      // "YYYY:MM:DD HH:MM:SS", the time of the camera's clock.
      const QDateTime when = QDateTime::fromString(QString::fromStdString(it->toString()).trimmed(),
                                                   QStringLiteral("yyyy:MM:dd HH:mm:ss"));
      if (when.isValid()) return when;
    }
  } catch (...) {
    // Exiv2 reports a file it cannot read by throwing: such a file has no date.
  }
  return std::nullopt;
}

QSize albumFittedSize(const QSize& picture, const QSize& box) {
  if (picture.isEmpty() || box.isEmpty()) return picture;
  const double factor = qMin(double(box.width()) / picture.width(), double(box.height()) / picture.height());
  if (factor >= 1) return picture;
  return QSize(qMax(1, int(picture.width() * factor + 0.5)), qMax(1, int(picture.height() * factor + 0.5)));
}

AlbumPicture albumFitted(const AlbumPicture& picture, const QSize& box) {
  const QSize size = albumFittedSize(picture.image.size(), box);
  if (picture.isNull() || size == picture.image.size()) return picture;
  return {picture.kind, picture.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)};
}

AlbumPicture albumReduced8Bit(const AlbumPicture& picture) {
  if (picture.kind != AlbumPicture::kBitmap || picture.isNull() || picture.image.depth() <= 8) return picture;
  const QImage reduced = picture.image.convertToFormat(QImage::Format_Indexed8, Qt::AutoColor | Qt::DiffuseDither);
  if (reduced.isNull() || reduced.width() == 0) return picture;
  return {picture.kind, reduced};
}

QByteArray albumPictureBytes(const QImage& image) {
  if (image.isNull()) return QByteArray();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  return image.save(&buffer, "PNG") ? bytes : QByteArray();
}

QSize albumBoxSize(int widthTwips, int heightTwips, double dpi) {
  if (widthTwips <= 0 || heightTwips <= 0) return QSize();
  const auto pixels = [&](int twips) { return qMax(1, qRound(twips * dpi / 1440.0)); };
  const QSize inner(pixels(widthTwips) - 2, pixels(heightTwips) - 2);
  return inner.isEmpty() ? QSize() : inner;
}

QStringList albumExtraExtensions() {
  initialiseLibraries();
  QStringList out{QStringLiteral("PNG")};
  const QList<QByteArray> formats = QImageReader::supportedImageFormats();
  if (formats.contains("webp")) out << QStringLiteral("WEBP");
  if (heif_have_decoder_for_format(heif_compression_HEVC)) out << QStringLiteral("HEIC") << QStringLiteral("HEIF");
  if (heif_have_decoder_for_format(heif_compression_AV1)) out << QStringLiteral("AVIF");
  if (formats.contains("tiff")) out << QStringLiteral("TIF") << QStringLiteral("TIFF");
  return out;
}

}  // namespace qy
