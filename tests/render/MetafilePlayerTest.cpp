#include "model/ShiftJis.h"
#include "render/MetafilePlayer.h"
#include "render/PictureImage.h"
#include "support/PictureBytes.h"
#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <initializer_list>

using namespace qy;

namespace {

void putU16(QByteArray& out, quint16 v) {
  out.append(char(v & 0xFF));
  out.append(char(v >> 8));
}
void putU32(QByteArray& out, quint32 v) {
  putU16(out, quint16(v & 0xFFFF));
  putU16(out, quint16(v >> 16));
}
QByteArray words(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) putU16(out, quint16(v));
  return out;
}
QByteArray longs(std::initializer_list<qint64> values) {
  QByteArray out;
  for (qint64 v : values) putU32(out, quint32(v));
  return out;
}
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kPale = qRgb(160, 255, 160);  // light enough not to count as ink

// A COLORREF as the two words a WMF record holds it in.
int lo(QRgb c) { return qRed(c) | (qGreen(c) << 8); }
int hi(QRgb c) { return qBlue(c); }

// A WMF made of records; the parameters are 16-bit words, most of them in
// the file's reverse order (y before x, bottom before top).
class Wmf {
 public:
  Wmf& rec(quint16 function, const QByteArray& params) {
    putU32(records_, quint32(3 + (params.size() + 1) / 2));
    putU16(records_, function);
    records_ += params;
    if (params.size() % 2) records_.append('\0');
    return *this;
  }
  Wmf& rec(quint16 function, std::initializer_list<int> params) { return rec(function, words(params)); }

  Wmf& window(int x, int y, int w, int h) { return rec(0x020B, {y, x}).rec(0x020C, {h, w}); }
  Wmf& brush(QRgb c, int style = 0, int hatch = 0) { return rec(0x02FC, {style, lo(c), hi(c), hatch}); }
  Wmf& pen(QRgb c, int width = 0, int style = 0) { return rec(0x02FA, {style, width, 0, lo(c), hi(c)}); }
  Wmf& select(int index) { return rec(0x012D, {index}); }
  Wmf& rectangle(int l, int t, int r, int b) { return rec(0x041B, {b, r, t, l}); }

  // The file; with `box` a placeable header of `inch` units per inch.
  QByteArray bytes(std::optional<QRect> box = {}, int inch = 1440) const {
    QByteArray out;
    if (box) {
      putU32(out, 0x9AC6CDD7);
      out += words({0, box->left(), box->top(), box->right() + 1, box->bottom() + 1, inch, 0, 0});
      quint16 sum = 0;
      for (int i = 0; i < 20; i += 2) sum ^= quint16(quint8(out[i]) | (quint8(out[i + 1]) << 8));
      putU16(out, sum);
    }
    const QByteArray tail = records_ + words({3, 0, 0});
    out += words({1, 9, 0x300});
    putU32(out, quint32(9 + tail.size() / 2));
    putU16(out, 16);
    putU32(out, 64);
    putU16(out, 0);
    return out + tail;
  }

 private:
  QByteArray records_;
};

// An EMF on a reference device of 100 pixels per inch; `frame` in pixels.
class Emf {
 public:
  Emf& rec(quint32 type, const QByteArray& params) {
    QByteArray p = params;
    while (p.size() % 4) p.append('\0');
    putU32(records_, type);
    putU32(records_, quint32(8 + p.size()));
    records_ += p;
    ++count_;
    return *this;
  }
  Emf& rec(quint32 type, std::initializer_list<qint64> params) { return rec(type, longs(params)); }
  Emf& brush(quint32 index, QRgb c, int style = 0, int hatch = 0) {
    return rec(39, {index, style, qint64(lo(c) | (hi(c) << 16)), hatch});
  }
  Emf& nullPen() { return rec(37, {0x80000008}); }
  // A red brush in place 1 and no outline.
  Emf& redFill() { return brush(1, kRed).select(1).nullPen(); }
  Emf& select(quint32 index) { return rec(37, {index}); }
  Emf& rectangle(int l, int t, int r, int b) { return rec(43, {l, t, r, b}); }

