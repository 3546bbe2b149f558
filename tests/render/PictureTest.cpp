/*
 * Tests that PictureFromHandle turns an image or recorded drawing, plus a numeric type, into a
 * Picture of the matching kind, size and palette. They also check that PictureCopySized resamples
 * raster pictures but keeps a drawing's recording and frame, and that render fills exactly its
 * target rectangle. Small helpers build single-colour images and red drawings in twips as inputs.
 */
#include "render/HandleToPicture.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace qy;

namespace {

// One colour over the whole image, so a resampled pixel must keep that exact colour.
QImage solid(int w, int h, const QColor& c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// A drawing recorded in twips: a red rectangle over the whole frame
// (0, 0)-(1440, 720), half an inch by one.
QPicture redOver(const QRect& r) {
  QPicture pic;
  QPainter p(&pic);
  p.fillRect(r, Qt::red);
  return pic;
}
QPicture redInch() { return redOver(QRect(0, 0, 1440, 720)); }

// The same rectangle that redInch records, so a copy's frame can be compared against it.
const QRectF kInchFrame(0, 0, 1440, 720);

}  // namespace

TEST(PictureFromHandle, TheTypeNamesWhatIsMadeOfTheHandle) {
  const QImage image = solid(4, 3, Qt::blue);
  const QPicture drawing = redInch();
  const struct {
    const char* name;
    PictureHandle handle;
    int type;
    Picture::Type expected;
  } cases[] = {
      {"bitmap", image, 1, Picture::kBitmap},
      {"icon", image, 3, Picture::kIcon},
      {"metafile", drawing, 2, Picture::kMetafile},
      {"enhanced metafile", drawing, 4, Picture::kEnhMetafile},
      {"an image by itself", image, 0, Picture::kBitmap},
      {"a drawing by itself", drawing, 9, Picture::kEnhMetafile},
      {"nothing", std::monostate(), 0, Picture::kNone},
      {"an empty image", QImage(), 1, Picture::kNone},
      {"an empty drawing", QPicture(), 4, Picture::kNone},
      {"an image as a metafile", image, 2, Picture::kNone},
      {"a drawing as a bitmap", drawing, 1, Picture::kNone},
  };
  // Type 0, or a number outside the named kinds such as 9, takes the kind from the handle's
  // content: an image becomes a bitmap, a drawing an enhanced metafile. An empty handle, or a
  // content and type that disagree, gives kNone.
  for (const auto& c : cases) {
    const Picture p = PictureFromHandle(c.handle, c.type);
    EXPECT_EQ(p.type(), c.expected) << c.name;
    // isNull must agree with kNone in every case.
    EXPECT_EQ(p.isNull(), c.expected == Picture::kNone) << c.name;
  }
}

TEST(PictureFromHandle, SizesAndPalette) {
  const QList<QRgb> palette(300, qRgb(1, 2, 3));
  const Picture bmp = PictureFromHandle(solid(96, 48, Qt::blue), Picture::kBitmap, palette);
  EXPECT_EQ(bmp.palette().size(), 256);  // a palette holds 256 entries at most
  EXPECT_EQ(bmp.screenPixelSize(), QSize(96, 48));
  // A bitmap's himetric size is its pixel size converted at the screen's resolution on each axis.
  EXPECT_EQ(bmp.himetricSize(),
            QSize(pixelsToHimetric(96, screenDpiX()), pixelsToHimetric(48, screenDpiY())));

  // A metafile is shown at the extents given with it.
  const Picture wmf = PictureFromHandle(redInch(), Picture::kMetafile, {}, 5080, 2540);
  EXPECT_EQ(wmf.himetricSize(), QSize(5080, 2540));
  // At 2540 himetric to the inch, 5080 by 2540 is two inches by one, so at 96 dpi it is 192 by 96
  // pixels.
  EXPECT_EQ(wmf.pixelSize(96, 96), QSize(192, 96));
}

TEST(PictureCopySized, RasterPicturesAreResampled) {
  const QList<QRgb> palette{qRgb(9, 9, 9)};
  const Picture bmp = Picture::bitmap(solid(40, 20, QColor(10, 200, 30)), palette);
  const Picture copy = PictureCopySized(bmp, 10, 5);
  EXPECT_EQ(copy.type(), Picture::kBitmap);
  EXPECT_EQ(copy.image().size(), QSize(10, 5));
  // Sampled inside the 10 by 5 copy.
  EXPECT_EQ(copy.image().pixelColor(4, 2), QColor(10, 200, 30));
  EXPECT_EQ(copy.palette(), palette);
  // 0 keeps the picture's own width or height.
  EXPECT_EQ(PictureCopySized(bmp, 0, 5).image().size(), QSize(40, 5));
  EXPECT_EQ(PictureCopySized(bmp, 10, 0).image().size(), QSize(10, 20));
  EXPECT_EQ(PictureCopySized(Picture::icon(solid(32, 32, Qt::red)), 16, 16).type(), Picture::kIcon);
  EXPECT_TRUE(PictureCopySized(Picture(), 10, 10).isNull());
  // A negative size gives a null picture rather than a resized one.
  EXPECT_TRUE(PictureCopySized(bmp, -1, 10).isNull());
}

TEST(PictureCopySized, DrawingsKeepTheirRecordingAtTheNewSize) {
  const Picture wmf = Picture::drawing(Picture::kMetafile, redInch(), QSize(2540, 1270), kInchFrame);
  const Picture copy = PictureCopySized(wmf, 48, 0);
  EXPECT_EQ(copy.type(), Picture::kMetafile);
  // The new width of 48 pixels becomes himetric at screen resolution; the height of 0 keeps 1270;
  // the frame stays as recorded.
  EXPECT_EQ(copy.himetricSize(), QSize(pixelsToHimetric(48, screenDpiX()), 1270));
  EXPECT_EQ(copy.frame(), kInchFrame);
  EXPECT_EQ(PictureCopySized(wmf, 0, 0).himetricSize(), QSize(2540, 1270));
  EXPECT_EQ(PictureCopySized(Picture::drawing(Picture::kEnhMetafile, redInch(), {}), 10, 10).type(),
            Picture::kEnhMetafile);
}

TEST(PictureRender, TheWholePictureCoversTheTarget) {
  // The drawing's frame need not start at the origin.
  const QRect frame(720, 360, 1440, 720);
  const Picture pictures[] = {
      Picture::drawing(Picture::kMetafile, redOver(frame), QSize(2540, 1270), frame),
      Picture::bitmap(solid(7, 3, Qt::red)),
  };
  for (const Picture& pic : pictures) {
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // The target covers pixels x 10 to 49 and y 10 to 29; the white checks sit one pixel outside
    // each edge.
    pic.render(p, QRectF(10, 10, 40, 20));
    p.end();
    // Inside the target red, outside untouched, at the corners too.
    for (const QPoint at : {QPoint(10, 10), QPoint(49, 10), QPoint(10, 29), QPoint(49, 29), QPoint(30, 20)})
      EXPECT_EQ(img.pixelColor(at), QColor(Qt::red)) << pic.type() << " at " << at.x() << "," << at.y();
    for (const QPoint at : {QPoint(9, 10), QPoint(50, 10), QPoint(10, 9), QPoint(10, 30)})
      EXPECT_EQ(img.pixelColor(at), QColor(Qt::white)) << pic.type() << " at " << at.x() << "," << at.y();
  }
}
