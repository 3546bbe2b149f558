#include "render/Barcode.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace qy {

namespace {

// More than any of the symbologies holds (a QR code at most 2953 bytes):
// longer data is refused before zint spends time on it.
constexpr qsizetype kMaxDataBytes = 4096;
// The shortest bars, in modules, that JAN and Code 128 get in a flat box;
// below it the symbol shrinks to the box's height instead.
constexpr double kMinBarHeight = 10;

struct SymbolDeleter {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

bool isAscii(const QByteArray& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAsciiUpper(QChar c) { return c >= u'A' && c <= u'Z'; }

// A JAN is twelve digits (zint adds the check digit) or thirteen (zint checks
// it). zint would also take shorter EAN-8 data and add-ons after '+', which a
// JAN item does not mean.
bool isJanData(const QString& data) {
  return (data.size() == 12 || data.size() == 13) && std::all_of(data.begin(), data.end(), isAsciiDigit);
}

// The symbol in zint's vector form, or null when zint refuses the data.
// `barHeight` (modules) sets the bars of linear symbols; 0 leaves zint's own.
Symbol encode(int symbology, const QByteArray& utf8, double barHeight) {
  Symbol symbol(ZBarcode_Create());
  if (!symbol) return {};
  symbol->input_mode = UNICODE_MODE;
  symbol->output_options |= BARCODE_QUIET_ZONES;
  switch (symbology) {
    case barcode::kJan: symbol->symbology = utf8.size() == 13 ? BARCODE_EANX_CHK : BARCODE_EANX; break;
    case barcode::kCode128: symbol->symbology = BARCODE_CODE128; break;
    case barcode::kQrCode:
      symbol->symbology = BARCODE_QRCODE;
      symbol->option_1 = 2;  // error correction level M, as printed matter usually has
      // A QR code's text is Latin-1 unless an ECI says otherwise. Left alone,
      // zint writes kanji in Shift JIS without saying so, which readers must
      // guess; ECI 26 says UTF-8, and a reader gets the text back as it was.
      if (!isAscii(utf8)) symbol->eci = 26;
      break;
    case barcode::kJapanPost: symbol->symbology = BARCODE_JAPANPOST; break;
    default: return {};
  }
  if (barHeight > 0) symbol->height = float(barHeight);
  const int result = ZBarcode_Encode_and_Buffer_Vector(
      symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()), 0);
  if (result >= ZINT_ERROR || !symbol->vector || !(symbol->vector->width > 0) || !(symbol->vector->height > 0))
    return {};
  return symbol;
}

// The symbol to draw in `box`. The bars of a linear symbol are lengthened or
// shortened so that the symbol has the box's shape: the height of zint's
// vector grows linearly with the bar height, measured by a second encoding.
Symbol fittedSymbol(int symbology, const QByteArray& utf8, const QRectF& box) {
  Symbol symbol = encode(symbology, utf8, 0);
  if (!symbol || (symbology != barcode::kJan && symbology != barcode::kCode128)) return symbol;
  const double bars = symbol->height;
  const Symbol taller = encode(symbology, utf8, bars * 2);
  if (!taller || !(bars > 0)) return symbol;
  const double perModule = (taller->vector->height - symbol->vector->height) / bars;
  const double wanted = symbol->vector->width * box.height() / box.width();
  const double fitted = bars + (wanted - symbol->vector->height) / perModule;
  if (!(perModule > 0) || !std::isfinite(fitted)) return symbol;
  // zint refuses absurd heights (a hair-thin, very tall box): keep its own.
  if (Symbol resized = encode(symbology, utf8, std::max(fitted, kMinBarHeight))) return resized;
  return symbol;
}

// zint's hexagons have a corner at the top when not rotated.
QPolygonF hexagon(const QPointF& centre, double radius, int rotation) {
  QPolygonF polygon;
  const double start = rotation == 90 || rotation == 270 ? 0 : 90;
  for (int k = 0; k < 6; ++k) {
    const double a = (start + 60 * k) * std::numbers::pi / 180;
    polygon << centre + QPointF(std::cos(a), std::sin(a)) * radius;
  }
  return polygon;
}

}  // namespace

bool drawBarcodeItem(QPainter& painter, const QRectF& box, int symbology, const QString& data, const QColor& colour) {
  if (!(box.width() > 0) || !(box.height() > 0) || !std::isfinite(box.width()) || !std::isfinite(box.height()))
    return false;
  if (symbology == barcode::kJan && !isJanData(data)) return false;
  const QByteArray utf8 = data.toUtf8();
  if (utf8.isEmpty() || utf8.size() > kMaxDataBytes) return false;
  const Symbol symbol = fittedSymbol(symbology, utf8, box);
  if (!symbol) return false;

  const zint_vector& v = *symbol->vector;
  const double scale = std::min(box.width() / v.width, box.height() / v.height);
  const QPointF origin = box.center() - QPointF(v.width, v.height) * scale / 2;
  auto at = [&](double x, double y) { return origin + QPointF(x, y) * scale; };

  painter.save();
  // One path for the bars and modules: filled at once, neighbouring modules
  // show no seams where their smoothed edges meet.
  QPainterPath ink;
  ink.setFillRule(Qt::WindingFill);
  for (const zint_vector_rect* r = v.rectangles; r; r = r->next)
    if (r->colour != 8)  // zint's white is the background
      ink.addRect(QRectF(at(r->x, r->y), QSizeF(r->width, r->height) * scale));
  for (const zint_vector_hexagon* h = v.hexagons; h; h = h->next)
    ink.addPolygon(hexagon(at(h->x, h->y), h->diameter * scale / 2, h->rotation));
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawPath(ink);
  for (const zint_vector_circle* c = v.circles; c; c = c->next) {
    if (c->colour) continue;  // drawn in the background colour: left transparent
    const QPointF centre = at(c->x, c->y);
    if (c->width > 0) {
      // A ring: `diameter` is its inside, the pen is centred on the line.
      const double r = (c->diameter + c->width) * scale / 2;
      painter.setPen(QPen(colour, c->width * scale));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(centre, r, r);
    } else {
      const double r = c->diameter * scale / 2;
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      painter.drawEllipse(centre, r, r);
    }
  }

  // The human-readable text: its position is the baseline, anchored by its
  // alignment; zint suggests a width that the text is squeezed into.
  QFont font(QStringLiteral("Helvetica"));
  font.setStyleHint(QFont::SansSerif);
  painter.setPen(colour);
  for (const zint_vector_string* s = v.strings; s; s = s->next) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(s->text));
    font.setPixelSize(std::max(1, int(std::lround(s->fsize * scale))));
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    if (!(width > 0)) continue;
    const double squeeze = s->width > 0 ? std::min(1.0, s->width * scale / width) : 1.0;
    painter.save();
    painter.setFont(font);
    painter.translate(at(s->x, s->y));
    painter.rotate(s->rotation);
    painter.scale(squeeze, 1);
    const double left = s->halign == 1 ? 0 : s->halign == 2 ? -width : -width / 2;
    painter.drawText(QPointF(left, 0), text);
    painter.restore();
  }
  painter.restore();
  return true;
}

