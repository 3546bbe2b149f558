// CardPagePrint: pages of labels. A card sheet prints its records as a grid
// of cards (labels) per page, laid out by the sheet's label layout; the
// preview draws the same page scaled onto a picture of the whole paper.
//
// Page n starts with record (n - 1) x columns x rows (from 0) and goes on
// row by row until the page is full or the records end.
#pragma once

#include "render/CardDraw.h"
#include "render/MetafileCashs.h"
#include "render/PagePrint.h"

#include <QPointF>
#include <QSizeF>

#include <functional>

class QPainter;

namespace qy {

class FieldTable;
class PropertyStore;
class Recordset;

// Property 13 of a card sheet; a sheet without it has one card a page.
struct LabelLayout {
  int columns = 1, rows = 1;
  double pitchX = 0, pitchY = 0;  // twips
  qint64 perPage() const { return qint64(columns) * rows; }
};
LabelLayout labelLayout(const PropertyStore& store, int sheetId);
// The pages that `records` records fill; 0 when there are none.
qint64 labelPageCount(qint64 records, const LabelLayout& layout);

// The records a page shows, by index from 0.
struct CardRecords : PageRecords {
  std::function<FieldTextReader(qint64 index)> texts;  // moves to the record
};
// The records of a record set, read through the form's fields; both must
// outlive the result.
CardRecords recordsetRecords(Recordset& rs, const FieldTable& fields);

enum class CardPageMode {
  Preview = 1,       // the page on a picture of the whole paper, cards through the cache
  PreviewAfresh = 2, // the same, the page's records dropped from the cache first
  Print = 3,         // the page on the printer, no cache
  EmptyCache = 6,
  Copies = 7,        // copies of one record's card from a label position on
};

struct CardPageRequest {
  CardPageMode mode = CardPageMode::Print;
  qint64 page = 1;       // Preview, PreviewAfresh, Print
  qint64 record = 0;     // Copies: the record whose card is copied
  int labelStart = 1;    // Copies: 1 is top left, counted across each row
  int copies = 1;        // Copies
  // The preview's cache; the program's label-page cache when not given.
  MetafileCashs* cache = nullptr;
};

// Draws the page on the painter's device; returns the cards drawn. The
// printer modes work in the device's resolution from the printable area's
// corner; the preview modes scale the whole paper onto the device.
int CardPagePrint(const CardPageRequest& request, PropertyStore& store, int sheetId, const CardRecords& records,
                  const UserTexts& user, const PaperGeometry& paper, QPainter& painter);

// The label-page cache the preview modes keep, keyed by bookmark, when the
// request names none.
MetafileCashs& labelPageCache();

}  // namespace qy
