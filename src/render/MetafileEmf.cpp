// Enhanced metafiles: 32-bit records, each a type and a size in bytes,
// coordinates in 32 bits (16 in the records named so), bitmaps found by
// offsets from the start of their record.
#include "render/MetafileDc.h"

#include <QPicture>

#include <uemf.h>

#include <unordered_map>

namespace qy::metafile {

namespace {

// Read at offset 40 of the header record; a file without it is refused.
constexpr quint32 kSignature = 0x464D4520;  // " EMF"
// Caps the object table; store refuses new indices past it.
constexpr size_t kMaxObjects = 65536;

QPointF pointL(Bytes r, qsizetype at) { return QPointF(r.i32(at), r.i32(at + 4)); }
QRectF rectL(Bytes r, qsizetype at) { return QRectF(pointL(r, at), pointL(r, at + 8)); }

// Pairs of 16-bit (4 bytes) or 32-bit (8 bytes) values; a count of zero or less, or one that does
// not fit, gives no points at all. Checking count against size / element size first keeps count *
// size from overflowing.
QPolygonF points(Bytes r, qsizetype at, qsizetype count, bool small) {
  QPolygonF out;
  const qsizetype size = small ? 4 : 8;
  if (count <= 0 || count > r.size() / size || !r.has(at, count * size)) return out;
  out.reserve(count);
  for (qsizetype i = 0; i < count; ++i) {
    const qsizetype p = at + i * size;
    out.append(small ? QPointF(r.i16(p), r.i16(p + 2)) : pointL(r, p));
  }
  return out;
}

// The polygons of a poly-poly record: counts, then all the points.
QList<QPolygonF> polyPoly(Bytes r, bool small) {
  // Polygon counts start at 32 and the points follow them: with counts 3 and 4 of 32-bit points
  // the first polygon starts at 40 and the second at 64. The first polygon that passes the
  // declared total or does not fit ends the list; those before it are kept.
  const quint32 count = r.u32(24);
  const quint32 total = r.u32(28);
  QList<QPolygonF> out;
  if (count > quint32(r.size() / 4) || !r.has(32, qsizetype(count) * 4)) return out;
  qsizetype at = 32 + qsizetype(count) * 4;
  quint64 used = 0;
  for (quint32 i = 0; i < count; ++i) {
    const quint32 n = r.u32(32 + 4 * qsizetype(i));
    used += n;
    if (used > total) break;
    const QPolygonF p = points(r, at, n, small);
    if (p.size() != qsizetype(n)) break;
    out.append(p);
    at += qsizetype(n) * (small ? 4 : 8);
  }
  return out;
}

// Six floats in the order m11, m12, m21, m22, dx, dy.
QTransform xform(Bytes r, qsizetype at) {
  return QTransform(r.f32(at), r.f32(at + 4), r.f32(at + 8), r.f32(at + 12), r.f32(at + 16), r.f32(at + 20));
}

// Callers refuse a transform with an element Dc::usable rejects, or one that cannot be inverted,
// and keep the transform they had.
bool usableTransform(const QTransform& t) {
  for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
    if (!Dc::usable(v)) return false;
  return t.isInvertible();
}

// Region data: a header of 32 bytes, then rectangles in device units.
std::optional<QPainterPath> regionData(Bytes data) {
  // The header size at 0 says where the rectangles start and the count at 8 how many; each is 16
  // bytes, so a 32-byte header with 2 rectangles needs bytes 32 to 63. Winding fill makes
  // overlapping rectangles one area.
  const quint32 header = data.u32(0);
  const quint32 count = data.u32(8);
  if (header < 32 || !data.has(header, qsizetype(count) * 16) || count > quint32(data.size() / 16)) return std::nullopt;
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (quint32 i = 0; i < count; ++i) path.addRect(rectL(data, header + qsizetype(i) * 16).normalized());
  return path;
}

// Walks the records of one file, keeping that file's object table and pixel budget, and turns each
// record into calls on the Dc or changes to its state.
class EmfPlayer {
 public:
  EmfPlayer(Bytes file, Dc& dc) : file_(file), dc_(dc) {}

