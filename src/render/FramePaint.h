// The frames of field titles and fields: a border style drawn around a
// rectangle and, optionally, the inside filled. Works on any painter (a
// widget, an image, a printer page, a picture being recorded) in the
// painter's own logical units.
#pragma once

#include <QRectF>
#include <QString>

class QPainter;
class QPalette;

namespace qy {

// The style numbers kept in field and title formats.
namespace frame {
constexpr int kBorderless = 1;  // "境界なし"
constexpr int kSolid = 2;       // "実線"
constexpr int kSunken = 3;      // "くぼみ"
constexpr int kRaised = 4;      // "出っ張り"
constexpr int kInside = 6;      // a double line with a white line inside; not offered to the user
constexpr int kControl3D = 7;   // "3Dコントロール"
constexpr int kEtched = 8;      // "枠囲み"
constexpr int kUnderline = 9;   // "下線付き"
constexpr int kShadow = 10;     // "影付き"
}  // namespace frame

// The name the format dialog shows for a style; empty for a style it does
// not offer.
QString frameStyleName(int style);

// Draws `style` around `rect` and fills what the border leaves inside with
// `fillColour` when `fill` is set. `rect` runs from its left/top edge up to
// (not including) its right/bottom edge. `pixelWidth` and `pixelHeight` are
// the size of one device pixel in the painter's logical units (1 and 1 on
// an unscaled screen), so that lines stay one device pixel thick at any
// scale. Colours are stored colours (see ColourResolve.h). Styles 5 and
// unknown styles draw nothing.
void FramePaint(QPainter& dc, const QRectF& rect, int style, quint32 borderColour, bool fill, quint32 fillColour,
                double pixelWidth = 1, double pixelHeight = 1);
// The same with the system colours taken from `palette` instead of the
// application's, for a widget that has a palette of its own.
void FramePaint(QPainter& dc, const QRectF& rect, int style, quint32 borderColour, bool fill, quint32 fillColour,
                double pixelWidth, double pixelHeight, const QPalette& palette);

}  // namespace qy
