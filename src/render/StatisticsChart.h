// Drawing the tally graph's band and the statistics report's histogram:
// for the dialogs' boxes and for the pictures quillory-cli writes.
#pragma once

#include "model/StatisticsReport.h"
#include "model/TallyGraph.h"

#include <QByteArray>
#include <QColor>
#include <QRect>

#include <functional>
#include <vector>

class QFont;
class QPainter;

namespace qy {

QColor chartColour(int index);

// The band over a box of `size` pixels: the charted values left to right,
// then "その他" up to the right edge, each labelled with its value.
void paintTallyBand(QPainter& p, const QSize& size, const TallyBand& band, const QFont& font);
// Where a segment lies in a box of that size, in pixels, over its full height.
QRect tallySegmentRect(const QSize& size, const TallySegment& s);

struct HistogramChart {
  std::vector<HistogramBar> bars;  // none: nothing to draw
  HistogramAxis axis;
};
// The histogram in a white box of `size` pixels, laid out in twips
// (`twipsPerPixel` of them a pixel); returns each bar's rectangle in pixels.
std::vector<QRect> paintHistogram(QPainter& p, const QSize& size, double twipsPerPixel, const HistogramChart& chart,
                                  const QFont& font);

// A picture of `size` pixels painted by `paint`: PNG, or SVG when `svg`.
QByteArray chartPicture(const QSize& size, bool svg, const std::function<void(QPainter&)>& paint);

}  // namespace qy
