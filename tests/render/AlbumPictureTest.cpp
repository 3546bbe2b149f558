// The album picture loader: every kind of file it reads, decoded no larger
// than the box, photographs turned and dated by their EXIF data, files that
// claim too large a picture refused, damaged files read without harm, and
// the fitting and 8-bit reduction of thumbnails.
#include "render/AlbumPicture.h"
#include "render/ColourTable.h"

#include "support/TestData.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qy;

namespace {

// A picture with a different colour in each half, so that turning shows.
QImage halves(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::blue);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  return image;
}

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  return writer.write(image) ? bytes : QByteArray();
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
  return path;
}

quint32 crc32(const QByteArray& bytes) {
  quint32 crc = 0xffffffffu;
  for (const char ch : bytes) {
    crc ^= quint8(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG of one IHDR chunk that claims `w` x `h` pixels and holds none.
QByteArray pngHeader(quint32 w, quint32 h) {
  QByteArray b("\x89PNG\r\n\x1a\n", 8);
  QByteArray ihdr(13, '\0');
  qToBigEndian(w, ihdr.data());
  qToBigEndian(h, ihdr.data() + 4);
  ihdr[8] = 8;  // bit depth
  ihdr[9] = 2;  // RGB
  QByteArray length(4, '\0');
  qToBigEndian(quint32(13), length.data());
  QByteArray crc(4, '\0');
  qToBigEndian(crc32("IHDR" + ihdr), crc.data());
  return b + length + "IHDR" + ihdr + crc;
}

}  // namespace

TEST(AlbumPicture, FittingKeepsProportionsAndNeverEnlarges) {
  const struct {
    QSize picture, box, expected;
  } cases[] = {
      {{50, 50}, {100, 80}, {50, 50}},
      {{400, 200}, {100, 80}, {100, 50}},
      {{200, 400}, {100, 80}, {40, 80}},
      {{100, 80}, {100, 80}, {100, 80}},
      {{400, 200}, {}, {400, 200}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(albumFittedSize(c.picture, c.box), c.expected) << c.picture.width() << "x" << c.picture.height();
    const AlbumPicture fitted = albumFitted({AlbumPicture::kBitmap, halves(c.picture.width(), c.picture.height())}, c.box);
    EXPECT_EQ(fitted.image.size(), c.expected);
  }
}

TEST(AlbumPicture, EveryFormatIsDecodedToFitTheBox) {
  const QImage picture = halves(400, 200);
  QStringList formats{QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("ico")};
  for (const QString& extra : albumExtraExtensions())
    if (extra == QLatin1String("WEBP") || extra == QLatin1String("TIFF")) formats << extra.toLower();
  QTemporaryDir dir;
  for (const QString& format : formats) {
    // Icons are at most 256 pixels wide.
    const QImage source = format == QLatin1String("ico") ? picture.scaled(256, 128) : picture;
    const QByteArray bytes = encoded(source, format.toLatin1().constData());
    ASSERT_FALSE(bytes.isEmpty()) << format.toStdString();
    // The extension says nothing: the contents decide.
    const QString path = write(dir, QStringLiteral("picture.dat"), bytes);
    const AlbumPicture small = loadAlbumPicture(path, QSize(100, 80));
    EXPECT_EQ(small.image.size(), QSize(100, 50)) << format.toStdString();
    EXPECT_EQ(small.kind, format == QLatin1String("ico") ? AlbumPicture::kIcon : AlbumPicture::kBitmap) << format.toStdString();
    EXPECT_EQ(loadAlbumPicture(path).image.size(), source.size()) << format.toStdString();
    // The left half stays on the left.
    EXPECT_GT(qRed(small.image.pixel(10, 25)), 200) << format.toStdString();
  }
}

TEST(AlbumPicture, AHeifPictureIsDecodedThroughLibheif) {
  heif_encoder* encoder = nullptr;
  std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(), heif_context_free);
  if (heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &encoder).code != heif_error_Ok)
    GTEST_SKIP() << "no HEVC encoder to make a HEIC file with";
  heif_image* image = nullptr;
  ASSERT_EQ(heif_image_create(64, 32, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code, heif_error_Ok);
  heif_image_add_plane(image, heif_channel_interleaved, 64, 32, 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = plane + y * stride + x * 3;
      p[0] = x < 32 ? 255 : 0;
      p[1] = 0;
      p[2] = x < 32 ? 0 : 255;
    }
  ASSERT_EQ(heif_context_encode_image(ctx.get(), image, encoder, nullptr, nullptr).code, heif_error_Ok);
  heif_encoder_release(encoder);
  heif_image_release(image);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("photo.heic"));
  ASSERT_EQ(heif_context_write_to_file(ctx.get(), QFile::encodeName(path).constData()).code, heif_error_Ok);
  const AlbumPicture picture = loadAlbumPicture(path, QSize(32, 32));
  ASSERT_EQ(picture.image.size(), QSize(32, 16));
  EXPECT_GT(qRed(picture.image.pixel(4, 8)), 180);
  EXPECT_GT(qBlue(picture.image.pixel(28, 8)), 180);
}

TEST(AlbumPicture, APhotographIsTurnedAndDatedByItsExifData) {
  QTemporaryDir dir;
  const QString path = write(dir, QStringLiteral("photo.jpg"), encoded(halves(40, 20), "jpg"));
  ASSERT_FALSE(path.isEmpty());
  EXPECT_FALSE(albumPictureDate(path).has_value());
  {
    auto image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()));
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Orientation"] = uint16_t(6);  // turned a quarter to the right
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2021:05:04 13:02:01");
    image->writeMetadata();
  }
  const AlbumPicture picture = loadAlbumPicture(path);
  ASSERT_EQ(picture.image.size(), QSize(20, 40));
  // The red left half is on top now.
  EXPECT_GT(qRed(picture.image.pixel(10, 5)), 200);
  EXPECT_GT(qBlue(picture.image.pixel(10, 35)), 200);
  // Decoded at a reduced size, the box is taken the right way round.
  EXPECT_EQ(loadAlbumPicture(path, QSize(10, 10)).image.size(), QSize(5, 10));
  EXPECT_EQ(albumPictureDate(path), QDateTime(QDate(2021, 5, 4), QTime(13, 2, 1)));
}

