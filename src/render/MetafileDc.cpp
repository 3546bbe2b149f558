/*
 * Replays Windows-style device-context drawing records onto a QPainter. A Dc keeps its own state
 * (mapping mode, extents and origins, world transform, pen, brush, clip, current position, mixing
 * rules) and turns each drawing call into painter calls. Logical points reach device units through
 * toDevice, the world transform followed by the page transform; clip regions are held as
 * device-space paths and set with an identity transform. The painter's transform, clip and
 * composition mode are cached so they are set only when they change. Between beginPath and
 * strokeFillPath, clipToPath or abortPath, figures collect in a device-space path instead of being
 * drawn.
 */
#include "render/MetafileDc.h"

#include <QFontMetricsF>
#include <QPainterPathStroker>

#include <numbers>

namespace qy::metafile {

namespace {

// Saves beyond this depth are only counted in droppedSaves_, so that relative restores cancel them
// before touching stored states.
constexpr size_t kMaxSavedStates = 4096;
// Text is laid out at this pixel size and scaled to the font's height, so
// that fractional heights and far-off scales keep their proportions.
constexpr double kTextPixels = 100;
// Clip regions made of more parts than this are replaced by their bounds:
// combining them costs far more than they are worth.
constexpr int kMaxClipElements = 20000;

// Kept as a polygon rather than a rectangle because a rotating or shearing transform maps the
// rectangle to a general quadrilateral; normalizing first makes negative widths and heights work.
QPainterPath rectPath(const QTransform& t, const QRectF& r) {
  QPainterPath p;
  p.addPolygon(t.map(QPolygonF(r.normalized())));
  p.closeSubpath();
  return p;
}

// A path of, say, 30000 elements comes back as its four-cornered bounding box; smaller paths come
// back unchanged.
QPainterPath bounded(const QPainterPath& p) {
  if (p.elementCount() <= kMaxClipElements) return p;
  QPainterPath box;
  box.addRect(p.boundingRect());
  return box;
}

}  // namespace

// Logical units per millimetre of the fixed mapping modes; 0 for every other mode, which sends
// pageTransform to the extent-based or one-to-one cases.
double mapModeUnitsPerMm(int mode) {
  switch (mode) {
    case 2: return 10;            // MM_LOMETRIC, 0.1 mm
    case 3: return 100;           // MM_HIMETRIC, 0.01 mm
    case 4: return 100 / 25.4;    // MM_LOENGLISH, 0.01 inch
    case 5: return 1000 / 25.4;   // MM_HIENGLISH, 0.001 inch
    case 6: return 1440 / 25.4;   // MM_TWIPS
    default: return 0;
  }
}

// A non-positive device resolution falls back to 96 dpi (about 3.78 units per mm) and a
// non-positive natural scale to 1; the frame is normalized so that universePath and the clip tests
// see positive sizes.
Dc::Dc(QPainter& painter, double deviceUnitsPerMm, const QRectF& frame, double naturalScale)
    : painter_(painter),
      unitsPerMm_(deviceUnitsPerMm > 0 && usable(deviceUnitsPerMm) ? deviceUnitsPerMm : 96 / 25.4),
      frame_(frame.normalized()),
      naturalScale_(naturalScale > 0 && usable(naturalScale) ? naturalScale : 1) {}

void Dc::save() {
  if (saved_.size() >= kMaxSavedStates) {
    ++droppedSaves_;
    return;
  }
  saved_.push_back(state_);
}

// A negative argument counts back from the newest save and a positive one names an absolute
// 1-based depth; zero and out-of-range values change nothing.
void Dc::restore(int which) {
  if (which < 0) {
    size_t count = size_t(-qint64(which));
    // Counted-only saves are undone first: with 2 of them and which = -3, both are cancelled and
    // the newest stored state is restored.
    const size_t dropped = std::min(count, droppedSaves_);
    droppedSaves_ -= dropped;
    count -= dropped;
    if (count == 0 || count > saved_.size()) return;
    // With 5 stored states and count 2, state_ becomes saved_[3] and the stack shrinks to 3,
    // dropping the restored entry and all above it.
    state_ = saved_[saved_.size() - count];
    saved_.resize(saved_.size() - count);
  } else if (which > 0 && size_t(which) <= saved_.size()) {
    // Restoring depth 1 takes the first save and empties the stack; any absolute restore also
    // forgets the counted-only saves.
    state_ = saved_[size_t(which) - 1];
    saved_.resize(size_t(which) - 1);
    droppedSaves_ = 0;
  }
}

// Device = vpOrg + (logical - winOrg) * scale, where the scale is device units per mm over logical
// units per mm for the fixed modes (y flipped), viewport extent over window extent for modes 7 and
// 8, and 1 otherwise.
QTransform Dc::pageTransform() const {
  const DcState& s = state_;
  double sx = 1, sy = 1;
  if (const double perMm = mapModeUnitsPerMm(s.mapMode); perMm > 0) {
    // The fixed modes count y upwards.
    sx = unitsPerMm_ / perMm;
    sy = -sx;
  } else if (s.mapMode == 7 || s.mapMode == 8) {
    // A zero window extent would divide by zero, so that axis keeps a scale of 1.
    sx = s.winExt.x() != 0 ? s.vpExt.x() / s.winExt.x() : 1;
    sy = s.winExt.y() != 0 ? s.vpExt.y() / s.winExt.y() : 1;
    if (s.mapMode == 7) {
      // Isotropic: one unit is as long both ways, the smaller scale wins.
      const double m = std::min(std::abs(sx), std::abs(sy));
      sx = std::copysign(m, sx);
      sy = std::copysign(m, sy);
    }
  }
  // Zero or unusable scales become 1 so the transform stays invertible.
  if (!usable(sx) || sx == 0) sx = 1;
  if (!usable(sy) || sy == 0) sy = 1;
  return QTransform(sx, 0, 0, sy, s.vpOrg.x() - s.winOrg.x() * sx, s.vpOrg.y() - s.winOrg.y() * sy);
}

// Qt applies the left factor first, so the world transform acts before the page transform.
QTransform Dc::toDevice() const { return state_.world * pageTransform(); }

void Dc::applyTransform(const QTransform& t) {
  // transformValid_ makes the first call always reach the painter, whatever appliedTransform_
  // holds.
  if (transformValid_ && appliedTransform_ == t) return;
  painter_.setTransform(t);
  appliedTransform_ = t;
  transformValid_ = true;
}

void Dc::setMixing(QPainter::CompositionMode mode) {
  if (mode == mixing_) return;
  painter_.setCompositionMode(mode);
  mixing_ = mode;
}

QPainterPath Dc::universePath() const {
  QPainterPath p;
  if (frame_.isEmpty()) {
    p.addRect(QRectF(-1e7, -1e7, 2e7, 2e7));
  } else {
    // The frame is widened by half a percent of its larger side plus one device pixel at natural
    // size: a 1000 x 500 frame at scale 1 grows by 6 on every side.
    const double m = std::max(frame_.width(), frame_.height()) * 0.005 + 1 / naturalScale_;
    p.addRect(frame_.adjusted(-m, -m, m, m));
  }
  return p;
}

void Dc::applyClip() {
  // A picture that never clips leaves the replaying painter's clipping
  // alone. Once it clips, "no clip" is the frame (where the replay draws
  // the picture), as replacing is the only way back that a replay keeps.
  if (!state_.clip && !clipApplied_) return;
  // The optional paths are compared, so a clip that has not changed since it was last set is not
  // set again.
  if (clipApplied_ && appliedClip_ == state_.clip) return;
  // Clips are held in device units, hence the identity transform before setting one.
  applyTransform(QTransform());
  painter_.setClipPath(state_.clip ? *state_.clip : universePath(), Qt::ReplaceClip);
  clipApplied_ = true;
  appliedClip_ = state_.clip;
}

// Modes are the region combinations 1 intersect, 2 union, 3 exclusive-or, 4 difference and 5 copy;
// a clip absent from the state stands for the whole universe.
void Dc::combineClip(const std::optional<QPainterPath>& device, int mode) {
  std::optional<QPainterPath>& clip = state_.clip;
  if (!device) {
    // A null region only clears the clip under copy; the other modes leave it as it is.
    if (mode == 5) clip.reset();
    return;
  }
  const QPainterPath region = bounded(*device);
  const QPainterPath base = clip ? *clip : universePath();
  switch (mode) {
    // With no clip yet, intersecting simply takes the region, and a union with everything stays no
    // clip.
    case 1: clip = clip ? base.intersected(region) : region; break;
    case 2:
      if (clip) clip = base.united(region);
      break;
    case 3: clip = base.united(region).subtracted(base.intersected(region)); break;
    case 4: clip = base.subtracted(region); break;
    case 5: clip = region; break;
    default: return;
  }
  // Combining can multiply the element count, so the result is bounded again.
  if (clip) *clip = bounded(*clip);
  // A clip that keeps the whole picture is no clip.
  if (clip && !frame_.isEmpty() && clip->contains(frame_)) clip.reset();
}

// The rectangle is taken to device units with the mapping of this moment, so later mapping changes
// leave the clip where it is.
void Dc::intersectClip(const QRectF& logical) { combineClip(rectPath(toDevice(), logical), 1); }
void Dc::excludeClip(const QRectF& logical) { combineClip(rectPath(toDevice(), logical), 4); }

void Dc::offsetClip(const QPointF& logicalOffset) {
  if (!state_.clip) return;
  const QTransform t = toDevice();
  // Mapping the offset and the origin and subtracting leaves only the linear part: with sx = 2 an
  // offset of (10, 0) moves the clip by (20, 0).
  const QPointF d = t.map(logicalOffset) - t.map(QPointF(0, 0));
  if (usable(d.x()) && usable(d.y())) state_.clip->translate(d);
}

// The style word packs the line style in its low four bits, the geometric flag at 0x10000, the end
// cap at 0xF00 and the join at 0xF000; false means a null pen, nothing to stroke.
bool Dc::preparePen(QPen& out, const QTransform& t, bool deviceWidths) const {
  const Pen& p = state_.pen;
  const int style = p.style & 0xF;
  if (style == 5) return false;  // PS_NULL
  const bool geometric = (p.style & 0x10000) != 0;
  // The square root of the determinant's magnitude is the transform's mean linear scale, used to
  // measure the pen on the device.
  const double scale = std::sqrt(std::abs(t.determinant()));
  const double deviceWidth = std::abs(p.width) * scale;
  // Anything thinner than a screen pixel at full size is drawn one pixel
  // wide at every size, as the system draws its thinnest lines.
  const bool cosmetic = !usable(deviceWidth) || deviceWidth * naturalScale_ < 1.5;
  QPen pen(p.color);
  // deviceWidths is set by callers whose path is already in device units and drawn untransformed;
  // otherwise the painter's transform scales the logical width.
  pen.setWidthF(cosmetic ? 0 : (deviceWidths ? deviceWidth : std::abs(p.width)));
  const bool dashed = cosmetic || geometric;  // wide plain pens draw solid
  switch (style) {
    case 1: pen.setStyle(dashed ? Qt::DashLine : Qt::SolidLine); break;
    case 2:
    case 8: pen.setStyle(dashed ? Qt::DotLine : Qt::SolidLine); break;
    case 3: pen.setStyle(dashed ? Qt::DashDotLine : Qt::SolidLine); break;
    case 4: pen.setStyle(dashed ? Qt::DashDotDotLine : Qt::SolidLine); break;
    case 7: {
      QList<qreal> pattern;
      // Each user dash is kept within 0.1..1000, an odd count repeats its last entry ({3} becomes
      // {3, 3}), and more than 64 entries leave the pen solid.
      for (double d : p.dashes) pattern.append(std::clamp(d, 0.1, 1000.0));
      if (pattern.size() % 2) pattern.append(pattern.last());
      if (!pattern.isEmpty() && pattern.size() <= 64) pen.setDashPattern(pattern);
      break;
    }
    default: break;
  }
  // Cap and join bits apply only to wide pens: the default 0 gives round caps and joins, 0x100
  // square caps, 0x200 flat caps, 0x1000 bevel joins and 0x2000 mitre joins.
  if (cosmetic) {
    pen.setCapStyle(Qt::FlatCap);
  } else {
    const int cap = p.style & 0xF00;
    pen.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
    const int join = p.style & 0xF000;
    pen.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
  }
  out = pen;
  return true;
}

QBrush Dc::makeBrush(const Brush& b) const {
  switch (b.style) {
    case 1: return Qt::NoBrush;
    case 2: {
      static constexpr Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                    Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      // Hatch numbers 0..5 pick Qt's hatch patterns; any other number gives a solid brush.
      return QBrush(b.color, b.hatch >= 0 && b.hatch < 6 ? kHatches[b.hatch] : Qt::SolidPattern);
    }
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      // Pattern-based styles use the brush's image when it has one and fall back to its solid
      // colour.
      if (!b.pattern.isNull()) return QBrush(b.pattern);
      return QBrush(b.color);
    default: return QBrush(b.color);
  }
}

// Returns false, touching no painter state, when nothing would show: a no-op mix mode or neither
// pen nor brush; otherwise sets clip, pen, brush, background and composition mode for the figure.
bool Dc::prepareFigure(bool stroke, bool fill, const QTransform& t) {
  const int rop = state_.rop2;
  if (rop == 11) return false;  // R2_NOP
  QPen pen(Qt::NoPen);
  const bool hasPen = stroke && preparePen(pen, t, false);
  QBrush brush = fill ? makeBrush(state_.brush) : QBrush(Qt::NoBrush);
  if (!hasPen && brush.style() == Qt::NoBrush) return false;
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  auto recolour = [&](const QColor& c) {
    pen.setColor(c);
    // Black and white mixes replace every colour; a textured brush cannot be recoloured, so it
    // turns solid.
    if (brush.style() != Qt::NoBrush) brush = QBrush(c, brush.style() == Qt::TexturePattern ? Qt::SolidPattern : brush.style());
  };
  switch (rop) {
    case 1: recolour(Qt::black); break;
    case 16: recolour(Qt::white); break;
    case 4: {  // R2_NOTCOPYPEN
      QColor c = pen.color();
      // Red (255, 0, 0) becomes (0, 255, 255); textured brushes keep their image unchanged.
      pen.setColor(QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()));
      if (brush.style() != Qt::NoBrush && brush.style() != Qt::TexturePattern) {
        c = brush.color();
        brush.setColor(QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()));
      }
      break;
    }
    case 6: mode = QPainter::RasterOp_NotDestination; break;
    case 7: mode = QPainter::RasterOp_SourceXorDestination; break;
    case 9: mode = QPainter::RasterOp_SourceAndDestination; break;
    case 10: mode = QPainter::RasterOp_NotSourceXorDestination; break;
    case 15: mode = QPainter::RasterOp_SourceOrDestination; break;
    default: break;
  }
  applyClip();
  painter_.setPen(pen);
  painter_.setBrush(brush);
  // Opaque background mode (2) fills the gaps of hatches and broken lines with the background
  // colour.
  painter_.setBackgroundMode(state_.bkMode == 2 ? Qt::OpaqueMode : Qt::TransparentMode);
  painter_.setBackground(state_.bkColor);
  setMixing(mode);
  return true;
}

