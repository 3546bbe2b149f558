#include "render/TextBlockDraw.h"

#include "model/TextWrap.h"
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace qy;
using namespace qy::textblock;

namespace {

// A Japanese font whose full-width characters are exactly one em (20 pixels)
// wide, so that line breaks can be counted by hand.
QFont testFont() {
  QFont f(QStringLiteral("IPAPGothic"));
  f.setPixelSize(20);
  return f;
}

const QString k1 = QStringLiteral("彩");
QString chars(int n) { return k1.repeated(n); }

struct Drawn {
  QImage image;
  QRectF used;
};

Drawn draw(const QString& text, const QRectF& rect, int flags, int direction = kHorizontal, double gap = 0,
           double extra = 0, bool fit = false) {
  Drawn d{QImage(240, 160, QImage::Format_RGB32), {}};
  d.image.fill(Qt::white);
  QPainter p(&d.image);
  p.setPen(Qt::black);
  d.used = TextBlockDraw(&p, testFont(), &d.image, text, rect, flags, direction, gap, extra, fit);
  return d;
}

// The smallest rectangle holding every pixel that is not white, within
// columns [x0, x1) (the whole image by default).
QRect ink(const QImage& img, int x0 = 0, int x1 = -1) {
  if (x1 < 0) x1 = img.width();
  QRect r;
  for (int y = 0; y < img.height(); ++y)
    for (int x = x0; x < x1; ++x)
      if (img.pixel(x, y) != QColor(Qt::white).rgb()) r |= QRect(x, y, 1, 1);
  return r;
}

class TextBlockDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QFontInfo(testFont()).family(), QStringLiteral("IPAPGothic")) << "fonts-ipafont is needed";
    QImage probe(1, 1, QImage::Format_RGB32);
    const QFontMetricsF fm(testFont(), &probe);
    pitch = fm.height();
    ASSERT_DOUBLE_EQ(fm.horizontalAdvance(k1), 20);
  }
  double pitch = 0;
};

}  // namespace

TEST_F(TextBlockDrawTest, MeasuringGivesTheBlockHeightAndDrawsNothing) {
  const struct {
    QString text;
    double width, gap;
    int lines;
  } cases[] = {
      {chars(6), 65, 0, 2},                                 // three to a line
      {chars(6), 65, 7, 2},                                 // the gap follows every line
      {chars(5), 100, 0, 1},                                // exactly as wide as the box
      {chars(5), 99, 0, 2},                                 // a pixel too wide
      {chars(2) + QStringLiteral("\r\n") + k1, 100, 0, 2},  // paragraphs
      {chars(2) + QStringLiteral("\r\n\r\n") + k1, 100, 3, 3},
      {QString(), 100, 0, 1},
  };
  for (const auto& c : cases) {
    const QRectF rect(10, 20, c.width, 30);
    const Drawn d = draw(c.text, rect, kMeasureOnly, kHorizontal, c.gap);
    EXPECT_DOUBLE_EQ(d.used.bottom(), 20 + c.lines * (pitch + c.gap)) << c.text.toStdString() << " in " << c.width;
    EXPECT_EQ(d.used.left(), rect.left());
    EXPECT_EQ(d.used.right(), rect.right());
    EXPECT_EQ(d.used.top(), rect.top());
    EXPECT_TRUE(ink(d.image).isNull());
  }
}

TEST_F(TextBlockDrawTest, WidthsKeptBetweenCallsServeOnlyTheirOwnFontAndExtra) {
  // One store of widths through calls whose font, size or character extra
  // change: each breaks its lines as a call of its own would, although the
  // text is the same. The cases follow each other in this order.
  QImage device(1, 1, QImage::Format_RGB32);
  QFont small = testFont();
  small.setPixelSize(10);
  const struct {
    QFont font;
    double extra;
    int lines;  // of six characters in 65 pixels
  } cases[] = {
      {testFont(), 0, 2},  // 20 pixels each: three to a line
      {small, 0, 1},       // 10 each: all six
      {small, 5, 2},       // 15 each: four to a line
      {testFont(), 0, 2},  // the first font again
  };
  TextWidths kept;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.font.pixelSize() << " px, extra " << c.extra);
    const QRectF rect(0, 0, 65, 100);
    const QRectF fresh = TextBlockDraw(nullptr, c.font, &device, chars(6), rect, kMeasureOnly, kHorizontal, 0, c.extra, false);
    const QRectF shared =
        TextBlockDraw(nullptr, c.font, &device, chars(6), rect, kMeasureOnly, kHorizontal, 0, c.extra, false, &kept);
    EXPECT_EQ(shared, fresh);
    EXPECT_DOUBLE_EQ(fresh.bottom(), c.lines * QFontMetricsF(c.font, &device).height());
  }
}