TEST(AlbumPicture, DamagedAndOversizedFilesGiveNoPicture) {
  QTemporaryDir dir;
  const QByteArray jpeg = encoded(halves(400, 200), "jpg");
  const QByteArray bmp = encoded(halves(40, 20), "bmp");
  QByteArray bigBmp = bmp;
  qToLittleEndian(qint32(kAlbumMaxSide + 1), bigBmp.data() + 18);  // the width in the info header
  const struct {
    const char* name;
    QByteArray bytes;
    bool picture;  // a picture may come of it (what could be read)
  } cases[] = {
      {"empty", QByteArray(), false},
      {"png claiming too many pixels", pngHeader(kAlbumMaxSide + 1, 10), false},
      {"png claiming a huge picture", pngHeader(kAlbumMaxSide, kAlbumMaxSide), false},
      {"bmp claiming too wide a picture", bigBmp, false},
      {"no picture at all", QByteArray("hello, world\n"), false},
      {"heif brand without a picture", QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24), false},
      {"truncated jpeg", jpeg.left(jpeg.size() / 2), true},
      {"jpeg header only", jpeg.left(200), true},
  };
  for (const auto& c : cases) {
    const AlbumPicture picture = loadAlbumPicture(write(dir, QStringLiteral("file"), c.bytes), QSize(100, 80));
    if (!c.picture) {
      EXPECT_TRUE(picture.isNull()) << c.name;
    }
    EXPECT_LE(picture.image.width(), 100) << c.name;
  }
  // Not a regular file, or no file at all.
  EXPECT_TRUE(loadAlbumPicture(dir.path()).isNull());
  EXPECT_TRUE(loadAlbumPicture(dir.filePath(QStringLiteral("missing.jpg"))).isNull());
  EXPECT_FALSE(albumPictureDate(dir.filePath(QStringLiteral("missing.jpg"))).has_value());
}

