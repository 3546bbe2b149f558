#include "render/Barcode.h"

#include "model/PropertyStore.h"
#include "render/CardDraw.h"
#include "support/CardSheet.h"
#include "support/PrintValue.h"

#include <QImage>
#include <QPainter>

// zxing-cpp 1.4 gives the text as UTF-8 only when asked to.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace qy;
using namespace qy::test;

namespace {

const QSize kImage(1200, 600);
const QRectF kBox(20, 20, 1160, 560);

QImage drawn(int symbology, const QString& data, const QRectF& box = kBox, QColor colour = Qt::black,
             QColor background = Qt::white, bool* result = nullptr) {
  QImage image(kImage, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool ok = drawBarcodeItem(painter, box, symbology, data, colour);
  if (result) *result = ok;
  return image;
}

struct Read {
  ZXing::BarcodeFormat format = ZXing::BarcodeFormat::None;
  QString text;
};

Read read(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                              int(grey.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setTryHarder(true);
  const ZXing::Result result = ZXing::ReadBarcode(view, hints);
  if (!result.isValid()) return {};
  return {result.format(), QString::fromStdString(result.text())};
}

// The bounding box of every pixel that is not `background`.
QRect ink(const QImage& image, QRgb background = 0xFFFFFF) {
  QRect r;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) r |= QRect(x, y, 1, 1);
  return r;
}

// The customer barcode's bars, left to right, by the part of the symbol's
// height they cover besides the middle: 0 none (a timing bar), 1 the top
// (an ascender), 2 the bottom (a descender), 3 both (a long bar).
std::vector<int> customerBars(const QImage& image) {
  const QRect r = ink(image);
  const int middle = r.center().y();
  auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
  std::vector<int> bars;
  for (int x = r.left(); x <= r.right();) {
    if (!dark(x, middle)) {
      ++x;
      continue;
    }
    int end = x;
    while (end <= r.right() && dark(end, middle)) ++end;
    const int centre = (x + end) / 2;
    bars.push_back(int(dark(centre, r.top() + r.height() / 8)) + 2 * int(dark(centre, r.bottom() - r.height() / 8)));
    x = end;
  }
  return bars;
}

}  // namespace

TEST(Barcode, DrawnSymbolsReadBack) {
  const QString japanese = QStringLiteral("山田太郎 様\n〒100-0005 東京都千代田区丸の内2-7-2 ＪＰタワー");
  const struct {
    int symbology;
    QString data;
    ZXing::BarcodeFormat format;
    QString expected;
  } cases[] = {
      {barcode::kJan, QStringLiteral("490123456789"), ZXing::BarcodeFormat::EAN13, QStringLiteral("4901234567894")},
      {barcode::kJan, QStringLiteral("4901234567894"), ZXing::BarcodeFormat::EAN13, QStringLiteral("4901234567894")},
      {barcode::kJan, QStringLiteral("4512345678906"), ZXing::BarcodeFormat::EAN13, QStringLiteral("4512345678906")},
      {barcode::kCode128, QStringLiteral("Quillory-2026"), ZXing::BarcodeFormat::Code128, QStringLiteral("Quillory-2026")},
      {barcode::kCode128, QStringLiteral("0012345678"), ZXing::BarcodeFormat::Code128, QStringLiteral("0012345678")},
      {barcode::kCode128, QStringLiteral("Größe 7"), ZXing::BarcodeFormat::Code128, QStringLiteral("Größe 7")},
      {barcode::kQrCode, QStringLiteral("https://example.com/?q=1&r=2"), ZXing::BarcodeFormat::QRCode,
       QStringLiteral("https://example.com/?q=1&r=2")},
      {barcode::kQrCode, japanese, ZXing::BarcodeFormat::QRCode, japanese},
      // Half-width katakana, the yen sign and a backslash, which Shift JIS
      // would confuse; a kanji and an emoji that Shift JIS lacks.
      {barcode::kQrCode, QStringLiteral("ｶﾀｶﾅ ¥100 a\\b~"), ZXing::BarcodeFormat::QRCode,
       QStringLiteral("ｶﾀｶﾅ ¥100 a\\b~")},
      {barcode::kQrCode, QStringLiteral("髙橋😀"), ZXing::BarcodeFormat::QRCode, QStringLiteral("髙橋😀")},
      {barcode::kQrCode, japanese.repeated(6), ZXing::BarcodeFormat::QRCode, japanese.repeated(6)},
  };
  for (const auto& c : cases) {
    bool ok = false;
    const Read r = read(drawn(c.symbology, c.data, kBox, Qt::black, Qt::white, &ok));
    EXPECT_TRUE(ok) << c.data.toStdString();
    EXPECT_EQ(r.format, c.format) << c.data.toStdString();
    EXPECT_EQ(r.text, c.expected);
  }
}

TEST(Barcode, SymbolsFitTheirBoxCentredInTheirColourOnNothing) {
  // A QR code stays square in a wide box; the bars of linear codes fill the
  // box's height once the width is filled. Drawn red over blue: no white.
  // (A JAN's quiet zones differ left and right, its ink is off centre.)
  const QRectF wide(100, 100, 1000, 300);
  const struct {
    int symbology;
    QString data;
    bool square;
    bool centred;
  } cases[] = {
      {barcode::kQrCode, QStringLiteral("fit"), true, true},
      {barcode::kJan, QStringLiteral("490123456789"), false, false},
      {barcode::kCode128, QStringLiteral("fit"), false, true},
  };
  for (const auto& c : cases) {
    const QImage image = drawn(c.symbology, c.data, wide, Qt::red, Qt::blue);
    const QRect r = ink(image, 0x0000FF);
    EXPECT_TRUE(wide.contains(r)) << c.symbology;
    if (c.centred) {
      EXPECT_NEAR(r.center().x(), wide.center().x(), 3) << c.symbology;
    }
    if (c.square) {
      EXPECT_NEAR(r.width(), r.height(), 2);
      EXPECT_GT(r.height(), 0.7 * wide.height());  // the quiet zone is the rest
    } else {
      EXPECT_GT(r.width(), 0.7 * wide.width()) << c.symbology;
      EXPECT_GT(r.height(), 0.9 * wide.height()) << c.symbology;
    }
    int white = 0, red = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        white += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) > 200;
        red += (image.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
      }
    EXPECT_EQ(white, 0) << c.symbology;
    EXPECT_GT(red, 1000) << c.symbology;
  }
}

