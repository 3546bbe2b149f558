/*
 * Paints the statistics charts with QPainter and packs them as image bytes. paintTallyBand places
 * each segment through tallySegmentRect, which scales band units to pixels. paintHistogram lays
 * its chart out in twips and converts each coordinate to pixels as it draws. chartPicture runs
 * either painting function into a PNG or SVG buffer.
 */
#include "render/StatisticsChart.h"

#include "model/NumberText.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace qy {

QColor chartColour(int index) {
  // An out-of-range index takes the nearest table entry; each entry packs red, green and blue in
  // its high, middle and low bytes.
  const std::uint32_t rgb = kChartColours[size_t(std::clamp(index, 0, int(kChartColours.size()) - 1))];
  return QColor(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

QRect tallySegmentRect(const QSize& size, const TallySegment& s) {
  const auto x = [&](int units) { return int(std::lround(double(units) * size.width() / TallyBand::kWidth)); };
  // The right edge stops one pixel short of the next segment's left pixel, so neighbours never
  // overlap. With a kWidth of 10000, a segment from 2000 to 5000 in a 100-pixel box spans pixels
  // 20 to 49.
  return QRect(QPoint(x(s.left), 0), QPoint(x(s.right) - 1, size.height() - 1));
}

void paintTallyBand(QPainter& p, const QSize& size, const TallyBand& band, const QFont& font) {
  p.save();
  p.setFont(font);
  const double sx = double(size.width()) / TallyBand::kWidth;
  std::vector<TallySegment> all = band.segments();
  all.push_back(band.rest());
  for (const TallySegment& s : all) {
    p.setPen(Qt::black);
    p.setBrush(chartColour(s.colour));
    p.drawRect(tallySegmentRect(size, s));
    // The label inside the segment, a margin of one percent each side, cut
    // where the segment ends.
    const QRectF label(QPointF((s.left + 100) * sx, 0), QPointF((s.right - 100) * sx, size.height()));
    // A segment too narrow for both margins gets no label.
    if (label.width() <= 0) continue;
    p.save();
    p.setClipRect(label);
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s.label);
    p.restore();
  }
  p.restore();
}

std::vector<QRect> paintHistogram(QPainter& p, const QSize& size, double twipsPerPixel, const HistogramChart& chart,
                                  const QFont& font) {
  p.save();
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  std::vector<QRect> bars;
  const int n = int(chart.bars.size());
  // The box is filled white even when there are no bars or the step is not positive (NaN
  // included); then no rectangles are returned.
  if (n == 0 || !(chart.axis.step > 0)) {
    p.restore();
    return bars;
  }
  p.setFont(font);
  const QFontMetricsF metrics(font, p.device());
  // Layout in twips, drawing in pixels.
  const auto px = [&](double twips) { return twips / twipsPerPixel; };
  const auto box = [&](double l, double t, double r, double b) { return QRectF(QPointF(px(l), px(t)), QPointF(px(r), px(b))); };
  const double width = size.width() * twipsPerPixel, height = size.height() * twipsPerPixel;
  const double s = chart.axis.step, top = chart.axis.top;
  // The number of step intervals up to the top: a top of 50 with a step of 10 gives 5, so the
  // ticks run 0 to 50.
  const int r = int(std::nearbyint(top / s));

  p.setPen(Qt::black);
  p.drawText(box(0, 0, width, 400), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("ﾋｽﾄｸﾞﾗﾑ"));
  double g = 0;
  for (int u = 0; u <= r; ++u) g = std::max(g, metrics.horizontalAdvance(generalNumber(s * u)) * twipsPerPixel);
  const double h = metrics.height() * twipsPerPixel;  // of "あ亜ab": the font's full height
  // g is the widest y-axis label. The plot starts 250 twips right of it and ends 200 twips before
  // the right edge. The title fills the top 400 twips, the plot runs from 400 down to the
  // baseline, and the bar labels sit 50 twips under it, one font height tall.
  const double x0 = g + 250, plotWidth = width - g - 450, plotHeight = height - h - 600, baseline = plotHeight + 400;

  p.setPen(QPen(QColor(128, 128, 128), 0));
  p.setBrush(QColor(192, 192, 192));
  p.drawRect(box(x0, 400, x0 + plotWidth, baseline));
  p.setPen(Qt::black);
  p.drawLine(QPointF(px(x0), px(baseline)), QPointF(px(x0 + plotWidth), px(baseline)));

  const double t = plotWidth / n;
  // n + 1 tick marks bound n slots; the last pass draws only its tick.
  for (int i = 0; i <= n; ++i) {
    const double x = x0 + i * t;
    p.setPen(Qt::black);
    p.drawLine(QPointF(px(x), px(baseline)), QPointF(px(x), px(baseline - 50)));
    if (i == n) break;
    const HistogramBar& bar = chart.bars[size_t(i)];
    p.drawText(box(x, plotHeight + 450, x + t, plotHeight + 450 + h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               generalNumber(bar.start));
    // A bar fills the middle 60% of its slot, with its edges rounded to whole twips. It reaches
    // the plot's top when its count equals the axis top.
    const QRectF rect = box(std::round(x + 0.2 * t), baseline - bar.count * plotHeight / top, std::round(x + t - 0.2 * t), baseline);
    p.setBrush(chartColour(1));
    p.drawRect(rect);
    bars.push_back(rect.toAlignedRect());
  }

  p.drawLine(QPointF(px(x0), px(400)), QPointF(px(x0), px(baseline)));
  const double v = plotHeight / r;
  for (int u = 0; u <= r; ++u) {
    const double y = baseline - v * u;
    p.drawLine(QPointF(px(x0 - 50), px(y)), QPointF(px(x0), px(y)));
    // Each y label is centred on its tick in a band one interval high, right-aligned 50 twips left
    // of the axis.
    p.drawText(box(200, y - v / 2, x0 - 50, y + v / 2), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
               generalNumber(s * u));
  }
  p.restore();
  return bars;
}

QByteArray chartPicture(const QSize& size, bool svg, const std::function<void(QPainter&)>& paint) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (svg) {
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // The view box matches the size, so one SVG unit is one pixel.
    generator.setResolution(96);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    QPainter painter(&generator);
    paint(painter);
    // Ending the painter finishes the SVG into the bytes before they are returned. For PNG, the
    // painter's scope ends it before the image is saved.
    painter.end();
    return bytes;
  }
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    paint(painter);
  }
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace qy