TEST(AlbumPicture, OnlyBitmapsOfMoreThanEightBitsAreReduced) {
  QImage indexed = halves(16, 8).convertToFormat(QImage::Format_Indexed8);
  const struct {
    const char* name;
    AlbumPicture picture;
    int depth;
  } cases[] = {
      {"24-bit bitmap", {AlbumPicture::kBitmap, halves(16, 8).convertToFormat(QImage::Format_RGB888)}, 8},
      {"32-bit bitmap", {AlbumPicture::kBitmap, halves(16, 8)}, 8},
      {"8-bit bitmap", {AlbumPicture::kBitmap, indexed}, 8},
      {"icon", {AlbumPicture::kIcon, halves(16, 8)}, 32},
      {"drawing", {AlbumPicture::kDrawing, halves(16, 8)}, 32},
  };
  for (const auto& c : cases) {
    const AlbumPicture reduced = albumReduced8Bit(c.picture);
    EXPECT_EQ(reduced.image.depth(), c.depth) << c.name;
    EXPECT_EQ(reduced.image.size(), c.picture.image.size()) << c.name;
    // Two colours come through.
    EXPECT_EQ(QColor(reduced.image.pixel(2, 2)), QColor(Qt::red)) << c.name;
  }
  EXPECT_EQ(albumReduced8Bit({AlbumPicture::kBitmap, indexed}).image, indexed);
}

TEST(AlbumPicture, EveryPictureOfTheCorpusIsReadWithoutHarm) {
  const QDir folder(test::testData(QStringLiteral("images")));
  if (!folder.exists()) GTEST_SKIP() << "no corpus";
  int pictures = 0;
  const QFileInfoList files = folder.entryInfoList(QDir::Files);
  for (const QFileInfo& file : files) {
    const AlbumPicture picture = loadAlbumPicture(file.filePath(), QSize(120, 90));
    if (picture.isNull()) continue;
    ++pictures;
    EXPECT_LE(picture.image.width(), 120) << file.fileName().toStdString();
    EXPECT_LE(picture.image.height(), 90) << file.fileName().toStdString();
    (void)albumPictureDate(file.filePath());
  }
  // The bitmaps, icons, metafiles, GIF, JPEG and PNG files at least.
  EXPECT_GT(pictures, files.size() / 2);
  for (const char* name : {"pillow_drawing.wmf", "pillow_drawing.emf", "pillow_hopper.ico", "bmpsuite_g_pal8rle.bmp",
                           "pillow_hopper.gif", "pillow_clipboard.dib"})
    if (folder.exists(QString::fromLatin1(name))) {
      EXPECT_FALSE(loadAlbumPicture(folder.filePath(QString::fromLatin1(name))).isNull()) << name;
    }
}

TEST(AlbumPicture, DecodesOnSeveralThreadsAtOnce) {
  QTemporaryDir dir;
  const QString jpeg = write(dir, QStringLiteral("a.jpg"), encoded(halves(300, 200), "jpg"));
  const QString png = write(dir, QStringLiteral("b.png"), encoded(halves(200, 300), "png"));
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      for (int n = 0; n < 10; ++n)
        if (const QImage image = loadAlbumPicture(i % 2 ? jpeg : png, QSize(64, 64)).image;
            !image.isNull() && image.width() <= 64 && image.height() <= 64)
          ++good;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good.load(), 40);
}

TEST(ColourTableTest, IndexesBeyondADamagedTableFindAColour) {
  // Pixels pointing past a two-colour table, as a damaged file leaves them:
  // drawing and scaling look every index up.
  QImage image(8, 8, QImage::Format_Indexed8);
  image.setColorTable({qRgb(255, 0, 0), qRgb(0, 255, 0)});
  image.fill(200);
  completeColourTable(image);
  EXPECT_EQ(image.colorCount(), 256);
  const QImage scaled = image.scaled(4, 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  EXPECT_EQ(scaled.pixel(1, 1), qRgb(0, 0, 0));
  QImage mono(8, 8, QImage::Format_Mono);
  mono.setColorTable({qRgb(255, 255, 255)});
  completeColourTable(mono);
  EXPECT_EQ(mono.colorCount(), 2);
}
