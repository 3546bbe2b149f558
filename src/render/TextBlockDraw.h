// Text blocks: text broken into lines (or, written vertically, columns) to
// fit a rectangle, aligned, spaced, and drawn or only measured. The layout is
// measured on a reference device (the printer, for a card) so that a block
// breaks its lines the same way on every device it is drawn on.
#pragma once

#include <QFont>
#include <QHash>
#include <QStringView>
#include <QRectF>
#include <QString>

#include <memory>
#include <unordered_map>

class QPaintDevice;
class QPainter;
class QTextLayout;

namespace qy {

namespace textblock {
// Flags.
constexpr int kCentre = 1;         // lines (columns) centred
constexpr int kEnd = 2;            // right-aligned (bottom-aligned in columns)
constexpr int kEndAfterFirst = 4;  // the first line as it is, the others as kEnd
constexpr int kMeasureOnly = 1024;
// Directions.
constexpr int kHorizontal = 1;
constexpr int kHorizontalToo = 2;
constexpr int kVertical = 3;  // columns from right to left, written downwards
}  // namespace textblock

// Draws `text` in `rect` on `dc` (which may be null when only measuring) and
// returns the rectangle used: `rect` with its bottom (horizontal) or its
// left (vertical) moved to where the next line (column) would begin, line
// gap included.
// Lines that would end one unit or more below the rectangle (columns one
// unit or more beyond its left) are left out, the first never.
//
// Lengths (the rectangle, the line gap, the character extra) are in the
// painter's logical units, and so is the font's size: give the font a pixel
// size in those units (twips on a card). The text is measured with the font
// on `reference` (null: the painter's device) and drawn in the painter's
// pen colour. Paragraphs are separated by CR LF; a tab moves to the next
// multiple of a tab character's width from the line's start. Written
// vertically, characters that are full-width stand upright (punctuation and
// brackets in their vertical forms) and the others, long marks and dashes
// too, are turned a quarter clockwise, as in a vertical font.
//
// `characterExtra` is added after every character. With `fit`, the extra is
// reduced (not below 0) so that the widest paragraph fits the rectangle's
// width (height, vertically) when it can.
//
// Measuring a string shapes it whole, and breaking lines measures many
// pieces of the text. `known`, given to several calls for the same text
// (measured first, then drawn), keeps what was measured so that the later
// calls break their lines without measuring again; it holds the widths of
// one font on one device and starts afresh when either changes. A line is
// drawn from the glyphs its measuring shaped (laid out on the reference
// device) rather than shaped once more.
// Strings kept by their text and looked up by a view of it: breaking a line
// looks up many pieces of the text, most of them measured before, and a
// string made of each only to look it up cost more than the looking up.
struct TextKey {
  using is_transparent = void;
  size_t operator()(QStringView s) const noexcept { return qHash(s); }
  bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};
template <typename T>
using TextMap = std::unordered_map<QString, T, TextKey, TextKey>;

struct TextWidths {
  struct Measured {
    double width;
    std::shared_ptr<const QTextLayout> layout;  // when measured from one
  };
  QFont font;
  const QPaintDevice* reference = nullptr;
  TextMap<Measured> measured;
};
QRectF TextBlockDraw(QPainter* dc, const QFont& font, const QPaintDevice* reference, const QString& text,
                     const QRectF& rect, int flags, int direction, double lineGap, double characterExtra, bool fit,
                     TextWidths* known = nullptr);

}  // namespace qy
