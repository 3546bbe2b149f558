/*
 * Helpers shared by printing and preview: record access for a record set, mappings from twips to a
 * device, a calibration page, the preview's picture cache and one fixed measuring device.
 * previewPage and printerPage each return a PageMapping that the caller's drawing then uses to
 * place twip positions, and drawCalibrationPage draws through printerPage's.
 */
#include "render/PagePrint.h"

#include "engine/Recordset.h"
#include "model/Units.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QFont>
#include <QPen>

#include <algorithm>

#include <limits>

namespace qy {

PageRecords recordsetPageRecords(Recordset& rs) {
  PageRecords records;
  // Fetches with the largest possible limit before counting, so keyCount is not bounded by the
  // keys fetched so far.
  records.count = [&rs] {
    rs.fetchKeys(std::numeric_limits<qint64>::max());
    return rs.keyCount();
  };
  records.bookmark = [&rs](qint64 index) { return rs.bookmarkAt(index); };
  return records;
}

PageMapping previewPage(QPainter& painter, const PaperGeometry& paper) {
  const QPaintDevice* device = painter.device();
  PageMapping m;
  if (!device || paper.paper.isEmpty()) return m;
  // Pixels per twip on each axis, with the origin left at the paper's corner: an 800-pixel-wide
  // device and paper 12000 twips wide give x ≈ 0.0667.
  m.x = device->width() / paper.paper.width();
  m.y = device->height() / paper.paper.height();
  painter.save();
  painter.fillRect(QRect(0, 0, device->width(), device->height()), Qt::white);
  QPen pen(QColor(0x80, 0x80, 0x80), 1, Qt::DotLine);
  // Cosmetic, so the outline stays one pixel wide at any scale; save and restore give the caller
  // back its pen and brush.
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(m.map(paper.printerOrigin, paper.printable));
  painter.restore();
  return m;
}

PageMapping printerPage(QPainter& painter, const PaperGeometry& paper) {
  const QPaintDevice* device = painter.device();
  if (!device) return {};
  // What is drawn at d lands at d x scale + shift: draw at (p - shift) / scale.
  const double sx = paper.scaleX > 0 ? paper.scaleX : 1, sy = paper.scaleY > 0 ? paper.scaleY : 1;
  // Together with map this gives (p − origin × s − shift) / s × dpi / 1440. With scale 1 and no
  // shift on a 600-dpi device, the printable corner lands on pixel 0 at about 0.417 pixels a twip.
  return {QPointF(paper.printerOrigin.x() * sx + paper.shift.x(), paper.printerOrigin.y() * sy + paper.shift.y()),
          device->logicalDpiX() / 1440.0 / sx, device->logicalDpiY() / 1440.0 / sy};
}

void drawCalibrationPage(QPainter& painter, const PaperGeometry& paper, double markMm, const QString& note) {
  const PageMapping m = printerPage(painter, paper);
  if (!m.valid()) return;
  const double mark = markMm * kTwipsPerPaperMm, arm = 8 * kTwipsPerPaperMm;
  // An empty size makes map return just the mapped point as its corner.
  const auto toDevice = [&](const QPointF& twips) { return m.map(twips, QSizeF()).topLeft(); };
  painter.save();
  QPen pen(Qt::black);
  pen.setWidthF(0.2 * kTwipsPerPaperMm * m.x);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  for (const QPointF& centre : {QPointF(mark, mark), QPointF(paper.paper.width() - mark, paper.paper.height() - mark)}) {
    painter.drawLine(toDevice(centre - QPointF(arm, 0)), toDevice(centre + QPointF(arm, 0)));
    painter.drawLine(toDevice(centre - QPointF(0, arm)), toDevice(centre + QPointF(0, arm)));
    // The radius is a mapped 2 mm offset, so each axis keeps its own pixels per twip.
    const QPointF r = toDevice(centre + QPointF(2 * kTwipsPerPaperMm, 2 * kTwipsPerPaperMm)) - toDevice(centre);
    painter.drawEllipse(toDevice(centre), r.x(), r.y());
  }
  QFont font;
  font.setPixelSize(std::max(1, qRound(4 * kTwipsPerPaperMm * m.y)));
  painter.setFont(font);
  const QRectF box = m.map(QPointF(mark + 12 * kTwipsPerPaperMm, mark + 12 * kTwipsPerPaperMm),
                           QSizeF(paper.paper.width() - 2 * mark - 24 * kTwipsPerPaperMm,
                                  paper.paper.height() - 2 * mark - 24 * kTwipsPerPaperMm));
  painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, note);
  painter.restore();
}

QPicture cachedPicture(MetafileCashs& cache, const QByteArray& bookmark, bool afresh,
                       const std::function<QPicture()>& record) {
  // Looking up after the removal means afresh always leads to recording.
  if (afresh) cache.Remove(bookmark);
  const MetafileCash* kept = cache.Item(bookmark);
  const QPicture picture = kept ? kept->hMF : record();
  cache.Add(MetafileCash{bookmark, picture});
  return picture;
}

const QPaintDevice* textReferenceDevice() {
  static const QImage reference(1, 1, QImage::Format_RGB32);
  return &reference;
}

}  // namespace qy
