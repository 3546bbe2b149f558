/*
 * Checks the frame painter pixel by pixel. Each case paints one frame style into a small RGB32
 * image and compares it with a picture written as one letter per pixel. Before each test the
 * fixture swaps in a palette with known window, shadow and face colours, and it puts the old
 * palette back afterwards, so the system-colour letters in the pictures stay fixed. The same
 * pictures are expected at a logical scale of 15 and when played back from a recorded QPicture,
 * and styles outside the known set must leave the image blank.
 */
#include "render/ColourResolve.h"
#include "render/FramePaint.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPicture>

#include <gtest/gtest.h>

#include <map>

using namespace qy;

namespace {

// The colours of the pictures below, one letter each.
const QColor kBackground(1, 2, 3);
// kBorder and kFill are in the stored colour form that FramePaint takes; the letter table turns
// them into pixel colours through resolvedColour.
const quint32 kBorder = storedRgb(0x20, 0x40, 0x90);
const QColor kLight(0xA0, 0xC0, 0xFF);  // the border colour lightened
const quint32 kFill = storedRgb(0x30, 0xB0, 0x30);

class FramePaintTest : public testing::Test {
 protected:
  void SetUp() override {
    // The palette is application-wide, so it is saved here and restored in TearDown so it cannot
    // leak into other tests; the three colours set below are the ones the letters s, W and F stand
    // for.
    saved_ = QGuiApplication::palette();
    QPalette p = saved_;
    p.setColor(QPalette::Base, QColor(250, 250, 240));    // window
    p.setColor(QPalette::Dark, QColor(100, 100, 100));    // button shadow
    p.setColor(QPalette::Button, QColor(200, 190, 180));  // button face
    QGuiApplication::setPalette(p);
  }
  void TearDown() override { QGuiApplication::setPalette(saved_); }

  // A 12 x 10 image with the frame over (1, 1)-(11, 9), drawn through
  // `scale` logical units per pixel.
  static QImage paint(int style, bool fill, double scale = 1) {
    // The image starts in kBackground, so any pixel the frame leaves alone reads as '.'.
    QImage img(12, 10, QImage::Format_RGB32);
    img.fill(kBackground);
    QPainter p(&img);
    // Scaling by 1/scale with a rectangle scale times larger lands on the same device pixels: at
    // scale 15 the rectangle (15, 15)-(165, 135) maps to (1, 1)-(11, 9). The last two arguments
    // give one device pixel in logical units.
    p.scale(1 / scale, 1 / scale);
    FramePaint(p, QRectF(QPointF(1 * scale, 1 * scale), QPointF(11 * scale, 9 * scale)), style, kBorder, fill,
               kFill, scale, scale);
    return img;
  }

  // The image written as letters, a row a line.
  static std::string letters(const QImage& img) {
    // Each colour a frame may draw maps to one letter, and a pixel of any other colour becomes
    // '?'. A blended or slightly shifted shade therefore fails the comparison instead of passing
    // as a neighbour's letter.
    const std::map<QRgb, char> names = {
        {kBackground.rgb(), '.'},
        {resolvedColour(kBorder).rgb(), 'c'},
        {kLight.rgb(), 'l'},
        {resolvedColour(kFill).rgb(), 'f'},
        {QColor(Qt::white).rgb(), 'w'},
        {QColor(Qt::black).rgb(), 'k'},
        {QColor(0xC0, 0xC0, 0xC0).rgb(), 'g'},
        {QColor(100, 100, 100).rgb(), 's'},
        {QColor(250, 250, 240).rgb(), 'W'},
        {QColor(200, 190, 180).rgb(), 'F'},
    };
    std::string out;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        const auto it = names.find(img.pixel(x, y));
        out += it == names.end() ? '?' : it->second;
      }
      out += '\n';
    }
    return out;
  }

 private:
  QPalette saved_;
};

// One expected result: the style and fill flag passed to paint, and the ten rows of twelve letters
// they must produce.
struct FrameCase {
  int style;
  bool fill;
  const char* picture;
};

