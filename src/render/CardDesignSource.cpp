#include "render/CardDesignSource.h"

#include "render/Barcode.h"
#include "render/CardDraw.h"
#include "render/TextBlockDraw.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QJsonArray>

#include <cmath>
#include <map>
#include <stdexcept>

namespace qy {

using namespace carditem;

namespace {

struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString& where, const QString& what) {
  throw SourceError(QString(where + QStringLiteral(": ") + what).toStdString());
}

// Reads one design's members, naming the place of any fault.
class DesignReader {
 public:
  DesignReader(const QDir& base, double unit) : m_base(base), m_unit(unit) {}

  CardDesign read(const QJsonObject& o, const QString& where) {
    CardDesign design;
    design.header.name = Value(text(o, where, QStringLiteral("name"), true));
    design.header.description = Value(text(o, where, QStringLiteral("description")));
    design.header.rights = Value(text(o, where, QStringLiteral("rights")));
    design.header.genre = Value(text(o, where, QStringLiteral("genre")));
    std::vector<Value> props(size_t(cardprop::kLabelLayout) + 1);
    const QList<double> size = lengths(o, where, QStringLiteral("size"), 2, true);
    if (!(size[0] > 0 && size[1] > 0)) fail(where + QStringLiteral(".size"), QStringLiteral("must be positive"));
    props[cardprop::kCardSize] = Value::list({Value(), Value::dbl(size[0]), Value::dbl(size[1])});
    const QList<double> position = o.contains(u"position") ? lengths(o, where, QStringLiteral("position"), 2, true)
                                                           : QList<double>{0, 0};
    props[cardprop::kPrintPosition] = Value::list({Value(), Value::dbl(position[0]), Value::dbl(position[1])});
    props[cardprop::kZoom] = Value::int16(0);
    props[cardprop::kLabelLayout] = labels(o, where, size);
    props[cardprop::kPlaceholders] = placeholders(o, where);
    const QJsonArray items = o.value(u"items").toArray();
    if (!o.value(u"items").isArray()) fail(where + QStringLiteral(".items"), QStringLiteral("an array is needed"));
    // Item names first, so that an item can attach to a later one.
    for (int i = 0; i < items.size(); ++i) {
      const QString id = items[i].toObject().value(u"id").toString();
      if (!id.isEmpty()) m_ids[id] = i + 1;
    }
    Value table = Value::table(kColumns, int(items.size()) + 1);
    for (int i = 0; i < items.size(); ++i) {
      const QString at = where + QStringLiteral(".items[%1]").arg(i);
      if (!items[i].isObject()) fail(at, QStringLiteral("an object is needed"));
      item(table, i + 1, int(items.size()), items[i].toObject(), at);
    }
    props[cardprop::kItems] = table;
    props[cardprop::kFirstItem] = Value::int32(items.isEmpty() ? 0 : 1);
    design.properties = Value::list(std::move(props));
    design.header.preview = Value::bytes(cardPreviewPng(design.properties, 320));
    return design;
  }

