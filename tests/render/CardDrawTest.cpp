#include "render/CardDraw.h"

#include "model/PropertyStore.h"
#include "render/PagePrint.h"
#include "render/TextBlockDraw.h"
#include "support/CardSheet.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace qy;
using namespace qy::test;

namespace {

constexpr int kSheet = 3;
const QSizeF kCard(2880, 1440);  // two inches by one: 192 x 96 pixels at 96 dpi
constexpr double kScale = 1.0 / 15;
constexpr quint32 kRed = 0x0000FF, kBlue = 0xFF0000;

QByteArray bitmapFile(QSize size, QRgb colour) {
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "BMP");
  return bytes;
}

struct Drawn {
  QImage image;
  Value items;
};

Drawn draw(const std::vector<ItemColumns>& items, bool printableOnly = false, const CardTexts& texts = {},
           const Value& map = Value()) {
  PropertyStore store(8);
  storeCardSheet(store, kSheet, kCard, items, map);
  const QPicture card = recordCard(store, kSheet, texts, printableOnly);
  return {cardImage(card, kCard, kScale), store.Init(cardprop::kItems, kSheet)};
}

int count(const QImage& img, QRgb colour) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return n;
}

// The bounding box of everything that is not white.
QRect ink(const QImage& img) {
  QRect r;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) r |= QRect(x, y, 1, 1);
  return r;
}

QRectF boxOf(const Value& items, int id) {
  return {items.at(carditem::kLeft, id).toDouble(), items.at(carditem::kTop, id).toDouble(),
          items.at(carditem::kWidth, id).toDouble(), items.at(carditem::kHeight, id).toDouble()};
}

}  // namespace

TEST(CardDraw, AnEmptyChainIsAWhiteCard) {
  PropertyStore store(8);
  storeCardSheet(store, kSheet, kCard, {shapeItem(1, QRectF(0, 0, 1440, 720), kRed)});
  store.letInit(cardprop::kFirstItem, kSheet, Value::int32(0));
  const QImage image = cardImage(recordCard(store, kSheet, {}, false), kCard, kScale);
  EXPECT_EQ(image.size(), QSize(192, 96));
  EXPECT_EQ(count(image, 0xFFFFFF), 192 * 96);
}

TEST(CardDraw, ShapesLandInTheirBoxesInTheirColours) {
  // A red rectangle, a blue ellipse, then a black line across the card.
  ItemColumns line = shapeItem(4, QRectF(0, 0, 2880, 1440), 0);
  const Drawn d = draw({shapeItem(1, QRectF(150, 150, 600, 300), kRed), shapeItem(2, QRectF(1500, 150, 900, 900), kBlue),
                        line});
  const QImage& img = d.image;
  EXPECT_EQ(img.pixel(30, 20) & 0xFFFFFF, 0xFF0000u);   // inside the rectangle
  EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);     // outside it
  EXPECT_EQ(img.pixel(130, 40) & 0xFFFFFF, 0x0000FFu);  // the ellipse's centre
  EXPECT_EQ(img.pixel(102, 12) & 0xFFFFFF, 0xFFFFFFu);  // the ellipse's corner box, outside the ellipse
  EXPECT_LT(qGray(img.pixel(96, 48)), 128);             // the line through the middle
  EXPECT_LT(qGray(img.pixel(180, 90)), 128);
}

TEST(CardDraw, HatchedAndHollowBrushes) {
  ItemColumns hollow = shapeItem(1, QRectF(150, 150, 900, 900), kRed);
  hollow[carditem::kBrush] = Value::int16(1);
  ItemColumns hatched = shapeItem(1, QRectF(1500, 150, 900, 900), kBlue);
  hatched[carditem::kBrush] = Value::int16(2 + 5);  // crossed diagonals
  const QImage img = draw({hollow, hatched}).image;
  EXPECT_EQ(img.pixel(40, 40) & 0xFFFFFF, 0xFFFFFFu);  // hollow inside
  const QRgb edge = img.pixel(10, 40);  // its edge, smoothed
  EXPECT_TRUE(qRed(edge) == 255 && qGreen(edge) < 200) << std::hex << edge;
  const int blue = count(img.copy(QRect(105, 15, 50, 50)), 0x0000FF);
  EXPECT_GT(blue, 100);   // a hatch, not empty
  EXPECT_LT(blue, 2000);  // and not solid
}

