#include "render/ColourResolve.h"

#include <QGuiApplication>

#include <iterator>

namespace qy {

namespace {

// The desktop's colour for system colour index `index`. The indexes are those
// documents were written with; each is mapped to the palette role that plays
// the same part in Qt's palette, so that a field "in the window colour" looks
// like the windows around it.
QColor systemColour(int index, const QPalette& p) {
  using R = QPalette::ColorRole;
  struct Role {
    QPalette::ColorGroup group;
    R role;
  };
  constexpr auto A = QPalette::Active, I = QPalette::Inactive, D = QPalette::Disabled;
  static const Role roles[] = {
      {A, R::Mid},              // 0 scroll bar
      {A, R::Window},           // 1 desktop
      {A, R::Highlight},        // 2 active caption
      {I, R::Highlight},        // 3 inactive caption
      {A, R::Window},           // 4 menu
      {A, R::Base},             // 5 window
      {A, R::Shadow},           // 6 window frame
      {A, R::WindowText},       // 7 menu text
      {A, R::Text},             // 8 window text
      {A, R::HighlightedText},  // 9 caption text
      {A, R::Window},           // 10 active border
      {I, R::Window},           // 11 inactive border
      {A, R::Dark},             // 12 application workspace
      {A, R::Highlight},        // 13 highlight
      {A, R::HighlightedText},  // 14 highlighted text
      {A, R::Button},           // 15 button face
      {A, R::Dark},             // 16 button shadow
      {D, R::Text},             // 17 grey text
      {A, R::ButtonText},       // 18 button text
      {I, R::HighlightedText},  // 19 inactive caption text
      {A, R::Light},            // 20 button highlight
      {A, R::Shadow},           // 21 dark shadow
      {A, R::Midlight},         // 22 light
      {A, R::ToolTipText},      // 23 tool tip text
      {A, R::ToolTipBase},      // 24 tool tip background
      {A, R::Window},           // 25 (unused)
      {A, R::Link},             // 26 hot-tracked item
      {A, R::Highlight},        // 27 active caption gradient
      {I, R::Highlight},        // 28 inactive caption gradient
      {A, R::Highlight},        // 29 highlighted menu item
      {A, R::Window},           // 30 menu bar
  };
  // An index the platform does not know reads as black, as it did there.
  if (index < 0 || index >= int(std::size(roles))) return QColor(Qt::black);
  return p.color(roles[index].group, roles[index].role);
}

}  // namespace

quint32 storedColour(const QColor& colour) { return storedRgb(colour.red(), colour.green(), colour.blue()); }

quint32 ColourResolve(quint32 colour) { return ColourResolve(colour, QGuiApplication::palette()); }

quint32 ColourResolve(quint32 colour, const QPalette& palette) {
  const quint32 rgb = isSystemColour(colour) ? storedColour(systemColour(int(colour & 0xFF), palette)) : colour & 0xFFFFFF;
  return rgb | kResolvedFlag;
}

QColor resolvedColour(quint32 colour) { return resolvedColour(colour, QGuiApplication::palette()); }

QColor resolvedColour(quint32 colour, const QPalette& palette) {
  const quint32 c = ColourResolve(colour, palette);
  return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

}  // namespace qy