// ---------------------------------------------------------------------------
// The Japan Post customer barcode's data.
//
// The barcode holds 20 characters: the postal code's 7 digits, then the
// address number part (住所表示番号: chome, banchi, go, building and room
// numbers), padded by zint with CC4. A letter takes two of the 20 places
// (a control code and a digit).
//
// Japan Post picks the address number part out of the address after the town
// name (町域名) by these rules:
//   1. Lower-case letters become upper case (we also fold full-width letters,
//      digits and hyphens to their ASCII forms, and read the dashes and the
//      long vowel mark ー that addresses write hyphens with as hyphens; a ー
//      inside a katakana name stands where rule 4 puts a hyphen anyway).
//   2. "&", "/", "・" and "." are removed and what follows closes up.
//   3. Kept are digits, hyphens and single letters; letters in a run of two
//      or more (building names such as "ABCビル") are not kept.
//   4. Whatever else stands before a kept character (kanji, kana, blanks, kanji
//      numerals, runs of letters) becomes one hyphen; 丁目, 番地, 番, 号, の
//      and the like thus separate the numbers. What follows the last kept
//      character is dropped.
//   5. Consecutive hyphens become one; 6. a leading hyphen is removed (we
//      also remove a trailing one, left by a literal hyphen at the end).
// with these further rules:
//   - Kanji numerals before 丁目, 丁, 番地, 番, 号, 地割, 線, の or ノ are
//     numbers and become digits (十一丁目 -> 11, 二十一地割 -> 21).
//   - No hyphen stands before a letter: Japan Post's examples read
//     "5 コーポB604" as "5B604" and "2-B" as "2B".
//   - "F" after a number is a floor, no letter: the examples read
//     "ABCビル2F" as "2".
//   - Past 20 characters the data is cut, even if a hyphen ends it.
//
// Where we depart from them:
//   - We cannot tell the town name without the postal code dictionary, so the
//     rules run over the whole address. Numbers in a town name are taken too
//     (北2条西 gives 2); kanji numerals in names rarely stand before one of
//     the words above, and to keep names like 三ノ輪 and 一の宮 as names, の
//     and ノ count only when a number follows them, and 番町 is a name.
//   - A kanji numeral after の or ノ that follows a number, ending the address
//     or followed by a blank or a kept character, is a number too (番地の四
//     -> -4): the rules above would drop it and lose the number.
//   - When a letter would take places 20 and 21, Japan Post keeps its control
//     code alone in place 20; zint's input cannot say that, so the letter is
//     dropped and place 20 is padding.

