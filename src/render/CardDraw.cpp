#include "render/CardDraw.h"

#include "engine/Recordset.h"
#include "model/PropertyStore.h"
#include "render/Barcode.h"
#include "render/ColourResolve.h"
#include "render/FontSubstitutes.h"
#include "render/MetafileDc.h"
#include "render/PagePrint.h"
#include "render/RecentlyUsed.h"
#include "render/TextBlockDraw.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QStringEncoder>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qy {

using namespace carditem;

namespace {

// Pictures of card items are small bitmaps; anything bigger than this is a
// damaged or hostile file and is left undrawn.
constexpr qint64 kMaxPicturePixels = qint64(40) << 20;

QColor itemColour(const Value& v) {
  // The colours of designs are RGB values with red in the low byte, or
  // system colours.
  return resolvedColour(quint32(qint64(v.toDouble())));
}

bool isFalse(const Value& v) {
  // A missing value is not "not printable": only an explicit False (or 0).
  if (v.isArray()) return false;
  switch (v.type()) {
    case VarType::Boolean:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Single:
    case VarType::Double: return !v.toBool();
    default: return false;
  }
}

// The font of a text item: the 60 bytes of a LOGFONT (heights in twips, the
// face in the character set's code page) followed by two further bytes.
// Without one, the face of column 24 at 10 points.
QFont makeItemFont(const QByteArray& bytes, const QString& face) {
  registerFontSubstitutes();
  const metafile::Bytes r(bytes);
  QString name;
  double height = -200;
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  if (bytes.size() >= 60) {
    height = r.i32(0);
    weight = r.i32(16);
    italic = r.u8(20);
    underline = r.u8(21);
    strikeOut = r.u8(22);
    QByteArray faceBytes = r.mid(28, 32).toByteArray();
    if (const qsizetype nul = faceBytes.indexOf('\0'); nul >= 0) faceBytes.truncate(nul);
    name = metafile::decodeCharsetText(faceBytes, r.u8(23));
  }
  if (name.isEmpty()) name = face;
  // "@" names the vertical form of a font; columns are laid out by the text
  // block itself.
  if (name.startsWith(u'@')) name.remove(0, 1);
  QFont font(name);
  font.setWeight(QFont::Weight(std::clamp(weight == 0 ? 400 : weight, 100, 900)));
  font.setItalic(italic);
  font.setUnderline(underline);
  font.setStrikeOut(strikeOut);
  double em = std::abs(height);
  if (height > 0) {
    // A positive height is the cell's: the character height is less by the
    // font's internal leading.
    font.setPixelSize(1000);
    const QFontMetricsF m(font, textReferenceDevice());
    const double cell = m.ascent() + m.descent();
    if (cell > 0) em = height * 1000 / cell;
  }
  if (!(em >= 1)) em = 200;
  font.setPixelSize(int(std::lround(std::min(em, 30000.0))));
  // As on the reference device, where texts are measured: the font's engine
  // is found once and kept with it.
  return QFont(font, textReferenceDevice());
}

// A page of labels draws the same few item fonts card after card; making a
// font afresh each time, and finding its engine again, cost as much as a
// text's measuring. The fonts made last are kept by what they are made of.
QFont itemFont(const Value& logFont, const Value& face) {
  const QByteArray bytes = logFont.isArray() && logFont.type() == VarType::Byte ? logFont.byteArray() : QByteArray();
  const QString faceText = face.toText();
  struct Kept {
    QByteArray bytes;
    QString face;
    QFont font;
  };
  thread_local RecentlyUsed<Kept> kept(16);
  return kept
      .get([&](const Kept& k) { return k.bytes == bytes && k.face == faceText; },
           [&] { return Kept{bytes, faceText, makeItemFont(bytes, faceText)}; })
      .font;
}

Qt::PenStyle penStyle(int gdi) {
  switch (gdi) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

Qt::BrushStyle hatchStyle(int gdi) {
  switch (gdi) {
    case 0: return Qt::HorPattern;
    case 1: return Qt::VerPattern;
    case 2: return Qt::FDiagPattern;  // "\\\\"
    case 3: return Qt::BDiagPattern;  // "////"
    case 4: return Qt::CrossPattern;
    default: return Qt::DiagCrossPattern;
  }
}

QImage decodeBitmapFile(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPicturePixels) return {};
  return reader.read();
}

}  // namespace

