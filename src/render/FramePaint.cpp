#include "render/FramePaint.h"

#include "render/ColourResolve.h"

#include <QGuiApplication>
#include <QPainter>

namespace qy {

namespace {

// One frame in device-pixel steps. Every line is a filled band exactly one
// device pixel wide rather than a stroked pen, so that no device, scale or
// antialiasing setting moves a line by half a pixel or thickens it.
class Frame {
 public:
  Frame(QPainter& p, const QRectF& r, double px, double py) : p_(p), r_(r), px_(px), py_(py) {}

  // The area [x0, x1) x [y0, y1) in logical units.
  void band(double x0, double y0, double x1, double y1, const QColor& c) {
    if (x1 > x0 && y1 > y0) p_.fillRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)), c);
  }
  // A one-pixel ring along the edges of `box`: left and top in `lt`, then
  // right and bottom in `rb`, which take the two corners they share.
  void ring(const QRectF& box, const QColor& lt, const QColor& rb) {
    const double l = box.left(), t = box.top(), r = box.right(), b = box.bottom();
    band(l, t, l + px_, b, lt);
    band(l, t, r, t + py_, lt);
    band(r - px_, t, r, b, rb);
    band(l, b - py_, r, b, rb);
  }
  // The rectangle moved in by `left`, `top`, `right`, `bottom` pixels.
  QRectF inset(double left, double top, double right, double bottom) const {
    return QRectF(QPointF(r_.left() + left * px_, r_.top() + top * py_),
                  QPointF(r_.right() - right * px_, r_.bottom() - bottom * py_));
  }
  QRectF inset(double n) const { return inset(n, n, n, n); }
  void fill(const QRectF& box, const QColor& c) { band(box.left(), box.top(), box.right(), box.bottom(), c); }

 private:
  QPainter& p_;
  QRectF r_;
  double px_, py_;
};

// The border colour lightened: each component below 128 gets 128 added, the
// others become full.
QColor lightened(const QColor& c) {
  const auto up = [](int v) { return v < 128 ? v + 128 : 255; };
  return QColor(up(c.red()), up(c.green()), up(c.blue()));
}

}  // namespace

QString frameStyleName(int style) {
  switch (style) {
    case frame::kBorderless: return QStringLiteral("境界なし");
    case frame::kSolid: return QStringLiteral("実線");
    case frame::kSunken: return QStringLiteral("くぼみ");
    case frame::kRaised: return QStringLiteral("出っ張り");
    case frame::kControl3D: return QStringLiteral("3Dコントロール");
    case frame::kEtched: return QStringLiteral("枠囲み");
    case frame::kUnderline: return QStringLiteral("下線付き");
    case frame::kShadow: return QStringLiteral("影付き");
    default: return QString();
  }
}

void FramePaint(QPainter& dc, const QRectF& rect, int style, quint32 borderColour, bool fill, quint32 fillColour,
                double pixelWidth, double pixelHeight) {
  FramePaint(dc, rect, style, borderColour, fill, fillColour, pixelWidth, pixelHeight, QGuiApplication::palette());
}

void FramePaint(QPainter& dc, const QRectF& rect, int style, quint32 borderColour, bool fill, quint32 fillColour,
                double pixelWidth, double pixelHeight, const QPalette& palette) {
  const double px = pixelWidth, py = pixelHeight;
  const QColor c = resolvedColour(borderColour, palette), l = lightened(c);
  const QColor f = resolvedColour(fillColour, palette);
  dc.save();
  dc.setRenderHint(QPainter::Antialiasing, false);
  Frame fr(dc, rect, px, py);
  QRectF inside;
  switch (style) {
    case frame::kBorderless:
      inside = rect;
      break;
    case frame::kSolid:
      fr.ring(rect, c, c);
      inside = fr.inset(1);
      break;
    case frame::kSunken:
    case frame::kRaised: {
      const bool sunken = style == frame::kSunken;
      fr.ring(rect, sunken ? c : l, sunken ? l : c);
      inside = fr.inset(1);
      break;
    }
    case frame::kInside:
      fr.ring(rect, c, c);
      fr.ring(fr.inset(1), c, c);
      fr.ring(fr.inset(2), Qt::white, Qt::white);
      inside = fr.inset(3);
      break;
    case frame::kControl3D:
      fr.ring(rect, resolvedColour(syscolour::kButtonShadow, palette), resolvedColour(syscolour::kWindow, palette));
      fr.ring(fr.inset(1), Qt::black, QColor(0xC0, 0xC0, 0xC0));
      inside = fr.inset(2);
      break;
    case frame::kEtched:
      // The light rectangle one pixel down and right, the border colour's
      // over it: an engraved line.
      fr.ring(fr.inset(1, 1, 0, 0), l, l);
      fr.ring(fr.inset(0, 0, 1, 1), c, c);
      inside = fr.inset(2);
      break;
    case frame::kUnderline:
      fr.band(rect.left(), rect.bottom() - 2 * py, rect.right(), rect.bottom() - py, c);
      fr.band(rect.left(), rect.bottom() - py, rect.right(), rect.bottom(), l);
      inside = fr.inset(0, 0, 0, 2);
      break;
    case frame::kShadow: {
      // A shadow three pixels thick along the bottom and the right, set
      // off from the box's left and top by stretches in the dialog colour;
      // the box itself is drawn over its inner edge.
      const double l0 = rect.left(), t0 = rect.top(), r0 = rect.right(), b0 = rect.bottom();
      const QColor face = resolvedColour(syscolour::kButtonFace, palette);
      fr.band(l0 + 4 * px, b0 - 3 * py, r0, b0, c);
      fr.band(r0 - 3 * px, t0 + 2 * py, r0, b0, c);
      fr.band(l0, b0 - 3 * py, l0 + 4 * px, b0, face);
      fr.band(r0 - 3 * px, t0, r0, t0 + 2 * py, face);
      const QRectF box = fr.inset(0, 0, 2, 2);
      fr.ring(box, c, c);
      inside = QRectF(QPointF(box.left() + px, box.top() + py), QPointF(box.right() - px, box.bottom() - py));
      break;
    }
    default:
      dc.restore();
      return;
  }
  if (fill) fr.fill(inside, f);
  dc.restore();
}

}  // namespace qy
