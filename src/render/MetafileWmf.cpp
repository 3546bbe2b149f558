// Windows metafiles: 16-bit records, each a size in words, a function
// number and parameters (most of them in reverse order, y before x).
#include "render/MetafileDc.h"

#include <QPicture>

#include <uwmf.h>

namespace qy::metafile {

namespace {

constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
// Caps how far create() grows the object table; past this, a new object is dropped.
constexpr qsizetype kMaxObjects = 65535;

// The rectangle of four parameters stored bottom, right, top, left.
QRectF rectBRTL(Bytes r, qsizetype at) {
  // Parameters at at, at+2, at+4 and at+6 are bottom, right, top and left; for example 50, 40, 10,
  // 5 give the corners (5, 10) and (40, 50). The rectangle is not normalized.
  return QRectF(QPointF(r.i16(at + 6), r.i16(at + 4)), QPointF(r.i16(at + 2), r.i16(at)));
}
// A point stored y, x.
QPointF pointYX(Bytes r, qsizetype at) { return QPointF(r.i16(at + 2), r.i16(at)); }

// Points here are x before y, unlike pointYX. A count of zero or less, or points that run past the
// record, give an empty polygon, so a cut-off list is dropped whole, not drawn short.
QPolygonF pointsXY(Bytes r, qsizetype at, qsizetype count) {
  QPolygonF points;
  if (count <= 0 || !r.has(at, count * 4)) return points;
  points.reserve(count);
  for (qsizetype i = 0; i < count; ++i) points.append(QPointF(r.i16(at + 4 * i), r.i16(at + 4 * i + 2)));
  return points;
}

// A 12-byte header always counts as bottom-up; any other header is bottom-up when its height at
// byte 8 is positive.
bool dibBottomUp(Bytes dib) { return dib.u32(0) == 12 || dib.i32(8) > 0; }

// A region object: a bounding box and scans of left/right pairs. Writers
// disagree on the length of one header field, which moves the scan count,
// the box and the scans by two bytes; both layouts are tried and the one
// whose scans add up is taken.
QPainterPath regionOf(Bytes r) {
  struct Layout {
    qsizetype count, box, scans;
  };
  // Each layout gives the offsets of the scan count, the box and the first scan, in that order.
  for (const Layout l : {Layout{16, 20, 28}, Layout{14, 18, 26}}) {
    const int scans = r.i16(l.count);
    QPainterPath path;
    qsizetype at = l.scans;
    // A scan count of zero or less rejects the layout at once.
    bool ok = scans > 0;
    for (int i = 0; ok && i < scans; ++i) {
      const int count = r.u16(at);
      // A scan is its count, top, bottom, count/2 left/right pairs and the count again; a count of
      // 4 gives 6 + 8 + 2 = 16 bytes. An odd count, a short record or a trailing count that
      // differs from the leading one rejects the layout.
      const qsizetype length = 6 + qsizetype(count) * 2 + 2;
      if (count % 2 || !r.has(at, length) || r.u16(at + length - 2) != count) {
        ok = false;
        break;
      }
      const double top = r.i16(at + 2), bottom = r.i16(at + 4);
      for (int k = 0; k < count / 2; ++k) {
        const double left = r.i16(at + 6 + 4 * k), right = r.i16(at + 8 + 4 * k);
        path.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
      }
      at += length;
    }
    if (ok) return path;
  }
  // No scans that make sense: the bounding box.
  QPainterPath box;
  // The fallback reads the box at the first layout's offsets as left, top, right, bottom.
  box.addRect(QRectF(QPointF(r.i16(20), r.i16(22)), QPointF(r.i16(24), r.i16(26))).normalized());
  return box;
}

class WmfPlayer {
 public:
  // The object table starts with as many empty places as the header declares; records fill them
  // through create().
  WmfPlayer(Bytes file, qsizetype first, int objects, Dc& dc) : file_(file), first_(first), dc_(dc) {
    objects_.resize(size_t(std::max(objects, 0)));
  }

