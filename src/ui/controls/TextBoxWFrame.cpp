/*
 * Works out the room each numbered frame style takes and paints that frame from whole-pixel
 * QPainter fills. resolveColour turns a stored 32-bit colour into a QColor, either a palette role
 * or packed RGB. paintFrame mostly takes colours already resolved by its caller; two styles look
 * up system colours themselves. Every stroke goes through fill, so lines and boxes share its
 * exclusive right and bottom edges.
 */
#include "ui/controls/TextBoxWFrame.h"

#include <QPainter>
#include <QRect>

namespace qy::textboxw {

namespace {

// The system colour indexes that name a role of the palette; any other index
// takes the window's background.
QPalette::ColorRole roleOf(int index) {
  switch (index) {
    case 5: return QPalette::Base;
    case 8: return QPalette::Text;
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;
    case 16: return QPalette::Dark;
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;
    case 21: return QPalette::Shadow;
    default: return QPalette::Window;
  }
}

// The border colour lightened: a channel below 128 gets 128 added, any other
// becomes full.
QColor lightened(const QColor& c) {
  // With 128 added to a low channel and a high one set full, (100, 200, 128) becomes (228, 255,
  // 255).
  auto up = [](int v) { return v < 128 ? v + 128 : 255; };
  return QColor(up(c.red()), up(c.green()), up(c.blue()));
}

// Rectangles run from left/top up to, not including, right/bottom.
void fill(QPainter& p, int l, int t, int r, int b, const QColor& c) {
  // Empty and inverted rectangles are skipped, so callers can inset a small rect freely: for a
  // rect 1 pixel wide, the inside fill from l+1 to r-1 has r-1 < l+1 and paints nothing.
  if (r > l && b > t) p.fillRect(QRect(l, t, r - l, b - t), c);
}
void hline(QPainter& p, int l, int r, int y, const QColor& c) { fill(p, l, y, r, y + 1, c); }
void vline(QPainter& p, int x, int t, int b, const QColor& c) { fill(p, x, t, x + 1, b, c); }
// A one-pixel outline whose bottom row is b-1 and right column r-1, because b and r lie just
// outside.
void box(QPainter& p, int l, int t, int r, int b, const QColor& c) {
  hline(p, l, r, t, c);
  hline(p, l, r, b - 1, c);
  vline(p, l, t, b, c);
  vline(p, r - 1, t, b, c);
}

}  // namespace

QColor resolveColour(quint32 stored, const QPalette& palette) {
  // The high bit marks a system colour: its low byte picks a palette role through roleOf, always
  // from the Active group. Otherwise the bytes are red, green and blue from the low end, so
  // 0x00FF8040 gives red 0x40, green 0x80, blue 0xFF.
  if (stored & 0x80000000u) return palette.color(QPalette::Active, roleOf(int(stored & 0xFF)));
  return QColor(int(stored & 0xFF), int((stored >> 8) & 0xFF), int((stored >> 16) & 0xFF));
}

QMargins frameWidths(int style) {
  switch (style) {
    case 2: return {1, 1, 1, 1};
    case 3:
    case 4:
    case 7:
    case 8: return {2, 2, 2, 2};
    case 6: return {3, 3, 3, 3};
    case 9: return {0, 0, 0, 2};
    case 10: return {1, 1, 3, 3};
    default: return {0, 0, 0, 0};
  }
}

void paintFrame(QPainter& p, const QRect& rect, int style, const QColor& border, const QColor& fillColour,
                const QPalette& palette) {
  // Right and bottom are one past the last pixel. A rect at 0,0 sized 10 by 5 gives r = 10, b = 5,
  // so style 2 outlines columns 0 to 9 and fills columns 1 to 8, rows 1 to 3.
  const int l = rect.left(), t = rect.top(), r = rect.left() + rect.width(), b = rect.top() + rect.height();
  const QColor light = lightened(border);
  switch (style) {
    case 1:
      fill(p, l, t, r, b, fillColour);
      break;
    case 2:
      box(p, l, t, r, b, border);
      fill(p, l + 1, t + 1, r - 1, b - 1, fillColour);
      break;
    case 3:
    case 4: {
      // Style 3 draws the top and left edges in the border colour and the bottom and right in its
      // lightened colour; style 4 swaps the two.
      const QColor& first = style == 3 ? border : light;
      const QColor& second = style == 3 ? light : border;
      hline(p, l, r, t, first);
      vline(p, l, t, b, first);
      hline(p, l, r, b - 1, second);
      vline(p, r - 1, t, b, second);
      fill(p, l + 1, t + 1, r - 1, b - 1, fillColour);
      break;
    }
    case 6:
      box(p, l, t, r, b, border);
      box(p, l + 1, t + 1, r - 1, b - 1, border);
      box(p, l + 2, t + 2, r - 2, b - 2, Qt::white);
      fill(p, l + 3, t + 3, r - 3, b - 3, fillColour);
      break;
    case 7: {
      // This style takes its outer colours from the palette, so it uses neither `border` nor the
      // lightened colour.
      const QColor shadow = resolveColour(kSysButtonShadow, palette);
      const QColor window = resolveColour(kSysWindow, palette);
      hline(p, l, r, t, shadow);
      vline(p, l, t, b, shadow);
      hline(p, l, r, b - 1, window);
      vline(p, r - 1, t, b, window);
      hline(p, l + 1, r - 1, t + 1, Qt::black);
      vline(p, l + 1, t + 1, b - 1, Qt::black);
      hline(p, l + 1, r - 1, b - 2, QColor(0xC0, 0xC0, 0xC0));
      vline(p, r - 2, t + 1, b - 1, QColor(0xC0, 0xC0, 0xC0));
      fill(p, l + 2, t + 2, r - 1, b - 1, fillColour);
      break;
    }
    case 8:
      // The lightened box sits one pixel down and right. Once the border box is drawn over it, it
      // shows only along the right and bottom and just inside the top-left corner.
      box(p, l + 1, t + 1, r, b, light);
      box(p, l, t, r - 1, b - 1, border);
      fill(p, l + 2, t + 2, r - 1, b - 1, fillColour);
      break;
    case 9:
      // Only the bottom carries a frame, two rows deep: the border colour at b-2, then the
      // lightened colour at b-1.
      fill(p, l, t, r, b - 2, fillColour);
      hline(p, l, r, b - 2, border);
      hline(p, l, r, b - 1, light);
      break;
    case 10: {
      // The shadow bands come first and the corners they leave out get the button face. The box is
      // drawn after them, so its bottom row b-3 and right column r-3 overlap the shadow's first
      // row and column.
      const QColor face = resolveColour(kSysButtonFace, palette);
      fill(p, l + 4, b - 3, r, b, border);  // the shadow under the box
      fill(p, r - 3, t + 2, r, b, border);  // and at its right
      fill(p, l, b - 3, l + 4, b, face);
      fill(p, r - 3, t, r, t + 2, face);
      box(p, l, t, r - 2, b - 2, border);
      fill(p, l + 1, t + 1, r - 3, b - 3, fillColour);
      break;
    }
    default:
      break;
  }
}

}  // namespace qy::textboxw