 private:
  static QString text(const QJsonObject& o, const QString& where, const QString& key, bool needed = false) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() && !needed) return {};
    if (!v.isString()) fail(where + u'.' + key, QStringLiteral("a text is needed"));
    return v.toString();
  }
  double length(const QJsonValue& v, const QString& where) const {
    if (!v.isDouble() || !std::isfinite(v.toDouble()) || std::abs(v.toDouble()) > 1e5)
      fail(where, QStringLiteral("a length is needed"));
    return std::round(v.toDouble() * m_unit);
  }
  QList<double> lengths(const QJsonObject& o, const QString& where, const QString& key, int count,
                        bool needed) const {
    const QJsonArray a = o.value(key).toArray();
    if (!o.value(key).isArray() || a.size() != count) {
      if (!needed && o.value(key).isUndefined()) return QList<double>(count, 0);
      fail(where + u'.' + key, QStringLiteral("%1 lengths are needed").arg(count));
    }
    QList<double> out;
    for (int i = 0; i < count; ++i) out << length(a[i], where + u'.' + key);
    return out;
  }
  static int number(const QJsonObject& o, const QString& where, const QString& key, int fallback, int low,
                    int high) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined()) return fallback;
    if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) || v.toDouble() < low || v.toDouble() > high)
      fail(where + u'.' + key, QStringLiteral("a whole number from %1 to %2 is needed").arg(low).arg(high));
    return v.toInt();
  }
  static bool flag(const QJsonObject& o, const QString& where, const QString& key, bool fallback) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined()) return fallback;
    if (!v.isBool()) fail(where + u'.' + key, QStringLiteral("true or false is needed"));
    return v.toBool();
  }
  static int choice(const QJsonObject& o, const QString& where, const QString& key,
                    const std::vector<std::pair<const char*, int>>& choices, int fallback) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined()) return fallback;
    QStringList names;
    for (const auto& [name, value] : choices) {
      if (v.toString() == QLatin1String(name)) return value;
      names << QString::fromLatin1(name);
    }
    fail(where + u'.' + key, QStringLiteral("one of %1 is needed").arg(names.join(QStringLiteral(", "))));
  }
  // A colour as designs store it: red in the low byte.
  static Value colour(const QJsonObject& o, const QString& where, const QString& key, const QString& fallback) {
    const QString name = o.value(key).isUndefined() ? fallback : o.value(key).toString();
    const QColor c = QColor::fromString(name);
    if (!c.isValid()) fail(where + u'.' + key, QStringLiteral("a colour \"#rrggbb\" is needed"));
    return Value::int32(qint32(quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16));
  }

  Value labels(const QJsonObject& o, const QString& where, const QList<double>& size) const {
    if (o.value(u"labels").isUndefined())
      return Value::list({Value::int16(0), Value::int16(1), Value::int16(1), Value::dbl(size[0]), Value::dbl(size[1])});
    const QJsonObject l = o.value(u"labels").toObject();
    const QString at = where + QStringLiteral(".labels");
    const int columns = number(l, at, QStringLiteral("columns"), 1, 1, 100);
    const int rows = number(l, at, QStringLiteral("rows"), 1, 1, 100);
    const QList<double> pitch = l.contains(u"pitch") ? lengths(l, at, QStringLiteral("pitch"), 2, true) : size;
    return Value::list({Value::int16(0), Value::int16(qint16(columns)), Value::int16(qint16(rows)),
                        Value::dbl(pitch[0]), Value::dbl(pitch[1])});
  }

  static Value placeholders(const QJsonObject& o, const QString& where) {
    const QJsonArray list = o.value(u"placeholders").toArray();
    Value map = Value::table(placeholderrow::kSample + 1, int(list.size()) + 1);
    for (int i = 0; i < list.size(); ++i) {
      const QString at = where + QStringLiteral(".placeholders[%1]").arg(i);
      const QJsonObject p = list[i].toObject();
      const QString name = text(p, at, QStringLiteral("name"), true);
      if (name.isEmpty()) fail(at + QStringLiteral(".name"), QStringLiteral("must not be empty"));
      QStringList patterns;
      for (const QJsonValue& v : p.value(u"patterns").toArray()) patterns << v.toString();
      map.setAt(placeholderrow::kField, i + 1, Value(QString()));
      map.setAt(placeholderrow::kName, i + 1, Value(name));
      map.setAt(placeholderrow::kPatterns, i + 1, Value(patterns.join(u';')));
      map.setAt(placeholderrow::kSample, i + 1, Value(text(p, at, QStringLiteral("sample"))));
    }
    return map;
  }

  void item(Value& table, int id, int count, const QJsonObject& o, const QString& where) {
    for (int c = 0; c < kColumns; ++c) table.setAt(c, id, Value(QString()));
    const auto set = [&](int c, const Value& v) { table.setAt(c, id, v); };
    const int kind = choice(o, where, QStringLiteral("kind"), {{"shape", kShapeItem}, {"picture", kPictureItem},
                                                               {"text", kTextItem}, {"barcode", kBarcodeItem}}, 0);
    if (kind == 0) fail(where + QStringLiteral(".kind"), QStringLiteral("is needed"));
    set(kKind, Value::int16(qint16(kind)));
    set(kNext, Value::int32(id < count ? id + 1 : 0));
    const QList<double> box = lengths(o, where, QStringLiteral("box"), 4, true);
    set(kLeft, Value::dbl(box[0]));
    set(kTop, Value::dbl(box[1]));
    set(kWidth, Value::dbl(box[2]));
    set(kHeight, Value::dbl(box[3]));
    set(kPrintable, Value::boolean(flag(o, where, QStringLiteral("printable"), true)));
    set(kAttachMode, Value::int16(kAttachNone));
    if (o.contains(u"attach")) {
      const QJsonObject a = o.value(u"attach").toObject();
      const QString at = where + QStringLiteral(".attach");
      const auto found = m_ids.find(a.value(u"to").toString());
      if (found == m_ids.end() || found->second == id) fail(at + QStringLiteral(".to"), QStringLiteral("names no other item"));
      set(kAttachedTo, Value::int32(found->second));
      set(kAttachMode, Value::int16(qint16(choice(a, at, QStringLiteral("mode"),
                                                  {{"below", kAttachBelow}, {"right", kAttachRight}, {"left", kAttachLeft}},
                                                  kAttachBelow))));
      set(kAttachGap, Value::dbl(a.contains(u"gap") ? length(a.value(u"gap"), at + QStringLiteral(".gap")) : 0));
    }
    if (kind == kShapeItem) {
      set(kShape, Value::int16(qint16(choice(o, where, QStringLiteral("shape"),
                                             {{"rectangle", 1}, {"ellipse", 2}, {"rounded", 3}, {"line", 4}}, 1))));
      set(kColour, colour(o, where, QStringLiteral("pen"), QStringLiteral("#000000")));
      set(kPenWidth, Value::dbl(o.contains(u"penWidth") ? length(o.value(u"penWidth"), where + QStringLiteral(".penWidth")) : 0));
      set(kPenStyle, Value::int16(qint16(choice(o, where, QStringLiteral("penStyle"),
                                                {{"solid", 0}, {"dash", 1}, {"dot", 2}, {"dashdot", 3}, {"none", 5}}, 0))));
      const bool hollow = o.value(u"fill").isUndefined() || o.value(u"fill").toString() == u"none";
      set(kBrushColour, hollow ? Value::int32(0xFFFFFF) : colour(o, where, QStringLiteral("fill"), QString()));
      const int hatch = number(o, where, QStringLiteral("hatch"), -1, 0, 5);
      set(kBrush, Value::int16(qint16(hollow ? 1 : hatch >= 0 ? hatch + 2 : 0)));
    } else if (kind == kPictureItem) {
      const QString file = text(o, where, QStringLiteral("file"), true);
      QFile in(m_base.filePath(file));
      if (!in.open(QIODevice::ReadOnly) || in.size() > (qint64(16) << 20))
        fail(where + QStringLiteral(".file"), QStringLiteral("cannot be read: ") + in.fileName());
      set(kPicture, Value::bytes(in.readAll()));
      set(kPlacement, Value::int16(qint16(choice(o, where, QStringLiteral("placement"),
                                                 {{"clip", 0}, {"stretch", 1}, {"actual", 2}, {"shrink", 3}}, 3))));
    } else if (kind == kBarcodeItem) {
      const QString designed = text(o, where, QStringLiteral("text"), true);
      set(kDesignedText, Value(designed));
      set(kText, Value(designed));
      set(kSymbology, Value::int16(qint16(choice(o, where, QStringLiteral("symbology"),
                                                 {{"jan", barcode::kJan}, {"code128", barcode::kCode128},
                                                  {"qr", barcode::kQrCode}, {"japanpost", barcode::kJapanPost}}, 0))));
      if (table.at(kSymbology, id).toInt() == 0) fail(where + QStringLiteral(".symbology"), QStringLiteral("is needed"));
      set(kColour, colour(o, where, QStringLiteral("colour"), QStringLiteral("#000000")));
    } else {
      const QString designed = text(o, where, QStringLiteral("text"), true);
      set(kDesignedText, Value(designed));
      set(kText, Value(designed));
      const QString face = o.value(u"font").isUndefined() ? QStringLiteral("ＭＳ Ｐゴシック") : text(o, where, QStringLiteral("font"));
      set(kFace, Value(face));
      const QJsonValue points = o.value(u"points");
      if (!points.isUndefined() && (!points.isDouble() || points.toDouble() <= 0 || points.toDouble() > 500))
        fail(where + QStringLiteral(".points"), QStringLiteral("a size from 0 to 500 points is needed"));
      const int height = -int(std::lround((points.isUndefined() ? 10.0 : points.toDouble()) * 20));
      set(kLogFont, Value::bytes(logFontBytes(height, face, flag(o, where, QStringLiteral("bold"), false),
                                         flag(o, where, QStringLiteral("italic"), false))));
      set(kColour, colour(o, where, QStringLiteral("colour"), QStringLiteral("#000000")));
      set(kDirection, Value::int16(qint16(choice(o, where, QStringLiteral("direction"),
                                                 {{"horizontal", textblock::kHorizontal}, {"vertical", textblock::kVertical}},
                                                 textblock::kHorizontal))));
      set(kAlign, Value::int16(qint16(choice(o, where, QStringLiteral("align"),
                                             {{"start", 0}, {"centre", textblock::kCentre}, {"end", textblock::kEnd},
                                              {"end-after-first", textblock::kEndAfterFirst}}, 0))));
      set(kLineGap, Value::dbl(o.contains(u"lineGap") ? length(o.value(u"lineGap"), where + QStringLiteral(".lineGap")) : 0));
      set(kCharExtra, Value::dbl(o.contains(u"charExtra") ? length(o.value(u"charExtra"), where + QStringLiteral(".charExtra")) : 0));
      set(kFit, Value::boolean(flag(o, where, QStringLiteral("fit"), false)));
      set(kAutoSize, Value::boolean(flag(o, where, QStringLiteral("autoSize"), false)));
      set(kFormat, Value(text(o, where, QStringLiteral("format"))));
      const int conversion = number(o, where, QStringLiteral("conversion"), -1, 0, 8191);
      if (conversion >= 0) set(kConversion, Value::int32(conversion));
      set(kPart, Value::int16(qint16(number(o, where, QStringLiteral("part"), 0, 0, 1000))));
      set(kSeparator, Value::int16(qint16(number(o, where, QStringLiteral("separator"), 1, 1, 5))));
    }
  }

  QDir m_base;
  double m_unit;
  std::map<QString, int> m_ids;
};

}  // namespace

