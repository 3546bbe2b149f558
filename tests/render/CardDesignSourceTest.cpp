#include "render/CardDesignSource.h"

#include "model/PropertyStore.h"
#include "render/CardDraw.h"
#include "support/TestData.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qy;
using namespace qy::test;

namespace {

constexpr double kTwipsPerMm = 1440 / 25.4;

QJsonObject shippedSource() {
  QFile in(testSource(QStringLiteral("../cards/designs.json")));
  EXPECT_TRUE(in.open(QIODevice::ReadOnly));
  return QJsonDocument::fromJson(in.readAll()).object();
}

QJsonObject parse(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

const CardDesign* named(const CardDesignFileContents& c, const QString& name) {
  for (const CardDesign& d : c.designs)
    if (d.header.name.toText() == name) return &d;
  return nullptr;
}

// The records of the postal-code file: postal code, prefecture + city +
// town.
std::vector<std::pair<QString, QString>> postalRecords() {
  QFile in(testData(QStringLiteral("csv/japanpost_13TOKYO.CSV")));
  if (!in.open(QIODevice::ReadOnly)) return {};
  QStringDecoder cp932("Shift_JIS");
  const QString text = cp932.decode(in.readAll());
  std::vector<std::pair<QString, QString>> out;
  for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    QStringList cells = line.split(u',');
    for (QString& c : cells) c.remove(u'"');
    if (cells.size() >= 9) out.emplace_back(cells[2], cells[6] + cells[7] + cells[8]);
  }
  return out;
}

// The ink's runs of columns in a band of the picture: one run a glyph.
std::vector<std::pair<int, int>> columnRuns(const QImage& img, int top, int bottom) {
  std::vector<std::pair<int, int>> runs;
  int start = -1;
  for (int x = 0; x <= img.width(); ++x) {
    bool inked = false;
    for (int y = top; x < img.width() && y < bottom && !inked; ++y) inked = qGray(img.pixel(x, y)) < 160;
    if (inked && start < 0) start = x;
    if (!inked && start >= 0) {
      runs.emplace_back(start, x - 1);
      start = -1;
    }
  }
  return runs;
}

}  // namespace

TEST(CardDesignSource, TheShippedDesignsAreMadeWithPreviews) {
  QString error;
  const auto contents = cardDesignsFromSource(shippedSource(), QDir(testSource(QStringLiteral("../cards"))), &error);
  ASSERT_TRUE(contents) << error.toStdString();
  ASSERT_GE(contents->designs.size(), 4u);
  for (const CardDesign& d : contents->designs) {
    SCOPED_TRACE(d.header.name.toText().toStdString());
    EXPECT_TRUE(CheckDesignProperties(d.properties, nullptr));
    const QImage preview = QImage::fromData(d.header.preview.byteArray());
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.width(), 320);
    EXPECT_FALSE(d.header.genre.toText().isEmpty());
  }
  // Written and read back as a card-design file.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("cards.qyc"));
  LayoutFailure failure;
  ASSERT_TRUE(WriteCardDesignFile(path, contents->designs, contents->version, &failure));
  const auto read = LoadCardDesignFile(path, &failure);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->designs.size(), contents->designs.size());
  EXPECT_EQ(read->designs[0].properties, contents->designs[0].properties);
}