TEST(CardDraw, ItemsThatAreNotPrintedStayOffPaper) {
  ItemColumns hidden = shapeItem(1, QRectF(150, 150, 600, 300), kRed);
  hidden[carditem::kPrintable] = Value::boolean(false);
  EXPECT_GT(count(draw({hidden}, false).image, 0xFF0000), 0);
  EXPECT_EQ(count(draw({hidden}, true).image, 0xFF0000), 0);
  // Without a printable value the item is printed.
  hidden[carditem::kPrintable] = Value();
  EXPECT_GT(count(draw({hidden}, true).image, 0xFF0000), 0);
}

TEST(CardDraw, AttachedItemsFollowTheirAnchor) {
  const QRectF anchor(300, 200, 600, 400);
  const struct {
    int mode;
    QPointF expected;
  } cases[] = {
      {carditem::kAttachNone, {0, 0}},
      {carditem::kAttachBelow, {300, 200 + 400 + 50}},
      {carditem::kAttachRight, {300 + 600 + 50, 200}},
      {carditem::kAttachLeft, {300 - 50 - 100, 200}},
  };
  for (const auto& c : cases) {
    ItemColumns attached = shapeItem(1, QRectF(0, 0, 100, 100), kBlue);
    attached[carditem::kAttachMode] = Value::int16(qint16(c.mode));
    attached[carditem::kAttachedTo] = Value::int32(1);
    attached[carditem::kAttachGap] = Value::int32(50);
    const Drawn d = draw({shapeItem(1, anchor, kRed), attached});
    EXPECT_EQ(boxOf(d.items, 2), QRectF(c.expected, QSizeF(100, 100))) << c.mode;
  }
}

TEST(CardDraw, ADamagedChainEnds) {
  // The second item leads back to the first; an item naming no item ends it.
  PropertyStore store(8);
  storeCardSheet(store, kSheet, kCard,
                 {shapeItem(1, QRectF(150, 150, 600, 300), kRed), shapeItem(1, QRectF(1500, 150, 600, 300), kBlue)});
  Value items = store.Init(cardprop::kItems, kSheet);
  items.setAt(carditem::kNext, 2, Value::int32(1));
  store.letInit(cardprop::kItems, kSheet, items);
  EXPECT_GT(count(cardImage(recordCard(store, kSheet, {}, false), kCard, kScale), 0x0000FF), 0);
  items.setAt(carditem::kNext, 1, Value::int32(99));
  store.letInit(cardprop::kItems, kSheet, items);
  EXPECT_EQ(count(cardImage(recordCard(store, kSheet, {}, false), kCard, kScale), 0x0000FF), 0);
  // A table that is no item table draws nothing.
  store.letInit(cardprop::kItems, kSheet, Value(u"damaged"));
  EXPECT_EQ(count(cardImage(recordCard(store, kSheet, {}, false), kCard, kScale), 0xFFFFFF), 192 * 96);
}

TEST(CardDraw, PicturesByPlacement) {
  // A 40 x 20 pixel picture is 600 x 300 twips on a 96 dpi screen.
  const QByteArray bmp = bitmapFile(QSize(40, 20), qRgb(0, 128, 0));
  const QRectF b(150, 150, 300, 1200);
  const struct {
    int placement;
    QRect expectedInk;     // pixels
    QRectF expectedBox;    // the item's box after drawing
  } cases[] = {
      {0, QRect(10, 10, 20, 20), b},                                  // clipped to the box
      {1, QRect(10, 10, 20, 80), b},                                  // stretched
      {2, QRect(10, 10, 40, 20), QRectF(150, 150, 600, 300)},        // its own size, written back
      {3, QRect(10, 10, 20, 10), b},                                  // shrunk keeping its shape
  };
  for (const auto& c : cases) {
    const Drawn d = draw({pictureItem(b, bmp, c.placement)});
    EXPECT_EQ(ink(d.image), c.expectedInk) << c.placement;
    EXPECT_EQ(boxOf(d.items, 1), c.expectedBox) << c.placement;
  }
  // A small picture in a big box at placement 3 keeps its natural size.
  EXPECT_EQ(ink(draw({pictureItem(QRectF(150, 150, 2000, 1000), bmp, 3)}).image), QRect(10, 10, 40, 20));
}

TEST(CardDraw, DamagedOrEmptyPicturesDrawNothing) {
  QByteArray truncated = bitmapFile(QSize(40, 20), qRgb(0, 128, 0));
  truncated.truncate(30);
  QByteArray huge = bitmapFile(QSize(2, 2), qRgb(0, 128, 0));
  // The header claims 60000 x 60000 pixels.
  for (int at : {18, 22}) {
    const qint32 v = 60000;
    std::memcpy(huge.data() + at, &v, 4);
  }
  for (const QByteArray& bytes : {QByteArray(), truncated, huge, QByteArray("not a picture")}) {
    EXPECT_EQ(ink(draw({pictureItem(QRectF(150, 150, 600, 300), bytes, 1)}).image), QRect()) << bytes.size();
  }
}

