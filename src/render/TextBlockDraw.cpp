#include "render/TextBlockDraw.h"

#include "model/ShiftJis.h"
#include "model/TextWrap.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qy {

namespace {

using namespace textblock;

// The font with the character extra, measured on the reference device.
class Measure {
 public:
  Measure(const QFont& font, double extra, const QPaintDevice* reference) : font_(font) {
    font_.setLetterSpacing(QFont::AbsoluteSpacing, extra);
    metrics_.emplace(font_, reference);
  }
  const QFont& font() const { return font_; }
  const QFontMetricsF& metrics() const { return *metrics_; }
  double width(QStringView s) const { return metrics_->horizontalAdvance(s.toString()); }
  int roundedWidth(QStringView s) const { return int(std::lround(width(s))); }

 private:
  QFont font_;
  std::optional<QFontMetricsF> metrics_;
};

qsizetype codePoints(QStringView s) {
  qsizetype n = 0;
  for (const QChar c : s)
    if (!c.isLowSurrogate()) ++n;
  return n;
}

// What a vertical font keeps upright: the full-width characters, those the
// Japanese code page holds in two bytes, and the wide scripts beyond it.
// Narrow characters (ASCII, half-width katakana) lie on their side.
bool standsUpright(char32_t c) {
  if (c < 0x1100) return false;
  if (c >= 0xFF61 && c <= 0xFFDC) return false;  // half-width forms
  const QString s = QString::fromUcs4(&c, 1);
  if (shiftJisLength(s) == 2) return true;
  return (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

// One line at (x, top of its cell): text between tabs in runs, each tab
// moving on to the next multiple of a tab's width from x.
void drawLine(QPainter& p, const Measure& m, double x, double y, const QString& line) {
  const double baseline = y + m.metrics().ascent();
  const double tab = m.width(u" ");
  double at = x;
  bool first = true;
  for (const QStringView run : QStringView(line).split(u'\t')) {
    if (!first && tab > 0) at = x + (std::floor((at - x) / tab) + 1) * tab;
    first = false;
    if (!run.isEmpty()) p.drawText(QPointF(at, baseline), run.toString());
    at += m.width(run);
  }
}

// One column whose right edge is x, written downwards from y.
void drawColumn(QPainter& p, const Measure& m, double x, double y, const QString& column, double extra) {
  const QFontMetricsF& fm = m.metrics();
  const double pitch = fm.height();
  double at = y;
  for (qsizetype i = 0; i < column.size();) {
    const qsizetype n = column[i].isHighSurrogate() && i + 1 < column.size() ? 2 : 1;
    const QString ch = column.mid(i, n);
    i += n;
    const double advance = m.width(ch);
    if (ch == u"\t") {
      at += advance;
      continue;
    }
    if (standsUpright(ch.toUcs4().value(0))) {
      // Centred across the column, its ascent-to-descent box centred on
      // its own stretch of the column.
      const double glyph = advance - extra;
      p.drawText(QPointF(x - pitch / 2 - glyph / 2, at + glyph / 2 + (fm.ascent() - fm.descent()) / 2), ch);
    } else {
      // Turned clockwise: the top of the character faces the column's
      // right edge.
      p.save();
      p.translate(x, at);
      p.rotate(90);
      p.drawText(QPointF(0, fm.ascent()), ch);
      p.restore();
    }
    at += advance;
  }
}

}  // namespace

QRectF TextBlockDraw(QPainter* dc, const QFont& font, const QPaintDevice* reference, const QString& text,
                     const QRectF& rect, int flags, int direction, double lineGap, double characterExtra, bool fit) {
  const bool vertical = direction == kVertical;
  if (direction != kHorizontal && direction != kHorizontalToo && !vertical) return rect;
  const bool measuring = (flags & kMeasureOnly) != 0 || !dc;
  if (!reference && dc) reference = dc->device();
  const double available = vertical ? rect.height() : rect.width();

  double extra = characterExtra;
  if (fit) {
    const Measure m(font, extra, reference);
    double widest = 0;
    qsizetype length = 0;
    for (const QString& piece : text.split(QStringLiteral("\r\n"))) {
      const double w = m.width(piece);
      if (w > widest) widest = w, length = codePoints(piece);
    }
    if (widest > available && length > 0) extra = std::max(0.0, (available + extra * double(length) - widest) / double(length));
  }

  const Measure m(font, extra, reference);
  const double pitch = m.metrics().height();
  const WrappedText wrapped =
      TextWrap(text, int(std::lround(available)), [&m](QStringView s) { return m.roundedWidth(s); });

  if (!measuring) {
    dc->save();
    dc->setFont(m.font());
  }
  QRectF used = rect;
  double x = vertical ? rect.right() : rect.left(), y = rect.top();
  for (qsizetype i = 0; i < wrapped.lines.size(); ++i) {
    int f = flags;
    if ((f & kEndAfterFirst) && i > 0) f |= kEnd;
    const double length = wrapped.widths[size_t(i)];
    if (vertical) {
      y = rect.top();
      if (f & kEnd) y = rect.bottom() - length;
      if (f & kCentre) y = rect.top() + (rect.height() - length) / 2;
      if (!measuring) drawColumn(*dc, m, x, y, wrapped.lines[i], extra);
      x -= pitch + lineGap;
      if (!measuring && x - pitch < rect.left()) break;
    } else {
      if (f & kEnd) x = rect.right() - length;
      if (f & kCentre) x = rect.left() + (rect.width() - length) / 2;
      if (!measuring) drawLine(*dc, m, x, y, wrapped.lines[i]);
      y += pitch + lineGap;
      if (!measuring && y > rect.bottom() - pitch) break;
    }
  }
  if (!measuring) dc->restore();
  if (vertical)
    used.setLeft(x);
  else
    used.setBottom(y);
  return used;
}

}  // namespace qy