TEST(CardDesignSource, FaultsNameTheirPlace) {
  const struct {
    const char* json;
    const char* place;
  } cases[] = {
      {R"({"format": "other", "designs": []})", "format"},
      {R"({"format": "quillory-card-design-source", "designs": []})", "designs"},
      {R"({"format": "quillory-card-design-source", "unit": "inch", "designs": [{}]})", "unit"},
      {R"({"format": "quillory-card-design-source", "designs": [{"size": [1, 1], "items": []}]})", "designs[0].name"},
      {R"({"format": "quillory-card-design-source", "designs": [{"name": "a", "size": [0, 10], "items": []}]})",
       "designs[0].size"},
      {R"({"format": "quillory-card-design-source", "designs": [{"name": "a", "size": [10, 10]}]})",
       "designs[0].items"},
      {R"({"format": "quillory-card-design-source", "designs": [{"name": "a", "size": [10, 10],
          "items": [{"kind": "star", "box": [0, 0, 1, 1]}]}]})",
       "designs[0].items[0].kind"},
      {R"({"format": "quillory-card-design-source", "designs": [{"name": "a", "size": [10, 10],
          "items": [{"kind": "text", "box": [0, 0, 1]}]}]})",
       "designs[0].items[0].box"},
      {R"({"format": "quillory-card-design-source", "designs": [{"name": "a", "size": [10, 10],
          "items": [{"kind": "text", "box": [0, 0, 1, 1], "text": "x", "points": -3}]}]})",
       "designs[0].items[0].points"},
      {R"({"format": "quillory-card-design-source", "designs": [{"name": "a", "size": [10, 10],
          "items": [{"kind": "shape", "box": [0, 0, 1, 1], "pen": "blurple"}]}]})",
       "designs[0].items[0].pen"},
      {R"({"format": "quillory-card-design-source", "designs": [{"name": "a", "size": [10, 10],
          "items": [{"kind": "picture", "box": [0, 0, 1, 1], "file": "none.bmp"}]}]})",
       "designs[0].items[0].file"},
      {R"({"format": "quillory-card-design-source", "designs": [{"name": "a", "size": [10, 10],
          "items": [{"kind": "text", "box": [0, 0, 1, 1], "text": "x", "attach": {"to": "nobody"}}]}]})",
       "designs[0].items[0].attach.to"},
      {R"({"format": "quillory-card-design-source", "designs": [{"name": "a", "size": [10, 10],
          "items": [{"kind": "barcode", "box": [0, 0, 1, 1], "text": "x"}]}]})",
       "designs[0].items[0].symbology"},
      {R"({"format": "quillory-card-design-source", "designs": [{"name": "a", "size": [10, 10],
          "placeholders": [{"name": ""}], "items": []}]})",
       "designs[0].placeholders[0].name"},
  };
  for (const auto& c : cases) {
    QString error;
    EXPECT_FALSE(cardDesignsFromSource(parse(c.json), QDir::temp(), &error)) << c.json;
    EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.place) + u':')) << error.toStdString();
  }
}

TEST(CardDesignSource, ItemsTakeTheirColumnsInTwips) {
  QString error;
  const auto contents = cardDesignsFromSource(parse(R"({"format": "quillory-card-design-source", "unit": "mm",
      "designs": [{"name": "a", "size": [100, 50],
        "items": [{"id": "t", "kind": "text", "box": [10, 5, 50, 10], "text": "[X]", "points": 12, "bold": true,
                   "direction": "vertical", "align": "centre", "conversion": 1024, "part": 2, "separator": 4},
                  {"kind": "shape", "shape": "ellipse", "box": [0, 0, 25.4, 25.4], "fill": "#ff0000", "hatch": 3,
                   "printable": false, "attach": {"to": "t", "mode": "right", "gap": 1}}]}]})"),
                                              QDir::temp(), &error);
  ASSERT_TRUE(contents) << error.toStdString();
  const Value items = contents->designs[0].properties.at(cardprop::kItems);
  using namespace carditem;
  EXPECT_EQ(items.at(kKind, 1).toInt(), kTextItem);
  EXPECT_EQ(items.at(kNext, 1).toInt(), 2);
  EXPECT_EQ(items.at(kNext, 2).toInt(), 0);
  EXPECT_DOUBLE_EQ(items.at(kLeft, 1).toDouble(), std::round(10 * kTwipsPerMm));
  EXPECT_DOUBLE_EQ(items.at(kWidth, 2).toDouble(), 1440);
  EXPECT_EQ(items.at(kDirection, 1).toInt(), 3);
  EXPECT_EQ(items.at(kAlign, 1).toInt(), 1);
  EXPECT_EQ(items.at(kConversion, 1).toInt(), 1024);
  EXPECT_EQ(items.at(kPart, 1).toInt(), 2);
  EXPECT_EQ(items.at(kSeparator, 1).toInt(), 4);
  const QByteArray font = items.at(kLogFont, 1).byteArray();
  ASSERT_EQ(font.size(), 62);
  EXPECT_EQ(qint32(quint8(font[0]) | quint8(font[1]) << 8 | quint8(font[2]) << 16 | quint8(font[3]) << 24), -240);
  EXPECT_EQ(items.at(kShape, 2).toInt(), 2);
  EXPECT_EQ(items.at(kBrushColour, 2).toInt(), 0x0000FF);  // red in the low byte
  EXPECT_EQ(items.at(kBrush, 2).toInt(), 5);
  EXPECT_FALSE(items.at(kPrintable, 2).toBool());
  EXPECT_EQ(items.at(kAttachMode, 2).toInt(), kAttachRight);
  EXPECT_EQ(items.at(kAttachedTo, 2).toInt(), 1);
}