  QByteArray bytes(QRect frame = QRect(0, 0, 100, 100)) const {
    QByteArray out;
    const auto himetric = [](int px) { return qint64(px) * 2540 / 100; };
    const QByteArray tail = records_ + longs({14, 20, 0, 16, 20});
    putU32(out, 1);
    putU32(out, 88);
    out += longs({frame.left(), frame.top(), frame.right(), frame.bottom()});
    out += longs({himetric(frame.left()), himetric(frame.top()), himetric(frame.right() + 1),
                  himetric(frame.bottom() + 1)});
    out += longs({0x464D4520, 0x10000, 88 + tail.size(), count_ + 2, 16, 0, 0, 0, 1000, 1000, 254, 254});
    return out + tail;
  }

 private:
  QByteArray records_;
  int count_ = 0;
};

QImage render(const Picture& picture, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  picture.render(painter, QRectF(QPointF(0, 0), size));
  return image;
}

QImage play(const QByteArray& bytes, QSize size) {
  const std::optional<Picture> picture = loadMetafile(bytes);
  EXPECT_TRUE(picture.has_value());
  return picture ? render(*picture, size) : QImage();
}

bool near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 && std::abs(qBlue(a) - qBlue(b)) < 40;
}

// The box of the pixels that are not white.
QRect ink(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 160) box |= QRect(x, y, 1, 1);
  return box;
}

int inkCount(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 160;
  return n;
}

// Pixels that are ink in one image and not in the other.
int inkDifference(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += (qGray(a.pixel(x, y)) < 160) != (qGray(b.pixel(x, y)) < 160);
  return n;
}

// The text drawn by Qt itself, its cell's top left corner at `at`.
QImage drawnText(const QString& text, const QString& family, int pixels, QPointF at, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont f(family);
  f.setPixelSize(pixels);
  painter.setFont(f);
  painter.drawText(at + QPointF(0, QFontMetricsF(f).ascent()), text);
  return image;
}


// A red rectangle (100, 100)-(400, 300) with no outline in a placeable
// picture of 1000 x 500 units.
Wmf redBox() {
  Wmf w;
  w.window(0, 0, 1000, 500).brush(kRed).pen(0, 0, 5).select(0).select(1).rectangle(100, 100, 400, 300);
  return w;
}

// A bottom-up 24-bit DIB of 2 x 2: bottom row red, green; top row blue, white.
QByteArray dib2x2() {
  QByteArray d = longs({40, 2, 2});
  d += words({1, 24});
  d += longs({0, 16, 0, 0, 0, 0});
  d += QByteArray::fromHex("0000ff00ff000000");  // bottom row, padded to 8
  d += QByteArray::fromHex("ff0000ffffff0000");  // top row
  return d;
}

}  // namespace

TEST(MetafilePlayer, RecognisesTheThreeKindsByTheirHeaders) {
  const struct {
    const char* name;
    QByteArray bytes;
    MetafileKind kind;
  } cases[] = {
      {"placeable", redBox().bytes(QRect(0, 0, 1000, 500)), MetafileKind::kPlaceableWmf},
      {"plain WMF", redBox().bytes(), MetafileKind::kWmf},
      {"EMF", Emf().bytes(), MetafileKind::kEmf},
      {"PNG", QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(48, '0'), MetafileKind::kNone},
      {"empty", QByteArray(), MetafileKind::kNone},
      {"placeable key alone", longs({0x9AC6CDD7}), MetafileKind::kNone},
      {"WMF header of a wrong version", words({1, 9, 0x200, 0, 0, 0, 0, 0, 0}), MetafileKind::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(metafileKind(c.bytes), c.kind) << c.name;
    EXPECT_EQ(isMetafile(c.bytes), c.kind != MetafileKind::kNone) << c.name;
    EXPECT_EQ(loadMetafile(c.bytes).has_value(), c.kind != MetafileKind::kNone) << c.name;
  }
}

TEST(MetafilePlayer, PlaceableSizeComesFromTheBoxAndItsUnitsPerInch) {
  const struct {
    QRect box;
    int inch;
    QSize himetric;
  } cases[] = {
      {QRect(0, 0, 1440, 720), 1440, QSize(2540, 1270)},
      {QRect(-100, -50, 576, 288), 576, QSize(2540, 1270)},
      {QRect(0, 0, 1000, 500), 1000, QSize(2540, 1270)},
      {QRect(0, 0, 254, 100), 0, QSize(448, 176)},  // 0: twips
  };
  for (const auto& c : cases) {
    const std::optional<Picture> p = loadMetafile(redBox().bytes(c.box, c.inch));
    ASSERT_TRUE(p) << c.inch;
    EXPECT_EQ(p->type(), Picture::kMetafile);
    EXPECT_EQ(p->himetricSize(), c.himetric) << c.inch;
    EXPECT_EQ(p->frame(), QRectF(c.box)) << c.inch;
  }
}

TEST(MetafilePlayer, EnhancedSizeComesFromTheFrame) {
  const std::optional<Picture> p = loadMetafile(Emf().nullPen().rectangle(0, 0, 50, 50).bytes(QRect(0, 0, 200, 100)));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->type(), Picture::kEnhMetafile);
  EXPECT_EQ(p->himetricSize(), QSize(5080, 2540));
  EXPECT_NEAR(p->frame().width(), 200, 0.5);
  EXPECT_NEAR(p->frame().height(), 100, 0.5);
}

