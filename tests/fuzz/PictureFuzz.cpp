// Pictures kept in a document.
//  metafile  WMF and EMF files played into a drawing, and the drawing shown
//  embedded  the value of a long binary field as the card shows it: an
//            embedded file (its contents as a picture) or a picture
//  album_picture  a linked file read for an album thumbnail, into a small box
#include "FuzzTarget.h"

#include "model/EmbeddedFile.h"
#include "render/AlbumPicture.h"
#include "render/MetafilePlayer.h"
#include "render/PictureImage.h"

#include <QImage>
#include <QPainter>

namespace qy::fuzz {
namespace {

int metafile(const uint8_t* data, size_t size) {
  const std::optional<Picture> picture = loadMetafile(inputView(data, size).toByteArray());
  if (!picture) return 0;
  // Shown small: what the drawing holds is replayed whatever size it says.
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  picture->render(p, QRectF(0, 0, 64, 64));
  return 0;
}

std::vector<QByteArray> metafileSeeds() {
  std::vector<QByteArray> seeds = corpusFiles("images", ".wmf", 32 * 1024);
  for (QByteArray& emf : corpusFiles("images", ".emf", 32 * 1024)) seeds.push_back(std::move(emf));
  return seeds;
}

int embedded(const uint8_t* data, size_t size) {
  const QByteArray bytes = inputView(data, size).toByteArray();
  if (const std::optional<EmbeddedFile> file = readEmbeddedFile(bytes)) {
    if (file->contents.size() > bytes.size()) fail("an embedded file larger than its value");
    (void)imageFromPictureBytes(file->contents);
  } else {
    (void)imageFromPictureBytes(bytes);
  }
  return 0;
}

std::vector<QByteArray> embeddedSeeds() {
  std::vector<QByteArray> seeds;
  for (const char* suffix : {".wmf", ".emf", ".bmp", ".png", ".gif"})
    for (QByteArray& b : corpusFiles("images", suffix, 8 * 1024)) seeds.push_back(std::move(b));
  const std::vector<QByteArray> pictures = seeds;
  for (const QByteArray& b : pictures) seeds.push_back(makeEmbeddedFile({QStringLiteral("写真.bin"), b}));
  seeds.push_back(makeEmbeddedFile({QStringLiteral("メモ.txt"), "hello"}));
  return seeds;
}

int albumPicture(const uint8_t* data, size_t size) {
  const AlbumPicture picture = decodeAlbumPicture(inputView(data, size).toByteArray(), QSize(64, 48));
  if (picture.image.width() > 64 || picture.image.height() > 48) fail("an album picture larger than its box");
  return 0;
}

std::vector<QByteArray> albumPictureSeeds() {
  std::vector<QByteArray> seeds;
  for (const char* suffix : {".jpg", ".png", ".gif", ".bmp", ".ico", ".dib", ".tif", ".wmf", ".emf"})
    for (QByteArray& b : corpusFiles("images", suffix, 16 * 1024)) seeds.push_back(std::move(b));
  return seeds;
}

QY_FUZZ_REGISTER({"metafile", metafile, metafileSeeds, true});
QY_FUZZ_REGISTER({"album_picture", albumPicture, albumPictureSeeds, true});
QY_FUZZ_REGISTER({"embedded", embedded, embeddedSeeds, true});

}  // namespace
}  // namespace qy::fuzz