TEST(CardDesignSource, ThePostcardPutsThePostalCodeInItsBoxes) {
  // Records of the postal-code file drawn on the postcard's address side at
  // 600 dpi, printed items only (the boxes are on the card already): each
  // of the seven digits lies inside its box, with or without the hyphen.
  QString error;
  const auto contents = cardDesignsFromSource(shippedSource(), QDir(testSource(QStringLiteral("../cards"))), &error);
  ASSERT_TRUE(contents) << error.toStdString();
  const CardDesign* postcard = named(*contents, QStringLiteral("はがき宛名面"));
  ASSERT_TRUE(postcard);
  const auto records = postalRecords();
  ASSERT_GT(records.size(), 4000u);
  constexpr int kSheet = 3;
  const double scale = 600.0 / 1440;
  const double px = kTwipsPerMm * scale;  // pixels a millimetre
  const double boxes[] = {44.0, 51.0, 58.0, 65.8, 72.6, 79.4, 86.2};
  for (const size_t index : {size_t(0), size_t(1234), records.size() - 1}) {
    for (const bool hyphen : {false, true}) {
      const auto& [zip, address] = records[index];
      ASSERT_EQ(zip.size(), 7);
      const QString shown = hyphen ? zip.left(3) + u'-' + zip.mid(3) : zip;
      SCOPED_TRACE(shown.toStdString());
      PropertyStore store(kSheet + 1);
      ASSERT_TRUE(ApplyCardDesign(store, kSheet, postcard->properties, nullptr));
      Value map = store.Init(cardprop::kPlaceholders, kSheet);
      for (int c = 1; c <= map.upperBound(1); ++c) map.setAt(1, c, map.at(2, c));  // each field titled as its placeholder
      store.letInit(cardprop::kPlaceholders, kSheet, map);
      CardTexts texts;
      texts.fieldText = [&](const QString& title) {
        if (title == u"郵便番号") return shown;
        if (title == u"住所") return address;
        if (title == u"氏名") return QStringLiteral("郵便 太郎");
        return QString();
      };
      const QImage card = cardImage(recordCard(store, kSheet, texts, true), cardSize(store, kSheet), scale);
      const auto runs = columnRuns(card, int(12 * px), int(20 * px));
      ASSERT_EQ(runs.size(), 7u);
      for (size_t i = 0; i < 7; ++i) {
        EXPECT_GE(runs[i].first, boxes[i] * px) << i;
        EXPECT_LE(runs[i].second, (boxes[i] + 5.7) * px) << i;
      }
      // Nothing of the digits strays above or below the boxes.
      EXPECT_TRUE(columnRuns(card, int(9 * px), int(12 * px) - 1).empty());
      EXPECT_TRUE(columnRuns(card, int(20 * px) + 1, int(24 * px)).empty());
    }
  }
}