void Dc::drawFigure(const QPainterPath& logical, bool stroke, bool fill) {
  // Inside a path bracket a figure is added as a new subpath instead of being drawn.
  if (inPath_) {
    addToPath(logical, false);
    return;
  }
  const QTransform t = toDevice();
  if (!prepareFigure(stroke, fill, t)) return;
  // The figure is drawn in logical units through the device transform, so the pen width from
  // preparePen scales with the mapping.
  applyTransform(t);
  QPainterPath p = logical;
  // Fill mode 2 is winding; every other value is alternate (odd-even).
  p.setFillRule(state_.polyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill);
  painter_.drawPath(p);
}

void Dc::addToPath(const QPainterPath& logical, bool continueFigure) {
  // Points are taken to device units now, so later mapping changes do not move what has been
  // collected.
  const QPainterPath device = toDevice().map(logical);
  if (continueFigure && figureOpen_) {
    // connectPath joins the new part to the open figure's end with a line instead of starting a
    // new subpath.
    path_.connectPath(device);
  } else {
    path_.addPath(device);
  }
  // Remembers whether the next call may continue this figure.
  figureOpen_ = continueFigure;
}

void Dc::moveTo(const QPointF& p) {
  state_.position = p;
  // Outside a bracket a move only sets the current position.
  if (inPath_) {
    path_.moveTo(toDevice().map(p));
    figureOpen_ = true;
  }
}