TEST(MetafilePlayer, FilledRectangleLandsWhereTheWindowSaysIn) {
  // The window laid over the frame decides where the rectangle lands: the
  // file's own window, doubled or turned upwards, or none (the box).
  const struct {
    const char* name;
    Wmf file;
    std::optional<QRect> box;
    QPoint inside, outside;
  } cases[] = {
      {"placeable", redBox(), QRect(0, 0, 1000, 500), QPoint(50, 40), QPoint(90, 40)},
      {"bare, window from the file", redBox(), std::nullopt, QPoint(50, 40), QPoint(90, 40)},
      {"window twice the box",
       Wmf().window(0, 0, 2000, 1000).brush(kRed).pen(0, 0, 5).select(0).select(1).rectangle(100, 100, 400, 300),
       QRect(0, 0, 1000, 500), QPoint(20, 15), QPoint(50, 40)},
      {"y counted upwards",
       Wmf()
           .window(0, 500, 1000, -500)
           .brush(kRed)
           .pen(0, 0, 5)
           .select(0)
           .select(1)
           .rectangle(100, 100, 400, 300),
       std::nullopt, QPoint(50, 60), QPoint(50, 30)},
      {"no window, the box's units",
       Wmf().brush(kRed).pen(0, 0, 5).select(0).select(1).rectangle(100, 100, 400, 300), QRect(0, 0, 1000, 500),
       QPoint(50, 40), QPoint(90, 40)},
  };
  for (const auto& c : cases) {
    const QImage image = play(c.file.bytes(c.box, 1000), QSize(200, 100));
    ASSERT_FALSE(image.isNull()) << c.name;
    EXPECT_EQ(image.pixel(c.inside), kRed) << c.name;
    EXPECT_EQ(image.pixel(c.outside), kWhite) << c.name;
  }
}

TEST(MetafilePlayer, LinesStayVisibleWhenThePictureIsShownSmall) {
  // A one-unit pen in a picture of 1440 units per inch is far below a
  // pixel at screen size, yet shows as the thinnest line.
  Wmf w;
  w.window(0, 0, 1440, 720).pen(kBlue, 1).select(0).rec(0x0214, {360, 0}).rec(0x0213, {360, 1440});
  const QImage image = play(w.bytes(QRect(0, 0, 1440, 720)), QSize(96, 48));
  int blue = 0;
  for (int x = 0; x < 96; ++x)
    for (int y = 22; y <= 25; ++y) blue += near(image.pixel(x, y), kBlue);
  EXPECT_GE(blue, 90);
  EXPECT_EQ(image.pixel(48, 5), kWhite);
}