namespace {

constexpr int kCustomerDataPlaces = 20;

const QString& kanjiDigits() {
  static const QString digits = QStringLiteral("〇一二三四五六七八九");
  return digits;
}

bool isKanjiNumeral(QChar c) { return kanjiDigits().contains(c) || c == u'十' || c == u'百' || c == u'千'; }

// The digits of a run of kanji numerals: 十一 -> 11, 二百五 -> 205, and digit
// by digit 一〇一 -> 101. Empty when it makes no number.
QString kanjiNumber(QStringView run) {
  const bool positional = std::none_of(run.begin(), run.end(),
                                       [](QChar c) { return c == u'十' || c == u'百' || c == u'千'; });
  if (positional) {
    QString digits;
    for (QChar c : run) digits += QChar(char16_t(u'0' + kanjiDigits().indexOf(c)));
    return digits;
  }
  constexpr qint64 kLimit = qint64(1) << 40;
  qint64 total = 0, pending = -1;
  for (QChar c : run) {
    const qsizetype digit = kanjiDigits().indexOf(c);
    if (digit >= 0) {
      pending = (pending < 0 ? 0 : pending * 10) + digit;
    } else {
      const qint64 unit = c == u'十' ? 10 : c == u'百' ? 100 : 1000;
      total += (pending < 0 ? 1 : pending) * unit;
      pending = -1;
    }
    if (total > kLimit || pending > kLimit) return {};
  }
  return QString::number(total + std::max<qint64>(pending, 0));
}

// Whether the text at `at` is one of the words that make the kanji numerals
// before them a number.
bool numberWordAt(QStringView s, qsizetype at) {
  const QStringView rest = s.mid(at);
  if (rest.isEmpty()) return false;
  for (const char16_t* word : {u"丁", u"地割", u"号", u"線"})
    if (rest.startsWith(QStringView(word))) return true;
  if (rest.startsWith(u'番')) return !rest.mid(1).startsWith(u'町');
  if (rest.startsWith(u'の') || rest.startsWith(u'ノ'))
    return rest.size() > 1 && (isAsciiDigit(rest[1]) || isKanjiNumeral(rest[1]));
  return false;
}

bool isKept(QChar c) { return isAsciiDigit(c) || isAsciiUpper(c) || c == u'-'; }

// Full-width ASCII folded, the dashes and long vowel marks that addresses
// write hyphens with made '-', letters upper case, "&", "/", "・" and "."
// removed.
QString cleanedAddress(const QString& address) {
  QString out;
  out.reserve(address.size());
  for (QChar c : address) {
    char16_t u = c.unicode();
    if (u >= 0xFF01 && u <= 0xFF5E) u = char16_t(u - 0xFEE0);
    if ((u >= 0x2010 && u <= 0x2015) || u == 0x2212 || u == 0x30FC || u == 0xFF70 || u == 0xFE63) u = u'-';
    if (u >= u'a' && u <= u'z') u = char16_t(u - u'a' + u'A');
    if (u == u'&' || u == u'/' || u == u'.' || u == 0x30FB || u == 0xFF65) continue;
    out += QChar(u);
  }
  return out;
}

// The kanji numerals that are numbers, as digits.
QString withKanjiNumbers(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size();) {
    if (!isKanjiNumeral(s[i])) {
      out += s[i++];
      continue;
    }
    qsizetype end = i;
    while (end < s.size() && isKanjiNumeral(s[end])) ++end;
    const QStringView run = QStringView(s).mid(i, end - i);
    bool number = numberWordAt(s, end);
    if (!number && i >= 2 && (s[i - 1] == u'の' || s[i - 1] == u'ノ')) {
      const QChar before = s[i - 2];
      const bool afterNumber = isAsciiDigit(before) || isKanjiNumeral(before) || before == u'目' ||
                               before == u'地' || before == u'番' || before == u'号';
      number = afterNumber && (end == s.size() || s[end].isSpace() || isKept(s[end]));
    }
    const QString digits = number ? kanjiNumber(run) : QString();
    out += digits.isEmpty() ? run.toString() : digits;
    i = end;
  }
  return out;
}