QByteArray logFontBytes(int heightTwips, const QString& face, bool bold, bool italic) {
  QByteArray b(62, '\0');
  const auto put32 = [&](int at, qint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((quint32(v) >> (8 * i)) & 0xFF);
  };
  put32(0, heightTwips);
  put32(16, bold ? 700 : 400);
  b[20] = italic ? 1 : 0;
  b[23] = char(128);  // the Japanese character set
  QStringEncoder sjis("Shift_JIS");
  const QByteArray name = sjis.encode(face);
  for (int i = 0; i < qMin(31, int(name.size())); ++i) b[28 + i] = name[i];
  return b;
}

double screenTwipsPerPixel() {
  static const double twips = [] {
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96;
    return dpi > 0 ? 1440 / dpi : 15;
  }();
  return twips;
}

QSizeF cardSize(const PropertyStore& store, int sheetId) {
  const Value size = store.Init(cardprop::kCardSize, sheetId);
  if (!size.isArray() || size.dimensions() != 1) return {};
  const double w = size.at(1).toDouble(), h = size.at(2).toDouble();
  if (!(w > 0) || !(h > 0) || w > 1e6 || h > 1e6) return {};
  return {w, h};
}

CardRenderer::CardRenderer(const PropertyStore& store, int sheetId, CardTexts texts, bool printableOnly)
    : m_items(store.Init(cardprop::kItems, sheetId)),
      m_map(store.Init(cardprop::kPlaceholders, sheetId)),
      m_texts(std::move(texts)),
      m_printableOnly(printableOnly) {
  // Without a record every field's text is empty.
  if (!m_texts.fieldText) m_texts.fieldText = [](const QString&) { return QString(); };
  if (m_items.isArray() && m_items.dimensions() == 2 && m_items.lowerBound(0) <= kKind &&
      m_items.upperBound(0) >= kFit) {
    m_next = store.Init(cardprop::kFirstItem, sheetId).toInt();
    if (!hasItem(m_next)) m_next = 0;
    m_drawn.resize(size_t(m_items.upperBound(1) - m_items.lowerBound(1) + 1));
  }
}

const Value& CardRenderer::column(int c, int item) const {
  static const Value none;
  const ValueArray& a = m_items.array();
  const qsizetype k = a.elementType == VarType::Byte ? -1 : a.flatIndex({c, item});
  if (k < 0) return none;
  for (const auto& [at, v] : m_changes)
    if (at == k) return v;
  return a.items[size_t(k)];
}

bool CardRenderer::hasItem(int item) const {
  return item >= 1 && item >= m_items.lowerBound(1) && item <= m_items.upperBound(1);
}

void CardRenderer::setColumn(int c, int item, const Value& v) {
  if (const Value& now = column(c, item); now.looseEquals(v) && now.type() == v.type()) return;
  const ValueArray& a = m_items.array();
  const qsizetype k = a.elementType == VarType::Byte ? -1 : a.flatIndex({c, item});
  if (k < 0) return;
  // A typed table converts what is written to its type; written into a
  // scratch table of that type, the value reads back as the table would
  // give it.
  Value element = v;
  if (a.elementType != VarType::Variant) {
    ValueArray scratch;
    scratch.elementType = a.elementType;
    scratch.bounds = {ArrayBound{1, 0}};
    scratch.items.resize(1);
    Value one = Value::array(std::move(scratch));
    if (!one.setAt(0, v)) return;
    element = one.at(0);
  }
  for (auto& [at, kept] : m_changes)
    if (at == k) {
      kept = std::move(element);
      return;
    }
  m_changes.emplace_back(k, std::move(element));
}