  void play() {
    qsizetype at = first_;
    while (file_.has(at, 6)) {
      const quint32 words = file_.u32(at);
      // A record's size counts 16-bit words, its own 6-byte size-and-function header included, so
      // fewer than 3 cannot be a record; one longer than the bytes left would run off the file.
      // With 100 bytes and at = 18, at most 41 words pass.
      if (words < 3 || words > quint32((file_.size() - at) / 2)) break;  // damaged: stop here
      const quint16 function = file_.u16(at + 4);
      if (function == 0) break;  // EOF
      // The record gets a view of only its own bytes, so every offset in record() counts from its
      // start and parameters begin at 6.
      record(function, file_.mid(at, qsizetype(words) * 2));
      at += qsizetype(words) * 2;
    }
  }

 private:
  void record(quint16 function, Bytes r);
  void create(GdiObject object);
  // Gives null for an index outside the table or a place emptied by a delete, so callers only
  // check the kind.
  const GdiObject* object(int index) const {
    return index >= 0 && size_t(index) < objects_.size() && objects_[size_t(index)].kind != GdiObject::kNone
               ? &objects_[size_t(index)]
               : nullptr;
  }
  void select(int index);
  void textOut(QPointF at, const QByteArray& bytes, Bytes dx, unsigned options, const std::optional<QRectF>& box);
  // The bit block transfers: `dib` (packed) or `bitmap16` or neither.
  void blit(const QRectF& target, QRectF source, quint32 rop, Bytes dib, int usage, bool sourceFromBottom);
  void blitBitmap16(const QRectF& target, const QRectF& source, quint32 rop, Bytes bitmap);
  // BitBlt, StretchBlt and their DIB forms: the raster operation, the
  // source's size (stretching ones), the source's corner, a reserved word
  // (without a bitmap), the target's size and corner, then the bitmap.
  void blitRecord(Bytes r, bool stretch, bool noBitmap, bool dib);