void Dc::lineTo(const QPointF& p) { polylineTo(QPolygonF{p}); }

void Dc::polylineTo(const QPolygonF& points) {
  if (points.isEmpty()) return;
  if (inPath_) {
    const QTransform t = toDevice();
    // A subpath starts at the current position only when no figure is open; otherwise the lines
    // extend the open one.
    if (!figureOpen_) path_.moveTo(t.map(state_.position));
    for (const QPointF& p : points) path_.lineTo(t.map(p));
    figureOpen_ = true;
  } else {
    QPainterPath path(state_.position);
    for (const QPointF& p : points) path.lineTo(p);
    drawFigure(path, true, false);
  }
  // In both cases the current position ends at the last point.
  state_.position = points.last();
}

void Dc::polyline(const QPolygonF& points) {
  // Polylines and polygons need two or more points; polygons are closed and filled as well as
  // stroked.
  if (points.size() < 2) return;
  QPainterPath path;
  path.addPolygon(points);
  drawFigure(path, true, false);
}

void Dc::polygon(const QPolygonF& points) {
  if (points.size() < 2) return;
  QPainterPath path;
  path.addPolygon(points);
  path.closeSubpath();
  drawFigure(path, true, true);
}

void Dc::polyPolyline(const QList<QPolygonF>& lines) {
  QPainterPath path;
  for (const QPolygonF& l : lines)
    if (l.size() >= 2) path.addPolygon(l);
  if (!path.isEmpty()) drawFigure(path, true, false);
}