void CardRenderer::keepItems(PropertyStore& store, int sheetId) {
  m_next = 0;
  if (m_changes.empty()) return;
  Value table = store.Init(cardprop::kItems, sheetId);
  // Edited while the card was drawn (the card pane draws in time slices):
  // the table as drawn replaces it, as a whole table drawn and written back
  // would.
  if (!table.isArray() || &table.array() != &m_items.array()) table = m_items;
  // The changed cells go into the sheet's own table when nothing else holds
  // it, rather than into a copy of it.
  m_items = Value();
  store.letInit(cardprop::kItems, sheetId, Value());
  ValueArray& a = table.arrayMut();
  for (auto& [at, v] : m_changes) a.items[size_t(at)] = std::move(v);
  m_changes.clear();
  store.letInit(cardprop::kItems, sheetId, table);
}

QRectF CardRenderer::box(int item) const {
  return {column(kLeft, item).toDouble(), column(kTop, item).toDouble(), column(kWidth, item).toDouble(),
          column(kHeight, item).toDouble()};
}

void CardRenderer::setBox(int item, const QRectF& b) {
  setColumn(kLeft, item, Value::dbl(std::round(b.left())));
  setColumn(kTop, item, Value::dbl(std::round(b.top())));
  setColumn(kWidth, item, Value::dbl(std::round(b.width())));
  setColumn(kHeight, item, Value::dbl(std::round(b.height())));
}

void CardRenderer::attach(int item) {
  const int to = column(kAttachedTo, item).toInt();
  if (to == item || !hasItem(to)) return;
  const QRectF a = box(to);
  const double gap = column(kAttachGap, item).toDouble();
  QRectF b = box(item);
  switch (column(kAttachMode, item).toInt()) {
    case kAttachBelow: b.moveTo(a.left(), a.top() + a.height() + gap); break;
    case kAttachRight: b.moveTo(a.left() + a.width() + gap, a.top()); break;
    case kAttachLeft: b.moveTo(a.left() - gap - b.width(), a.top()); break;
    default: return;
  }
  setBox(item, b);
}

void CardRenderer::drawNext(QPainter& painter) {
  if (m_next == 0) return;
  const int item = m_next;
  const int first = m_items.lowerBound(1);
  m_drawn[size_t(item - first)] = true;
  const int next = column(kNext, item).toInt();
  m_next = hasItem(next) && !m_drawn[size_t(next - first)] ? next : 0;
  if (m_printableOnly && isFalse(column(kPrintable, item))) return;
  attach(item);
  painter.save();
  switch (column(kKind, item).toInt()) {
    case kShapeItem: drawShape(painter, item); break;
    case kPictureItem: drawPicture(painter, item); break;
    case kTextItem: drawText(painter, item); break;
    case kBarcodeItem: drawBarcode(painter, item); break;
    default: break;
  }
  painter.restore();
}

void CardRenderer::drawAll(QPainter& painter) {
  while (!atEnd()) drawNext(painter);
}

void CardRenderer::clipUnlessInside(QPainter& painter, const std::optional<QRectF>& ink) const {
  if (m_card.isNull() || (ink && m_card.contains(*ink))) return;
  painter.setClipRect(m_card, Qt::IntersectClip);
}