TEST_F(TextBlockDrawTest, MeasuringColumnsMovesTheLeftEdgeNotTheBottom) {
  const QRectF rect(100, 10, 120, 65);
  const Drawn d = draw(chars(6), rect, kMeasureOnly, kVertical, 4);
  EXPECT_DOUBLE_EQ(d.used.left(), 220 - 2 * (pitch + 4));
  EXPECT_EQ(d.used.right(), rect.right());
  EXPECT_EQ(d.used.bottom(), rect.bottom());
  EXPECT_TRUE(ink(d.image).isNull());
}

TEST_F(TextBlockDrawTest, FlagsPlaceEachLine) {
  // Two lines, "彩彩" (40 wide) and "彩" (20 wide), in a box 200 wide: where
  // each line's ink begins, against the same line drawn at the left.
  const QString text = chars(2) + QStringLiteral("\r\n") + k1;
  const QRectF rect(10, 10, 200, 100);
  const Drawn left = draw(text, rect, 0);
  const int row2 = 10 + int(pitch);  // the second line's ink lies below this
  const auto lineInk = [row2](const QImage& img, int line) {
    return line == 0 ? ink(img.copy(0, 0, img.width(), row2)) : ink(img.copy(0, row2, img.width(), img.height() - row2));
  };
  const struct {
    int flags;
    double shift1, shift2;
  } cases[] = {
      {0, 0, 0},
      {kEnd, 160, 180},
      {kCentre, 80, 90},
      {kCentre | kEnd, 80, 90},  // centring wins
      {kEndAfterFirst, 0, 180},
      {kEndAfterFirst | kCentre, 80, 90},
  };
  for (const auto& c : cases) {
    const Drawn d = draw(text, rect, c.flags);
    EXPECT_NEAR(lineInk(d.image, 0).left() - lineInk(left.image, 0).left(), c.shift1, 1) << "flags " << c.flags;
    EXPECT_NEAR(lineInk(d.image, 1).left() - lineInk(left.image, 1).left(), c.shift2, 1) << "flags " << c.flags;
    EXPECT_DOUBLE_EQ(d.used.bottom(), 10 + 2 * pitch);
  }
}

TEST_F(TextBlockDrawTest, LinesBelowTheBoxAreNotDrawn) {
  // Room for two lines: the third and later are left out.
  const QRectF rect(10, 10, 200, 2 * pitch + 5);
  const Drawn d = draw(chars(50), rect, 0);
  EXPECT_DOUBLE_EQ(d.used.bottom(), 10 + 2 * pitch);
  EXPECT_LE(ink(d.image).bottom(), 10 + 2 * pitch);
  // A box exactly two lines high holds two.
  EXPECT_DOUBLE_EQ(draw(chars(50), QRectF(0, 0, 200, 2 * pitch), 0).used.bottom(), 2 * pitch);
  // The first line is drawn even in a box lower than a line.
  EXPECT_FALSE(ink(draw(k1, QRectF(10, 10, 200, 5), 0).image).isNull());
}

TEST_F(TextBlockDrawTest, ABoxAsHighAsItsLinesShowsThemAll) {
  // One character a line (a column): a box exactly as high (wide) as its
  // lines shows them all, and so does one short of them by less than a
  // unit, as a box kept in whole units is; a unit and more short, the last
  // is left out. The pitch is not a whole number of pixels.
  ASSERT_NE(pitch, std::round(pitch));
  const struct {
    int lines;
    double gap;
    int direction;
  } cases[] = {
      {1, 0, kHorizontal}, {2, 0, kHorizontal}, {4, 0, kHorizontal}, {3, 3, kHorizontal}, {3, 0.4, kHorizontal},
      {2, 0, kVertical},   {5, 0, kVertical},   {3, 6, kVertical},   {4, 0.4, kVertical},
  };
  for (const auto& c : cases) {
    const double extent = c.lines * pitch + (c.lines - 1) * c.gap;
    for (const auto& [shortBy, shown] : {std::pair{0.0, c.lines}, {0.75, c.lines}, {1.25, c.lines - 1}}) {
      if (shown == 0) continue;  // the first line is drawn whatever the box
      SCOPED_TRACE(testing::Message() << c.lines << " lines, gap " << c.gap << ", direction " << c.direction
                                      << ", box short by " << shortBy);
      const double box = extent - shortBy;
      const double advance = shown * (pitch + c.gap);
      if (c.direction == kVertical) {
        const QRectF rect(230 - box, 10, box, 25);
        EXPECT_NEAR(draw(chars(c.lines), rect, 0, kVertical, c.gap).used.left(), rect.right() - advance, 1e-9);
      } else {
        const QRectF rect(10, 10, 25, box);
        EXPECT_NEAR(draw(chars(c.lines), rect, 0, kHorizontal, c.gap).used.bottom(), rect.top() + advance, 1e-9);
      }
    }
  }
}