TEST(MetafilePlayer, StateIsSavedAndRestoredAndObjectsComeAndGo) {
  Wmf w;
  w.window(0, 0, 100, 100)
      .brush(kRed)    // 0
      .pen(0, 0, 5)   // 1
      .brush(kBlue)   // 2
      .select(0)
      .select(1)
      .rec(0x001E, {})  // SaveDC
      .select(2)
      .rectangle(0, 0, 50, 100)
      .rec(0x0127, {0xFFFF})  // RestoreDC(-1): red again
      .rectangle(50, 0, 100, 50)
      .rec(0x01F0, {2})  // DeleteObject: place 2 is free for the next one
      .brush(qRgb(0, 255, 0))
      .select(2)
      .rectangle(50, 50, 100, 100)
      .rec(0x0999, {1, 2, 3})              // a record nobody knows
      .rec(0x0626, {15, 4, 0, 0});         // an escape
  const QImage image = play(w.bytes(QRect(0, 0, 100, 100)), QSize(100, 100));
  EXPECT_EQ(image.pixel(25, 50), kBlue);
  EXPECT_EQ(image.pixel(75, 25), kRed);
  EXPECT_EQ(image.pixel(75, 75), qRgb(0, 255, 0));
}

TEST(MetafilePlayer, ClippingConfinesTheFillAndComesBackWithRestore) {
  Wmf w;
  w.window(0, 0, 100, 100)
      .brush(kRed)
      .pen(0, 0, 5)
      .select(0)
      .select(1)
      .rec(0x001E, {})
      .rec(0x0416, {50, 50, 0, 0})  // IntersectClipRect (0, 0)-(50, 50)
      .rectangle(0, 0, 100, 100)
      .rec(0x0127, {0xFFFF})
      .rec(0x0415, {100, 100, 0, 0})  // ExcludeClipRect: the whole picture
      .rectangle(0, 0, 100, 100);
  const QImage image = play(w.bytes(QRect(0, 0, 100, 100)), QSize(100, 100));
  EXPECT_EQ(image.pixel(25, 25), kRed);
  EXPECT_EQ(image.pixel(75, 75), kWhite);
  EXPECT_EQ(image.pixel(75, 25), kWhite);
}