TEST(CardDraw, TextsTakeTheirPlaceholdersAndAutoSize) {
  // The record's text fills the placeholder; the item sizes itself to it.
  CardTexts texts;
  texts.fieldText = [](const QString& title) { return title == u"氏名" ? QStringLiteral("山田太郎") : QString(); };
  ItemColumns name = textItem(QRectF(150, 150, 2400, 100), QStringLiteral("[名前]様"), -300);
  name[carditem::kAutoSize] = Value::boolean(true);
  const Drawn d = draw({name}, false, texts, placeholderMap({{QStringLiteral("氏名"), QStringLiteral("名前")}}));
  const QRectF b = boxOf(d.items, 1);
  EXPECT_EQ(b.topLeft(), QPointF(150, 150));
  EXPECT_EQ(b.width(), 2400);
  EXPECT_GT(b.height(), 300);  // one line of a 300-twip font
  EXPECT_LT(b.height(), 600);
  const QRect drawn = ink(d.image);
  ASSERT_FALSE(drawn.isEmpty());
  // Five characters of 20 pixels each, from the left.
  EXPECT_NEAR(drawn.left(), 10, 2);
  EXPECT_NEAR(drawn.width(), 100, 5);

  // Without the record the placeholder's text is empty: only 様 is drawn.
  const Drawn empty = draw({name}, false, {}, placeholderMap({{QStringLiteral("氏名"), QStringLiteral("名前")}}));
  EXPECT_NEAR(ink(empty.image).width(), 20, 3);
}

TEST(CardDraw, TheBoxesAsDrawnGoBackWithoutChangingCopiesOfTheTable) {
  // Drawing writes the sized box into the sheet's table; a copy of the table
  // taken before (as the designer or an undo step keeps one) keeps its box.
  PropertyStore store(8);
  ItemColumns line = textItem(QRectF(150, 150, 2400, 100), QStringLiteral("一行"), -300);
  line[carditem::kAutoSize] = Value::boolean(true);
  storeCardSheet(store, kSheet, kCard, {line, shapeItem(1, QRectF(0, 0, 100, 100), kRed)});
  const Value before = store.Init(cardprop::kItems, kSheet);
  recordCard(store, kSheet, {}, false);
  const Value after = store.Init(cardprop::kItems, kSheet);
  EXPECT_EQ(boxOf(before, 1), QRectF(150, 150, 2400, 100));
  EXPECT_GT(boxOf(after, 1).height(), 300);
  // Nothing else of the table changed.
  Value expected = before;
  expected.setAt(carditem::kHeight, 1, after.at(carditem::kHeight, 1));
  EXPECT_EQ(after, expected);
}

