#include "render/PagePrint.h"

#include "engine/Recordset.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <limits>

namespace qy {

PageRecords recordsetPageRecords(Recordset& rs) {
  PageRecords records;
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
  m.x = device->width() / paper.paper.width();
  m.y = device->height() / paper.paper.height();
  painter.save();
  painter.fillRect(QRect(0, 0, device->width(), device->height()), Qt::white);
  QPen pen(QColor(0x80, 0x80, 0x80), 1, Qt::DotLine);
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
  return {paper.printerOrigin, device->logicalDpiX() / 1440.0, device->logicalDpiY() / 1440.0};
}

QPicture cachedPicture(MetafileCashs& cache, const QByteArray& bookmark, bool afresh,
                       const std::function<QPicture()>& record) {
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
