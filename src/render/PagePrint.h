// What the printed pages of both sheets share: the paper, how twips reach
// the printer or the preview picture, the preview's white paper with its
// printable area outlined, and the preview's cache of recorded pictures.
#pragma once

#include "render/MetafileCashs.h"

#include <QPicture>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <QString>

#include <functional>

class QPainter;
class QPaintDevice;

namespace qy {

class Recordset;

// The records pages are printed from, by index from 0.
struct PageRecords {
  std::function<qint64()> count;
  std::function<QByteArray(qint64 index)> bookmark;  // the cache's key
};
// Those of a record set, which must outlive the result.
PageRecords recordsetPageRecords(Recordset& rs);

// The paper in twips: its whole size, and the printable area's corner (the
// printer's origin) and size.
struct PaperGeometry {
  QSizeF paper;
  QPointF printerOrigin;
  QSizeF printable;
  // A printer's measured error: it puts what is meant for p (twips from the
  // paper's corner) at p x scale + shift. Printing draws so that things land
  // where they were meant to; the preview shows the paper as meant.
  QPointF shift = {};
  double scaleX = 1, scaleY = 1;
  // A page printable to its edges, as a PDF page is.
  static PaperGeometry edgeToEdge(const QSizeF& paper) {
    PaperGeometry g;
    g.paper = g.printable = paper;
    return g;
  }
};

// Where a position on the paper lands on the device.
struct PageMapping {
  QPointF origin;       // twips subtracted from every position
  double x = 0, y = 0;  // device pixels a twip
  bool valid() const { return x > 0 && y > 0; }
  QRectF map(const QPointF& at, const QSizeF& size) const {
    return {(at.x() - origin.x()) * x, (at.y() - origin.y()) * y, size.width() * x, size.height() * y};
  }
};

// The preview: the whole paper fills the device, white, with the printable
// area outlined in a dark grey dotted line.
PageMapping previewPage(QPainter& painter, const PaperGeometry& paper);
// The printer: its resolution, from the printable area's corner.
PageMapping printerPage(QPainter& painter, const PaperGeometry& paper);

// The calibration page on the printer: a cross `markMm` from the paper's
// top left corner and one as far from its bottom right corner, drawn where
// the paper says (its correction included), with `note` between them.
void drawCalibrationPage(QPainter& painter, const PaperGeometry& paper, double markMm, const QString& note);

// The picture of one record for the preview: played from the cache when it
// is there (unless `afresh`, which drops it first), recorded otherwise, and
// added again, so that the record shown last is the last to go.
QPicture cachedPicture(MetafileCashs& cache, const QByteArray& bookmark, bool afresh,
                       const std::function<QPicture()>& record);

// Texts are measured on this one device whatever they are drawn on, so that
// they break their lines alike on screen and on paper. Fonts are sized in
// twips, so the device's resolution does not enter.
const QPaintDevice* textReferenceDevice();

}  // namespace qy
