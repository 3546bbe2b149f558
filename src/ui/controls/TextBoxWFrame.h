// The frame of the wide text box: how much room each frame style takes on
// each side, the frame itself, and the stored colours it is drawn in.
//
// The card drawing code has a general frame painter for any device and
// scale; the text box only ever paints on the screen at one pixel per unit,
// so it keeps this small one of its own until it can share that one.
#pragma once

#include <QColor>
#include <QMargins>
#include <QPalette>

class QPainter;
class QRect;

namespace qy::textboxw {

// Stored colours: an RGB value with red in the low byte, or a system colour
// (&H800000xx) that follows the desktop's palette.
constexpr quint32 kSysWindow = 0x80000005;
constexpr quint32 kSysWindowText = 0x80000008;
constexpr quint32 kSysButtonFace = 0x8000000F;
constexpr quint32 kSysButtonShadow = 0x80000010;

QColor resolveColour(quint32 stored, const QPalette& palette);

// The frame's width on each side for a frame style; the inner editor sits
// one more pixel inside.
QMargins frameWidths(int style);

// Paints frame `style` over `rect` in `border`, filling what it leaves inside
// with `fill`. Styles without a drawing (5, unknown ones) paint nothing.
void paintFrame(QPainter& p, const QRect& rect, int style, const QColor& border, const QColor& fill,
                const QPalette& palette);

}  // namespace qy::textboxw