TEST_F(TextBlockDrawTest, ColumnsRunDownwardsFromRightToLeft) {
  // Seven characters in columns 100 high: five in the first (rightmost)
  // column, two in the second.
  const QRectF rect(10, 10, 200, 100);
  const int right = 210, first = int(std::ceil(right - pitch)), second = int(right - 2 * pitch - 6);
  const Drawn d = draw(chars(7), rect, 0, kVertical, 6);
  const QRect all = ink(d.image);
  EXPECT_LE(all.right(), right);
  const QRect column1 = ink(d.image, first, right);
  const QRect column2 = ink(d.image, second, int(right - pitch - 6));
  EXPECT_NEAR(column1.top(), 10, 4);
  EXPECT_NEAR(column1.bottom(), 110, 4);
  EXPECT_NEAR(column2.top(), 10, 4);
  EXPECT_NEAR(column2.bottom(), 50, 4);
  EXPECT_TRUE(ink(d.image, 0, second).isNull());
  EXPECT_DOUBLE_EQ(d.used.left(), right - 2 * (pitch + 6));

  // Room for two columns: the third and later are left out.
  const QRectF narrow(100, 10, 2 * pitch + 3, 60);
  const Drawn two = draw(chars(20), narrow, 0, kVertical);
  EXPECT_DOUBLE_EQ(two.used.left(), narrow.right() - 2 * pitch);
  EXPECT_GE(ink(two.image).left(), narrow.right() - 2 * pitch - 1);

  // Bottom-aligned and centred columns.
  EXPECT_NEAR(ink(draw(chars(2), rect, kEnd, kVertical).image).bottom(), 110, 4);
  EXPECT_NEAR(ink(draw(chars(2), rect, kEnd, kVertical).image).top(), 70, 4);
  EXPECT_NEAR(ink(draw(chars(2), rect, kCentre, kVertical).image).top(), 40, 4);
}

TEST_F(TextBlockDrawTest, ColumnsTurnWhatRunsAlongTheLine) {
  // A character of a clear shape written across and down: narrow
  // characters, long marks and brackets turn with the column; ideographs
  // stand as they are.
  const struct {
    QString text;
    bool turns;
  } cases[] = {
      {QStringLiteral("-"), true},
      {QStringLiteral("="), true},
      {QStringLiteral("ー"), true},
      {QStringLiteral("（"), true},
      {QStringLiteral("「"), true},
      {QStringLiteral("一"), false},
      {QStringLiteral("川"), false},
  };
  for (const auto& c : cases) {
    const QRect across = ink(draw(c.text, QRectF(10, 10, 220, 140), 0).image);
    const QRect down = ink(draw(c.text, QRectF(10, 10, 220, 140), 0, kVertical).image);
    const bool acrossIsWide = across.width() > across.height(), downIsWide = down.width() > down.height();
    EXPECT_EQ(acrossIsWide != downIsWide, c.turns) << c.text.toStdString();
  }
  const QRect down = ink(draw(QStringLiteral("ABCDEFG"), QRectF(10, 10, 220, 140), 0, kVertical).image);
  const QRect across = ink(draw(QStringLiteral("ABCDEFG"), QRectF(10, 10, 220, 140), 0).image);
  EXPECT_NEAR(down.height(), across.width(), 2);
}

TEST_F(TextBlockDrawTest, FitNarrowsTheCharacterExtra) {
  // Five characters with an extra of 4 are 120 wide. In a box 110 wide the
  // extra becomes 2 (exactly fitting); in one 80 wide it would be -4 and
  // becomes 0. Fitting draws what the narrowed extra draws.
  const struct {
    double width, extra, fitted;
  } cases[] = {{110, 4, 2}, {80, 4, 0}, {130, 4, 4}};
  for (const auto& c : cases) {
    const QRectF rect(10, 10, c.width, 100);
    const Drawn fitted = draw(chars(5), rect, 0, kHorizontal, 0, c.extra, true);
    const Drawn expected = draw(chars(5), rect, 0, kHorizontal, 0, c.fitted, false);
    EXPECT_EQ(fitted.image, expected.image) << "box " << c.width;
    EXPECT_EQ(fitted.used, expected.used) << "box " << c.width;
  }
  // The extra follows every character, the last one too.
  EXPECT_DOUBLE_EQ(draw(chars(5), QRectF(0, 0, 120, 100), kMeasureOnly, kHorizontal, 0, 4).used.bottom(), pitch);
  EXPECT_DOUBLE_EQ(draw(chars(5), QRectF(0, 0, 119, 100), kMeasureOnly, kHorizontal, 0, 4).used.bottom(), 2 * pitch);
}