void Dc::polyPolygon(const QList<QPolygonF>& polygons) {
  QPainterPath path;
  for (const QPolygonF& p : polygons) {
    if (p.size() < 2) continue;
    path.addPolygon(p);
    path.closeSubpath();
  }
  if (!path.isEmpty()) drawFigure(path, true, true);
}

void Dc::polyBezier(const QPolygonF& points, bool fromCurrent) {
  QPainterPath path;
  qsizetype i = 0;
  if (fromCurrent) {
    // Starting at the current position, every given point belongs to a control-control-end triple;
    // otherwise the first point is the start and the triples follow it.
    path.moveTo(state_.position);
  } else {
    if (points.isEmpty()) return;
    path.moveTo(points[0]);
    i = 1;
  }
  // Points beyond the last complete triple are ignored: of 8 points without fromCurrent, points
  // 1..6 make two curves and point 7 is dropped.
  for (; i + 2 < points.size(); i += 3) path.cubicTo(points[i], points[i + 1], points[i + 2]);
  // Only the curves that continue from the current position move it.
  if (fromCurrent) state_.position = path.currentPosition();
  if (inPath_) {
    addToPath(path, fromCurrent);
    return;
  }
  drawFigure(path, true, false);
}

void Dc::polyDraw(const QPolygonF& points, const QByteArray& types) {
  QPainterPath path(state_.position);
  const qsizetype n = std::min(points.size(), types.size());
  for (qsizetype i = 0; i < n; ++i) {
    // Each type byte names the point's role: 0x06 moves, 0x04 begins a three-point curve, anything
    // else draws a line; 0x01 closes the figure.
    const int type = quint8(types[i]) & 0x06;
    if (type == 6) {
      path.moveTo(points[i]);
    } else if (type == 4 && i + 2 < n) {
      path.cubicTo(points[i], points[i + 1], points[i + 2]);
      i += 2;
    } else {
      path.lineTo(points[i]);
    }
    // After a curve i points at its end point, so that point's close flag is the one read.
    if (quint8(types[i]) & 0x01) path.closeSubpath();
  }
  state_.position = path.currentPosition();
  if (inPath_) {
    addToPath(path, true);
    return;
  }
  drawFigure(path, true, false);
}

