#include "render/CardPagePrint.h"

#include "model/PropertyStore.h"
#include "render/TextBlockDraw.h"
#include "support/CardSheet.h"

#include <QPainter>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

using namespace qy;
using namespace qy::test;

namespace {

constexpr int kSheet = 3;
// Cards of 1 x 0.5 inch on a page of 1440 twips a pixel-inch at 30 dpi, so
// that a card is 30 x 15 pixels and a twip 1/48 pixel.
const QSizeF kCard(1440, 720);
constexpr int kDpi = 30;
constexpr double kPx = kDpi / 1440.0;

// A card sheet whose card is a filled box in a colour that names the record
// ("[n]" is the record's number: colour n), and a box that is not printed.
struct Sheet {
  PropertyStore store{8};
  std::vector<QString> names;  // the records
  Sheet(int columns, int rows, int count, QPointF position = {720, 720}) {
    ItemColumns mark = shapeItem(1, QRectF(0, 0, 1440, 720), 0x000000);
    ItemColumns hidden = shapeItem(1, QRectF(1080, 0, 360, 720), 0xFF0000);
    hidden[carditem::kPrintable] = Value::boolean(false);
    storeCardSheet(store, kSheet, kCard, {mark, hidden}, placeholderMap({{QStringLiteral("名"), QStringLiteral("n")}}));
    store.letInit(cardprop::kPrintPosition, kSheet, Value::list({Value(), Value::dbl(position.x()), Value::dbl(position.y())}));
    store.letInit(cardprop::kLabelLayout, kSheet,
                  Value::list({Value::int16(0), Value::int16(qint16(columns)), Value::int16(qint16(rows)),
                               Value::dbl(2160), Value::dbl(1080)}));
    for (int i = 1; i <= count; ++i) names.push_back(QString::number(i));
  }
  // Records from the list; `read` counts the records whose texts were read.
  CardRecords records(std::vector<qint64>* read = nullptr) {
    CardRecords r;
    r.count = [this] { return qint64(names.size()); };
    r.texts = [this, read](qint64 i) -> FieldTextReader {
      if (read) read->push_back(i);
      return [name = names[size_t(i)]](const QString&) { return name; };
    };
    r.bookmark = [](qint64 i) { return QByteArray::number(i); };
    return r;
  }
};

QImage blankPage(int dpi = kDpi) {
  QImage page(8 * dpi, 10 * dpi, QImage::Format_RGB32);
  page.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
  page.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
  page.fill(Qt::white);
  return page;
}

int count(const QImage& img, QRgb colour, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return n;
}

// The labels (from 0, across rows) of a 3-column page whose area is black.
std::vector<int> inkedLabels(const QImage& page, QPointF origin, int columns, int rows) {
  std::vector<int> labels;
  for (int l = 0; l < columns * rows; ++l) {
    const QPointF at = QPointF(720 + (l % columns) * 2160, 720 + (l / columns) * 1080) - origin;
    const QRect inner(int(at.x() * kPx) + 2, int(at.y() * kPx) + 2, int(1440 * kPx) - 4, int(720 * kPx) - 4);
    if (count(page, 0x000000, inner) == inner.width() * inner.height()) labels.push_back(l);
  }
  return labels;
}

PaperGeometry paper(QPointF origin = {}) { return {QSizeF(8 * 1440, 10 * 1440), origin, QSizeF(7 * 1440, 9 * 1440)}; }

}  // namespace