std::optional<CardDesignFileContents> cardDesignsFromSource(const QJsonObject& source, const QDir& base,
                                                           QString* error) {
  try {
    if (source.value(u"format").toString() != kCardDesignSourceFormat)
      fail(QStringLiteral("format"), QStringLiteral("\"%1\" is needed").arg(kCardDesignSourceFormat));
    double unit = 1;
    const QString unitName = source.value(u"unit").toString(QStringLiteral("twip"));
    if (unitName == u"mm")
      unit = 1440 / 25.4;
    else if (unitName != u"twip")
      fail(QStringLiteral("unit"), QStringLiteral("\"mm\" or \"twip\" is needed"));
    if (!source.value(u"designs").isArray() || source.value(u"designs").toArray().isEmpty())
      fail(QStringLiteral("designs"), QStringLiteral("a non-empty array is needed"));
    CardDesignFileContents contents;
    contents.version = kCardDesignVersion;
    const QJsonArray designs = source.value(u"designs").toArray();
    for (int i = 0; i < designs.size(); ++i) {
      const QString where = QStringLiteral("designs[%1]").arg(i);
      if (!designs[i].isObject()) fail(where, QStringLiteral("an object is needed"));
      CardDesign design = DesignReader(base, unit).read(designs[i].toObject(), where);
      design.header.chunk = i + 1;
      contents.designs.push_back(std::move(design));
    }
    return contents;
  } catch (const SourceError& e) {
    if (error) *error = QString::fromStdString(e.what());
    return std::nullopt;
  }
}

