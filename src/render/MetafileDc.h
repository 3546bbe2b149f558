// The inside of the metafile player: bounded reading of the file's bytes,
// device-independent bitmaps, and a device context in the manner of the
// system that wrote the files (drawing state, mapping modes, clipping and
// paths) that draws on a QPainter. The WMF and EMF record readers both
// drive it.
#pragma once

#include "render/Picture.h"

#include <QBrush>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace qy::metafile {

// Little-endian reads that never leave the bytes: a value partly or wholly
// outside reads as 0, a range outside is cut to what is there.
class Bytes {
 public:
  Bytes() = default;
  Bytes(const char* data, qsizetype size) : data_(data), size_(size < 0 ? 0 : size) {}
  explicit Bytes(const QByteArray& bytes) : Bytes(bytes.constData(), bytes.size()) {}

  qsizetype size() const { return size_; }
  const char* data() const { return data_; }
  bool has(qsizetype offset, qsizetype length) const {
    return offset >= 0 && length >= 0 && offset <= size_ && length <= size_ - offset;
  }
  quint8 u8(qsizetype at) const { return has(at, 1) ? quint8(data_[at]) : 0; }
  quint16 u16(qsizetype at) const { return quint16(u8(at) | (u8(at + 1) << 8)); }
  qint16 i16(qsizetype at) const { return qint16(u16(at)); }
  quint32 u32(qsizetype at) const { return has(at, 4) ? quint32(u16(at)) | (quint32(u16(at + 2)) << 16) : 0; }
  qint32 i32(qsizetype at) const { return qint32(u32(at)); }
  float f32(qsizetype at) const {
    const quint32 bits = u32(at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  Bytes mid(qsizetype offset, qsizetype length) const {
    if (offset < 0 || offset > size_ || length < 0) return {};
    return Bytes(data_ + offset, std::min(length, size_ - offset));
  }
  Bytes from(qsizetype offset) const { return mid(offset, size_); }
  QByteArray toByteArray() const { return QByteArray(data_, size_); }

 private:
  const char* data_ = nullptr;
  qsizetype size_ = 0;
};

// A COLORREF (0x00BBGGRR; 0x01 in the top byte: an index into the selected
// palette).
QColor colorRef(quint32 value, const QList<QRgb>& palette);

// A palette as both kinds of files store it: a 16-bit count at `countAt`,
// then that many entries of red, green, blue and flags.
QList<QRgb> paletteEntries(Bytes r, qsizetype countAt);

// The ICU name of the code page of a font character set (SHIFTJIS_CHARSET
// 128 is code page 932), and the text of bytes in that character set.
const char* codePageOfCharset(int charset);
QString decodeCharsetText(const QByteArray& bytes, int charset);
// The bytes split into characters of the character set (a double-byte
// character is one piece), so that per-byte advances can be summed per
// character.
QList<QByteArray> splitCharsetText(const QByteArray& bytes, int charset);

// Pixels decoded from bitmaps so far: a file can make large pictures from
// few bytes (run-length coding), so the whole file has a budget.
struct PixelBudget {
  qint64 remaining = 64LL * 1024 * 1024;
};

// A device-independent bitmap: the header with its colour table, then the
// pixels. usage 1 (palette colours): the colour table holds indices into
// `palette`. A null image when the bitmap is damaged or too large.
QImage decodeDib(Bytes info, Bytes bits, int usage, const QList<QRgb>& palette, PixelBudget& budget);
// The same with the pixels right after the header and colour table.
QImage decodeDib(Bytes packed, int usage, const QList<QRgb>& palette, PixelBudget& budget);
// A device-dependent bitmap of a WMF (only monochrome ones have colours
// that mean anything without the device: 0 black, 1 white).
QImage decodeBitmap16(Bytes bitmap, PixelBudget& budget);

struct Pen {
  int style = 0;       // PS_* (style, end cap, join, geometric bits)
  double width = 0;    // logical units; 0 is one device pixel
  QColor color = Qt::black;
  QList<double> dashes;  // PS_USERSTYLE entries, in widths
};

struct Brush {
  int style = 0;  // BS_*: 0 solid, 1 none, 2 hatched, 3/5/6 pattern
  QColor color = Qt::white;
  int hatch = 0;
  QImage pattern;
};

struct Font {
  double height = 0;  // < 0 character height, > 0 cell height, 0 default
  double width = 0;
  int escapement = 0;  // tenths of a degree, anticlockwise
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int charset = 1;
  QString face;
};

// An object of a file's object table.
struct GdiObject {
  enum Kind { kNone, kPen, kBrush, kFont, kPalette, kRegion, kOther } kind = kNone;
  Pen pen;
  Brush brush;
  Font font;
  QList<QRgb> palette;
  QPainterPath region;
};

// A brush of a bitmap pattern (grey when the bitmap could not be read).
GdiObject patternBrush(QImage pattern);

struct DcState {
  Pen pen;
  Brush brush;
  Font font;
  QList<QRgb> palette;
  QColor textColor = Qt::black;
  QColor bkColor = Qt::white;
  int bkMode = 2;    // 1 transparent, 2 opaque
  int polyFill = 1;  // 1 alternate, 2 winding
  int rop2 = 13;     // R2_COPYPEN
  unsigned textAlign = 0;
  double charExtra = 0;
  int mapMode = 1;
  QPointF winOrg{0, 0}, winExt{1, 1}, vpOrg{0, 0}, vpExt{1, 1};
  QTransform world;
  QPointF position;
  std::optional<QPainterPath> clip;  // in device units; none: everything
  bool clockwiseArcs = false;
};

// Plays drawing operations on a painter that records in device units. The
// state and its save stack are kept here; the painter's own save/restore is
// never used, because a recorded restore takes away the clipping of the
// painter that later replays the recording.
class Dc {
 public:
  // `deviceUnitsPerMm`: the device's resolution, for the fixed mapping
  // modes; `frame`: the part of the device the picture covers (empty when
  // unknown); `naturalScale`: screen pixels per device unit at 100 %.
  Dc(QPainter& painter, double deviceUnitsPerMm, const QRectF& frame, double naturalScale);

  DcState& state() { return state_; }
  const DcState& state() const { return state_; }
  void save();
  void restore(int which);  // < 0 relative, > 0 absolute level

  // Logical units to device units (world transform, then window and
  // viewport).
  QTransform toDevice() const;
  // Size sanity for anything read from a file: finite and not absurd.
  static bool usable(double v) { return std::isfinite(v) && std::abs(v) < 1e9; }

  // Drawing; in a path bracket the figures go into the path instead.
  void moveTo(const QPointF& p);
  void lineTo(const QPointF& p);
  void polyline(const QPolygonF& points);
  void polylineTo(const QPolygonF& points);
  void polygon(const QPolygonF& points);
  void polyPolyline(const QList<QPolygonF>& lines);
  void polyPolygon(const QList<QPolygonF>& polygons);
  void polyBezier(const QPolygonF& points, bool fromCurrent);
  // PolyDraw: point types 1 close, 2 line, 4 bezier, 6 move.
  void polyDraw(const QPolygonF& points, const QByteArray& types);
  void rectangle(const QRectF& r);
  void roundRect(const QRectF& r, const QSizeF& corner);
  void ellipse(const QRectF& r);
  enum class ArcKind { kArc, kArcTo, kChord, kPie };
  void arc(ArcKind kind, const QRectF& box, const QPointF& start, const QPointF& end);
  void angleArc(const QPointF& centre, double radius, double startDeg, double sweepDeg);
  void setPixel(const QPointF& p, const QColor& c);
  // Text: `pieces` joined is the text; `advances` (logical units, one per
  // piece, may be empty) place each piece. ETO_OPAQUE/ETO_CLIPPED use `box`.
  void text(QPointF reference, const QStringList& pieces, const QList<double>& advances, unsigned options,
            const std::optional<QRectF>& box);
  // Bitmaps: `source` in the image's pixels; `rop` the ternary raster
  // operation. patBlt fills with the brush by the raster operation.
  void image(const QRectF& target, const QImage& image, const QRectF& source, quint32 rop, double opacity = 1);
  void patBlt(const QRectF& target, quint32 rop);
  // Regions: in logical units, or with `device` in device units.
  void fillArea(const QPainterPath& area, const Brush& brush, bool device);
  void invertArea(const QPainterPath& area, bool device);

  // Clipping, in logical units or (regions of an EMF) device units.
  void intersectClip(const QRectF& logical);
  void excludeClip(const QRectF& logical);
  void offsetClip(const QPointF& logicalOffset);
  // RGN_AND 1, OR 2, XOR 3, DIFF 4, COPY 5; no region with COPY: no clip.
  void combineClip(const std::optional<QPainterPath>& device, int mode);

  // Paths (EMF).
  void beginPath();
  void endPath() { inPath_ = false; }
  void abortPath();
  void closeFigure();
  void strokeFillPath(bool stroke, bool fill);
  void widenPath();
  void clipToPath(int mode);

 private:
  void applyTransform(const QTransform& t);
  void applyClip();
  // The pen for the transform `t`; `deviceWidths`: widths in device units
  // (for figures drawn untransformed). False for the null pen.
  bool preparePen(QPen& pen, const QTransform& t, bool deviceWidths) const;
  QBrush makeBrush(const Brush& brush) const;
  // Sets pen, brush and mixing for a figure; false when nothing is drawn.
  bool prepareFigure(bool stroke, bool fill, const QTransform& t);
  void setMixing(QPainter::CompositionMode mode);
  QTransform pageTransform() const;
  QPainterPath universePath() const;
  void drawFigure(const QPainterPath& logical, bool stroke, bool fill);
  void addToPath(const QPainterPath& logical, bool continueFigure);
  QPainterPath arcPath(ArcKind kind, const QRectF& box, const QPointF& start, const QPointF& end, bool* ok);

  QPainter& painter_;
  double unitsPerMm_;
  QRectF frame_;
  double naturalScale_;
  DcState state_;
  std::vector<DcState> saved_;
  bool inPath_ = false;
  bool figureOpen_ = false;
  QPainterPath path_;  // device units
  bool clipApplied_ = false;
  std::optional<QPainterPath> appliedClip_;
  bool transformValid_ = false;
  QTransform appliedTransform_;
  QPainter::CompositionMode mixing_ = QPainter::CompositionMode_SourceOver;
  size_t droppedSaves_ = 0;
};

// Unit conversions of the fixed mapping modes: logical units per mm.
double mapModeUnitsPerMm(int mode);

// The players of the two kinds of files (the header has been recognised).
std::optional<Picture> loadWmf(const QByteArray& bytes);
std::optional<Picture> loadEmf(const QByteArray& bytes);

}  // namespace qy::metafile
