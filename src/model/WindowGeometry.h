// Where a dialog goes: centred over the frame, then pulled inside the
// screen.
#pragma once

#include <QRect>

namespace qy {

// The form's rectangle centred over the frame; a form that would pass the
// bottom or right edge of the screen is moved up or left to end at it, and
// a top or left above or before the screen becomes the screen's edge (last,
// so that the title bar of a form larger than the screen stays reachable).
QRect centeredOver(const QRect& form, const QRect& frame, const QRect& screen);
// The rectangle pulled inside the screen the same way, without centring.
QRect insideScreen(QRect r, const QRect& screen);

}  // namespace qy