QImage cardPreview(const PropertyStore& source, int sheetId, int width) {
  const QSizeF size = cardSize(source, sheetId);
  if (size.isEmpty() || width <= 0) return {};
  // The samples stand in for the record: each placeholder's field is named
  // by its column. The sheet is drawn on a copy, which drawing may change.
  PropertyStore store = source;
  Value map = store.Init(cardprop::kPlaceholders, sheetId);
  std::map<QString, QString> samples;
  if (map.isArray() && map.dimensions() == 2 && map.upperBound(0) >= placeholderrow::kName) {
    for (int i = map.lowerBound(1); i <= map.upperBound(1); ++i) {
      const QString key = QStringLiteral("#%1").arg(i);
      samples[key] = map.upperBound(0) >= placeholderrow::kSample ? map.at(placeholderrow::kSample, i).toText() : QString();
      map.setAt(placeholderrow::kField, i, Value(key));
    }
    store.letInit(cardprop::kPlaceholders, sheetId, map);
  }
  CardTexts texts;
  texts.fieldText = [&samples](const QString& title) {
    const auto it = samples.find(title);
    return it == samples.end() ? QString() : it->second;
  };
  texts.user = {QStringLiteral("鈴木 花子"), QStringLiteral("1000001"), QStringLiteral("東京都千代田区千代田1-1"),
                QStringLiteral("hanako@example.jp"), QStringLiteral("03-1234-5678"), QStringLiteral("03-1234-5679")};
  const QPicture card = recordCard(store, sheetId, texts, false);
  return cardImage(card, size, width / size.width(), true);
}

QByteArray cardPreviewPng(const Value& properties, int width) {
  constexpr int kPreviewSheet = 3;
  PropertyStore store(kPreviewSheet + 1);
  if (!ApplyCardDesign(store, kPreviewSheet, properties, nullptr)) return {};
  const QImage image = cardPreview(store, kPreviewSheet, width);
  if (image.isNull()) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

}  // namespace qy