  void play() {
    // Starting at 0 sends the header record through record() too, where its type matches no case.
    qsizetype at = 0;
    while (file_.has(at, 8)) {
      const quint32 type = file_.u32(at);
      const quint32 size = file_.u32(at + 4);
      // The EOF record, or a size below 8 or past the end of the file, ends playback; what was
      // played before stays drawn.
      if (size < 8 || size > quint64(file_.size() - at)) break;  // damaged: stop here
      if (type == U_EMR_EOF) break;
      record(type, file_.mid(at, size));
      at += size;
    }
  }

 private:
  void record(quint32 type, Bytes r);
  void select(quint32 index);
  const GdiObject* object(quint32 index) const {
    const auto it = objects_.find(index);
    return it == objects_.end() ? nullptr : &it->second;
  }
  void store(quint32 index, GdiObject object) {
    // Index 0 and indices with the stock bit are never stored; once the table holds kMaxObjects,
    // existing indices can still be replaced but new ones are dropped.
    if (index == 0 || (index & 0x80000000u)) return;
    if (objects_.size() >= kMaxObjects && !objects_.count(index)) return;
    objects_[index] = std::move(object);
  }
  // The bitmap of a record from its four offset/size fields.
  QImage bitmap(Bytes r, qsizetype fields, int usage) {
    // The offsets count from the start of the record; a zero-sized header or either part outside
    // the record gives a null image.
    const quint32 offInfo = r.u32(fields), sizeInfo = r.u32(fields + 4);
    const quint32 offBits = r.u32(fields + 8), sizeBits = r.u32(fields + 12);
    if (sizeInfo == 0 || !r.has(offInfo, sizeInfo) || !r.has(offBits, sizeBits)) return {};
    return decodeDib(r.mid(offInfo, sizeInfo), r.mid(offBits, sizeBits), usage, dc_.state().palette, budget_);
  }
  bool bitmapBottomUp(Bytes r, qsizetype fields) const {
    // A core header or a positive height means the rows run bottom-up; an offset outside the
    // record reads as zeros and counts as top-down.
    const Bytes info = r.from(r.u32(fields));
    return info.u32(0) == 12 || info.i32(8) > 0;
  }
  void text(Bytes r, bool wide);
  // 32-bit pixels with their alpha as they stand (the general decoder
  // drops it).
  QImage alphaBitmap(Bytes r, qsizetype fields);