void Dc::rectangle(const QRectF& r) {
  QPainterPath path;
  path.addRect(r.normalized());
  drawFigure(path, true, true);
}

void Dc::roundRect(const QRectF& r, const QSizeF& corner) {
  QPainterPath path;
  // Corner sizes are full ellipse widths and heights, and Qt takes radii, hence the halving.
  path.addRoundedRect(r.normalized(), std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
  drawFigure(path, true, true);
}

void Dc::ellipse(const QRectF& r) {
  QPainterPath path;
  path.addEllipse(r.normalized());
  drawFigure(path, true, true);
}

QPainterPath Dc::arcPath(ArcKind kind, const QRectF& box, const QPointF& start, const QPointF& end, bool* ok) {
  const QRectF r = box.normalized();
  *ok = r.width() > 0 && r.height() > 0;
  if (!*ok) return {};
  const QPointF c = r.center();
  const double rx = r.width() / 2, ry = r.height() / 2;
  // The ellipse's own angles of the points where the radials through the
  // given points meet it (Qt's arcs take these parametric angles).
  auto angleOf = [&](const QPointF& p) {
    // The point is scaled by the ellipse's radii and y is negated, as Qt counts angles
    // anticlockwise with y growing downwards: in a 100 x 50 box at the origin, (100, 25) gives 0
    // degrees and (50, 0) gives 90.
    const double dx = (p.x() - c.x()) / rx, dy = -(p.y() - c.y()) / ry;
    return (dx == 0 && dy == 0) ? 0.0 : std::atan2(dy, dx) * 180 / std::numbers::pi;
  };
  const double a0 = angleOf(start), a1 = angleOf(end);
  // Arcs go anticlockwise as seen on the device unless told otherwise; a
  // mapping that turns y upwards turns the logical sense round.
  const bool clockwise = state_.clockwiseArcs != (toDevice().determinant() < 0);
  // Anticlockwise sweeps end in (0, 360] and clockwise ones in [-360, 0): from 0 to 90 degrees
  // that is 90 or -270, and equal angles give a full turn.
  double sweep = std::fmod(a1 - a0, 360.0);
  if (!clockwise && sweep <= 0) sweep += 360;
  if (clockwise && sweep >= 0) sweep -= 360;
  QPainterPath p;
  if (kind == ArcKind::kPie) {
    p.moveTo(c);
    p.arcTo(r, a0, sweep);
    p.closeSubpath();
  } else {
    if (kind == ArcKind::kArcTo) {
      // An arc-to begins at the current position, so arcTo draws a line from there to the arc's
      // start.
      p.moveTo(state_.position);
    } else {
      p.arcMoveTo(r, a0);
    }
    p.arcTo(r, a0, sweep);
    if (kind == ArcKind::kChord) p.closeSubpath();
  }
  return p;
}

void Dc::arc(ArcKind kind, const QRectF& box, const QPointF& start, const QPointF& end) {
  bool ok = false;
  const QPainterPath p = arcPath(kind, box, start, end, &ok);
  if (!ok) return;
  const bool open = kind == ArcKind::kArc || kind == ArcKind::kArcTo;
  if (kind == ArcKind::kArcTo) state_.position = p.currentPosition();
  // Only arc-to continues an open figure; other arcs inside a bracket reach drawFigure, which adds
  // them as new subpaths.
  if (inPath_ && kind == ArcKind::kArcTo) {
    addToPath(p, true);
    return;
  }
  // Pies and chords are closed, so they are filled as well as stroked.
  drawFigure(p, true, !open);
}

void Dc::angleArc(const QPointF& centre, double radius, double startDeg, double sweepDeg) {
  if (!usable(radius) || !usable(startDeg) || !usable(sweepDeg)) return;
  // Sweeps are held to ten turns either way.
  sweepDeg = std::clamp(sweepDeg, -3600.0, 3600.0);
  // A mirroring mapping flips start and sweep so the arc keeps its direction on the device.
  if (toDevice().determinant() < 0) {
    startDeg = -startDeg;
    sweepDeg = -sweepDeg;
  }
  const QRectF r(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  // The path starts at the current position, so a line joins that point to the arc's start, and
  // the position moves to the arc's end.
  QPainterPath p(state_.position);
  p.arcTo(r, startDeg, sweepDeg);
  state_.position = p.currentPosition();
  if (inPath_) {
    addToPath(p, true);
    return;
  }
  drawFigure(p, true, false);
}

void Dc::setPixel(const QPointF& p, const QColor& c) {
  if (inPath_) return;
  applyClip();
  setMixing(QPainter::CompositionMode_SourceOver);
  applyTransform(QTransform());
  // One device pixel at natural size, drawn untransformed so the square does not scale with the
  // mapping.
  const double side = 1 / naturalScale_;
  painter_.fillRect(QRectF(toDevice().map(p), QSizeF(side, side)), c);
}

void Dc::text(QPointF reference, const QStringList& pieces, const QList<double>& advances, unsigned options,
              const std::optional<QRectF>& box) {
  if (inPath_) return;
  const DcState& s = state_;
  const QTransform t = toDevice();
  // An opaque box is filled in logical units before the text, even when the text is empty.
  if ((options & 0x02) && box) {  // ETO_OPAQUE
    applyClip();
    setMixing(QPainter::CompositionMode_SourceOver);
    applyTransform(t);
    painter_.fillRect(box->normalized(), s.bkColor);
  }
  const QString text = pieces.join(QString());
  if (text.isEmpty()) return;
  // With position-update alignment the text starts at the current position instead of the given
  // point.
  if (s.textAlign & 0x01) reference = s.position;  // TA_UPDATECP

  QFont font;
  if (!s.font.face.isEmpty()) font.setFamily(s.font.face);
  font.setPixelSize(int(kTextPixels));
  font.setWeight(QFont::Weight(std::clamp(s.font.weight == 0 ? 400 : s.font.weight, 100, 900)));
  font.setItalic(s.font.italic);
  font.setUnderline(s.font.underline);
  font.setStrikeOut(s.font.strikeOut);
  QFontMetricsF fm(font);
  const double linear = std::sqrt(std::abs(t.determinant()));
  double em;
  // A negative height is the character height itself; a positive one is the cell height, so 24
  // with an ascent plus descent of 115 at 100 pixels gives an em of about 20.9; zero means 16
  // device pixels at natural size, 8 logical units when the linear scale is 2.
  if (s.font.height < 0) {
    em = -s.font.height;
  } else if (s.font.height > 0) {
    em = s.font.height * kTextPixels / std::max(1.0, fm.ascent() + fm.descent());  // cell height
  } else {
    em = linear > 0 ? 16 / (linear * naturalScale_) : 16;  // the system's default size
  }
  if (!usable(em) || em <= 0) return;
  const double scale = em / kTextPixels;
  // A positive width stretches the font until its 'x' has that advance: a natural width of 10 for
  // 12 asked gives stretch 120, held within 10..400.
  if (s.font.width > 0) {
    const double natural = fm.horizontalAdvance(QLatin1Char('x')) * scale;
    if (natural > 0) {
      font.setStretch(std::clamp(int(std::lround(100 * s.font.width / natural)), 10, 400));
      fm = QFontMetricsF(font);
    }
  }

  // Where each piece goes along the baseline, in the font's pixels.
  QList<double> offsets;
  double total = 0;
  // Given advances are used only when there is one per piece; they are logical, so dividing by
  // scale brings them to the layout font's pixels.
  const bool placed = advances.size() == pieces.size();
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    offsets.append(total);
    total += placed ? advances[i] / scale : fm.horizontalAdvance(pieces[i]) + s.charExtra / scale;
  }
  if (!usable(total)) return;
  const unsigned align = s.textAlign;
  // 0x06 centres and 0x02 right-aligns horizontally; 0x18 puts the baseline at the reference, 0x08
  // the bottom, and otherwise the top, so top alignment moves the baseline down by the ascent.
  const double x0 = (align & 0x06) == 0x06 ? -total / 2 : (align & 0x02) ? -total : 0;
  const double baseline = (align & 0x18) == 0x18 ? 0 : (align & 0x08) ? -fm.descent() : fm.ascent();

  // The glyphs stand upright on the device whichever way the mapping turns
  // y, and turn by the font's escapement.
  QTransform linearPart(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
  // A mirroring mapping is pre-flipped in y so glyphs do not come out upside down.
  if (linearPart.determinant() < 0) linearPart = QTransform::fromScale(1, -1) * linearPart;
  const QPointF at = t.map(reference);
  // Layout pixels are scaled to logical units, turned by the escapement (tenths of a degree),
  // mapped by the linear part and moved to the device reference point.
  const QTransform textTransform = QTransform::fromScale(scale, scale) * QTransform().rotate(-s.font.escapement / 10.0) *
                                   linearPart * QTransform::fromTranslate(at.x(), at.y());
  if (!textTransform.isInvertible()) return;

  const std::optional<QPainterPath> outerClip = state_.clip;
  // The box clip applies to this call only; the clip saved above is put back after drawing.
  if ((options & 0x04) && box) intersectClip(*box);  // ETO_CLIPPED
  applyClip();
  setMixing(QPainter::CompositionMode_SourceOver);
  applyTransform(textTransform);
  // The opaque background fills the text's extent unless the opaque box has already been filled.
  if (s.bkMode == 2 && !(options & 0x02)) {
    painter_.fillRect(QRectF(x0, baseline - fm.ascent(), total, fm.ascent() + fm.descent()), s.bkColor);
  }
  painter_.setFont(font);
  painter_.setPen(s.textColor);
  // Pieces are drawn one by one when their positions are given or spacing is added; otherwise the
  // whole run is drawn at once and laid out by the font.
  if (placed || s.charExtra != 0) {
    for (qsizetype i = 0; i < pieces.size(); ++i) painter_.drawText(QPointF(x0 + offsets[i], baseline), pieces[i]);
  } else {
    painter_.drawText(QPointF(x0, baseline), text);
  }
  state_.clip = outerClip;

  if (align & 0x01) {
    const double moved = total * scale;
    // The position advances by the text's logical width: centred text leaves it where it was,
    // right-aligned text moves it left.
    state_.position = reference + QPointF((align & 0x06) == 0x06 ? 0 : (align & 0x02) ? -moved : moved, 0);
  }
}

void Dc::image(const QRectF& target, const QImage& source, const QRectF& sourceRect, quint32 rop, double opacity) {
  if (source.isNull() || inPath_ || state_.rop2 == 11) return;
  // Bits 16..23 of the raster operation pick the ternary code; codes not mapped here, the plain
  // copy among them, draw over the destination.
  const int op = (rop >> 16) & 0xFF;
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  QImage img = source;
  switch (op) {
    case 0x88: mode = QPainter::RasterOp_SourceAndDestination; break;   // SRCAND
    case 0xEE: mode = QPainter::RasterOp_SourceOrDestination; break;    // SRCPAINT
    case 0x66: mode = QPainter::RasterOp_SourceXorDestination; break;   // SRCINVERT
    case 0x44: mode = QPainter::RasterOp_SourceAndNotDestination; break;  // SRCERASE
    case 0x11: mode = QPainter::RasterOp_NotSourceAndNotDestination; break;  // NOTSRCERASE
    case 0xBB: mode = QPainter::RasterOp_NotSourceOrDestination; break;  // MERGEPAINT
    case 0x99: mode = QPainter::RasterOp_NotSourceXorDestination; break;
    case 0x33:  // NOTSRCCOPY
      // Conversion to RGB32 first makes the pixel inversion act on colour only.
      img = img.convertToFormat(QImage::Format_RGB32);
      img.invertPixels();
      break;
    case 0x00:
    case 0xFF:
    case 0x55:
    case 0x5A:
    case 0xF0:
    // These codes ignore the source image and are drawn as pattern fills.
    case 0xAA: patBlt(target, rop); return;
    default: break;
  }
  QRectF src = sourceRect.normalized();
  // An empty source rectangle means the whole image.
  if (src.isEmpty()) src = img.rect();
  QRectF dst = target;
  // A negative width or height mirrors the picture.
  const bool mirrorX = dst.width() < 0, mirrorY = dst.height() < 0;
  if (mirrorX || mirrorY) {
    img = img.mirrored(mirrorX, mirrorY);
    // After mirroring, the source rectangle moves to its mirrored place: in a 100-wide image,
    // 10..30 becomes 70..90.
    if (mirrorX) src.moveLeft(img.width() - src.right());
    if (mirrorY) src.moveTop(img.height() - src.bottom());
    dst = dst.normalized();
  }
  // A source reaching past the image is cut to the image.
  src = src.intersected(QRectF(img.rect()));
  if (src.isEmpty() || dst.isEmpty()) return;
  applyClip();
  applyTransform(toDevice());
  setMixing(mode);
  // Opacity is set only when below 1 and reset afterwards, and the mix mode goes back to plain
  // drawing, so later calls are unaffected.
  if (opacity < 1) painter_.setOpacity(std::clamp(opacity, 0.0, 1.0));
  painter_.drawImage(dst, img, src);
  if (opacity < 1) painter_.setOpacity(1);
  setMixing(QPainter::CompositionMode_SourceOver);
}

// Fills the target with the current brush, black or white, or inverts or exclusive-ors the
// destination, by the ternary code; a null brush draws nothing.
void Dc::patBlt(const QRectF& target, quint32 rop) {
  if (inPath_ || state_.rop2 == 11) return;
  const int op = (rop >> 16) & 0xFF;
  QBrush brush = makeBrush(state_.brush);
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  switch (op) {
    case 0xAA: return;  // the destination as it is
    case 0x00: brush = QBrush(Qt::black); break;
    case 0xFF: brush = QBrush(Qt::white); break;
    case 0x55:
      brush = QBrush(Qt::black);
      // The black brush only gives coverage: NotDestination inverts whatever lies underneath.
      mode = QPainter::RasterOp_NotDestination;
      break;
    case 0x5A: mode = QPainter::RasterOp_SourceXorDestination; break;
    default: break;
  }
  if (brush.style() == Qt::NoBrush) return;
  applyClip();
  applyTransform(toDevice());
  setMixing(mode);
  painter_.setPen(Qt::NoPen);
  painter_.setBrush(brush);
  painter_.setBackgroundMode(state_.bkMode == 2 ? Qt::OpaqueMode : Qt::TransparentMode);
  painter_.setBackground(state_.bkColor);
  painter_.drawRect(target.normalized());
  setMixing(QPainter::CompositionMode_SourceOver);
}

// The area is in device units when device is set and in logical units otherwise; invertArea below
// takes it the same way.
void Dc::fillArea(const QPainterPath& area, const Brush& brush, bool device) {
  if (inPath_ || area.isEmpty()) return;
  const QBrush b = makeBrush(brush);
  if (b.style() == Qt::NoBrush) return;
  applyClip();
  applyTransform(device ? QTransform() : toDevice());
  setMixing(QPainter::CompositionMode_SourceOver);
  painter_.setPen(Qt::NoPen);
  painter_.setBrush(b);
  painter_.setBackgroundMode(state_.bkMode == 2 ? Qt::OpaqueMode : Qt::TransparentMode);
  painter_.setBackground(state_.bkColor);
  painter_.drawPath(area);
}

void Dc::invertArea(const QPainterPath& area, bool device) {
  if (inPath_ || area.isEmpty()) return;
  applyClip();
  applyTransform(device ? QTransform() : toDevice());
  setMixing(QPainter::RasterOp_NotDestination);
  painter_.setPen(Qt::NoPen);
  painter_.setBrush(Qt::black);
  painter_.drawPath(area);
  setMixing(QPainter::CompositionMode_SourceOver);
}

void Dc::beginPath() {
  // Any unfinished path is discarded when a new bracket begins.
  inPath_ = true;
  figureOpen_ = false;
  path_ = QPainterPath();
}

void Dc::abortPath() {
  inPath_ = false;
  figureOpen_ = false;
  path_ = QPainterPath();
}

void Dc::closeFigure() {
  if (!inPath_) return;
  path_.closeSubpath();
  // The next call after closing starts a new figure rather than continuing this one.
  figureOpen_ = false;
}

void Dc::strokeFillPath(bool stroke, bool fill) {
  // The bracket ends and the path is taken before any test, so nothing is left collected even when
  // nothing is drawn.
  inPath_ = false;
  figureOpen_ = false;
  QPainterPath p = path_;
  path_ = QPainterPath();
  if (p.isEmpty() || state_.rop2 == 11) return;
  // The path is in device units already: drawn untransformed, with the
  // pen's width taken to the device.
  QPen pen(Qt::NoPen);
  const bool hasPen = stroke && preparePen(pen, toDevice(), true);
  const QBrush brush = fill ? makeBrush(state_.brush) : QBrush(Qt::NoBrush);
  if (!hasPen && brush.style() == Qt::NoBrush) return;
  applyClip();
  applyTransform(QTransform());
  // Only the no-op mix mode is heeded for paths; every other one draws over the destination.
  setMixing(QPainter::CompositionMode_SourceOver);
  painter_.setPen(pen);
  painter_.setBrush(brush);
  painter_.setBackgroundMode(state_.bkMode == 2 ? Qt::OpaqueMode : Qt::TransparentMode);
  painter_.setBackground(state_.bkColor);
  p.setFillRule(state_.polyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill);
  painter_.drawPath(p);
}

void Dc::widenPath() {
  QPen pen;
  // A null pen leaves the path as it is.
  if (!preparePen(pen, toDevice(), true)) return;
  QPainterPathStroker stroker(pen);
  // The path becomes the outline of its stroke with the current pen, at least one device unit
  // wide, bounded like any clip.
  stroker.setWidth(std::max(pen.widthF(), 1.0));
  path_ = bounded(stroker.createStroke(path_));
}

void Dc::clipToPath(int mode) {
  inPath_ = false;
  figureOpen_ = false;
  QPainterPath p = path_;
  path_ = QPainterPath();
  p.setFillRule(state_.polyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill);
  // The path is already in device units, so it combines with the clip directly, filled by the
  // current fill mode.
  combineClip(p, mode);
}

}  // namespace qy::metafile