namespace {

// The pen of a text in `colour`, as painter.setPen(colour) makes it. A page
// of labels draws text after text in the same colour: the pen made last is
// kept rather than made afresh for each.
const QPen& textPen(const QColor& colour) {
  thread_local QPen pen{QColor(Qt::black)};
  if (pen.color() != colour) pen = QPen(colour.isValid() ? colour : QColor(Qt::black));
  return pen;
}

// Two device pixels of the page, in twips: a pixel wide pen and a pixel's
// antialiasing.
double pixelMargin(const QPainter& painter) {
  const double scale = std::sqrt(std::abs(painter.combinedTransform().determinant()));
  return scale > 0 ? 2 / scale : std::numeric_limits<double>::infinity();
}

// Where a text block's ink may reach, when that can be told. Written in
// lines, a line is never wider than the box (only a character that does not
// fit is left out), and lines follow one another down from its top while
// they end less than a unit below it, the first always; the glyphs keep to
// their cells but for accents and overhangs a fraction of their size beyond
// them, and characters spaced closer than their width reach beyond their
// advance. Tabs move the text on by tab stops of their own and columns turn
// characters: of those no such bound is kept.
std::optional<QRectF> textInk(const QPainter& painter, const QString& text, const QFont& font, const QRectF& box,
                              int direction, double lineGap, double extra) {
  if (text.isEmpty()) return box;
  if (direction == textblock::kVertical || lineGap < 0 || !(box.width() >= 0) || !(box.height() >= 0) ||
      text.contains(u'\t'))
    return std::nullopt;
  const double pitch = QFontMetricsF(font, textReferenceDevice()).height();
  const double em = font.pixelSize() > 0 ? font.pixelSize() : pitch;
  const double m = em / 2 + pixelMargin(painter);
  const double side = m + std::max(0.0, -extra);
  return QRectF(QPointF(box.left() - side, box.top() - m),
                QPointF(box.right() + side, std::max(box.bottom() + 1, box.top() + pitch) + m));
}

}  // namespace

void CardRenderer::drawShape(QPainter& painter, int item) {
  const QRectF b = box(item);
  const int style = column(kPenStyle, item).toInt();
  const double penWidth = std::max(0.0, column(kPenWidth, item).toDouble());
  QPen pen(itemColour(column(kColour, item)), penWidth, penStyle(style));
  painter.setPen(pen);
  // The pen reaches half its width beyond the outline, and a line's square
  // caps beyond its ends; a pen of no width is a device pixel wide.
  if (!m_card.isNull()) {
    const double m = penWidth + pixelMargin(painter);
    clipUnlessInside(painter, b.normalized().adjusted(-m, -m, m, m));
  }
  const int brush = column(kBrush, item).toInt();
  const QColor fill = itemColour(column(kBrushColour, item));
  if (brush == 0)
    painter.setBrush(fill);
  else if (brush >= 2 && brush <= 7)
    painter.setBrush(QBrush(fill, hatchStyle(brush - 2)));
  else
    painter.setBrush(Qt::NoBrush);
  // The box's right and bottom edges are outside it, as the shapes of the
  // designs' platform draw them.
  const QRectF inner(b.left() + 1, b.top() + 1, b.width() - 1, b.height() - 1);
  switch (column(kShape, item).toInt()) {
    case 1: painter.drawRect(inner); break;
    case 2: painter.drawEllipse(inner); break;
    case 3: painter.drawRoundedRect(inner, 227.0 / 2, 227.0 / 2); break;
    case 4: painter.drawLine(b.topLeft(), b.bottomRight()); break;
    default: break;
  }
}

void CardRenderer::drawPicture(QPainter& painter, int item) {
  const Value data = column(kPicture, item);
  if (!data.isArray() || data.type() != VarType::Byte || data.byteArray().isEmpty()) return;
  const QImage image = decodeBitmapFile(data.byteArray());
  if (image.isNull()) return;
  clipUnlessInside(painter);
  const double tpp = screenTwipsPerPixel();
  const QRectF b = box(item);
  const QSizeF natural(image.width() * tpp, image.height() * tpp);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  switch (column(kPlacement, item).toInt()) {
    case 0: {
      // One picture pixel to a screen pixel, the top-left part that fits.
      const QRectF source = QRectF(0, 0, b.width() / tpp, b.height() / tpp) & QRectF(image.rect());
      painter.drawImage(QRectF(b.topLeft(), source.size() * tpp), image, source);
      break;
    }
    case 1: painter.drawImage(b, image); break;
    case 2:
      setColumn(kWidth, item, Value::dbl(std::round(natural.width())));
      setColumn(kHeight, item, Value::dbl(std::round(natural.height())));
      painter.drawImage(QRectF(b.topLeft(), natural), image);
      break;
    case 3: {
      const double factor = std::min(b.width() / natural.width(), b.height() / natural.height());
      painter.drawImage(QRectF(b.topLeft(), factor < 1 ? natural * factor : natural), image);
      break;
    }
    default: break;
  }
}