  Bytes file_;
  Dc& dc_;
  std::unordered_map<quint32, GdiObject> objects_;
  PixelBudget budget_;
};

void EmfPlayer::select(quint32 index) {
  DcState& s = dc_.state();
  // Stock objects carry the high bit and set fixed pens, brushes and fonts; numbers not listed
  // change nothing.
  if (index & 0x80000000u) {
    // The stock objects.
    switch (index & 0x7FFFFFFFu) {
      case 0: s.brush = Brush{0, Qt::white, 0, {}}; break;
      case 1: s.brush = Brush{0, QColor(0xC0, 0xC0, 0xC0), 0, {}}; break;
      case 2: s.brush = Brush{0, QColor(0x80, 0x80, 0x80), 0, {}}; break;
      case 3: s.brush = Brush{0, QColor(0x40, 0x40, 0x40), 0, {}}; break;
      case 4: s.brush = Brush{0, Qt::black, 0, {}}; break;
      case 5: s.brush = Brush{1, Qt::white, 0, {}}; break;
      case 6: s.pen = Pen{0, 0, Qt::white, {}}; break;
      case 7: s.pen = Pen{0, 0, Qt::black, {}}; break;
      case 8: s.pen = Pen{5, 0, Qt::black, {}}; break;
      case 10:
      case 11:
      case 12:
      case 13:
      case 14:
      case 16:
      case 17: s.font = Font(); break;
      case 15: s.palette.clear(); break;
      case 18: s.brush = Brush{0, Qt::white, 0, {}}; break;
      case 19: s.pen = Pen{0, 0, Qt::black, {}}; break;
      default: break;
    }
    return;
  }
  // The state takes a copy, so deleting the object later leaves the selection as it is; palettes
  // and other kinds are not selected here.
  const GdiObject* o = object(index);
  if (!o) return;
  switch (o->kind) {
    case GdiObject::kPen: s.pen = o->pen; break;
    case GdiObject::kBrush: s.brush = o->brush; break;
    case GdiObject::kFont: s.font = o->font; break;
    default: break;
  }
}

void EmfPlayer::text(Bytes r, bool wide) {
  // Reference at 36, character count at 44, string offset from the record start at 48, options at
  // 52, then the rectangle at 56 unless ETO_NO_RECT, which moves the advance offset from 72 to 56.
  const QPointF reference = pointL(r, 36);
  const quint32 chars = r.u32(44);
  const quint32 offString = r.u32(48);
  const unsigned options = r.u32(52);
  if (options & U_ETO_GLYPH_INDEX) return;  // glyphs of a font file we do not have
  std::optional<QRectF> box;
  qsizetype dxField = 56;
  if (!(options & U_ETO_NO_RECT)) {
    box = rectL(r, 56);
    dxField = 72;
  }
  const quint32 unit = wide ? 2 : 1;
  // The count is bounded by the record size before it is multiplied.
  if (chars == 0 || chars > quint32(r.size()) || !r.has(offString, qsizetype(chars) * unit)) return;
  const Bytes string = r.mid(offString, qsizetype(chars) * unit);
  // One advance per character (with ETO_PDY a pair, x then y).
  const quint32 offDx = r.u32(dxField);
  const int step = (options & U_ETO_PDY) ? 8 : 4;
  // Advances count only when the whole array lies in the record; otherwise they are cleared below
  // and the Dc places the text itself.
  const bool placed = offDx != 0 && r.has(offDx, qsizetype(chars) * step);
  auto dx = [&](qsizetype i) { return double(r.i32(offDx + i * step)); };

  QStringList pieces;
  QList<double> advances;
  if (wide) {
    for (qsizetype i = 0; i < chars; ++i) {
      QString piece(QChar(string.u16(2 * i)));
      double advance = placed ? dx(i) : 0;
      // A surrogate pair makes one piece whose advance is the sum of both: dx 10 and 0 give 10.
      if (piece[0].isHighSurrogate() && i + 1 < chars && QChar(string.u16(2 * i + 2)).isLowSurrogate()) {
        piece.append(QChar(string.u16(2 * i + 2)));
        if (placed) advance += dx(i + 1);
        ++i;
      }
      pieces.append(piece);
      advances.append(advance);
    }
  } else {
    const int charset = dc_.state().font.charset;
    qsizetype byte = 0;
    // Pieces follow the current font's charset; byte tracks the position in the per-byte advances,
    // so a two-byte Shift JIS character with dx 12 and 0 advances 12.
    for (const QByteArray& piece : splitCharsetText(string.toByteArray(), charset)) {
      pieces.append(decodeCharsetText(piece, charset));
      double advance = 0;
      for (qsizetype k = 0; placed && k < piece.size(); ++k) advance += dx(byte + k);
      advances.append(advance);
      byte += piece.size();
    }
  }
  if (!placed) advances.clear();
  dc_.text(reference, pieces, advances, options, box);
}

QImage EmfPlayer::alphaBitmap(Bytes r, qsizetype fields) {
  const Bytes info = r.mid(r.u32(fields), r.u32(fields + 4));
  const Bytes bits = r.mid(r.u32(fields + 8), r.u32(fields + 12));
  const qint64 width = info.i32(4), height = info.i32(8);
  // Only uncompressed 32-bit bitmaps with a header of at least 40 bytes and every row present;
  // offsets outside the record give empty bytes whose zero header fails here. The pixels are
  // charged to the same budget.
  if (info.u32(0) < 40 || info.u16(14) != 32 || info.u32(16) != 0 || width <= 0 || height == 0 || width > 32768 ||
      std::abs(height) > 32768 || !bits.has(0, width * 4 * std::abs(height)) ||
      width * std::abs(height) > budget_.remaining)
    return {};
  budget_.remaining -= width * std::abs(height);
  QImage image(int(width), int(std::abs(height)), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  for (int y = 0; y < image.height(); ++y) {
    // A positive height stores the bottom row first, so image row y takes source row height - 1 -
    // y.
    const int row = height > 0 ? image.height() - 1 - y : y;
    std::memcpy(image.scanLine(y), bits.data() + qsizetype(row) * width * 4, size_t(width) * 4);
  }
  return image;
}

void EmfPlayer::record(quint32 type, Bytes r) {
  // Fields begin at offset 8, after type and size; the poly records keep their point count at 24
  // and points at 28.
  DcState& s = dc_.state();
  switch (type) {
    case U_EMR_POLYBEZIER: dc_.polyBezier(points(r, 28, r.u32(24), false), false); break;
    case U_EMR_POLYBEZIER16: dc_.polyBezier(points(r, 28, r.u32(24), true), false); break;
    case U_EMR_POLYBEZIERTO: dc_.polyBezier(points(r, 28, r.u32(24), false), true); break;
    case U_EMR_POLYBEZIERTO16: dc_.polyBezier(points(r, 28, r.u32(24), true), true); break;
    case U_EMR_POLYGON: dc_.polygon(points(r, 28, r.u32(24), false)); break;
    case U_EMR_POLYGON16: dc_.polygon(points(r, 28, r.u32(24), true)); break;
    case U_EMR_POLYLINE: dc_.polyline(points(r, 28, r.u32(24), false)); break;
    case U_EMR_POLYLINE16: dc_.polyline(points(r, 28, r.u32(24), true)); break;
    case U_EMR_POLYLINETO: dc_.polylineTo(points(r, 28, r.u32(24), false)); break;
    case U_EMR_POLYLINETO16: dc_.polylineTo(points(r, 28, r.u32(24), true)); break;
    case U_EMR_POLYPOLYLINE: dc_.polyPolyline(polyPoly(r, false)); break;
    case U_EMR_POLYPOLYLINE16: dc_.polyPolyline(polyPoly(r, true)); break;
    case U_EMR_POLYPOLYGON: dc_.polyPolygon(polyPoly(r, false)); break;
    case U_EMR_POLYPOLYGON16: dc_.polyPolygon(polyPoly(r, true)); break;
    case U_EMR_POLYDRAW:
    case U_EMR_POLYDRAW16: {
      const bool small = type == U_EMR_POLYDRAW16;
      const quint32 count = r.u32(24);
      const QPolygonF p = points(r, 28, count, small);
      // One type byte per point follows the points; both must be wholly present or the record is
      // skipped.
      const qsizetype typesAt = 28 + p.size() * (small ? 4 : 8);
      if (p.size() == qsizetype(count) && r.has(typesAt, count)) dc_.polyDraw(p, r.mid(typesAt, count).toByteArray());
      break;
    }
    case U_EMR_SETWINDOWEXTEX: s.winExt = pointL(r, 8); break;
    case U_EMR_SETWINDOWORGEX: s.winOrg = pointL(r, 8); break;
    case U_EMR_SETVIEWPORTEXTEX: s.vpExt = pointL(r, 8); break;
    case U_EMR_SETVIEWPORTORGEX: s.vpOrg = pointL(r, 8); break;
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX: {
      // Each axis is multiplied by num / denom: (100, 100) with 1/2 and 3/1 becomes (50, 300); a
      // zero denominator leaves the extent as it was.
      QPointF& ext = type == U_EMR_SCALEWINDOWEXTEX ? s.winExt : s.vpExt;
      const qint32 xNum = r.i32(8), xDenom = r.i32(12), yNum = r.i32(16), yDenom = r.i32(20);
      if (xDenom != 0 && yDenom != 0) ext = QPointF(ext.x() * xNum / xDenom, ext.y() * yNum / yDenom);
      break;
    }
    case U_EMR_SETPIXELV: dc_.setPixel(pointL(r, 8), colorRef(r.u32(16), s.palette)); break;
    case U_EMR_SETMAPMODE: s.mapMode = int(r.u32(8)); break;
    case U_EMR_SETBKMODE: s.bkMode = int(r.u32(8)); break;
    case U_EMR_SETPOLYFILLMODE: s.polyFill = int(r.u32(8)); break;
    case U_EMR_SETROP2: s.rop2 = int(r.u32(8)); break;
    case U_EMR_SETTEXTALIGN: s.textAlign = r.u32(8); break;
    case U_EMR_SETTEXTCOLOR: s.textColor = colorRef(r.u32(8), s.palette); break;
    case U_EMR_SETBKCOLOR: s.bkColor = colorRef(r.u32(8), s.palette); break;
    case U_EMR_OFFSETCLIPRGN: dc_.offsetClip(pointL(r, 8)); break;
    case U_EMR_MOVETOEX: dc_.moveTo(pointL(r, 8)); break;
    case U_EMR_EXCLUDECLIPRECT: dc_.excludeClip(rectL(r, 8)); break;
    case U_EMR_INTERSECTCLIPRECT: dc_.intersectClip(rectL(r, 8)); break;
    case U_EMR_SAVEDC: dc_.save(); break;
    case U_EMR_RESTOREDC: dc_.restore(r.i32(8)); break;
    case U_EMR_SETWORLDTRANSFORM:
      if (const QTransform t = xform(r, 8); usableTransform(t)) s.world = t;
      break;
    case U_EMR_MODIFYWORLDTRANSFORM: {
      const QTransform t = xform(r, 8);
      switch (r.u32(32)) {
        case U_MWT_IDENTITY: s.world = QTransform(); break;
        case U_MWT_LEFTMULTIPLY:
          // The factor and then the product are checked, so a product that overflows or is
          // singular leaves the world transform unchanged.
          if (usableTransform(t) && usableTransform(t * s.world)) s.world = t * s.world;
          break;
        case U_MWT_RIGHTMULTIPLY:
          if (usableTransform(t) && usableTransform(s.world * t)) s.world = s.world * t;
          break;
        case 4:  // set
          if (usableTransform(t)) s.world = t;
          break;
        default: break;
      }
      break;
    }
    case U_EMR_SELECTOBJECT: select(r.u32(8)); break;
    case U_EMR_DELETEOBJECT: objects_.erase(r.u32(8)); break;
    // Style at 12, width at 16 taken as its absolute value, colour at 24; a palette-index colour
    // is resolved against the palette selected now, not when drawing.
    case U_EMR_CREATEPEN: {
      GdiObject o;
      o.kind = GdiObject::kPen;
      o.pen.style = int(r.u32(12));
      o.pen.width = std::abs(double(r.i32(16)));
      o.pen.color = colorRef(r.u32(24), s.palette);
      store(r.u32(8), std::move(o));
      break;
    }
    case U_EMR_EXTCREATEPEN: {
      GdiObject o;
      o.kind = GdiObject::kPen;
      const quint32 style = r.u32(28);
      const quint32 brushStyle = r.u32(36);
      // A brush style of 1 gives the pen the same style as stock pen 8.
      o.pen.style = brushStyle == 1 ? 5 : int(style);
      // A cosmetic pen is one pixel whatever its width says.
      o.pen.width = (style & 0xF0000) ? double(r.u32(32)) : 0;
      o.pen.color = colorRef(r.u32(40), s.palette);
      const quint32 entries = r.u32(48);
      // At most 64 dash entries from offset 52, each turned into pen widths with a floor of 1 on
      // both sides: entry 12 at width 4 gives 3; width 0 divides by 1.
      for (quint32 i = 0; i < entries && i < 64 && r.has(52 + 4 * qsizetype(i), 4); ++i)
        o.pen.dashes.append(std::max(1.0, double(r.u32(52 + 4 * qsizetype(i)))) / std::max(1.0, o.pen.width));
      store(r.u32(8), std::move(o));
      break;
    }
    case U_EMR_CREATEBRUSHINDIRECT: {
      GdiObject o;
      o.kind = GdiObject::kBrush;
      o.brush.style = int(r.u32(12));
      o.brush.color = colorRef(r.u32(16), s.palette);
      o.brush.hatch = int(r.u32(20));
      store(r.u32(8), std::move(o));
      break;
    }
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    // Usage at 12, bitmap fields from 16; a bitmap that cannot be decoded still stores a grey
    // pattern brush.
    case U_EMR_CREATEMONOBRUSH: store(r.u32(8), patternBrush(bitmap(r, 16, int(r.u32(12))))); break;
    case U_EMR_EXTCREATEFONTINDIRECTW: {
      GdiObject o;
      o.kind = GdiObject::kFont;
      Font& f = o.font;
      f.height = r.i32(12);
      f.width = std::abs(double(r.i32(16)));
      f.escapement = r.i32(20);
      f.weight = r.i32(28);
      f.italic = r.u8(32);
      f.underline = r.u8(33);
      f.strikeOut = r.u8(34);
      f.charset = r.u8(35);
      // Up to 32 UTF-16 units of the face name from offset 40, stopping at the first zero.
      for (qsizetype i = 0; i < 32 && r.has(40 + 2 * i, 2) && r.u16(40 + 2 * i); ++i)
        f.face.append(QChar(r.u16(40 + 2 * i)));
      store(r.u32(8), std::move(o));
      break;
    }
    case U_EMR_CREATEPALETTE: {
      GdiObject o;
      o.kind = GdiObject::kPalette;
      // The count is at 14 and the entries from 16.
      o.palette = paletteEntries(r, 14);
      store(r.u32(8), std::move(o));
      break;
    }
    case U_EMR_SELECTPALETTE: {
      const quint32 index = r.u32(8);
      // A stock index returns to no palette; an index naming anything but a palette changes
      // nothing.
      if (index & 0x80000000u) {
        s.palette.clear();
      } else if (const GdiObject* o = object(index); o && o->kind == GdiObject::kPalette) {
        s.palette = o->palette;
      }
      break;
    }
    // Centre at 8, radius as an unsigned value at 16, start and sweep angles as floats at 20 and
    // 24.
    case U_EMR_ANGLEARC: dc_.angleArc(pointL(r, 8), r.u32(16), r.f32(20), r.f32(24)); break;
    case U_EMR_ELLIPSE: dc_.ellipse(rectL(r, 8)); break;
    case U_EMR_RECTANGLE: dc_.rectangle(rectL(r, 8)); break;
    case U_EMR_ROUNDRECT: dc_.roundRect(rectL(r, 8), QSizeF(r.i32(24), r.i32(28))); break;
    case U_EMR_ARC: dc_.arc(Dc::ArcKind::kArc, rectL(r, 8), pointL(r, 24), pointL(r, 32)); break;
    case U_EMR_ARCTO: dc_.arc(Dc::ArcKind::kArcTo, rectL(r, 8), pointL(r, 24), pointL(r, 32)); break;
    case U_EMR_CHORD: dc_.arc(Dc::ArcKind::kChord, rectL(r, 8), pointL(r, 24), pointL(r, 32)); break;
    case U_EMR_PIE: dc_.arc(Dc::ArcKind::kPie, rectL(r, 8), pointL(r, 24), pointL(r, 32)); break;
    case U_EMR_LINETO: dc_.lineTo(pointL(r, 8)); break;
    case U_EMR_SETARCDIRECTION: s.clockwiseArcs = r.u32(8) == 2; break;
    case U_EMR_BEGINPATH: dc_.beginPath(); break;
    case U_EMR_ENDPATH: dc_.endPath(); break;
    case U_EMR_CLOSEFIGURE: dc_.closeFigure(); break;
    case U_EMR_FILLPATH: dc_.strokeFillPath(false, true); break;
    case U_EMR_STROKEANDFILLPATH: dc_.strokeFillPath(true, true); break;
    case U_EMR_STROKEPATH: dc_.strokeFillPath(true, false); break;
    case U_EMR_WIDENPATH: dc_.widenPath(); break;
    case U_EMR_SELECTCLIPPATH: dc_.clipToPath(int(r.u32(8))); break;
    case U_EMR_ABORTPATH: dc_.abortPath(); break;
    case U_EMR_EXTSELECTCLIPRGN: {
      const quint32 size = r.u32(8);
      const int mode = int(r.u32(12));
      // A size of 0 passes no region, which with mode 5 removes the clip; region data outside the
      // record or damaged changes nothing.
      if (size == 0) {
        dc_.combineClip(std::nullopt, mode);
      } else if (r.has(16, size)) {
        if (const auto region = regionData(r.mid(16, size))) dc_.combineClip(*region, mode);
      }
      break;
    }
    case U_EMR_FILLRGN: {
      // Brush index at 28, region size at 24, region data at 32; only a stored brush object fills.
      const GdiObject* brush = object(r.u32(28));
      const quint32 size = r.u32(24);
      if (r.has(32, size)) {
        const auto region = regionData(r.mid(32, size));
        if (region && brush && brush->kind == GdiObject::kBrush) dc_.fillArea(*region, brush->brush, true);
      }
      break;
    }
    case U_EMR_PAINTRGN:
    case U_EMR_INVERTRGN: {
      const quint32 size = r.u32(24);
      if (!r.has(28, size)) break;
      if (const auto region = regionData(r.mid(28, size))) {
        if (type == U_EMR_PAINTRGN) {
          dc_.fillArea(*region, s.brush, true);
        } else {
          dc_.invertArea(*region, true);
        }
      }
      break;
    }
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT: {
      // Target origin and size at 24 to 39, raster operation at 40, source origin at 44, source
      // transform at 52, usage at 80, bitmap fields from 84, so a zero header size at 88 means no
      // source.
      const QRectF target(pointL(r, 24), QSizeF(r.i32(32), r.i32(36)));
      const quint32 rop = r.u32(40);
      if (r.u32(88) == 0) {  // no source bitmap: the brush
        dc_.patBlt(target, rop);
        break;
      }
      const QImage image = bitmap(r, 84, int(r.u32(80)));
      // Only the stretch form stores a source size, at 100; the plain form copies a source as
      // large as the target.
      const QSizeF sourceSize = type == U_EMR_STRETCHBLT ? QSizeF(r.i32(100), r.i32(104)) : target.size();
      QRectF source(pointL(r, 44), sourceSize);
      // The source's own mapping to its pixels.
      if (const QTransform t = xform(r, 52); usableTransform(t)) source = t.mapRect(source);
      dc_.image(target, image, source, rop);
      break;
    }
    case U_EMR_STRETCHDIBITS: {
      // Target at 24 with size at 72, source at 32 with size at 40, bitmap fields from 48, usage
      // at 64, raster operation at 68.
      const QImage image = bitmap(r, 48, int(r.u32(64)));
      if (image.isNull()) break;
      QRectF source(pointL(r, 32), QSizeF(r.i32(40), r.i32(44)));
      // For bottom-up rows the source top is counted from the bottom: image height 100 with top 10
      // and height 20 moves the top to 70.
      if (bitmapBottomUp(r, 48)) source.moveTop(image.height() - source.top() - source.height());
      dc_.image(QRectF(pointL(r, 24), QSizeF(r.i32(72), r.i32(76))), image, source, r.u32(68));
      break;
    }
    case U_EMR_SETDIBITSTODEVICE: {
      const QImage image = bitmap(r, 48, int(r.u32(64)));
      if (image.isNull()) break;
      // Source and target share one size, and the pixels are always copied.
      const QSizeF size(r.i32(40), r.i32(44));
      QRectF source(pointL(r, 32), size);
      if (bitmapBottomUp(r, 48)) source.moveTop(image.height() - source.top() - source.height());
      dc_.image(QRectF(pointL(r, 24), size), image, source, U_SRCCOPY);
      break;
    }
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT: {
      const QRectF target(pointL(r, 24), QSizeF(r.i32(32), r.i32(36)));
      QRectF source(pointL(r, 44), QSizeF(r.i32(100), r.i32(104)));
      if (const QTransform t = xform(r, 52); usableTransform(t)) source = t.mapRect(source);
      // Bytes 40 to 43 hold the blend values: byte 42 becomes the opacity, 255 fully opaque; a
      // failed per-pixel read falls back to the general decoder.
      if (type == U_EMR_ALPHABLEND) {
        const bool perPixel = r.u8(43) & 0x01;  // AC_SRC_ALPHA
        QImage image = perPixel ? alphaBitmap(r, 84) : QImage();
        if (image.isNull()) image = bitmap(r, 84, int(r.u32(80)));
        dc_.image(target, image, source, U_SRCCOPY, r.u8(42) / 255.0);
      } else {
        QImage image = bitmap(r, 84, int(r.u32(80)));
        if (image.isNull()) break;
        // The transparent colour lets the picture below show.
        image = image.convertToFormat(QImage::Format_ARGB32);
        // Only the RGB part is compared; matching pixels become fully transparent, which the
        // ARGB32 conversion above makes room for.
        const QRgb key = colorRef(r.u32(40), s.palette).rgb() & 0xFFFFFF;
        for (int y = 0; y < image.height(); ++y) {
          QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
          for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
        }
        dc_.image(target, image, source, U_SRCCOPY);
      }
      break;
    }
    case U_EMR_EXTTEXTOUTA: text(r, false); break;
    case U_EMR_EXTTEXTOUTW: text(r, true); break;
    default: break;  // comments, colour spaces, OpenGL and the rest: skipped
  }
}

}  // namespace

// Refuses anything whose first record is not a header of at least 88 bytes with the signature;
// bounds at 8 are in device units, the frame at 24 in 1/100 mm, and 72 to 87 give the reference
// device in pixels and mm.
std::optional<Picture> loadEmf(const QByteArray& bytes) {
  const Bytes file(bytes);
  const quint32 headerSize = file.u32(4);
  if (file.u32(0) != U_EMR_HEADER || file.u32(40) != kSignature || headerSize < 88 || !file.has(0, headerSize))
    return std::nullopt;
  const QRect bounds(QPoint(file.i32(8), file.i32(12)), QPoint(file.i32(16), file.i32(20)));
  const QRectF frameMm(QPointF(file.i32(24), file.i32(28)), QPointF(file.i32(32), file.i32(36)));
  // The reference device's pixels per mm.
  const double deviceX = file.i32(72), deviceY = file.i32(76), mmX = file.i32(80), mmY = file.i32(84);
  // Pixels per mm of the reference device, 96 dpi when missing or unusable: 1920 pixels over 508
  // mm gives about 3.78.
  double perMmX = deviceX > 0 && mmX > 0 ? deviceX / mmX : 96 / 25.4;
  double perMmY = deviceY > 0 && mmY > 0 ? deviceY / mmY : 96 / 25.4;
  if (!Dc::usable(perMmX) || perMmX <= 0) perMmX = 96 / 25.4;
  if (!Dc::usable(perMmY) || perMmY <= 0) perMmY = 96 / 25.4;

  QRectF frame;
  QSize himetric;
  // The frame wins over the bounds: a frame from 0 to 21000 at 3.78 per mm spans about 794 device
  // units.
  if (frameMm.width() > 0 && frameMm.height() > 0) {
    // The frame in 1/100 mm, inclusive of its far edges.
    frame = QRectF(QPointF(frameMm.left() * perMmX / 100, frameMm.top() * perMmY / 100),
                   QPointF(frameMm.right() * perMmX / 100, frameMm.bottom() * perMmY / 100));
    himetric = QSize(int(frameMm.width()), int(frameMm.height()));
  } else if (bounds.isValid()) {
    frame = QRectF(bounds);
    // Back to 1/100 mm from device units: 794 at 3.78 per mm gives about 21005.
    himetric = QSize(int(std::lround(frame.width() / perMmX * 100)), int(std::lround(frame.height() / perMmY * 100)));
  }

  QPicture picture;
  {
    // The painter is destroyed at the end of this block, which ends the recording before picture
    // is read.
    QPainter painter(&picture);
    // Screen pixels per device unit at 96 dpi: about 1 for a device of 3.78 per mm, about 0.16 at
    // 23.6 per mm.
    Dc dc(painter, perMmX, frame, 96 / (perMmX * 25.4));
    EmfPlayer(file, dc).play();
  }
  // With no frame or bounds the extent of what was drawn is used; if that is empty too, no picture
  // is made.
  if (frame.isEmpty()) {
    frame = picture.boundingRect();
    himetric = QSize(int(std::lround(frame.width() / perMmX * 100)), int(std::lround(frame.height() / perMmY * 100)));
  }
  if (frame.isEmpty()) return std::nullopt;
  Picture result = Picture::drawing(Picture::kEnhMetafile, picture, himetric, frame);
  if (result.isNull()) return std::nullopt;
  return result;
}

}  // namespace qy::metafile