TEST(Barcode, RefusedDataDrawsNothing) {
  const struct {
    int symbology;
    QString data;
  } cases[] = {
      {barcode::kJan, QStringLiteral("4901234567890")},     // wrong check digit
      {barcode::kJan, QStringLiteral("49012345678A")},      // a letter
      {barcode::kJan, QStringLiteral("12345678901")},       // eleven digits
      {barcode::kJan, QStringLiteral("490123456789+12")},   // an add-on
      {barcode::kJan, QStringLiteral("４９０１２３４５６７８９")},  // full-width digits
      {barcode::kJan, QString()},
      {barcode::kCode128, QStringLiteral("日本")},          // not Latin-1
      {barcode::kCode128, QString(300, u'A')},              // more than Code 128 holds
      {barcode::kQrCode, QString()},
      {barcode::kQrCode, QString(3500, u'x')},              // more than a QR code holds
      {barcode::kQrCode, QString(1 << 20, u'漢')},          // far more: refused at once
      {barcode::kJapanPost, QStringLiteral("1000005-ABCDEFGHIJKLM")},  // past 20 places
      {barcode::kJapanPost, QStringLiteral("100-0005 丸の内")},        // not customer data
      {0, QStringLiteral("123")},
      {9, QStringLiteral("123")},
  };
  for (const auto& c : cases) {
    bool ok = true;
    EXPECT_EQ(ink(drawn(c.symbology, c.data, kBox, Qt::black, Qt::white, &ok)), QRect()) << c.symbology << " "
                                                                                        << c.data.left(30).toStdString();
    EXPECT_FALSE(ok);
  }
  // Good data in an empty box.
  bool ok = true;
  EXPECT_EQ(ink(drawn(barcode::kQrCode, QStringLiteral("x"), QRectF(20, 20, 0, 100), Qt::black, Qt::white, &ok)),
            QRect());
  EXPECT_FALSE(ok);
}