QString CardRenderer::itemText(int item) const {
  const QString expanded = PlaceholderExpand(column(kText, item).toText(), m_map, m_texts.fieldText, m_texts.user);
  CardTextSteps steps;
  steps.part = column(kPart, item).toInt();
  steps.separator = column(kSeparator, item).toInt();
  steps.format = column(kFormat, item).toText();
  const Value conversion = column(kConversion, item);
  bool numeric = false;
  const int code = conversion.toInt(&numeric);
  if (numeric && !conversion.toText().isEmpty()) steps.conversion = code;
  return cardTextSteps(expanded, steps);
}

void CardRenderer::drawText(QPainter& painter, int item) {
  const QString text = itemText(item);
  const QFont font = itemFont(column(kLogFont, item), column(kFace, item));
  const int flags = column(kAlign, item).toInt() & (textblock::kCentre | textblock::kEnd | textblock::kEndAfterFirst);
  const int direction = column(kDirection, item).toInt();
  const double gap = column(kLineGap, item).toDouble();
  const double extra = column(kCharExtra, item).toDouble();
  const bool fit = column(kFit, item).toBool();
  // Sized to its text, the block breaks its lines twice: the widths the
  // first time measured serve the second.
  TextWidths widths;
  if (column(kAutoSize, item).toBool()) {
    const QRectF used = TextBlockDraw(nullptr, font, textReferenceDevice(), text, box(item),
                                      flags | textblock::kMeasureOnly, direction, gap, extra, fit, &widths);
    setBox(item, used);
    if (column(kAttachMode, item).toInt() == kAttachRight) attach(item);
  }
  painter.setPen(textPen(itemColour(column(kColour, item))));
  const QRectF b = box(item);
  if (!m_card.isNull()) clipUnlessInside(painter, textInk(painter, text, font, b, direction, gap, extra));
  TextBlockDraw(&painter, font, textReferenceDevice(), text, b, flags, direction, gap, extra, fit, &widths);
}

void CardRenderer::drawBarcode(QPainter& painter, int item) {
  const int symbology = column(kSymbology, item).toInt();
  clipUnlessInside(painter);
  drawBarcodeItem(painter, box(item), symbology, barcodeItemData(symbology, itemText(item)),
                  itemColour(column(kColour, item)));
}

namespace {

void setCardFrame(QPicture& picture, const PropertyStore& store, int sheetId) {
  const QSizeF size = cardSize(store, sheetId);
  picture.setBoundingRect(QRect(0, 0, int(std::ceil(size.width())), int(std::ceil(size.height()))));
}

// The whole card on a painter in twips, from the state a fresh painter has,
// so that a card drawn on a page that was drawn on before comes out as a
// card recorded on its own.
void renderCard(QPainter& painter, PropertyStore& store, int sheetId, const CardTexts& texts, bool printableOnly,
                const QRectF& clip = QRectF()) {
  CardRenderer renderer(store, sheetId, texts, printableOnly);
  renderer.clipTo(clip);
  painter.setPen(QPen());
  painter.setBrush(Qt::NoBrush);
  painter.setOpacity(1);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.drawAll(painter);
  // The items as drawn go back to the sheet (auto size, attachment), as the
  // designer shows them.
  renderer.keepItems(store, sheetId);
}

// Twips of a card of `size` onto `target` (the painter's own units),
// clipped to it when `clip`.
void mapCard(QPainter& painter, const QSizeF& size, const QRectF& target, bool clip) {
  if (clip) painter.setClipRect(target, Qt::IntersectClip);
  painter.translate(target.topLeft());
  painter.scale(target.width() / size.width(), target.height() / size.height());
}

}  // namespace

QPicture recordCard(PropertyStore& store, int sheetId, const CardTexts& texts, bool printableOnly) {
  QPicture picture;
  {
    QPainter painter(&picture);
    renderCard(painter, store, sheetId, texts, printableOnly);
  }
  setCardFrame(picture, store, sheetId);
  return picture;
}

