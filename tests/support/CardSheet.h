// Card sheets for tests: items given by their columns, chained in the order
// they are added, stored as a card sheet's properties.
#pragma once

#include "model/PropertyStore.h"
#include "render/CardDraw.h"

#include <QByteArray>
#include <QRectF>

#include <map>
#include <vector>

namespace qy::test {

using ItemColumns = std::map<int, Value>;

inline ItemColumns boxed(int kind, const QRectF& box) {
  return {{carditem::kKind, Value::int16(qint16(kind))}, {carditem::kLeft, Value::dbl(box.left())},
          {carditem::kTop, Value::dbl(box.top())},       {carditem::kWidth, Value::dbl(box.width())},
          {carditem::kHeight, Value::dbl(box.height())}, {carditem::kAttachMode, Value::int16(1)},
          {carditem::kPrintable, Value::boolean(true)}};
}

// A shape filled with `fill` (RGB with red in the low byte), drawn with a pen
// of the same colour.
inline ItemColumns shapeItem(int shape, const QRectF& box, quint32 fill) {
  ItemColumns c = boxed(carditem::kShapeItem, box);
  c[carditem::kShape] = Value::int16(qint16(shape));
  c[carditem::kColour] = Value::int32(qint32(fill));
  c[carditem::kBrushColour] = Value::int32(qint32(fill));
  c[carditem::kBrush] = Value::int16(0);
  c[carditem::kPenWidth] = Value::int16(0);
  return c;
}

inline ItemColumns textItem(const QRectF& box, const QString& text, int height = -200, int direction = 1) {
  ItemColumns c = boxed(carditem::kTextItem, box);
  c[carditem::kText] = Value(text);
  c[carditem::kDesignedText] = Value(text);
  c[carditem::kColour] = Value::int32(0);
  c[carditem::kDirection] = Value::int16(qint16(direction));
  c[carditem::kLogFont] = Value::bytes(logFontBytes(height, QStringLiteral("IPAPGothic")));
  c[carditem::kFace] = Value(QStringLiteral("IPAPGothic"));
  return c;
}

inline ItemColumns pictureItem(const QRectF& box, const QByteArray& bitmapFile, int placement) {
  ItemColumns c = boxed(carditem::kPictureItem, box);
  c[carditem::kPicture] = Value::bytes(bitmapFile);
  c[carditem::kPlacement] = Value::int16(qint16(placement));
  return c;
}

// A barcode of `symbology` (render/Barcode.h) whose data is `text`, in
// `colour` (RGB with red in the low byte).
inline ItemColumns barcodeItem(const QRectF& box, const QString& text, int symbology, quint32 colour = 0) {
  ItemColumns c = boxed(carditem::kBarcodeItem, box);
  c[carditem::kText] = Value(text);
  c[carditem::kDesignedText] = Value(text);
  c[carditem::kSymbology] = Value::int16(qint16(symbology));
  c[carditem::kColour] = Value::int32(qint32(colour));
  return c;
}

// The item table (column, item) of the items, chained in order.
inline Value itemTable(const std::vector<ItemColumns>& items) {
  Value table = Value::table(carditem::kColumns, int(items.size()) + 1);
  for (size_t i = 0; i < items.size(); ++i) {
    const int id = int(i) + 1;
    for (int c = 0; c < carditem::kColumns; ++c) table.setAt(c, id, Value(QString()));
    for (const auto& [column, value] : items[i]) table.setAt(column, id, value);
    table.setAt(carditem::kNext, id, Value::int32(i + 1 < items.size() ? id + 1 : 0));
  }
  return table;
}

// Makes `id` a card sheet of the given size holding the items; `map` is its
// placeholder map.
inline void storeCardSheet(PropertyStore& store, int id, const QSizeF& size, const std::vector<ItemColumns>& items,
                           const Value& map = Value()) {
  store.letInit(1, id, Value::int16(2));
  store.letInit(cardprop::kItems, id, itemTable(items));
  store.letInit(cardprop::kFirstItem, id, Value::int32(items.empty() ? 0 : 1));
  store.letInit(cardprop::kCardSize, id, Value::list({Value(), Value::dbl(size.width()), Value::dbl(size.height())}));
  if (!map.isEmpty()) store.letInit(cardprop::kPlaceholders, id, map);
}

// A placeholder map: pairs of (field title, placeholder name).
inline Value placeholderMap(const std::vector<std::pair<QString, QString>>& pairs) {
  Value map = Value::table(3, int(pairs.size()) + 1);
  for (size_t i = 0; i < pairs.size(); ++i) {
    map.setAt(1, int(i) + 1, Value(pairs[i].first));
    map.setAt(2, int(i) + 1, Value(pairs[i].second));
  }
  return map;
}

}  // namespace qy::test