TEST(MetafilePlayer, PictureWithoutClipsKeepsThePaintersClip) {
  const std::optional<Picture> p = loadMetafile(redBox().bytes(QRect(0, 0, 1000, 500)));
  ASSERT_TRUE(p);
  QImage image(200, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setClipRect(QRect(0, 0, 40, 100));
  p->render(painter, QRectF(0, 0, 200, 100));
  painter.end();
  EXPECT_EQ(image.pixel(30, 40), kRed);
  EXPECT_EQ(image.pixel(60, 40), kWhite);
}

TEST(MetafilePlayer, HatchedBrushLeavesGapsInTheBackgroundColour) {
  // Cross hatch in blue over an opaque yellow background.
  Wmf w;
  w.window(0, 0, 100, 100)
      .brush(kBlue, 2, 4)
      .pen(0, 0, 5)
      .select(0)
      .select(1)
      .rec(0x0201, {lo(qRgb(255, 255, 0)), hi(qRgb(255, 255, 0))})
      .rectangle(0, 0, 100, 100);
  const QImage image = play(w.bytes(QRect(0, 0, 100, 100)), QSize(100, 100));
  int blue = 0, yellow = 0;
  for (int y = 10; y < 90; ++y)
    for (int x = 10; x < 90; ++x) {
      blue += image.pixel(x, y) == kBlue;
      yellow += image.pixel(x, y) == qRgb(255, 255, 0);
    }
  EXPECT_GT(blue, 400);
  EXPECT_GT(yellow, 3000);
}

TEST(MetafilePlayer, ShiftJisTextIsDecodedByTheFontsCharacterSet) {
  const QString text = QStringLiteral("日本語");
  const QByteArray sjis = encodeShiftJisLossy(text);
  ASSERT_EQ(sjis.size(), 6);
  // A font of character height 40 in SHIFTJIS_CHARSET, text at the top left
  // corner of (20, 20); then the same bytes read as Western text.
  auto file = [&](int charset) {
    QByteArray font = words({-40, 0, 0, 0, 400});
    font += QByteArray("\0\0\0", 3) + char(charset) + QByteArray(4, '\0');
    font += encodeShiftJisLossy(QStringLiteral("ＭＳ ゴシック")) + '\0';
    Wmf w;
    w.window(0, 0, 200, 100).rec(0x02FB, font).select(0).rec(0x0102, {1});
    w.rec(0x0521, words({int(sjis.size())}) + sjis + words({20, 20}));
    return w.bytes(QRect(0, 0, 200, 100), 96);
  };
  const QImage japanese = play(file(128), QSize(200, 100));
  const QImage expected = drawnText(text, QStringLiteral("ＭＳ ゴシック"), 40, QPointF(20, 20), QSize(200, 100));
  const QRect got = ink(japanese), want = ink(expected);
  ASSERT_FALSE(want.isEmpty());
  EXPECT_NEAR(got.left(), want.left(), 3);
  EXPECT_NEAR(got.right(), want.right(), 3);
  EXPECT_NEAR(got.top(), want.top(), 3);
  EXPECT_LT(inkDifference(japanese, expected), inkCount(expected) / 3);
  // Read as Western bytes the picture is other text.
  EXPECT_GT(inkDifference(play(file(0), QSize(200, 100)), expected), inkCount(expected));
}

TEST(MetafilePlayer, TextAlignmentAndOpaqueBackground) {
  // ExtTextOut of "MM" at x = 100 with each alignment; advances of 45
  // units per character place it exactly.
  const struct {
    int align;
    int left, right;  // where the two characters' cells go
  } cases[] = {
      {0x18, 100, 190},  // TA_BASELINE | TA_LEFT
      {0x1A, 10, 100},   // TA_RIGHT
      {0x1E, 55, 145},   // TA_CENTER
  };
  for (const auto& c : cases) {
    QByteArray font = words({-40, 0, 0, 0, 700});
    font += QByteArray(8, '\0') + QByteArray("Arial") + '\0';
    Wmf w;
    w.window(0, 0, 200, 100).rec(0x02FB, font).select(0).rec(0x012E, {c.align});
    w.rec(0x0201, {lo(kPale), hi(kPale)});  // an opaque pale background
    w.rec(0x0A32, words({60, 100, 2, 0}) + QByteArray("MM") + words({45, 45}));
    const QImage image = play(w.bytes(QRect(0, 0, 200, 100), 96), QSize(200, 100));
    QRect cell;
    for (int x = 0; x < 200; ++x)
      if (image.pixel(x, 58) == kPale || qGray(image.pixel(x, 58)) < 100) cell |= QRect(x, 58, 1, 1);
    EXPECT_NEAR(cell.left(), c.left, 2) << c.align;
    EXPECT_NEAR(cell.right() + 1, c.right, 2) << c.align;
    const QRect letters = ink(image);
    EXPECT_GE(letters.left(), c.left - 1) << c.align;
    EXPECT_LE(letters.right(), c.right + 1) << c.align;
    EXPECT_LE(letters.bottom(), 61) << c.align;  // on the baseline at y = 60
  }
}

TEST(MetafilePlayer, DeviceIndependentBitmapsKeepTheirRowOrder) {
  // StretchDIB of the 2 x 2 bitmap over (0, 0)-(100, 100), and the same
  // through the bit-block record that carries a bitmap.
  const QByteArray stretch = longs({0x00CC0020}) + words({0, 2, 2, 0, 0, 100, 100, 0, 0}) + dib2x2();
  const QByteArray dibBlt = longs({0x00CC0020}) + words({2, 2, 0, 0, 100, 100, 0, 0}) + dib2x2();
  for (const auto& [function, params] : {std::pair{0x0F43, stretch}, std::pair{0x0B41, dibBlt}}) {
    Wmf w;
    w.window(0, 0, 100, 100).rec(quint16(function), params);
    const QImage image = play(w.bytes(QRect(0, 0, 100, 100)), QSize(100, 100));
    EXPECT_EQ(image.pixel(25, 25), kBlue) << function;
    EXPECT_EQ(image.pixel(75, 25), kWhite) << function;
    EXPECT_EQ(image.pixel(25, 75), kRed) << function;
    EXPECT_EQ(image.pixel(75, 75), qRgb(0, 255, 0)) << function;
  }
}

TEST(MetafilePlayer, BlocksWithoutABitmapFillWithTheBrush) {
  // (20, 20) 40 x 40 with PATCOPY and a red brush, by the three records
  // that can carry it (the bit-block ones one word longer for a reserved
  // word).
  const QByteArray patCopy = longs({0x00F00021});
  const struct {
    const char* name;
    quint16 function;
    QByteArray params;
  } cases[] = {
      {"PatBlt", 0x061D, patCopy + words({40, 40, 20, 20})},
      {"BitBlt", 0x0922, patCopy + words({0, 0, 0, 40, 40, 20, 20})},
      {"DIB StretchBlt", 0x0B41, patCopy + words({40, 40, 0, 0, 0, 40, 40, 20, 20})},
  };
  for (const auto& c : cases) {
    Wmf w;
    w.window(0, 0, 100, 100).brush(kRed).select(0).rec(c.function, c.params);
    const QImage image = play(w.bytes(QRect(0, 0, 100, 100)), QSize(100, 100));
    EXPECT_EQ(image.pixel(40, 40), kRed) << c.name;
    EXPECT_EQ(image.pixel(70, 70), kWhite) << c.name;
  }
}

TEST(MetafilePlayer, EnhancedRecordsDrawWhereTheyShould) {
  const QByteArray dib = dib2x2();
  const QByteArray info = dib.left(40), bits = dib.mid(40);
  // StretchDIBits with the bitmap after the record's fixed part (80 bytes).
  const QByteArray stretch = longs({0, 0, 99, 99, 50, 50, 0, 0, 2, 2, 80, 40, 120, bits.size(), 0, 0x00CC0020, 50, 50}) +
                             info + bits;
  const struct {
    const char* name;
    Emf file;
    QPoint red, white;
  } cases[] = {
      {"rectangle", Emf().redFill().rectangle(10, 10, 50, 50), QPoint(30, 30), QPoint(70, 70)},
      {"world transform moves it",
       Emf()
           .rec(35, longs({0x3F800000, 0, 0, 0x3F800000, 0x42200000, 0x42200000}))  // translate (40, 40)
           .redFill()
           .rectangle(10, 10, 50, 50),
       QPoint(70, 70), QPoint(30, 30)},
      {"anisotropic mapping halves it",
       Emf()
           .rec(17, {8})
           .rec(9, {200, 200})
           .rec(11, {100, 100})
           .redFill()
           .rectangle(100, 100, 200, 200),
       QPoint(75, 75), QPoint(25, 25)},
      {"filled path",
       Emf()
           .redFill()
           .rec(59, {})
           .rec(27, {10, 10})
           .rec(54, {90, 10})
           .rec(54, {10, 90})
           .rec(61, {})
           .rec(60, {})
           .rec(62, {0, 0, 0, 0}),
       QPoint(20, 20), QPoint(80, 80)},
      {"clip region in device units",
       Emf()
           .rec(75, longs({48, 5, 32, 1, 1, 16, 0, 0, 50, 50, 0, 0, 50, 50}))
           .redFill()
           .rectangle(0, 0, 100, 100),
       QPoint(25, 25), QPoint(75, 25)},
      {"stock brush after a deleted one",
       Emf().brush(1, kBlue).select(1).rec(40, {1}).select(0x80000004).nullPen().rectangle(0, 0, 50, 50),
       QPoint(-1, -1), QPoint(75, 75)},
      {"bitmap bottom-up", Emf().rec(81, stretch), QPoint(60, 90), QPoint(90, 60)},
  };
  for (const auto& c : cases) {
    const QImage image = play(c.file.bytes(), QSize(100, 100));
    ASSERT_FALSE(image.isNull()) << c.name;
    if (c.red.x() >= 0) {
      EXPECT_EQ(image.pixel(c.red), kRed) << c.name;
    }
    EXPECT_EQ(image.pixel(c.white), kWhite) << c.name;
  }
  EXPECT_EQ(play(cases[5].file.bytes(), QSize(100, 100)).pixel(25, 25), qRgb(0, 0, 0));
}

TEST(MetafilePlayer, EnhancedWideTextAndItsFont) {
  const QString text = QStringLiteral("日本");
  QByteArray font = longs({1, -40, 0, 0, 0, 400});
  font += QByteArray("\0\0\0\x80\0\0\0\0", 8);
  const QString face = QStringLiteral("IPAGothic");
  for (QChar ch : face) putU16(font, ch.unicode());
  font += QByteArray(64 - 2 * face.size(), '\0');
  // ExtTextOutW at (10, 10), top-left aligned, transparent.
  QByteArray out = longs({0, 0, 0, 0, 1, 0, 0, 10, 10, text.size(), 76, 0, 0, 0, 0, 0, 0});
  for (QChar ch : text) putU16(out, ch.unicode());
  Emf e;
  e.rec(82, font).select(1).rec(18, {1}).rec(84, out);
  const QImage image = play(e.bytes(), QSize(100, 100));
  const QImage expected = drawnText(text, face, 40, QPointF(10, 10), QSize(100, 100));
  ASSERT_GT(inkCount(expected), 100);
  EXPECT_LT(inkDifference(image, expected), inkCount(expected) / 3);
}

TEST(MetafilePlayer, PiesGoAnticlockwiseOnTheDeviceUnlessToldOtherwise) {
  // A pie over the whole picture from the radial to the right to the one
  // upwards: a quarter on the upper right as seen, whichever way the
  // mapping counts y; clockwise it is the other three quarters.
  auto pie = [](Emf e, int top, int bottom) {
    // Pie (0, top)-(100, bottom) from (100, 50) to (50, top).
    return e.redFill().rec(47, {0, top, 100, bottom, 100, 50, 50, top});
  };
  const struct {
    const char* name;
    Emf file;
    bool upperRight, others;
  } cases[] = {
      {"y down", pie(Emf(), 0, 100), true, false},
      {"clockwise", pie(Emf().rec(57, {2}), 0, 100), false, true},
      // Anisotropic with y upwards: logical 100 is the top.
      {"y up", pie(Emf().rec(17, {8}).rec(10, {0, 100}).rec(9, {100, -100}).rec(11, {100, 100}), 100, 0), true, false},
  };
  for (const auto& c : cases) {
    const QImage image = play(c.file.bytes(), QSize(100, 100));
    EXPECT_EQ(image.pixel(70, 30) == kRed, c.upperRight) << c.name;
    for (const QPoint p : {QPoint(30, 30), QPoint(30, 70), QPoint(70, 70)})
      EXPECT_EQ(image.pixel(p) == kRed, c.others) << c.name;
  }
}

TEST(MetafilePlayer, DamagedFilesNeverBreakThePlayer) {
  Wmf full = redBox();
  full.rec(0x0A32, words({60, 100, 2, 6, 0, 0, 50, 50}) + QByteArray("MM") + words({30, 30}))
      .rec(0x0F43, longs({0x00CC0020}) + words({0, 2, 2, 0, 0, 100, 100, 0, 0}) + dib2x2())
      .rec(0x0538, words({2, 3, 3, 0, 0, 10, 0, 0, 10, 20, 20, 30, 20, 20, 30}))
      .rec(0x06FF, words({0, 6, 0, 0, 0, 1, 0, 0, 0, 10, 10, 2, 0, 10, 0, 10, 2}))
      .rec(0x012C, {2})
      .rec(0x0817, {0, 0, 0, 100, 100, 100, 0, 0});
  Emf emf;
  emf.brush(1, kRed, 2, 3)
      .select(1)
      .rec(36, longs({0x40000000, 0, 0, 0x40000000, 0, 0, 2}))
      .rec(59, {})
      .rec(86, longs({0, 0, 0, 0, 3}) + words({0, 0, 10, 0, 0, 10}))
      .rec(60, {})
      .rec(64, {0, 0, 0, 0})
      .rec(30, {0, 0, 20, 20})
      .rec(47, {0, 0, 40, 40, 40, 0, 0, 0});
  const QByteArray fixtures[] = {full.bytes(QRect(0, 0, 1000, 500)), full.bytes(), emf.bytes()};
  auto survive = [](const QByteArray& bytes) {
    if (const std::optional<Picture> p = loadMetafile(bytes)) render(*p, QSize(24, 12));
  };
  for (const QByteArray& fixture : fixtures) {
    ASSERT_TRUE(loadMetafile(fixture));
    for (qsizetype n = 0; n < fixture.size(); ++n) survive(fixture.left(n));
    for (qsizetype i = 0; i < fixture.size(); ++i) {
      for (char flip : {char(0xFF), char(0x80), char(0x7F)}) {
        QByteArray b = fixture;
        b[i] = char(b[i] ^ flip);
        survive(b);
      }
    }
  }
}

TEST(MetafilePlayer, OutrageousNumbersAreRefusedNotObeyed) {
  // A bitmap claiming 30000 x 30000 pixels with a few bytes behind it, a
  // polygon claiming more points than its record holds, selections of
  // objects that never were, restores without saves, a record as long as
  // the whole file and more.
  QByteArray hugeDib = longs({40, 30000, 30000});
  hugeDib += words({1, 24}) + longs({0, 0, 0, 0, 0, 0}) + QByteArray(16, '\x7F');
  Wmf w = redBox();
  w.rec(0x0F43, longs({0x00CC0020}) + words({0, 100, 100, 0, 0, 100, 100, 0, 0}) + hugeDib)
      .rec(0x0324, words({32000, 0, 0, 10, 10}))
      .rec(0x012D, {9999})
      .rec(0x0127, {-50})
      .rec(0x0127, {30000});
  const std::optional<Picture> p = loadMetafile(w.bytes(QRect(0, 0, 1000, 500)));
  ASSERT_TRUE(p);
  EXPECT_EQ(render(*p, QSize(200, 100)).pixel(50, 40), kRed);

  QByteArray longRecord = redBox().bytes(QRect(0, 0, 1000, 500));
  longRecord.chop(6);
  longRecord += longs({0x7FFFFFFF}) + words({0x041B});
  EXPECT_TRUE(loadMetafile(longRecord));  // the picture up to the damage

  Emf e;
  e.rec(81, longs({0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0x7FFFFFF0, 40, 0x7FFFFFF0, 4, 0, 0x00CC0020, 10, 10}))
      .rec(3, longs({0, 0, 0, 0, 0x40000000}))
      .rec(37, {12345})
      .rec(34, {-100000})
      .rec(36, longs({0x7F800000, 0, 0, 0x7F800000, 0, 0, 4}))  // infinite scale
      .redFill()
      .rectangle(0, 0, 50, 50);
  const std::optional<Picture> q = loadMetafile(e.bytes());
  ASSERT_TRUE(q);
  EXPECT_EQ(render(*q, QSize(100, 100)).pixel(25, 25), kRed);
}

TEST(PictureImage, PngChunksClaimingMoreThanTheFileAreNotRead) {
  // A text chunk after the header that claims two gigabytes: the PNG library
  // would take them before finding the file short.
  const QByteArray png = qy::test::pngOf(QSize(5, 4), qRgb(1, 2, 3));
  EXPECT_TRUE(qy::decodableImageBytes(png));
  const qsizetype afterHeader = 8 + 12 + 13;
  const QByteArray claiming = png.left(afterHeader) + QByteArray("\x7F\xFF\xFF\xF0tEXt", 8) + png.mid(afterHeader);
  EXPECT_FALSE(qy::decodableImageBytes(claiming));
  EXPECT_TRUE(qy::imageFromPictureBytes(claiming).isNull());
  EXPECT_FALSE(qy::decodableImageBytes(QByteArray(png.left(afterHeader) + QByteArray("\x00\x00\x10\x00IDAT", 8))));
  EXPECT_TRUE(qy::decodableImageBytes(png.left(afterHeader + 4)));  // cut short: the reader refuses it itself
  EXPECT_TRUE(qy::decodableImageBytes("GIF89a"));
}

TEST(PictureImage, BitmapsAndDrawingsBecomeImages) {
  const QByteArray bytes = qy::test::pngOf(QSize(5, 4), qRgb(1, 2, 3));
  EXPECT_EQ(qy::imageFromPictureBytes(bytes).size(), QSize(5, 4));
  EXPECT_TRUE(qy::imageFromPictureBytes(QByteArray("no picture")).isNull());
  const QString wmf = qy::test::testData(QStringLiteral("images"));
  for (const QString& name : QDir(wmf).entryList({QStringLiteral("*.wmf"), QStringLiteral("*.emf")})) {
    QFile f(QDir(wmf).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(qy::imageFromPictureBytes(f.readAll()).isNull()) << qPrintable(name);
  }
}