TEST(CardPagePrint, PagesCountAndPlaceTheirRecords) {
  // The first card of page n is record (n - 1) x C x R; the records end the
  // page; a page beyond them prints nothing.
  const struct {
    int columns, rows, records;
    CardPageRequest request;
    std::vector<qint64> read;  // records drawn
    std::vector<int> labels;   // where
  } cases[] = {
      {3, 4, 30, {CardPageMode::Print, 2}, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {3, 4, 30, {CardPageMode::Print, 3}, {24, 25, 26, 27, 28, 29}, {0, 1, 2, 3, 4, 5}},
      {3, 4, 24, {CardPageMode::Print, 3}, {}, {}},
      {1, 1, 3, {CardPageMode::Print, 2}, {1}, {0}},
      // Label start 5 of 3 columns, 2 copies: row 2, columns 2 and 3.
      {3, 4, 3, {CardPageMode::Copies, 1, 2, 5, 2}, {2}, {4, 5}},
      // Copies stop after the page's last row.
      {3, 2, 3, {CardPageMode::Copies, 1, 0, 5, 9}, {0}, {4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows << " mode " << int(c.request.mode) << " page "
                                    << c.request.page);
    Sheet sheet(c.columns, c.rows, c.records);
    std::vector<qint64> read;
    QImage page = blankPage();
    QPainter p(&page);
    const int drawn = CardPagePrint(c.request, sheet.store, kSheet, sheet.records(&read), {}, paper(), p);
    p.end();
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(drawn, int(c.labels.size()));
    EXPECT_EQ(inkedLabels(page, {}, c.columns, c.rows), c.labels);
    // The item that is not printed is nowhere.
    EXPECT_EQ(count(page, 0x0000FF, page.rect()), 0);
  }
  EXPECT_EQ(labelPageCount(30, {3, 4}), 3);
  EXPECT_EQ(labelPageCount(24, {3, 4}), 2);
  EXPECT_EQ(labelPageCount(0, {3, 4}), 0);
}

TEST(CardPagePrint, OnePerPageAtThePrintPositionLessThePrintersOrigin) {
  // No label layout: one card a page. 300 dpi.
  Sheet sheet(1, 1, 2, QPointF(1440, 720));
  sheet.store.letInit(cardprop::kLabelLayout, kSheet, Value());
  QImage page = blankPage(300);
  QPainter p(&page);
  EXPECT_EQ(CardPagePrint({CardPageMode::Print, 2}, sheet.store, kSheet, sheet.records(), {}, paper({360, 180}), p), 1);
  p.end();
  // (1440 - 360, 720 - 180) twips: (225, 112.5) pixels; 300 x 150 pixels.
  QRect ink;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if ((page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ink |= QRect(x, y, 1, 1);
  EXPECT_NEAR(ink.left(), 225, 1);
  EXPECT_NEAR(ink.top(), 112.5, 1);
  EXPECT_NEAR(ink.width(), 300, 2);
  EXPECT_NEAR(ink.height(), 150, 2);
}

TEST(CardPagePrint, ThePreviewWhitensTheWholePaperAndOutlinesThePrintableArea) {
  Sheet sheet(3, 4, 1);
  // A preview picture of half the paper's pixels: the paper is scaled onto
  // it whole, and whatever was there before is whitened.
  QImage picture(120, 150, QImage::Format_RGB32);
  picture.fill(Qt::green);
  QPainter p(&picture);
  EXPECT_EQ(CardPagePrint({CardPageMode::Preview, 1}, sheet.store, kSheet, sheet.records(), {}, paper({720, 720}), p), 1);
  p.end();
  EXPECT_EQ(count(picture, 0x00FF00, picture.rect()), 0);
  // 15 pixels an inch: the outline from (7.5, 7.5) over 105 x 135 pixels, in
  // dark grey dots; the card at the print position, not less the origin.
  const int grey = count(picture, 0x808080, QRect(0, 7, 120, 2)) + count(picture, 0x808080, QRect(7, 0, 2, 150));
  EXPECT_GT(grey, 40);
  EXPECT_LT(grey, 240);
  EXPECT_EQ(count(picture, 0x000000, QRect(8, 8, 14, 6)), 14 * 6);
  EXPECT_EQ(count(picture, 0x0000FF, picture.rect()), 0);
  CardPagePrint({CardPageMode::EmptyCache}, sheet.store, kSheet, sheet.records(), {}, paper(), p);
}

TEST(CardPagePrint, OnlyThePreviewKeepsCards) {
  Sheet sheet(3, 4, 20);
  const auto run = [&](CardPageMode mode, qint64 page) {
    std::vector<qint64> read;
    QImage image = blankPage();
    QPainter p(&image);
    CardPagePrint({mode, page}, sheet.store, kSheet, sheet.records(&read), {}, paper(), p);
    return read.size();
  };
  run(CardPageMode::EmptyCache, 0);
  EXPECT_EQ(run(CardPageMode::Preview, 1), 12u);
  EXPECT_EQ(labelPageCache().Count(), 12);
  EXPECT_EQ(run(CardPageMode::Preview, 1), 0u);        // played from the cache
  EXPECT_EQ(run(CardPageMode::PreviewAfresh, 1), 12u); // dropped and recorded again
  EXPECT_EQ(run(CardPageMode::Print, 1), 12u);         // printing records anew
  EXPECT_EQ(labelPageCache().Count(), 12);
  // Page 2 brings 8 more; the cache keeps the 15 last shown.
  EXPECT_EQ(run(CardPageMode::Preview, 2), 8u);
  EXPECT_EQ(labelPageCache().Count(), 15);
  EXPECT_TRUE(labelPageCache().CheckInCash(QByteArray::number(19)));
  EXPECT_FALSE(labelPageCache().CheckInCash(QByteArray::number(0)));
  run(CardPageMode::EmptyCache, 0);
  EXPECT_EQ(labelPageCache().Count(), 0);
}

TEST(CardPagePrint, PrintingDrawsTheCardsAsTheirRecordedPicturesPlay) {
  // A page of address labels at 300 dpi printed as it prints (each card drawn
  // straight onto the page) and as each card recorded and then played there
  // comes out alike: at most antialiasing tells them apart.
  const auto labelSheet = [](PropertyStore& store) {
    // The postal code spaced out, as it is written into a postcard's boxes.
    ItemColumns zip = textItem(QRectF(170, 110, 2380, 230), QStringLiteral("〒[郵便番号]"), -160);
    zip[carditem::kCharExtra] = Value::dbl(120);
    ItemColumns address = textItem(QRectF(230, 370, 2320, 230), QStringLiteral("[住所]"), -160);
    address[carditem::kAutoSize] = Value::boolean(true);
    ItemColumns address2 = address;
    address2[carditem::kText] = Value(QStringLiteral("[住所2]"));
    address2[carditem::kAttachMode] = Value::int16(carditem::kAttachBelow);
    address2[carditem::kAttachedTo] = Value::int32(2);
    address2[carditem::kAttachGap] = Value::int32(17);
    ItemColumns name = textItem(QRectF(170, 960, 2380, 340), QStringLiteral("[氏名]　様"), -240);
    name[carditem::kAlign] = Value::int16(textblock::kEnd);
    ItemColumns frame = shapeItem(3, QRectF(0, 0, 2738, 1440), 0xA0A0A0);
    frame[carditem::kBrush] = Value::int16(1);
    ItemColumns outline = shapeItem(1, QRectF(0, 0, 2738, 1440), 0x0000FF);
    outline[carditem::kPrintable] = Value::boolean(false);
    // Written downwards, in characters of the face itself: a picture plays
    // characters taken from a fallback face lower by the difference of the
    // faces' ascents, which the card drawn straight does not.
    ItemColumns vertical = textItem(QRectF(2560, 110, 170, 1200), QStringLiteral("[氏名]ー様"), -140,
                                    textblock::kVertical);
    vertical[carditem::kCharExtra] = Value::dbl(30);
    ItemColumns barcode = barcodeItem(QRectF(230, 1000, 900, 300), QStringLiteral("[郵便番号]"), 2);
    storeCardSheet(store, kSheet, QSizeF(2738, 1440), {zip, address, address2, name, frame, outline, vertical, barcode},
                   placeholderMap({{QStringLiteral("郵便番号"), QStringLiteral("郵便番号")},
                                   {QStringLiteral("住所"), QStringLiteral("住所")},
                                   {QStringLiteral("住所2"), QStringLiteral("住所2")},
                                   {QStringLiteral("氏名"), QStringLiteral("氏名")}}));
    store.letInit(cardprop::kPrintPosition, kSheet, Value::list({Value(), Value::dbl(476), Value::dbl(499)}));
    store.letInit(cardprop::kLabelLayout, kSheet,
                  Value::list({Value::int16(0), Value::int16(2), Value::int16(3), Value::dbl(2738), Value::dbl(1440)}));
  };
  const std::vector<std::map<QString, QString>> people = {
      {{QStringLiteral("郵便番号"), QStringLiteral("100-8994")},
       {QStringLiteral("住所"), QStringLiteral("東京都千代田区丸の内二丁目7番2号")},
       {QStringLiteral("住所2"), QStringLiteral("ＪＰタワー")},
       {QStringLiteral("氏名"), QStringLiteral("日本 太郎")}},
      {{QStringLiteral("郵便番号"), QStringLiteral("060-0001")},
       {QStringLiteral("住所"), QStringLiteral("北海道札幌市中央区北一条西十丁目1番地 Sapporo Building 12F")},
       {QStringLiteral("住所2"), QString()},
       {QStringLiteral("氏名"), QStringLiteral("Ada Lovelace")}},
      {{QStringLiteral("郵便番号"), QStringLiteral("900-0006")},
       {QStringLiteral("住所"), QStringLiteral("沖縄県那覇市おもろまち三丁目「なは」マンション、ＡＢ棟ー１２０３号室（角部屋）")},
       {QStringLiteral("住所2"), QStringLiteral("気付：山田様方")},
       {QStringLiteral("氏名"), QStringLiteral("山田 花子")}},
  };
  CardRecords records;
  records.count = [&] { return qint64(people.size()); };
  records.texts = [&](qint64 i) -> FieldTextReader {
    return [person = people[size_t(i)]](const QString& title) { return person.count(title) ? person.at(title) : QString(); };
  };
  records.bookmark = [](qint64 i) { return QByteArray::number(i); };
  const PaperGeometry a6{QSizeF(5.8 * 1440, 8.3 * 1440), QPointF(120, 120), QSizeF(5.6 * 1440, 8.1 * 1440)};
  const auto page = [] {
    QImage image(int(5.8 * 300), int(8.3 * 300), QImage::Format_RGB32);
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    image.fill(Qt::white);
    return image;
  };

  PropertyStore printedStore(8);
  labelSheet(printedStore);
  QImage printed = page();
  {
    QPainter p(&printed);
    p.setRenderHint(QPainter::Antialiasing);
    ASSERT_EQ(CardPagePrint({CardPageMode::Print, 1}, printedStore, kSheet, records, {}, a6, p), 3);
  }

  PropertyStore playedStore(8);
  labelSheet(playedStore);
  QImage played = page();
  {
    QPainter p(&played);
    p.setRenderHint(QPainter::Antialiasing);
    const PageMapping mapping = printerPage(p, a6);
    const QPointF first = printPosition(playedStore, kSheet);
    for (qint64 i = 0; i < records.count(); ++i) {
      const QPointF at = first + QPointF(double(i % 2) * 2738, double(i / 2) * 1440);
      playCard(p, recordCard(playedStore, kSheet, {records.texts(i), {}}, true), QSizeF(2738, 1440),
               mapping.map(at, QSizeF(2738, 1440)));
    }
  }

  // Both drew something: the texts, the frames and the barcodes, not the
  // outline.
  EXPECT_GT(count(printed, 0x000000, printed.rect()), 1000);
  EXPECT_EQ(count(printed, 0xFF0000, printed.rect()), 0);
  // Alike up to the antialiasing of a few edges lying a fraction of a pixel
  // apart (a picture plays its texts from a baseline rounded to whole units):
  // pixels that differ, but by less than a stroke moved by a pixel would.
  int differing = 0, largest = 0;
  for (int y = 0; y < printed.height(); ++y) {
    const QRgb* a = reinterpret_cast<const QRgb*>(printed.constScanLine(y));
    const QRgb* b = reinterpret_cast<const QRgb*>(played.constScanLine(y));
    for (int x = 0; x < printed.width(); ++x) {
      const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                              std::abs(qBlue(a[x]) - qBlue(b[x]))});
      if (d > 0) ++differing;
      largest = std::max(largest, d);
    }
  }
  EXPECT_LE(differing, 300);
  EXPECT_LE(largest, 96);
  // The items as drawn (the addresses sized to their text, the second below
  // the first) went back to both sheets alike.
  const Value printedItems = printedStore.Init(cardprop::kItems, kSheet);
  const Value playedItems = playedStore.Init(cardprop::kItems, kSheet);
  for (int item = 1; item <= 8; ++item)
    for (int c : {carditem::kLeft, carditem::kTop, carditem::kWidth, carditem::kHeight})
      EXPECT_EQ(printedItems.at(c, item).toDouble(), playedItems.at(c, item).toDouble()) << item << " " << c;
  EXPECT_NE(printedItems.at(carditem::kTop, 3).toDouble(), 370);
}