TEST_F(TextBlockDrawTest, ABlockInTwipsLaysOutAsInPixels) {
  // A card is drawn in twips: the painter scaled to 15 twips a pixel, the
  // font 300 twips high. The block breaks and lands where the same block
  // in pixels does.
  const QRectF rect(10, 10, 65, 100);
  const Drawn pixels = draw(chars(6), rect, kCentre);
  QImage img(240, 160, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.scale(1.0 / 15, 1.0 / 15);
  QFont twips = testFont();
  twips.setPixelSize(300);
  const QRectF used = TextBlockDraw(&p, twips, &img, chars(6), QRectF(150, 150, 975, 1500), kCentre, kHorizontal,
                                    0, 0, false);
  p.end();
  const QRect a = ink(pixels.image), b = ink(img);
  EXPECT_NEAR(b.left(), a.left(), 1);
  EXPECT_NEAR(b.right(), a.right(), 1);
  EXPECT_NEAR(b.top(), a.top(), 1);
  EXPECT_NEAR(b.bottom(), a.bottom(), 1);
  EXPECT_NEAR(used.bottom() / 15, pixels.used.bottom(), 0.5);
}

TEST_F(TextBlockDrawTest, TabsMoveToTheNextStop) {
  QImage probe(1, 1, QImage::Format_RGB32);
  const double stop = QFontMetricsF(testFont(), &probe).horizontalAdvance(u' ');
  const double expected = 10 + (std::floor(20 / stop) + 1) * stop;  // after the first character
  const Drawn plain = draw(k1, QRectF(10, 10, 200, 100), 0);
  const Drawn tabbed = draw(k1 + u'\t' + k1, QRectF(10, 10, 200, 100), 0);
  const int bearing = ink(plain.image).left() - 10;
  EXPECT_NEAR(ink(tabbed.image, 31).left(), expected + bearing, 1);
}

TEST_F(TextBlockDrawTest, TextTakesThePenColourAndOtherDirectionsDrawNothing) {
  QImage img(60, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(QColor(Qt::red));
  TextBlockDraw(&p, testFont(), &img, chars(2), QRectF(0, 0, 60, 40), 0, kHorizontal, 0, 0, false);
  const QRectF rect(0, 0, 60, 40);
  EXPECT_EQ(TextBlockDraw(&p, testFont(), &img, chars(2), rect, 0, 4, 0, 0, false), rect);
  p.end();
  bool red = false;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      EXPECT_EQ(c.green(), c.blue());  // only reds: white, red, their blends
      red = red || c == QColor(Qt::red);
    }
  EXPECT_TRUE(red);
}

TEST_F(TextBlockDrawTest, ALineLooksAsThePainterDrawsItsText) {
  // A line is drawn from the glyphs measuring it shaped, where it can be:
  // it lands as the painter draws the string at the line's place, the
  // place of a line set to the right taken from the font's own measure.
  // Kerning pairs, ligatures, combining marks, half-width kana, characters
  // from a fallback font, text written right to left (drawn from the
  // string), underlined and spaced-out text; a painter told to start from
  // the right.
  const QString texts[] = {
      QStringLiteral("AVAWAY To. Wa office"), QStringLiteral("東京都千代田区丸の内2-7-2"),
      QStringLiteral("ｱｲｳ e\u0301 n\u0303 〒100"),  QStringLiteral("𠮷野家 Ünï"),
      QStringLiteral("שלום abc"),                  QStringLiteral("abc (مرحبا) 12"),
  };
  QFont underlined = testFont();
  underlined.setUnderline(true);
  for (const QFont& font : {testFont(), underlined})
    for (const double extra : {0.0, 3.0})
      for (const Qt::LayoutDirection direction : {Qt::LayoutDirectionAuto, Qt::RightToLeft})
        for (const int flags : {0, kEnd})
          for (const QString& text : texts) {
            SCOPED_TRACE(testing::Message() << text.toStdString() << ", extra " << extra << ", flags " << flags
                                            << (font.underline() ? ", underlined" : "")
                                            << (direction == Qt::RightToLeft ? ", right to left" : ""));
            const QRectF rect(4.5, 6.25, 380, 40);
            QImage drawn(400, 60, QImage::Format_RGB32), expected = drawn;
            drawn.fill(Qt::white);
            expected.fill(Qt::white);
            {
              QPainter p(&drawn);
              p.setLayoutDirection(direction);
              TextBlockDraw(&p, font, &drawn, text, rect, flags, kHorizontal, 0, extra, false);
            }
            QFont spaced = font;
            spaced.setLetterSpacing(QFont::AbsoluteSpacing, extra);
            const QFontMetricsF metrics(spaced, &expected);
            const double x = flags == kEnd ? rect.right() - std::lround(metrics.horizontalAdvance(text)) : rect.left();
            {
              QPainter p(&expected);
              p.setLayoutDirection(direction);
              p.setFont(spaced);
              p.drawText(QPointF(x, rect.top() + metrics.ascent()), text);
            }
            EXPECT_FALSE(ink(drawn).isNull());
            EXPECT_EQ(drawn, expected);
          }
  // Lines laid out are kept for the next block in the same font: a font
  // sized in points lays out otherwise on a device of another resolution.
  QFont points(QStringLiteral("IPAPGothic"));
  points.setPointSize(12);
  for (const int dotsPerMeter : {2835, 3780, 2835}) {
    SCOPED_TRACE(testing::Message() << dotsPerMeter << " dots a metre");
    QImage drawn(400, 60, QImage::Format_RGB32);
    drawn.setDotsPerMeterX(dotsPerMeter);
    drawn.setDotsPerMeterY(dotsPerMeter);
    QImage expected = drawn;
    drawn.fill(Qt::white);
    expected.fill(Qt::white);
    {
      QPainter p(&drawn);
      TextBlockDraw(&p, points, &drawn, texts[1], QRectF(0, 0, 400, 60), 0, kHorizontal, 0, 0, false);
    }
    {
      QPainter p(&expected);
      p.setFont(points);
      p.drawText(QPointF(0, QFontMetricsF(points, &expected).ascent()), texts[1]);
    }
    EXPECT_EQ(drawn, expected);
  }
}

TEST_F(TextBlockDrawTest, LinesBreakWhereHalvingStepsBrokeThem) {
  // Fonts sized in twips as on a card, proportional and fixed, with and
  // without a character extra, measured as a text block measures them
  // (rounded to whole twips); long Japanese lines, Latin among kana, pairs
  // that kern, and the punctuation that may not begin or end a line (broken
  // like any other character): at every width, the lines are those the
  // halving steps found.
  QImage reference(1, 1, QImage::Format_RGB32);
  const struct {
    const char* face;
    int twips;
    double extra;
  } fonts[] = {{"IPAPGothic", 160, 0}, {"IPAMincho", 160, 0}, {"IPAPMincho", 240, 0}, {"IPAPGothic", 200, 37.5}};
  const QString texts[] = {
      QStringLiteral("東京都千代田区丸の内二丁目七番二号ＪＰタワー内郵便局私書箱第一二三四五号東京都千代田区丸の内"),
      QStringLiteral("北海道札幌市中央区北一条西十丁目1番地 Sapporo Building 12F, Room 1203 (c/o Yamada) かなカナｶﾅ"),
      QStringLiteral("「ようこそ。」と、彼は言った――「ここが、ＡＶ・ＷＡ・Ｔｏ・ｆｉの部屋です！」っ、ゃ、ー。）」』"),
      QStringLiteral("AVAVAV To Ta We Yo ffi fl WAVE Typography, kerning: LTAVWAY. 1234567890-1234567890"),
  };
  int compared = 0;
  for (const auto& f : fonts) {
    QFont font(QString::fromLatin1(f.face));
    font.setPixelSize(f.twips);
    font.setLetterSpacing(QFont::AbsoluteSpacing, f.extra);
    const QFontMetricsF metrics(font, &reference);
    const auto measure = [&](QStringView s) { return int(std::lround(metrics.horizontalAdvance(s.toString()))); };
    for (const QString& text : texts)
      for (int width = 150; width <= 6000; width += 37) {
        const QStringList lines = TextWrap(text, width, measure).lines;
        EXPECT_EQ(lines, TextWrap(text, width, measure, WrapSearch::Halving).lines) << f.face << " " << width;
        compared += int(lines.size());
      }
  }
  EXPECT_GT(compared, 10000);
}