// c border, l border lightened, f fill, w white, k black, g light grey,
// s button shadow, W window, F button face, . untouched.
const FrameCase kCases[] = {
    {frame::kBorderless, true,
     "............\n"
     ".ffffffffff.\n"
     ".ffffffffff.\n"
     ".ffffffffff.\n"
     ".ffffffffff.\n"
     ".ffffffffff.\n"
     ".ffffffffff.\n"
     ".ffffffffff.\n"
     ".ffffffffff.\n"
     "............\n"},
    {frame::kBorderless, false,
     "............\n"
     "............\n"
     "............\n"
     "............\n"
     "............\n"
     "............\n"
     "............\n"
     "............\n"
     "............\n"
     "............\n"},
    {frame::kSolid, true,
     "............\n"
     ".cccccccccc.\n"
     ".cffffffffc.\n"
     ".cffffffffc.\n"
     ".cffffffffc.\n"
     ".cffffffffc.\n"
     ".cffffffffc.\n"
     ".cffffffffc.\n"
     ".cccccccccc.\n"
     "............\n"},
    {frame::kSolid, false,
     "............\n"
     ".cccccccccc.\n"
     ".c........c.\n"
     ".c........c.\n"
     ".c........c.\n"
     ".c........c.\n"
     ".c........c.\n"
     ".c........c.\n"
     ".cccccccccc.\n"
     "............\n"},
    {frame::kSunken, true,
     "............\n"
     ".cccccccccl.\n"
     ".cffffffffl.\n"
     ".cffffffffl.\n"
     ".cffffffffl.\n"
     ".cffffffffl.\n"
     ".cffffffffl.\n"
     ".cffffffffl.\n"
     ".llllllllll.\n"
     "............\n"},
    {frame::kRaised, true,
     "............\n"
     ".lllllllllc.\n"
     ".lffffffffc.\n"
     ".lffffffffc.\n"
     ".lffffffffc.\n"
     ".lffffffffc.\n"
     ".lffffffffc.\n"
     ".lffffffffc.\n"
     ".cccccccccc.\n"
     "............\n"},
    {frame::kInside, true,
     "............\n"
     ".cccccccccc.\n"
     ".cccccccccc.\n"
     ".ccwwwwwwcc.\n"
     ".ccwffffwcc.\n"
     ".ccwffffwcc.\n"
     ".ccwwwwwwcc.\n"
     ".cccccccccc.\n"
     ".cccccccccc.\n"
     "............\n"},
    {frame::kControl3D, true,
     "............\n"
     ".sssssssssW.\n"
     ".skkkkkkkgW.\n"
     ".skffffffgW.\n"
     ".skffffffgW.\n"
     ".skffffffgW.\n"
     ".skffffffgW.\n"
     ".sggggggggW.\n"
     ".WWWWWWWWWW.\n"
     "............\n"},
    {frame::kEtched, true,
     "............\n"
     ".ccccccccc..\n"
     ".clllllllcl.\n"
     ".clffffffcl.\n"
     ".clffffffcl.\n"
     ".clffffffcl.\n"
     ".clffffffcl.\n"
     ".cccccccccl.\n"
     "..lllllllll.\n"
     "............\n"},
    {frame::kUnderline, true,
     "............\n"
     ".ffffffffff.\n"
     ".ffffffffff.\n"
     ".ffffffffff.\n"
     ".ffffffffff.\n"
     ".ffffffffff.\n"
     ".ffffffffff.\n"
     ".cccccccccc.\n"
     ".llllllllll.\n"
     "............\n"},
    {frame::kShadow, true,
     "............\n"
     ".ccccccccFF.\n"
     ".cffffffcFF.\n"
     ".cffffffccc.\n"
     ".cffffffccc.\n"
     ".cffffffccc.\n"
     ".cccccccccc.\n"
     ".FFFFcccccc.\n"
     ".FFFFcccccc.\n"
     "............\n"},
};

}  // namespace

TEST_F(FramePaintTest, EveryStyleLaysItsLinesOnTheRightPixels) {
  // Each case is compared on its own, so a failure names the style and whether it was filled.
  for (const FrameCase& c : kCases)
    EXPECT_EQ(letters(paint(c.style, c.fill)), c.picture) << "style " << c.style << (c.fill ? " filled" : "");
}

// Expects exactly the pictures of the unscaled test, so any line that the scale thickens, thins or
// shifts shows up as a changed letter.
TEST_F(FramePaintTest, LinesStayOneDevicePixelThickAtAnyScale) {
  // The same frames with 15 logical units (twips on a 96 dpi screen) to a
  // pixel, and with the pixel size given in those units.
  for (const FrameCase& c : kCases)
    EXPECT_EQ(letters(paint(c.style, c.fill, 15)), c.picture) << "style " << c.style;
}

TEST_F(FramePaintTest, ARecordedFramePlaysBackTheSame) {
  // Cards are recorded once and played many times.
  for (const FrameCase& c : kCases) {
    // The frame is recorded into a QPicture without scale arguments and then played onto a fresh
    // image at the origin; the result must match the directly painted picture, so nothing in
    // FramePaint may depend on the target being an image.
    QPicture pic;
    QPainter rec(&pic);
    FramePaint(rec, QRectF(QPointF(1, 1), QPointF(11, 9)), c.style, kBorder, c.fill, kFill);
    rec.end();
    QImage img(12, 10, QImage::Format_RGB32);
    img.fill(kBackground);
    QPainter p(&img);
    p.drawPicture(0, 0, pic);
    p.end();
    EXPECT_EQ(letters(img), c.picture) << "style " << c.style;
  }
}

TEST_F(FramePaintTest, UnknownStylesDrawNothing) {
  // 0, 5, 11 and -1 are none of the styles in kCases; even with fill on, each must give the
  // untouched all-dot image of kBorderless without fill.
  for (const int style : {0, 5, 11, -1}) {
    const QImage img = paint(style, true);
    EXPECT_EQ(letters(img), letters(paint(frame::kBorderless, false))) << "style " << style;
  }
}

TEST_F(FramePaintTest, SystemColoursFollowThePalette) {
  // A border in the button face colour is drawn in the palette's.
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(kBackground);
  QPainter p(&img);
  // A 4 x 4 solid frame puts the border on the outer ring and the fill inside, so pixel (0, 0)
  // shows the border colour and (1, 1) the fill, both resolved from the palette set in SetUp.
  FramePaint(p, QRectF(0, 0, 4, 4), frame::kSolid, syscolour::kButtonFace, true, syscolour::kWindow);
  p.end();
  EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(200, 190, 180));
  EXPECT_EQ(QColor(img.pixel(1, 1)), QColor(250, 250, 240));
}

// frameStyleName gives an empty string for 5 and also for kInside, even though kInside is drawn in
// the cases above.
TEST(FrameStyleNames, TheFormatDialogOffersTheseStyles) {
  EXPECT_EQ(frameStyleName(frame::kBorderless), QStringLiteral("境界なし"));
  EXPECT_EQ(frameStyleName(frame::kControl3D), QStringLiteral("3Dコントロール"));
  EXPECT_EQ(frameStyleName(frame::kShadow), QStringLiteral("影付き"));
  EXPECT_TRUE(frameStyleName(5).isEmpty());
  EXPECT_TRUE(frameStyleName(frame::kInside).isEmpty());
}
