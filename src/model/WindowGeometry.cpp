#include "model/WindowGeometry.h"

#include <algorithm>

namespace qy {

QRect centeredOver(const QRect& form, const QRect& frame, const QRect& screen) {
  return insideScreen(
      QRect(QPoint(frame.left() + (frame.width() - form.width()) / 2, frame.top() + (frame.height() - form.height()) / 2),
            form.size()),
      screen);
}

QRect insideScreen(QRect r, const QRect& screen) {
  if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
  if (r.right() > screen.right()) r.moveRight(screen.right());
  r.moveTop(std::max(r.top(), screen.top()));
  r.moveLeft(std::max(r.left(), screen.left()));
  return r;
}

}  // namespace qy
