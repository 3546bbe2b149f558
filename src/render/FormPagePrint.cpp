#include "render/FormPagePrint.h"

#include "document/RecordSearch.h"
#include "engine/EngineError.h"
#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "model/FieldTable.h"
#include "model/FlowLayout.h"
#include "model/PropertyStore.h"
#include "render/CardDraw.h"
#include "render/ColourResolve.h"
#include "render/FontSubstitutes.h"
#include "render/FramePaint.h"
#include "render/TextBlockDraw.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace qy {

FormRecords recordsetFormRecords(Recordset& rs) {
  FormRecords records;
  static_cast<PageRecords&>(records) = recordsetPageRecords(rs);
  records.value = [&rs](qint64 index, const QString& name) { return rs.valueAt(index, rs.fieldIndex(name)); };
  return records;
}

MetafileCashs& formPageCache() {
  static MetafileCashs cache;
  return cache;
}

namespace {

// The insets, the check boxes and their gaps are those of the form on the
// screen it was laid out on, in its pixels (twips in the field table come
// from them), so that the paper shows the form as the screen does. Lines
// stay one device pixel thin.
constexpr double kPx = 15;

Value element(const Value& a, int i) { return a.isArray() ? a.at(i) : Value(); }

QColor colourOf(const Value& v) { return resolvedColour(quint32(qint64(v.toDouble()))); }

// A font of the field table (face, points, bold, italic, underline, colour)
// in twips, for a painter whose units are twips: on paper the field's text
// is as many points high as the field's font says.
QFont tableFont(const Value& a) {
  registerFontSubstitutes();
  QFont font(element(a, 0).toText());
  const double points = element(a, 1).toDouble();
  font.setPixelSize(int(std::lround(std::clamp(points > 0 ? points * 20 : 180.0, 20.0, 30000.0))));
  font.setBold(element(a, 2).toBool());
  font.setItalic(element(a, 3).toBool());
  font.setUnderline(element(a, 4).toBool());
  return font;
}

QRectF textBlock(QPainter* p, const QFont& font, const QString& text, const QRectF& rect, int flags = 0) {
  return TextBlockDraw(p, font, textReferenceDevice(), text, rect, flags, textblock::kHorizontal, 0, 0, false);
}

// The tick a checked box shows, drawn as lines rather than taken from a
// symbol font, which a machine may not have.
void drawCheckMark(QPainter& p, const QRectF& box, const QColor& colour) {
  const auto at = [&](double x, double y) { return QPointF(box.left() + x * box.width(), box.top() + y * box.height()); };
  const QPointF tick[] = {at(0.22, 0.5), at(0.42, 0.72), at(0.78, 0.28)};
  p.save();
  p.setPen(QPen(colour, box.width() / 6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawPolyline(tick, 3);
  p.restore();
}

class PageRecorder {
 public:
  PageRecorder(const FieldTable& t, const FormRecords& records, qint64 index, quint32 anchor, QSizeF pixel)
      : m_t(t), m_records(records), m_index(index), m_anchor(anchor), m_pixel(pixel) {}

  void drawTitle(QPainter& p, int fid, const FlowPlacement& at) const {
    if (at.titleWidth <= 0 || at.titleHeight <= 0) return;
    const QRectF r(at.titleLeft, at.titleTop, at.titleWidth, at.titleHeight);
    FramePaint(p, r, m_t.xField(fieldcol::kTitleFrame, fid).toInt(),
               quint32(qint64(m_t.xField(fieldcol::kTitleFrameColour, fid).toDouble())),
               m_t.xField(fieldcol::kTitleFilled, fid).toBool(),
               quint32(qint64(m_t.xField(fieldcol::kTitleFillColour, fid).toDouble())), m_pixel.width(),
               m_pixel.height());
    const Value font = m_t.xField(fieldcol::kTitleFont, fid);
    p.save();
    // The title stays within its rectangle, as on the screen.
    p.setClipRect(r, Qt::IntersectClip);
    p.setPen(colourOf(element(font, 5)));
    textBlock(&p, tableFont(font), m_t.xField(fieldcol::kTitle, fid).toText(), r.adjusted(4 * kPx, 4 * kPx, -4 * kPx, 0));
    p.restore();
  }

  void drawValue(QPainter& p, int fid, const FlowPlacement& at, const FlowItem& item) const {
    const QRectF control(at.controlLeft, at.controlTop, item.controlWidth, item.controlHeight);
    if (control.isEmpty()) return;
    FramePaint(p, control, frame::kControl3D, 0, false, 0, m_pixel.width(), m_pixel.height());
    const QRectF r = control.adjusted(3 * kPx, 3 * kPx, -3 * kPx, -3 * kPx);
    if (r.isEmpty()) return;
    const Value fontArray = m_t.xField(fieldcol::kFont, fid);
    QFont font = tableFont(fontArray);
    const QColor colour = colourOf(element(fontArray, 5));
    const QStringList names = m_t.dataNames(fid);
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    p.setPen(colour);
    switch (m_t.xField(fieldcol::kDisplayForm, fid).toInt()) {
      case displayform::kTextLine:
      case displayform::kTextMulti:
      case displayform::kWideText:
        textBlock(&p, font, fieldText(names, m_t.xField(fieldcol::kSeparator, fid).toText(), reader()), r);
        break;
      case displayform::kHyperlink:
        font.setUnderline(true);
        p.setPen(resolvedColour(m_anchor));
        textBlock(&p, font, names.isEmpty() ? QString() : fieldText({names.first()}, {}, reader()), r);
        break;
      case displayform::kCheck:
        drawChecks(p, fid, r, font, colour, names);
        break;
      default: {
        const QString text = QString::fromUtf16(u"(表示できません)");
        const QRectF used = textBlock(nullptr, font, text, r, textblock::kMeasureOnly | textblock::kCentre);
        textBlock(&p, font, text, r.translated(0, (r.height() - (used.bottom() - r.top())) / 2), textblock::kCentre);
        break;
      }
    }
    p.restore();
  }

 private:
  std::function<Value(const QString&)> reader() const {
    return [this](const QString& name) { return m_records.value(m_index, name); };
  }

  bool isTrue(const QString& name) const {
    try {
      const Value v = m_records.value(m_index, name);
      return v.type() == VarType::Boolean && !v.isArray() && v.toBool();
    } catch (const EngineError&) {
      return false;
    }
  }

  // One box per data field: with captions a line each, the box at the left
  // and the data field's name beside it; without, the boxes centred one
  // under another.
  void drawChecks(QPainter& p, int fid, const QRectF& r, const QFont& font, const QColor& colour,
                  const QStringList& names) const {
    const bool captions = m_t.xField(fieldcol::kCheckCaptions, fid).toBool();
    const double side = 13 * kPx;
    const double pitch = textBlock(nullptr, font, QStringLiteral("あ亜Aa"), QRectF(0, 0, 1e6, 1e6), textblock::kMeasureOnly).bottom();
    double top = r.top() + 2 * kPx;
    for (const QString& name : names) {
      QRectF box;
      if (captions) {
        box = QRectF(r.left() + 2 * kPx, top + (pitch - side) / 2, side, side);
        const QRectF caption(QPointF(box.left() + 15 * kPx, top), QPointF(r.right() - 2 * kPx, top + pitch));
        if (!caption.isEmpty()) textBlock(&p, font, name, caption);
        top += pitch;
      } else {
        box = QRectF(r.center().x() - side / 2, top, side, side);
        top += side + 2 * kPx;
      }
      FramePaint(p, box, frame::kControl3D, 0, false, 0, m_pixel.width(), m_pixel.height());
      if (isTrue(name)) drawCheckMark(p, box, colour);
    }
  }

  const FieldTable& m_t;
  const FormRecords& m_records;
  qint64 m_index;
  quint32 m_anchor;
  QSizeF m_pixel;
};

// The page of one record in twips from the printable area's corner, the
// fields placed as on the form but never below the printable area less the
// form's bottom margin.
QPicture recordPage(const PropertyStore& store, const FieldTable& t, const FormRecords& records, qint64 index,
                    quint32 anchor, const QSizeF& printable, const QSizeF& pixel) {
  const std::vector<int> chain = t.chain();
  std::vector<FlowItem> items;
  items.reserve(chain.size());
  for (int fid : chain) items.push_back(fieldFlowItem(t, fid));
  FlowSettings settings = formFlowSettings(store);
  settings.wrap = true;
  settings.visibleHeight = int(std::lround(printable.height()));
  const std::vector<FlowPlacement> placed = flowPlace(items, settings);
  const PageRecorder recorder(t, records, index, anchor, pixel);
  QPicture page;
  QPainter p(&page);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBackgroundMode(Qt::TransparentMode);
  for (size_t i = 0; i < chain.size(); ++i) {
    recorder.drawTitle(p, chain[i], placed[i]);
    recorder.drawValue(p, chain[i], placed[i], items[i]);
  }
  p.end();
  return page;
}

}  // namespace

bool FormPagePrint(const FormPageRequest& request, const PropertyStore& store, const FieldTable& fields,
                   const FormRecords& records, quint32 anchorColour, const PaperGeometry& paper, QPainter& painter) {
  MetafileCashs& cache = request.cache ? *request.cache : formPageCache();
  if (request.mode == FormPageMode::EmptyCache) {
    cache.clear();
    return false;
  }
  const qint64 index = request.page - 1;
  if (!painter.device() || index < 0 || index >= records.count() || paper.printable.isEmpty()) return false;
  const bool preview = request.mode == FormPageMode::Preview || request.mode == FormPageMode::PreviewAfresh;
  const PageMapping mapping = preview ? previewPage(painter, paper) : printerPage(painter, paper);
  if (!mapping.valid()) return false;
  // One pixel of the device the page is recorded for.
  const QSizeF pixel(1 / mapping.x, 1 / mapping.y);
  const auto recorded = [&] { return recordPage(store, fields, records, index, anchorColour, paper.printable, pixel); };
  const QPicture page = preview ? cachedPicture(cache, records.bookmark(index),
                                                request.mode == FormPageMode::PreviewAfresh, recorded)
                                : recorded();
  playCard(painter, page, paper.printable, mapping.map(paper.printerOrigin, paper.printable));
  return true;
}

}  // namespace qy