QString addressNumberPart(const QString& address) {
  const QString s = withKanjiNumbers(cleanedAddress(address));
  QString part;
  bool separated = false;  // something not kept stood since the last kept character
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (isAsciiUpper(c)) {
      const bool inRun = (i > 0 && isAsciiUpper(s[i - 1])) || (i + 1 < s.size() && isAsciiUpper(s[i + 1]));
      const bool floor = c == u'F' && i > 0 && isAsciiDigit(s[i - 1]);
      if (inRun || floor) {
        separated = true;
      } else {
        while (part.endsWith(u'-')) part.chop(1);
        part += c;
        separated = false;
      }
    } else if (isAsciiDigit(c) || c == u'-') {
      if ((separated || c == u'-') && !part.endsWith(u'-')) part += u'-';
      if (c != u'-') part += c;
      separated = false;
    } else {
      separated = true;
    }
  }
  while (part.startsWith(u'-')) part.remove(0, 1);
  while (part.endsWith(u'-')) part.chop(1);
  return part;
}

}  // namespace

QString japanPostCustomerData(const QString& postalCode, const QString& address) {
  QString data;
  for (QChar c : cleanedAddress(postalCode)) {
    if (isAsciiDigit(c))
      data += c;
    else if (c != u'-' && c != u'〒' && !c.isSpace())
      return {};
  }
  if (data.size() != 7) return {};
  int places = int(data.size());
  for (QChar c : addressNumberPart(address)) {
    const int width = isAsciiUpper(c) ? 2 : 1;
    if (places + width > kCustomerDataPlaces) break;
    data += c;
    places += width;
  }
  return data;
}

QString barcodeItemData(int symbology, const QString& itemText) {
  if (symbology != barcode::kJapanPost) return itemText;
  qsizetype cut = 0;
  while (cut < itemText.size() && itemText[cut] != u'\t' && itemText[cut] != u'\r' && itemText[cut] != u'\n') ++cut;
  return japanPostCustomerData(itemText.left(cut), itemText.mid(cut + 1));
}

}  // namespace qy