TEST(Barcode, CardBarcodesTakeTheRecordsValue) {
  // A QR code and a JAN on a card whose placeholders take the record's
  // values. A card of ten inches by five, shown at 96 dpi.
  const QSizeF card(14400, 7200);
  CardTexts texts;
  texts.fieldText = [](const QString& title) {
    if (title == u"氏名") return QStringLiteral("山田太郎");
    if (title == u"商品") return QStringLiteral("490123456789");
    return QString();
  };
  const Value map = placeholderMap({{QStringLiteral("氏名"), QStringLiteral("名前")},
                                    {QStringLiteral("商品"), QStringLiteral("コード")}});
  const struct {
    ItemColumns item;
    QString expected;
    bool drawnWithoutRecord;  // a JAN of no digits is no JAN
  } cases[] = {
      {barcodeItem(QRectF(600, 600, 6000, 6000), QStringLiteral("[名前]様"), barcode::kQrCode),
       QStringLiteral("山田太郎様"), true},
      {barcodeItem(QRectF(600, 600, 12000, 4500), QStringLiteral("[コード]"), barcode::kJan),
       QStringLiteral("4901234567894"), false},
  };
  for (const auto& c : cases) {
    PropertyStore store(8);
    storeCardSheet(store, 3, card, {c.item}, map);
    const QImage image = cardImage(recordCard(store, 3, texts, false), card, 1.0 / 15);
    EXPECT_EQ(read(image).text, c.expected);
    const QImage empty = cardImage(recordCard(store, 3, {}, false), card, 1.0 / 15);
    EXPECT_EQ(!ink(empty).isEmpty(), c.drawnWithoutRecord) << c.expected.toStdString();
  }
}