TEST(CardDraw, AnAutoSizedTextShowsAllItsLines) {
  // An address that breaks into two lines, its box sized to them. The box
  // is kept in whole twips while a font's pitch is not: rounded down, it
  // ends a fraction of a twip above the last line. The block shows both
  // lines all the same, as in a box with room to spare, on a recorded card
  // as on one drawn straight onto paper; the line attached below stays
  // where the rounded box puts it.
  const QString address = QStringLiteral("東京都千代田区丸の内二丁目7番2号");
  const auto printed = [](const std::vector<ItemColumns>& items) {
    PropertyStore store(8);
    storeCardSheet(store, kSheet, kCard, items);
    QImage page(192, 96, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter p(&page);
    drawCard(p, store, kSheet, {}, kCard, QRectF(0, 0, 192, 96));
    return page;
  };
  int roundedDown = 0;
  for (int height = 150; height <= 290; height += 10) {
    SCOPED_TRACE(testing::Message() << "characters " << height << " twips high");
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(height);
    const double pitch = QFontMetricsF(font, textReferenceDevice()).height();
    const double width = 9 * height;  // about nine characters to a line
    ItemColumns sized = textItem(QRectF(150, 150, width, 100), address, -height);
    sized[carditem::kAutoSize] = Value::boolean(true);
    ItemColumns roomy = textItem(QRectF(150, 150, width, 1200), address, -height);
    ItemColumns below = textItem(QRectF(0, 0, width, 500), QStringLiteral("丸の内ビル"), -height);
    below[carditem::kAttachMode] = Value::int16(carditem::kAttachBelow);
    below[carditem::kAttachedTo] = Value::int32(1);

    const Drawn d = draw({sized, below});
    const QRectF b = boxOf(d.items, 1);
    EXPECT_EQ(b.height(), std::round(2 * pitch));
    EXPECT_EQ(boxOf(d.items, 2).top(), b.bottom());
    if (b.height() < 2 * pitch) ++roundedDown;

    EXPECT_TRUE(draw({sized}).image == draw({roomy}).image) << "recorded";
    EXPECT_TRUE(printed({sized}) == printed({roomy})) << "printed";
  }
  EXPECT_GT(roundedDown, 0) << "no size whose box rounds down";
}

TEST(CardDraw, AutoSizeOfVerticalTextMovesTheLeftEdge) {
  // Columns run from the right: a second column grows the box leftwards.
  ItemColumns text = textItem(QRectF(1500, 150, 300, 1200), QStringLiteral("東京都\r\n千代田区"), -300, 3);
  text[carditem::kAutoSize] = Value::boolean(true);
  const Drawn d = draw({text});
  const QRectF b = boxOf(d.items, 1);
  EXPECT_EQ(b.top(), 150);
  EXPECT_EQ(b.height(), 1200);
  EXPECT_EQ(b.right(), 1800);
  EXPECT_LT(b.left(), 1500 - 300);  // two columns of 300 twips
  EXPECT_GT(b.width(), 600);
}

TEST(CardDraw, TheFontsHeightIsInTwips) {
  // A positive height is the cell's, a negative one the characters': a 600
  // twip character is twice a 300 twip one.
  auto inkHeight = [](int height) {
    return ink(draw({textItem(QRectF(150, 150, 2400, 1200), QStringLiteral("口"), height)}).image).height();
  };
  const int small = inkHeight(-300), big = inkHeight(-600), cell = inkHeight(600);
  EXPECT_NEAR(big, 2 * small, 2);
  EXPECT_LT(cell, big);
  EXPECT_GT(cell, small);
}

TEST(CardDraw, ShowingWhitensScalesAndHatches) {
  PropertyStore store(8);
  storeCardSheet(store, kSheet, kCard, {shapeItem(1, QRectF(0, 0, 2880, 1440), kRed)});
  const QPicture card = recordCard(store, kSheet, {}, false);
  QImage pane(400, 200, QImage::Format_RGB32);
  pane.fill(Qt::gray);
  QPainter p(&pane);
  showCard(p, card, kCard, QRectF(100, 50, 96, 48), false);  // half size
  showCard(p, card, kCard, QRectF(250, 50, 96, 48), true);
  p.end();
  EXPECT_EQ(pane.pixel(90, 60) & 0xFFFFFF, QColor(Qt::gray).rgb() & 0xFFFFFF);
  EXPECT_EQ(count(pane.copy(QRect(102, 52, 92, 44)), 0xFF0000), 92 * 44);
  const QImage hatched = pane.copy(QRect(252, 52, 92, 44));
  EXPECT_GT(count(hatched, 0x000000), 92 * 44 / 16);
  EXPECT_GT(count(hatched, 0xFF0000), 92 * 44 / 2);
}

TEST(CardDraw, TheSvgHasTheCardsSize) {
  PropertyStore store(8);
  storeCardSheet(store, kSheet, kCard, {shapeItem(1, QRectF(150, 150, 600, 300), kRed)});
  const QByteArray svg = cardSvg(recordCard(store, kSheet, {}, false), kCard);
  QXmlStreamReader xml(svg);
  ASSERT_TRUE(xml.readNextStartElement());
  EXPECT_EQ(xml.name(), u"svg");
  EXPECT_EQ(xml.attributes().value(QStringLiteral("viewBox")), u"0 0 2880 1440");
  EXPECT_TRUE(svg.contains("#ff0000"));
}

TEST(CardDraw, PicturesPlayAtTheScaleAskedOnAnyDevice) {
  // A card drawn on devices of other resolutions lands where its scale puts
  // it, not scaled again by the device's resolution.
  PropertyStore store(8);
  storeCardSheet(store, kSheet, kCard, {shapeItem(1, QRectF(720, 360, 720, 360), kRed)});
  const QPicture card = recordCard(store, kSheet, {}, false);
  for (const int dpi : {72, 96, 300, 600}) {
    for (const double scale : {1.0 / 15, 1.0 / 3}) {
      const QImage image = cardImage(card, kCard, scale);
      EXPECT_EQ(image.size(), QSize(int(std::lround(2880 * scale)), int(std::lround(1440 * scale)))) << dpi;
      const QRect red = ink(image);
      EXPECT_NEAR(red.left(), 720 * scale, 2) << dpi << " " << scale;
      EXPECT_NEAR(red.width(), 720 * scale, 2) << dpi << " " << scale;
      QImage device(image.size(), QImage::Format_RGB32);
      device.fill(Qt::white);
      device.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
      device.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
      QPainter p(&device);
      showCard(p, card, kCard, QRectF(QPointF(0, 0), QSizeF(image.size())), false);
      p.end();
      EXPECT_NEAR(ink(device).left(), 720 * scale, 2) << dpi << " " << scale;
      EXPECT_NEAR(ink(device).width(), 720 * scale, 2) << dpi << " " << scale;
    }
  }
}

TEST(CardDraw, PrintedAtThePrintPositionLessThePrintersOrigin) {
  // A 300 dpi page: the card's print position (1440, 720) less the printable
  // area's corner (360, 180) puts the card's corner at (1080, 540) twips,
  // (225, 112.5) pixels. Items that are not printed stay off the page.
  PropertyStore store(8);
  ItemColumns guide = shapeItem(1, QRectF(1440, 0, 1440, 1440), kBlue);
  guide[carditem::kPrintable] = Value::boolean(false);
  storeCardSheet(store, kSheet, kCard, {shapeItem(1, QRectF(0, 0, 1440, 720), kRed), guide});
  store.letInit(cardprop::kPrintPosition, kSheet, Value::list({Value(), Value::dbl(1440), Value::dbl(720)}));
  QImage page(2480, 3508, QImage::Format_RGB32);  // A4 at 300 dpi
  page.setDotsPerMeterX(11811);
  page.setDotsPerMeterY(11811);
  page.fill(Qt::white);
  QPainter p(&page);
  printCard(p, store, kSheet, {}, QPointF(360, 180));
  p.end();
  const QRect red = ink(page);
  EXPECT_NEAR(red.left(), 225, 1);
  EXPECT_NEAR(red.top(), 112.5, 1);
  EXPECT_NEAR(red.width(), 300, 2);
  EXPECT_NEAR(red.height(), 150, 2);
  EXPECT_EQ(count(page, 0x0000FF), 0);
}

TEST(CardDraw, PrintedItemsAreCutAtTheCardsEdges) {
  // Printed straight onto a 300 dpi page, the card (2880 x 1440 twips) lies
  // at (225, 112.5)-(825, 412.5) pixels; whatever of an item reaches beyond
  // it is cut at its edge, as a recorded card plays, and up to it.
  const QString text = QStringLiteral("あいうえおかきくけこさしすせそ");
  ItemColumns ended = textItem(QRectF(-2000, 100, 3000, 400), text, -300);
  ended[carditem::kAlign] = Value::int16(textblock::kEnd);
  ItemColumns framed = shapeItem(1, QRectF(0, 0, 2880, 1440), kRed);
  framed[carditem::kBrush] = Value::int16(1);
  framed[carditem::kPenWidth] = Value::int16(60);
  const struct {
    const char* what;
    ItemColumns item;
    Qt::Edges reaches;
  } cases[] = {
      {"a rectangle beyond the right and bottom", shapeItem(1, QRectF(1440, 720, 2880, 1440), kRed),
       Qt::RightEdge | Qt::BottomEdge},
      {"a wide pen round the whole card", framed, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge},
      {"a line running past the right", textItem(QRectF(1440, 100, 2880, 400), text, -300), Qt::RightEdge},
      {"a line ending inside, begun left of the card", ended, Qt::LeftEdge},
      {"a first line below a box too low for it", textItem(QRectF(100, 1380, 2000, 10), text, -300),
       Qt::BottomEdge},
      {"a column left of the card", textItem(QRectF(-200, 100, 300, 1200), text, -300, textblock::kVertical),
       Qt::LeftEdge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PropertyStore store(8);
    storeCardSheet(store, kSheet, kCard, {c.item});
    store.letInit(cardprop::kPrintPosition, kSheet, Value::list({Value(), Value::dbl(1440), Value::dbl(720)}));
    QImage page(1200, 600, QImage::Format_RGB32);
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    printCard(p, store, kSheet, {}, QPointF(360, 180));
    p.end();
    const QRect drawn = ink(page);
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_GE(drawn.left(), 224);
    EXPECT_GE(drawn.top(), 112);
    EXPECT_LE(drawn.right(), 825);
    EXPECT_LE(drawn.bottom(), 412);
    if (c.reaches & Qt::LeftEdge) { EXPECT_LE(drawn.left(), 226); }
    if (c.reaches & Qt::TopEdge) { EXPECT_LE(drawn.top(), 113); }
    if (c.reaches & Qt::RightEdge) { EXPECT_GE(drawn.right(), 823); }
    if (c.reaches & Qt::BottomEdge) { EXPECT_GE(drawn.bottom(), 410); }
  }
}
