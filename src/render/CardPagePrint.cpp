/*
 * Lays out a sheet's cards as labels on a page, a grid of columns and rows at a fixed pitch from
 * the sheet's print position, and draws either one page of records or copies of one record.
 * Printing draws each card straight onto the page with drawCard, while previewing records each
 * card once, printed items only, into a picture cached by the record's bookmark and plays it. A
 * process-wide cache serves unless the request brings its own; EmptyCache only clears it. The
 * return is the number of cards placed.
 */
#include "render/CardPagePrint.h"

#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "model/PropertyStore.h"

#include <QPainter>

#include <algorithm>

namespace qy {

LabelLayout labelLayout(const PropertyStore& store, int sheetId) {
  LabelLayout layout;
  // A value that is not an array leaves the layout as LabelLayout builds it; otherwise entries 1
  // to 4 give columns, rows and the horizontal and vertical pitch, in the twips of the print
  // position.
  const Value v = store.Init(cardprop::kLabelLayout, sheetId);
  if (!v.isArray()) return layout;
  // A damaged layout of no columns or rows still prints one card a page
  // rather than none, or a page that never fills.
  layout.columns = std::max(1, int(v.at(1).toDouble()));
  layout.rows = std::max(1, int(v.at(2).toDouble()));
  layout.pitchX = v.at(3).toDouble();
  layout.pitchY = v.at(4).toDouble();
  return layout;
}

qint64 labelPageCount(qint64 records, const LabelLayout& layout) {
  const qint64 perPage = layout.perPage();
  // Rounds up: 25 records at 10 a page give (25 + 9) / 10 = 3 pages.
  return records <= 0 ? 0 : (records + perPage - 1) / perPage;
}

CardRecords recordsetRecords(Recordset& rs, const FieldTable& fields) {
  CardRecords records;
  static_cast<PageRecords&>(records) = recordsetPageRecords(rs);
  // Each call moves the record set to that record before reading it; rs and fields are held by
  // reference and must outlive the returned records.
  records.texts = [&rs, &fields](qint64 index) {
    rs.setAbsolutePosition(index);
    return recordFieldTexts(rs, fields);
  };
  return records;
}

MetafileCashs& labelPageCache() {
  static MetafileCashs cache;
  return cache;
}

namespace {

bool previewing(CardPageMode mode) { return mode == CardPageMode::Preview || mode == CardPageMode::PreviewAfresh; }

}  // namespace

int CardPagePrint(const CardPageRequest& request, PropertyStore& store, int sheetId, const CardRecords& records,
                  const UserTexts& user, const PaperGeometry& paper, QPainter& painter) {
  MetafileCashs& cache = request.cache ? *request.cache : labelPageCache();
  if (request.mode == CardPageMode::EmptyCache) {
    cache.clear();
    return 0;
  }
  const QSizeF size = cardSize(store, sheetId);
  if (!painter.device()) return 0;
  const bool preview = previewing(request.mode);
  const PageMapping mapping = preview ? previewPage(painter, paper) : printerPage(painter, paper);
  if (size.isEmpty() || !mapping.valid()) return 0;
  const LabelLayout layout = labelLayout(store, sheetId);
  const QPointF first = printPosition(store, sheetId);
  // Label positions count from 0 across each row.
  const auto target = [&](qint64 label) {
    // With 3 columns, label 4 lies in column 1 of row 1, one pitch right of and one pitch below
    // the first card.
    return mapping.map(first + QPointF(double(label % layout.columns) * layout.pitchX,
                                       double(label / layout.columns) * layout.pitchY),
                       size);
  };
  const auto texts = [&](qint64 index) { return CardTexts{records.texts(index), user}; };

  // Printing draws each card straight onto the page; only the preview,
  // which keeps its cards, records them.
  if (request.mode == CardPageMode::Copies) {
    if (request.record < 0 || request.record >= records.count() || request.copies < 1) return 0;
    const CardTexts card = texts(request.record);
    // labelStart counts from 1, anything lower meaning the first label; copies stop at the page's
    // end, so start 8 with 5 copies at 10 a page places labels 7 to 9, three cards.
    const qint64 start = std::max(1, request.labelStart) - 1;
    const qint64 end = std::min(start + request.copies, layout.perPage());
    for (qint64 label = start; label < end; ++label) drawCard(painter, store, sheetId, card, size, target(label));
    return int(std::max<qint64>(0, end - start));
  }

  if (request.page < 1) return 0;
  // Pages count from 1: page 2 at 10 a page takes records 10 to 19, and the last page may hold
  // fewer.
  const qint64 from = (request.page - 1) * layout.perPage();
  const qint64 to = std::min(from + layout.perPage(), records.count());
  int drawn = 0;
  for (qint64 index = from; index < to; ++index, ++drawn) {
    if (!preview) {
      drawCard(painter, store, sheetId, texts(index), size, target(index - from));
      continue;
    }
    const QPicture card =
        cachedPicture(cache, records.bookmark(index), request.mode == CardPageMode::PreviewAfresh,
                      [&] { return recordCard(store, sheetId, texts(index), true); });
    playCard(painter, card, size, target(index - from));
  }
  return drawn;
}

}  // namespace qy