  Bytes file_;
  qsizetype first_;
  Dc& dc_;
  std::vector<GdiObject> objects_;
  PixelBudget budget_;
};

void WmfPlayer::create(GdiObject object) {
  // An object takes the lowest free place of the table; later records
  // name it by that place.
  for (GdiObject& slot : objects_) {
    if (slot.kind == GdiObject::kNone) {
      slot = std::move(object);
      return;
    }
  }
  // A full table grows by one place, unless it has reached kMaxObjects.
  if (qsizetype(objects_.size()) < kMaxObjects) objects_.push_back(std::move(object));
}

void WmfPlayer::select(int index) {
  const GdiObject* o = object(index);
  if (!o) return;
  DcState& s = dc_.state();
  switch (o->kind) {
    case GdiObject::kPen: s.pen = o->pen; break;
    case GdiObject::kBrush: s.brush = o->brush; break;
    case GdiObject::kFont: s.font = o->font; break;
    // The region is mapped into device coordinates through the transform that holds when it is
    // selected.
    case GdiObject::kRegion: dc_.combineClip(dc_.toDevice().map(o->region), 5); break;
    default: break;
  }
}

void WmfPlayer::textOut(QPointF at, const QByteArray& bytes, Bytes dx, unsigned options,
                        const std::optional<QRectF>& box) {
  const int charset = dc_.state().font.charset;
  const QList<QByteArray> split = splitCharsetText(bytes, charset);
  QStringList pieces;
  QList<double> advances;
  // Advances are used only when dx holds one 16-bit value for every byte of text; otherwise
  // advances stays empty.
  const bool placed = dx.has(0, bytes.size() * 2);
  qsizetype byte = 0;
  for (const QByteArray& piece : split) {
    pieces.append(decodeCharsetText(piece, charset));
    if (placed) {
      // One advance per byte: a double-byte character moves by both.
      double advance = 0;
      // Sums the advances of the bytes this piece covers, so a double-byte character with values 7
      // and 0 moves by 7; advances stays one per piece.
      for (qsizetype k = 0; k < piece.size(); ++k) advance += dx.i16(2 * (byte + k));
      advances.append(advance);
    }
    byte += piece.size();
  }
  dc_.text(at, pieces, advances, options, box);
}

void WmfPlayer::blit(const QRectF& target, QRectF source, quint32 rop, Bytes dib, int usage,
                     bool sourceFromBottom) {
  const QImage image = decodeDib(dib, usage, dc_.state().palette, budget_);
  if (image.isNull()) return;
  // Device-independent bitmaps stored bottom-up count the source's y from
  // their last row.
  if (sourceFromBottom && dibBottomUp(dib)) source.moveTop(image.height() - source.top() - source.height());
  dc_.image(target, image, source, rop);
}

void WmfPlayer::blitBitmap16(const QRectF& target, const QRectF& source, quint32 rop, Bytes bitmap) {
  const QImage image = decodeBitmap16(bitmap, budget_);
  if (!image.isNull()) dc_.image(target, image, source, rop);
}

void WmfPlayer::blitRecord(Bytes r, bool stretch, bool noBitmap, bool dib) {
  // Without stretching and with a bitmap, the layout is: rop at 6, source y, x at 10, target
  // height, width at 14, target y, x at 18, bitmap from 22. Stretching adds the source size at 10,
  // and a record without a bitmap has two more bytes after the source corner.
  const quint32 rop = r.u32(6);
  qsizetype at = 10;
  QSizeF sourceSize;
  if (stretch) {
    sourceSize = QSizeF(r.i16(at + 2), r.i16(at));
    at += 4;
  }
  const QPointF source = pointYX(r, at);
  at += noBitmap ? 6 : 4;
  const QSizeF targetSize(r.i16(at + 2), r.i16(at));
  const QRectF target(pointYX(r, at + 4), targetSize);
  at += 8;
  // A plain blit copies as many source units as it fills.
  if (!stretch) sourceSize = targetSize;
  if (noBitmap) {
    dc_.patBlt(target, rop);
  } else if (dib) {
    blit(target, QRectF(source, sourceSize), rop, r.from(at), 0, false);
  } else {
    blitBitmap16(target, QRectF(source, sourceSize), rop, r.from(at));
  }
}

void WmfPlayer::record(quint16 function, Bytes r) {
  DcState& s = dc_.state();
  const qsizetype words = r.size() / 2;
  // A bit block transfer without a bitmap is as many words long as the high
  // byte of its function plus three.
  const bool noBitmap = words == (function >> 8) + 3;
  // Only the low byte of the function picks the case; the high byte is used only for noBitmap
  // above.
  switch (function & 0xFF) {
    case U_WMR_SETBKCOLOR: s.bkColor = colorRef(r.u32(6), s.palette); break;
    case U_WMR_SETBKMODE: s.bkMode = r.u16(6); break;
    case U_WMR_SETMAPMODE: s.mapMode = r.u16(6); break;
    case U_WMR_SETROP2: s.rop2 = r.u16(6); break;
    case U_WMR_SETPOLYFILLMODE: s.polyFill = r.u16(6); break;
    case U_WMR_SETTEXTCHAREXTRA: s.charExtra = r.i16(6); break;
    case U_WMR_SETTEXTCOLOR: s.textColor = colorRef(r.u32(6), s.palette); break;
    case U_WMR_SETTEXTALIGN: s.textAlign = r.u16(6); break;
    case U_WMR_SETWINDOWORG: s.winOrg = pointYX(r, 6); break;
    case U_WMR_SETWINDOWEXT: s.winExt = pointYX(r, 6); break;
    case U_WMR_SETVIEWPORTORG: s.vpOrg = pointYX(r, 6); break;
    case U_WMR_SETVIEWPORTEXT: s.vpExt = pointYX(r, 6); break;
    case U_WMR_OFFSETWINDOWORG: s.winOrg += pointYX(r, 6); break;
    case U_WMR_OFFSETVIEWPORTORG: s.vpOrg += pointYX(r, 6); break;
    case U_WMR_SCALEWINDOWEXT:
    case U_WMR_SCALEVIEWPORTEXT: {
      QPointF& ext = (function & 0xFF) == U_WMR_SCALEWINDOWEXT ? s.winExt : s.vpExt;
      const int yDenom = r.i16(6), yNum = r.i16(8), xDenom = r.i16(10), xNum = r.i16(12);
      // The y fraction comes first; ext (100, 50) scaled by x 2/1 and y 1/2 gives (200, 25). A
      // zero denominator leaves the extent as it was.
      if (xDenom != 0 && yDenom != 0) ext = QPointF(ext.x() * xNum / xDenom, ext.y() * yNum / yDenom);
      break;
    }
    case U_WMR_MOVETO: dc_.moveTo(pointYX(r, 6)); break;
    case U_WMR_LINETO: dc_.lineTo(pointYX(r, 6)); break;
    case U_WMR_EXCLUDECLIPRECT: dc_.excludeClip(rectBRTL(r, 6)); break;
    case U_WMR_INTERSECTCLIPRECT: dc_.intersectClip(rectBRTL(r, 6)); break;
    case U_WMR_OFFSETCLIPRGN: dc_.offsetClip(pointYX(r, 6)); break;
    case U_WMR_ARC:
    case U_WMR_PIE:
    case U_WMR_CHORD: {
      const auto kind = (function & 0xFF) == U_WMR_ARC   ? Dc::ArcKind::kArc
                        : (function & 0xFF) == U_WMR_PIE ? Dc::ArcKind::kPie
                                                         : Dc::ArcKind::kChord;
      // The rectangle starts at 14; of the two points before it, the one at 10 is passed first and
      // the one at 6 second.
      dc_.arc(kind, rectBRTL(r, 14), pointYX(r, 10), pointYX(r, 6));
      break;
    }
    case U_WMR_ELLIPSE: dc_.ellipse(rectBRTL(r, 6)); break;
    case U_WMR_RECTANGLE: dc_.rectangle(rectBRTL(r, 6)); break;
    case U_WMR_ROUNDRECT: dc_.roundRect(rectBRTL(r, 10), QSizeF(r.i16(8), r.i16(6))); break;
    case U_WMR_PATBLT:
      // Stored x at 16, y at 14, width at 12, height at 10, with the raster operation at 6.
      dc_.patBlt(QRectF(r.i16(16), r.i16(14), r.i16(12), r.i16(10)), r.u32(6));
      break;
    case U_WMR_SAVEDC: dc_.save(); break;
    case U_WMR_RESTOREDC: dc_.restore(r.i16(6)); break;
    case U_WMR_SETPIXEL: dc_.setPixel(pointYX(r, 10), colorRef(r.u32(6), s.palette)); break;
    case U_WMR_TEXTOUT: {
      // A negative length counts as zero.
      const int length = std::max<int>(r.i16(6), 0);
      if (!r.has(8, length)) break;
      // The string is padded to an even byte count before its y, x point; a length of 5 puts the
      // point at 14.
      const qsizetype after = 8 + ((length + 1) & ~1);
      textOut(pointYX(r, after), r.mid(8, length).toByteArray(), {}, 0, std::nullopt);
      break;
    }
    case U_WMR_EXTTEXTOUT: {
      const int length = std::max<int>(r.i16(10), 0);
      const unsigned options = r.u16(12);
      qsizetype at = 14;
      std::optional<QRectF> box;
      // The box is only stored when one of these options is set; without it the string starts at
      // 14.
      if (options & (U_ETO_OPAQUE | U_ETO_CLIPPED)) {
        // Here the box is stored left, top, right, bottom, not in the order rectBRTL reads.
        box = QRectF(QPointF(r.i16(14), r.i16(16)), QPointF(r.i16(18), r.i16(20)));
        at = 22;
      }
      if (!r.has(at, length)) break;
      // The advances follow the padded string. When the record is shorter, textOut finds too few
      // values and ignores them.
      const Bytes dx = r.mid(at + ((length + 1) & ~1), qsizetype(length) * 2);
      textOut(pointYX(r, 6), r.mid(at, length).toByteArray(), dx, options, box);
      break;
    }
    case U_WMR_POLYGON:
    case U_WMR_POLYLINE: {
      const QPolygonF points = pointsXY(r, 8, r.i16(6));
      if ((function & 0xFF) == U_WMR_POLYGON) {
        dc_.polygon(points);
      } else {
        dc_.polyline(points);
      }
      break;
    }
    case U_WMR_POLYPOLYGON: {
      // The record holds every polygon's point count first, then all the points one polygon after
      // another.
      const int count = r.u16(6);
      if (!r.has(8, qsizetype(count) * 2)) break;
      QList<QPolygonF> polygons;
      qsizetype at = 8 + qsizetype(count) * 2;
      for (int i = 0; i < count; ++i) {
        const int n = r.u16(8 + 2 * i);
        // The first polygon that runs past the record ends the list; those read before it are
        // still drawn.
        if (!r.has(at, qsizetype(n) * 4)) break;
        polygons.append(pointsXY(r, at, n));
        at += qsizetype(n) * 4;
      }
      dc_.polyPolygon(polygons);
      break;
    }
    case U_WMR_BITBLT: blitRecord(r, false, noBitmap, false); break;
    case U_WMR_STRETCHBLT: blitRecord(r, true, noBitmap, false); break;
    case U_WMR_DIBBITBLT: blitRecord(r, false, noBitmap, true); break;
    case U_WMR_DIBSTRETCHBLT: blitRecord(r, true, noBitmap, true); break;
    case U_WMR_STRETCHDIB: {
      // Target x, y, width, height come from 26 down to 20 and the source from 18 down to 12;
      // usage is at 10, the raster operation at 6, the bitmap from 28.
      const QRectF target(r.i16(26), r.i16(24), r.i16(22), r.i16(20));
      blit(target, QRectF(r.i16(18), r.i16(16), r.i16(14), r.i16(12)), r.u32(6), r.from(28), r.u16(10), true);
      break;
    }
    case U_WMR_SETDIBTODEV: {
      const QRectF target(r.i16(22), r.i16(20), r.i16(18), r.i16(16));
      blit(target, QRectF(r.i16(14), r.i16(12), r.i16(18), r.i16(16)), U_SRCCOPY, r.from(24), r.u16(6), true);
      break;
    }
    case U_WMR_SELECTOBJECT: select(r.u16(6)); break;
    case U_WMR_SELECTPALETTE:
      // Only a palette object changes the palette; any other index is ignored.
      if (const GdiObject* o = object(r.u16(6)); o && o->kind == GdiObject::kPalette) s.palette = o->palette;
      break;
    case U_WMR_SELECTCLIPREGION: {
      const GdiObject* o = object(r.u16(6));
      if (o && o->kind == GdiObject::kRegion) {
        dc_.combineClip(dc_.toDevice().map(o->region), 5);
      } else {
        // An index that names no region passes no region to combineClip.
        dc_.combineClip(std::nullopt, 5);
      }
      break;
    }
    case U_WMR_FILLREGION: {
      const GdiObject* region = object(r.u16(6));
      const GdiObject* brush = object(r.u16(8));
      if (region && region->kind == GdiObject::kRegion && brush && brush->kind == GdiObject::kBrush)
        dc_.fillArea(region->region, brush->brush, false);
      break;
    }
    case U_WMR_PAINTREGION:
      if (const GdiObject* o = object(r.u16(6)); o && o->kind == GdiObject::kRegion) dc_.fillArea(o->region, s.brush, false);
      break;
    case U_WMR_INVERTREGION:
      if (const GdiObject* o = object(r.u16(6)); o && o->kind == GdiObject::kRegion) dc_.invertArea(o->region, false);
      break;
    case U_WMR_DELETEOBJECT: {
      const int index = r.u16(6);
      // Emptying the place lets create() reuse it for the next object; an index outside the table
      // is ignored.
      if (size_t(index) < objects_.size()) objects_[size_t(index)] = GdiObject();
      break;
    }
    case U_WMR_CREATEPENINDIRECT: {
      GdiObject o;
      o.kind = GdiObject::kPen;
      o.pen.style = r.u16(6);
      // A negative pen width counts by its size.
      o.pen.width = std::abs(r.i16(8));
      o.pen.color = colorRef(r.u32(12), s.palette);
      create(std::move(o));
      break;
    }
    case U_WMR_CREATEBRUSHINDIRECT: {
      GdiObject o;
      o.kind = GdiObject::kBrush;
      o.brush.style = r.u16(6);
      o.brush.color = colorRef(r.u32(8), s.palette);
      o.brush.hatch = r.u16(12);
      create(std::move(o));
      break;
    }
    case U_WMR_CREATEFONTINDIRECT: {
      GdiObject o;
      o.kind = GdiObject::kFont;
      Font& f = o.font;
      f.height = r.i16(6);
      f.width = std::abs(r.i16(8));
      f.escapement = r.i16(10);
      f.weight = r.i16(14);
      f.italic = r.u8(16);
      f.underline = r.u8(17);
      f.strikeOut = r.u8(18);
      f.charset = r.u8(19);
      // The face name is at most 32 bytes from offset 24, cut at its first NUL and decoded with
      // the font's own charset.
      QByteArray face = r.mid(24, 32).toByteArray();
      if (const qsizetype nul = face.indexOf('\0'); nul >= 0) face.truncate(nul);
      f.face = decodeCharsetText(face, f.charset);
      create(std::move(o));
      break;
    }
    case U_WMR_CREATEPALETTE: {
      GdiObject o;
      o.kind = GdiObject::kPalette;
      o.palette = paletteEntries(r, 8);
      create(std::move(o));
      break;
    }
    case U_WMR_DIBCREATEPATTERNBRUSH:
      // When the word at 6 equals 3, the bits at 10 are read as a 16-bit bitmap; otherwise they
      // are a packed DIB whose usage word is at 8.
      create(patternBrush(r.u16(6) == 3 ? decodeBitmap16(r.from(10), budget_)
                                        : decodeDib(r.from(10), r.u16(8), s.palette, budget_)));
      break;
    case U_WMR_CREATEPATTERNBRUSH: {
      // A bitmap header, 18 bytes the system kept for itself, the bits.
      const QByteArray bitmap = r.mid(6, 10).toByteArray() + r.from(34).toByteArray();
      create(patternBrush(decodeBitmap16(Bytes(bitmap), budget_)));
      break;
    }
    case U_WMR_CREATEREGION: {
      GdiObject o;
      o.kind = GdiObject::kRegion;
      o.region = regionOf(r);
      create(std::move(o));
      break;
    }
    case U_WMR_CREATEBITMAPINDIRECT:
    case U_WMR_CREATEBITMAP: {
      GdiObject o;
      // Bitmap objects are never drawn but still take a place, so the indexes of later objects
      // line up with the file's.
      o.kind = GdiObject::kOther;
      create(std::move(o));
      break;
    }
    default: break;  // escapes, palettes being changed, flood fills: skipped
  }
}

// The window a bare metafile sets first: its picture.
QRectF firstWindow(Bytes file, qsizetype at) {
  std::optional<QPointF> origin, extent;
  // Only the first origin and the first extent count, and the walk stops once both are found or at
  // the same damaged or EOF record that ends play().
  while (file.has(at, 6) && !(origin && extent)) {
    const quint32 words = file.u32(at);
    if (words < 3 || words > quint32((file.size() - at) / 2)) break;
    const quint16 function = file.u16(at + 4);
    if (function == 0) break;
    if ((function & 0xFF) == U_WMR_SETWINDOWORG && !origin) origin = pointYX(file, at + 6);
    if ((function & 0xFF) == U_WMR_SETWINDOWEXT && !extent) extent = pointYX(file, at + 6);
    at += qsizetype(words) * 2;
  }
  // Without an extent, or with a zero one, no rectangle comes back and the caller falls back.
  if (!extent || extent->x() == 0 || extent->y() == 0) return {};
  const QPointF o = origin.value_or(QPointF(0, 0));
  // A negative extent is turned positive and the origin is kept: origin (0, 0) with extent (-100,
  // 200) gives a 100 by 200 rectangle at (0, 0).
  return QRectF(o.x(), o.y(), std::abs(extent->x()), std::abs(extent->y()));
}

}  // namespace

std::optional<Picture> loadWmf(const QByteArray& bytes) {
  const Bytes file(bytes);
  qsizetype at = 0;
  QRectF frame;
  double unitsPerInch = 0;
  if (file.u32(0) == kPlaceableKey) {
    // The placeable header is 22 bytes; the standard header follows it.
    if (!file.has(0, 22)) return std::nullopt;
    // The placeable rectangle is left, top, right, bottom at 6 to 12, normalized so its corners
    // may come in either order.
    frame = QRectF(QPointF(file.i16(6), file.i16(8)), QPointF(file.i16(10), file.i16(12))).normalized();
    // A units-per-inch of zero counts as 1440.
    unitsPerInch = file.u16(14) ? file.u16(14) : 1440;
    at = 22;
  }
  const quint16 type = file.u16(at), headerWords = file.u16(at + 2), version = file.u16(at + 4);
  if (!file.has(at, 18) || (type != 1 && type != 2) || headerWords != 9 || (version != 0x100 && version != 0x300))
    return std::nullopt;
  // The object count at header offset 10 sizes the player's object table.
  const int objects = file.u16(at + 10);
  const qsizetype first = at + 18;
  // Without a placeable header, or with an empty rectangle in it, the first window the records set
  // gives the frame; a units-per-inch that the placeable header gave is kept.
  if (frame.isEmpty()) {
    frame = firstWindow(file, first);
    if (unitsPerInch == 0) unitsPerInch = frame.isEmpty() ? 96 : 1440;
  }

  QPicture picture;
  {
    // The painter records into picture until the block ends and destroys it; the picture is read
    // only after that.
    QPainter painter(&picture);
    Dc dc(painter, unitsPerInch / 25.4, frame, 96 / unitsPerInch);
    // Played as a program plays a metafile into a rectangle: the window
    // the file sets is laid over the frame.
    DcState& s = dc.state();
    s.mapMode = 8;
    if (!frame.isEmpty()) {
      // Window and viewport start out equal, so the file's drawing lands on the frame unchanged
      // until it sets a window or viewport of its own.
      s.winOrg = s.vpOrg = frame.topLeft();
      s.winExt = s.vpExt = QPointF(frame.width(), frame.height());
    }
    WmfPlayer(file, first, objects, dc).play();
  }
  // Without a frame, the bounds of what was drawn become the shown rectangle.
  const QRectF shown = frame.isEmpty() ? QRectF(picture.boundingRect()) : frame;
  if (shown.isEmpty()) return std::nullopt;
  // The shown size is in 1/100 mm: at 1440 units per inch, 2880 units give 2880 * 2540 / 1440 =
  // 5080.
  const QSize himetric(int(std::lround(shown.width() * 2540 / unitsPerInch)),
                       int(std::lround(shown.height() * 2540 / unitsPerInch)));
  Picture result = Picture::drawing(Picture::kMetafile, picture, himetric, shown);
  if (result.isNull()) return std::nullopt;
  return result;
}

}  // namespace qy::metafile