TEST(Barcode, JapanPostCustomerData) {
  const struct {
    const char16_t* postalCode;
    const char16_t* address;
    const char16_t* expected;
  } cases[] = {
      {u"100-0005", u"東京都千代田区丸の内2丁目7番2号", u"10000052-7-2"},
      {u"〒100-0013", u"東京都千代田区霞が関1丁目3番2号 郵便プラザ503室", u"10000131-3-2-503"},
      {u"263-0023", u"千葉県千葉市稲毛区緑町3丁目30-8 郵便ビル403号", u"26300233-30-8-403"},
      // Removed & and ・, a run of letters dropped, no hyphen before a letter.
      {u"273-0102", u"千葉県鎌ケ谷市右京塚東3丁目-20-5 郵便・A&bコーポB604号", u"27301023-20-5B604"},
      // A floor's F and a building's name.
      {u"317-0055", u"茨城県日立市宮田町6丁目7-14 ABCビル2F", u"31700556-7-14-2"},
      {u"530-0001", u"大阪市北区梅田1丁目1番地の3 大阪駅前第1ビル12F", u"53000011-1-3-1-12"},
      {u"105-0011", u"東京都港区芝公園4-2-8 東京タワービル3階301号室", u"10500114-2-8-3-301"},
      {u"100-0001", u"千代田区1-2-3 b棟101", u"10000011-2-3B-101"},
      // Kanji numerals before the words of addresses, with 十 and 百.
      {u"198-0036", u"東京都青梅市河辺町十一丁目六番地一号 郵便タワー601", u"198003611-6-1-601"},
      {u"027-0203", u"岩手県宮古市大字津軽石第二十一地割大淵川", u"027020321"},
      {u"590-0016", u"大阪府堺市堺区中田出井町四丁六番十九号", u"59000164-6-19"},
      {u"080-0831", u"北海道帯広市稲田町南七線 西28", u"08008317-28"},
      {u"150-0001", u"東京都渋谷区神宮前百二十三番地の四", u"1500001123-4"},
      {u"150-0001", u"東京都渋谷区神宮前二百五番地", u"1500001205"},
      {u"150-0001", u"東京都渋谷区神宮前一〇一番地", u"1500001101"},
      // Kanji numerals in names stay names.
      {u"060-0906", u"北海道札幌市東区北六条東4丁目 郵便センター6号館", u"06009064-6"},
      {u"169-0073", u"東京都新宿区百人町3丁目 十番地", u"16900733-10"},
      {u"110-0011", u"東京都台東区三ノ輪2丁目5の3", u"11000112-5-3"},
      {u"102-0082", u"東京都千代田区一番町5-3 アーバンビル8階", u"10200825-3-8"},
      // Full-width digits and hyphens, and other dashes.
      {u"１２３－４５６７", u"１－２－３", u"12345671-2-3"},
      {u"1234567", u"1ー2−3", u"12345671-2-3"},
      // Cut at 20 places, even after a hyphen; a letter needs two.
      {u"064-0804", u"北海道札幌市中央区南四条西29丁目1524-23 第2郵便ハウス501", u"064080429-1524-23-2-"},
      {u"910-0067", u"福井県福井市新田塚3丁目80-25 J1ビル2-B", u"91000673-80-25J1-2"},
      // No address number.
      {u"100-0005", u"", u"1000005"},
      {u"100-0005", u"東京都千代田区丸の内", u"1000005"},
      // Not a postal code.
      {u"100-000", u"1-2-3", u""},
      {u"100-00055", u"1-2-3", u""},
      {u"abc-1234", u"1-2-3", u""},
      {u"", u"1-2-3", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(japanPostCustomerData(QString::fromUtf16(c.postalCode), QString::fromUtf16(c.address)),
              QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.address).toStdString();
}

TEST(Barcode, JapanPostItemTextAndBars) {
  // The item's text holds the postal code and the address; every customer
  // barcode has 67 bars, all crossing its middle line.
  const QString address = QStringLiteral("東京都千代田区丸の内2丁目7番2号");
  for (const QString& separator : {QStringLiteral("\t"), QStringLiteral("\n"), QStringLiteral("\r\n")})
    EXPECT_EQ(barcodeItemData(barcode::kJapanPost, QStringLiteral("100-0005") + separator + address),
              QStringLiteral("10000052-7-2"));
  EXPECT_EQ(barcodeItemData(barcode::kJapanPost, QStringLiteral("100-0005")), QStringLiteral("1000005"));
  EXPECT_EQ(barcodeItemData(barcode::kQrCode, QStringLiteral("a\tb")), QStringLiteral("a\tb"));

  for (const QString& data : {QStringLiteral("10000052-7-2"), QStringLiteral("1000005"),
                              QStringLiteral("91000673-80-25J1-2"), QStringLiteral("064080429-1524-23-2-")}) {
    bool ok = false;
    const QImage image = drawn(barcode::kJapanPost, data, QRectF(20, 20, 1160, 200), Qt::black, Qt::white, &ok);
    EXPECT_TRUE(ok) << data.toStdString();
    const std::vector<int> bars = customerBars(image);
    EXPECT_EQ(bars.size(), 67u) << data.toStdString();
    for (int kind = 0; kind < 4; ++kind) EXPECT_NE(std::count(bars.begin(), bars.end(), kind), 0) << kind;
  }
}

TEST(Barcode, CardCustomerBarcodeFromPlaceholders) {
  // The postal code and the address come from the record; the card draws the
  // bars of the customer data picked out of them.
  const QSizeF card(14400, 7200);
  CardTexts texts;
  texts.fieldText = [](const QString& title) {
    if (title == u"郵便番号") return QStringLiteral("100-0005");
    if (title == u"住所") return QStringLiteral("東京都千代田区丸の内2丁目7番2号 郵便ビル５０３号室");
    return QString();
  };
  const Value map = placeholderMap({{QStringLiteral("郵便番号"), QStringLiteral("郵便番号")},
                                    {QStringLiteral("住所"), QStringLiteral("住所")}});
  PropertyStore store(8);
  storeCardSheet(store, 3, card,
                 {barcodeItem(QRectF(600, 600, 12000, 1500), QStringLiteral("[郵便番号]\t[住所]"), barcode::kJapanPost)},
                 map);
  const std::vector<int> onCard = customerBars(cardImage(recordCard(store, 3, texts, false), card, 1.0 / 15));
  auto direct = [](const QString& data) {
    return customerBars(drawn(barcode::kJapanPost, data, QRectF(40, 40, 800, 100)));
  };
  EXPECT_EQ(onCard.size(), 67u);
  EXPECT_EQ(onCard, direct(QStringLiteral("10000052-7-2-503")));
  EXPECT_NE(onCard, direct(QStringLiteral("10000052-7-2-504")));
}