void drawCard(QPainter& painter, PropertyStore& store, int sheetId, const CardTexts& texts, const QSizeF& size,
              const QRectF& target) {
  if (size.isEmpty() || target.isEmpty()) return;
  painter.save();
  mapCard(painter, size, target, false);
  renderCard(painter, store, sheetId, texts, true, QRectF(QPointF(0, 0), size));
  painter.restore();
}

void playCard(QPainter& painter, const QPicture& card, const QSizeF& size, const QRectF& target) {
  if (size.isEmpty() || target.isEmpty()) return;
  painter.save();
  mapCard(painter, size, target, true);
  // A picture plays scaled by the device's resolution over its own; the
  // card is already scaled to the target.
  if (const QPaintDevice* device = painter.device(); device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0)
    painter.scale(double(card.logicalDpiX()) / device->logicalDpiX(), double(card.logicalDpiY()) / device->logicalDpiY());
  painter.drawPicture(QPointF(0, 0), card);
  painter.restore();
}

void showCard(QPainter& painter, const QPicture& card, const QSizeF& size, const QRectF& target, bool hatched) {
  painter.save();
  painter.fillRect(target, Qt::white);
  playCard(painter, card, size, target);
  if (hatched) painter.fillRect(target, QBrush(Qt::black, Qt::BDiagPattern));
  painter.restore();
}

QPointF printPosition(const PropertyStore& store, int sheetId) {
  const Value position = store.Init(cardprop::kPrintPosition, sheetId);
  return position.isArray() ? QPointF(position.at(1).toDouble(), position.at(2).toDouble()) : QPointF();
}

void printCard(QPainter& painter, PropertyStore& store, int sheetId, const CardTexts& texts,
               const QPointF& printerOrigin) {
  const QSizeF size = cardSize(store, sheetId);
  PaperGeometry paper;
  paper.printerOrigin = printerOrigin;
  const PageMapping mapping = printerPage(painter, paper);
  if (size.isEmpty() || !mapping.valid()) return;
  drawCard(painter, store, sheetId, texts, size, mapping.map(printPosition(store, sheetId), size));
}

CardTexts currentRecordTexts(const std::shared_ptr<Recordset>& rs, const FieldTable& fields,
                             const PropertyStore& settings) {
  CardTexts texts;
  texts.user = userTexts(settings);
  if (rs && rs->isOpen() && !rs->isBOF() && !rs->isEOF() && rs->editMode() != EditMode::Add) {
    const FieldTextReader read = recordFieldTexts(*rs, fields);
    // The reader holds on to the record set while the card is drawn.
    texts.fieldText = [rs, read](const QString& title) { return read(title); };
  }
  return texts;
}

void finishCard(QPicture& picture, CardRenderer& renderer, PropertyStore& store, int sheetId) {
  setCardFrame(picture, store, sheetId);
  renderer.keepItems(store, sheetId);
}

namespace {

void paintExport(QPainter& painter, const QPicture& card, const QSizeF& size, const QRectF& target, bool border) {
  showCard(painter, card, size, target, false);
  if (border) {
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(target.adjusted(0, 0, -1, -1));
  }
}

}  // namespace

QImage cardImage(const QPicture& card, const QSizeF& size, double scale, bool border) {
  const QSize pixels(std::max(1, int(std::lround(size.width() * scale))),
                     std::max(1, int(std::lround(size.height() * scale))));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  const int dotsPerMeter = int(std::lround(scale * 1440 / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  paintExport(painter, card, size, QRectF(QPointF(0, 0), QSizeF(pixels)), border);
  return image;
}

QByteArray cardSvg(const QPicture& card, const QSizeF& size, bool border) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  // One SVG unit a twip: the generator's resolution is 1440 dots an inch.
  svg.setResolution(1440);
  svg.setSize(size.toSize());
  svg.setViewBox(QRectF(QPointF(0, 0), size));
  QPainter painter(&svg);
  paintExport(painter, card, size, QRectF(QPointF(0, 0), size), border);
  painter.end();
  return bytes;
}

}  // namespace qy
