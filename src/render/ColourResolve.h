// Colours as documents store them: a 32-bit value that is either an RGB value
// laid out as on the original platform (red in the low byte, then green, then
// blue) or a system colour (&H800000xx, the low byte naming the system
// colour), which follows the desktop's current palette.
#pragma once

#include <QColor>
#include <QPalette>

namespace qy {

namespace syscolour {
// The system colour indexes the program names itself.
constexpr quint32 kWindow = 0x80000005;      // window background
constexpr quint32 kWindowText = 0x80000008;
constexpr quint32 kButtonFace = 0x8000000F;
constexpr quint32 kButtonShadow = 0x80000010;
constexpr quint32 kHighlight = 0x8000000D;
constexpr quint32 kButtonText = 0x80000012;
}  // namespace syscolour

// Set on every resolved colour: a colour that reaches the drawing code has
// been looked up already (a palette-relative RGB on the original platform).
constexpr quint32 kResolvedFlag = 0x02000000;

constexpr bool isSystemColour(quint32 colour) { return (colour & 0x80000000u) != 0; }

// A stored colour from red, green and blue, and back.
constexpr quint32 storedRgb(int red, int green, int blue) {
  return quint32(red & 0xFF) | quint32(green & 0xFF) << 8 | quint32(blue & 0xFF) << 16;
}
quint32 storedColour(const QColor& colour);

// The colour turned into its current RGB value (system colours through the
// palette), with kResolvedFlag set. The palette defaults to the
// application's.
quint32 ColourResolve(quint32 colour);
quint32 ColourResolve(quint32 colour, const QPalette& palette);

// The colour to paint with: ColourResolve, read as red, green and blue.
QColor resolvedColour(quint32 colour);
QColor resolvedColour(quint32 colour, const QPalette& palette);

}  // namespace qy
