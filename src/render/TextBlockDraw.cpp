#include "render/TextBlockDraw.h"

#include "model/ShiftJis.h"
#include "model/TextWrap.h"
#include "render/RecentlyUsed.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qy {

namespace {

using namespace textblock;

QFont withExtra(QFont font, double extra) {
  font.setLetterSpacing(QFont::AbsoluteSpacing, extra);
  return font;
}

// Lines laid out in one font on the reference device, by their text: a
// page of cards draws the same texts (a fixed caption, a title after each
// name, a name that comes again) card after card. Only so many are kept;
// then they start afresh.
class LaidOutLines {
 public:
  static constexpr qsizetype kMax = 256;
  std::shared_ptr<const QTextLayout> find(QStringView text) const {
    const auto it = m_lines.find(text);
    return it == m_lines.end() ? nullptr : it->second;
  }
  void keep(const QString& text, std::shared_ptr<const QTextLayout> layout) {
    if (qsizetype(m_lines.size()) >= kMax) m_lines.clear();
    m_lines.insert_or_assign(text, std::move(layout));
  }

 private:
  TextMap<std::shared_ptr<const QTextLayout>> m_lines;
};

// A font as text is measured in it: with the character extra, its metrics
// on the reference device, and the font as there. Making these afresh for
// each block, and finding the font's engine again for each, cost as much as
// measuring a short text; the few fonts a card or a page draws in are kept,
// with lines laid out in them. Fonts are sized in pixels on a card, but not
// everywhere: the metrics depend on the device's resolution, which is kept
// with them.
struct MeasuringFont {
  QFont given;
  double extra;
  int dpi;
  QFont font;
  QFontMetricsF metrics;
  QFont onReference;
  std::shared_ptr<LaidOutLines> lines;
};

const MeasuringFont& measuringFont(const QFont& given, double extra, const QPaintDevice* reference) {
  const int dpi = reference ? reference->logicalDpiY() : 0;
  thread_local RecentlyUsed<MeasuringFont> kept(8);
  return kept.get(
      [&](const MeasuringFont& k) {
        return k.extra == extra && k.dpi == dpi && k.given == given && k.given.resolveMask() == given.resolveMask();
      },
      [&] {
        const QFont font = withExtra(given, extra);
        return MeasuringFont{given, extra, dpi, font, QFontMetricsF(font, reference),
                             reference ? QFont(font, reference) : font, std::make_shared<LaidOutLines>()};
      });
}

// A run of text on one line, unbroken, laid out in `font` (as on the
// device, if one is given); its glyphs kept for drawing.
std::shared_ptr<QTextLayout> layOut(const QString& run, const QFont& font, const QPaintDevice* device) {
  auto layout = std::make_shared<QTextLayout>(run, font, device);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  if (!line.isValid()) return nullptr;
  line.setNumColumns(int(run.size()));
  line.setPosition(QPointF(0, 0));
  layout->endLayout();
  return layout;
}

// Draws a run laid out by layOut with its baseline at `baseline`.
void drawLaidOut(QPainter& p, const QTextLayout& layout, const QPointF& baseline) {
  layout.draw(&p, QPointF(baseline.x(), baseline.y() - layout.lineAt(0).ascent()));
}

// Text a layout of one line measures as the font's metrics do and draws as
// the painter draws a string: no controls, line or paragraph separators (a
// layout breaks its line there) and nothing written right to left, whose
// order would depend on the direction the layout or the painter starts
// from.
bool laysOutAsDrawn(QStringView s) {
  if (s.isEmpty()) return false;
  for (qsizetype i = 0; i < s.size(); ++i) {
    char32_t c = s[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(s[i].unicode(), s[++i].unicode());
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return false;
    switch (QChar::direction(c)) {
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirAN:
      case QChar::DirRLE:
      case QChar::DirRLO:
      case QChar::DirRLI:
      case QChar::DirLRE:
      case QChar::DirLRO:
      case QChar::DirPDF:
      case QChar::DirLRI:
      case QChar::DirFSI:
      case QChar::DirPDI: return false;
      default: break;
    }
  }
  return true;
}

// The font with the character extra, measured on the reference device. Each
// width shapes the whole string again, and breaking a line measures many
// prefixes of it; a string measured once is not measured again while the
// font and the device stay the same. Measuring lines (not columns, whose
// characters are drawn one by one), a string is laid out on the reference
// device, which measures it as the metrics do, and the layout is kept: the
// line is drawn from it instead of being shaped once more, and the same text
// in the same font on a later card is neither shaped nor measured again.
class Measure {
 public:
  Measure(const QFont& font, double extra, const QPaintDevice* reference, TextWidths& known, bool keepLayouts)
      : Measure(measuringFont(font, extra, reference), extra != 0 && reference, reference, known, keepLayouts) {}
  Measure(const MeasuringFont& f, bool spaced, const QPaintDevice* reference, TextWidths& known, bool keepLayouts)
      : font_(f.font),
        metrics_(f.metrics),
        known_(known),
        spaced_(spaced),
        referenceFont_(f.onReference),
        lines_(f.lines),
        reference_(reference),
        keepLayouts_(keepLayouts && reference) {
    if (known_.font != font_ || known_.reference != reference) {
      known_.measured.clear();
      known_.font = font_;
      known_.reference = reference;
    }
  }
  const QFont& font() const { return font_; }
  // The font as on the reference device, when letters are spaced out.
  const QFont* spacedFont() const { return spaced_ ? &referenceFont_ : nullptr; }
  const QFontMetricsF& metrics() const { return metrics_; }
  const QPaintDevice* reference() const { return reference_; }
  double width(QStringView s) const {
    if (const auto it = known_.measured.find(s); it != known_.measured.end()) return it->second.width;
    QString text = s.toString();
    std::shared_ptr<const QTextLayout> layout;
    if (keepLayouts_ && laysOutAsDrawn(s)) {
      layout = lines_->find(s);
      if (!layout && (layout = layOut(text, font_, reference_))) lines_->keep(text, layout);
    }
    const double w = layout ? layout->lineAt(0).horizontalAdvance() : metrics_.horizontalAdvance(text);
    known_.measured.emplace(std::move(text), TextWidths::Measured{w, std::move(layout)});
    return w;
  }
  int roundedWidth(QStringView s) const { return int(std::lround(width(s))); }
  // The layout the run was measured from, if it was.
  const QTextLayout* layoutOf(QStringView run) const {
    const auto it = known_.measured.find(run);
    return it == known_.measured.end() ? nullptr : it->second.layout.get();
  }

 private:
  QFont font_;
  QFontMetricsF metrics_;
  TextWidths& known_;
  bool spaced_;
  QFont referenceFont_;
  std::shared_ptr<LaidOutLines> lines_;
  const QPaintDevice* reference_;
  bool keepLayouts_;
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

// Punctuation and brackets take their vertical forms in columns, where the
// font has them.
char32_t verticalForm(char32_t c) {
  static const std::pair<char32_t, char32_t> forms[] = {
      {0x2025, 0xFE30}, {0x2026, 0xFE19}, {0x3001, 0xFE11}, {0x3002, 0xFE12}, {0x3008, 0xFE3F}, {0x3009, 0xFE40},
      {0x300A, 0xFE3D}, {0x300B, 0xFE3E}, {0x300C, 0xFE41}, {0x300D, 0xFE42}, {0x300E, 0xFE43}, {0x300F, 0xFE44},
      {0x3010, 0xFE3B}, {0x3011, 0xFE3C}, {0x3014, 0xFE39}, {0x3015, 0xFE3A}, {0xFF01, 0xFE15}, {0xFF08, 0xFE35},
      {0xFF09, 0xFE36}, {0xFF0C, 0xFE10}, {0xFF1A, 0xFE13}, {0xFF1B, 0xFE14}, {0xFF1F, 0xFE16}, {0xFF5B, 0xFE37},
      {0xFF5D, 0xFE38},
  };
  for (const auto& [from, to] : forms)
    if (from == c) return to;
  return c;
}

// Full-width characters that run along the line: in a column they turn
// with it.
bool turnsWithTheColumn(char32_t c) {
  return c == 0x30FC || c == 0xFF5E || c == 0x301C || c == 0x2015 || c == 0x2014 || c == 0xFF0D;
}

// A run of text on its baseline. Letter spacing of an absolute size is
// scaled by the resolution of the device the font is used on (in whole
// multiples of the default resolution) while the font's pixel size is not:
// drawn on a device of another resolution than the reference, spaced-out
// text would spread wider or narrower than it was measured. Such a run is
// laid out in the font as on the reference device, as a recorded card plays
// its texts, and drawn from that layout.
void drawRun(QPainter& p, const Measure& m, const QPointF& baseline, QStringView run) {
  // Laid out on the reference device, as measured: the same glyphs at the
  // same advances as drawn from the string, spaced out or not, unless the
  // painter is told to start from the right (the layout, like a painter
  // left to decide, starts from the left for text without right-to-left
  // characters).
  if (const QTextLayout* measured = m.layoutOf(run); measured && p.layoutDirection() != Qt::RightToLeft) {
    drawLaidOut(p, *measured, baseline);
    return;
  }
  const QFont* spaced = m.spacedFont();
  if (!spaced || (p.device() && p.device()->logicalDpiY() == m.metrics().fontDpi())) {
    p.drawText(baseline, run.toString());
    return;
  }
  if (const std::shared_ptr<QTextLayout> layout = layOut(run.toString(), *spaced, nullptr))
    drawLaidOut(p, *layout, baseline);
}

// One line at (x, top of its cell): text between tabs in runs, each tab
// moving on to the next multiple of a tab's width from x. Only a run that a
// tab follows is measured: a line without tabs is drawn at once.
void drawLine(QPainter& p, const Measure& m, double x, double y, const QString& line) {
  const double baseline = y + m.metrics().ascent();
  if (!line.contains(u'\t')) {
    if (!line.isEmpty()) drawRun(p, m, QPointF(x, baseline), line);
    return;
  }
  const QList<QStringView> runs = QStringView(line).split(u'\t');
  const double tab = runs.size() > 1 ? m.width(u" ") : 0;
  double at = x;
  for (qsizetype i = 0; i < runs.size(); ++i) {
    if (i > 0 && tab > 0) at = x + (std::floor((at - x) / tab) + 1) * tab;
    if (!runs[i].isEmpty()) drawRun(p, m, QPointF(at, baseline), runs[i]);
    if (i + 1 < runs.size()) at += m.width(runs[i]);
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
    const char32_t c = ch.toUcs4().value(0);
    if (standsUpright(c) && !turnsWithTheColumn(c)) {
      // Centred across the column, its ascent-to-descent box centred on
      // its own stretch of the column.
      const char32_t form = verticalForm(c);
      const QString shown = form != c && fm.inFontUcs4(form) ? QString::fromUcs4(&form, 1) : ch;
      const double glyph = advance - extra;
      p.drawText(QPointF(x - pitch / 2 - glyph / 2, at + glyph / 2 + (fm.ascent() - fm.descent()) / 2), shown);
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

// Whether a line (column) that reaches `overrun` units beyond the edge of
// its box still counts as inside it. The pitch of a font is seldom a whole
// number of units while boxes are kept in whole units (a card's items in
// whole twips): a box sized to its lines is rounded, and rounded down it
// ends a fraction of a unit before its last line, which must show all the
// same. As with whole-unit pitches, a line is inside while it ends less
// than one unit beyond the edge; this also covers sums of fractional
// pitches that land a hair beyond a box exactly as high as its lines.
bool withinEdge(double overrun) { return overrun < 1; }

}  // namespace

QRectF TextBlockDraw(QPainter* dc, const QFont& font, const QPaintDevice* reference, const QString& text,
                     const QRectF& rect, int flags, int direction, double lineGap, double characterExtra, bool fit,
                     TextWidths* known) {
  TextWidths ownWidths;
  TextWidths& widths = known ? *known : ownWidths;
  const bool vertical = direction == kVertical;
  if (direction != kHorizontal && direction != kHorizontalToo && !vertical) return rect;
  const bool measuring = (flags & kMeasureOnly) != 0 || !dc;
  if (!reference && dc) reference = dc->device();
  const double available = vertical ? rect.height() : rect.width();

  double extra = characterExtra;
  if (fit) {
    const Measure m(font, extra, reference, widths, !vertical);
    double widest = 0;
    qsizetype length = 0;
    for (const QString& piece : text.split(QStringLiteral("\r\n"))) {
      const double w = m.width(piece);
      if (w > widest) widest = w, length = codePoints(piece);
    }
    if (widest > available && length > 0) extra = std::max(0.0, (available + extra * double(length) - widest) / double(length));
  }

  const Measure m(font, extra, reference, widths, !vertical);
  const double pitch = m.metrics().height();
  const WrappedText wrapped =
      TextWrap(text, int(std::lround(available)), [&m](QStringView s) { return m.roundedWidth(s); });

  // Lines drawn from the layouts they were measured from draw in the
  // layouts' font: the painter takes the font (a state of its own to set up
  // and put back) only when some line is drawn from its string.
  const auto fromLayouts = [&] {
    if (vertical || dc->layoutDirection() == Qt::RightToLeft) return false;
    for (const QString& line : wrapped.lines)
      if (!line.isEmpty() && (line.contains(u'\t') || !m.layoutOf(line))) return false;
    return true;
  };
  const bool withFont = !measuring && !fromLayouts();
  if (withFont) {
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
      if (!measuring && !withinEdge(rect.left() - (x - pitch))) break;
    } else {
      if (f & kEnd) x = rect.right() - length;
      if (f & kCentre) x = rect.left() + (rect.width() - length) / 2;
      if (!measuring) drawLine(*dc, m, x, y, wrapped.lines[i]);
      y += pitch + lineGap;
      if (!measuring && !withinEdge(y + pitch - rect.bottom())) break;
    }
  }
  if (withFont) dc->restore();
  if (vertical)
    used.setLeft(x);
  else
    used.setBottom(y);
  return used;
}

}  // namespace qy
