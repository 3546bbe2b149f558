// CardDraw: the picture of a card sheet for one record. A card design is a
// chain of items (shapes, pictures, texts, barcodes) laid out in twips; the
// texts and barcodes take the record's values through the sheet's
// placeholders. A card is recorded once into a QPicture in twips and played
// wherever it is shown again: the card pane, the preview, the clipboard.
// Printing draws the items straight onto the page instead.
//
// Nothing here needs a window: quillory-cli draws cards with it, and the
// card pane of the document window drives it in time slices (CardDrawStep).
#pragma once

#include "document/CardText.h"
#include "model/DocumentModel.h"
#include "model/Value.h"

#include <QByteArray>
#include <QImage>
#include <QPicture>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QPaintDevice;

namespace qy {

class FieldTable;
class PropertyStore;
class Recordset;


// The columns of the item table. The table is indexed (column, item): the
// first dimension the columns 0..43, the second the items from 1, so that a
// design grows by items.
namespace carditem {
constexpr int kKind = 3, kDesignedText = 4, kNext = 5, kAttachedTo = 6, kPrintable = 9, kLeft = 10, kTop = 11,
              kWidth = 12, kHeight = 13, kAttachMode = 14, kAttachGap = 15, kShape = 16, kColour = 17,
              kPenStyle = 18, kPenWidth = 19, kBrushColour = 20, kBrush = 21, kPicture = 22, kPlacement = 23,
              kFace = 24, kDirection = 30, kAlign = 31, kLineGap = 32, kCharExtra = 33, kText = 34,
              kAutoSize = 35, kFormat = 36, kConversion = 37, kPart = 38, kSeparator = 39, kLogFont = 40,
              kSymbology = 41, kFit = 43;
constexpr int kColumns = 44;
// Kinds. A barcode item draws its text (column 34, after placeholders and the
// text steps of columns 36-39) as the barcode of column 41 (see
// render/Barcode.h: 1 JAN, 2 Code 128, 3 QR code, 4 Japan Post customer
// barcode) in the colour of column 17, fitted into its box. For the customer
// barcode the text is the postal code and the address separated by a TAB or
// a line break, e.g. "[郵便番号]\t[住所]"; the address number part is picked
// out of the address.
constexpr int kShapeItem = 1, kPictureItem = 2, kTextItem = 3, kBarcodeItem = 4;
// Attachment modes.
constexpr int kAttachNone = 1, kAttachBelow = 2, kAttachRight = 3, kAttachLeft = 4;
}  // namespace carditem

// The card's size in twips (property 7); empty when the sheet has none.
QSizeF cardSize(const PropertyStore& store, int sheetId);

// Where a card's texts come from.
struct CardTexts {
  FieldTextReader fieldText;  // the record's field texts by form title; empty: no record
  UserTexts user;             // the user's own data
};

// One card being drawn item by item, in twips, on a painter whose logical
// units are twips. Text is measured on one reference device for screen and
// paper alike. Drawing may change the items' boxes (auto size, pictures at
// their own size, attachment); keepItems() writes them back.
class CardRenderer {
 public:
  CardRenderer(const PropertyStore& store, int sheetId, CardTexts texts, bool printableOnly);

  // Drawn straight onto a page rather than recorded: the card's own bounds
  // (0, 0, its size in twips), to which an item that may ink beyond them is
  // clipped. A clip is written into a printed page for every card it is set
  // for and cost as much as one of a label's texts; most items lie well
  // inside their card and need none.
  void clipTo(const QRectF& card) { m_card = card; }

  bool atEnd() const { return m_next == 0; }
  // Draws the next item of the chain.
  void drawNext(QPainter& painter);
  void drawAll(QPainter& painter);

  // Writes the items as drawn back to the sheet when drawing changed them,
  // the table the card was drawn from with the changed cells, and ends the
  // card: nothing more is drawn.
  void keepItems(PropertyStore& store, int sheetId);

 private:
  // The cell itself, not a copy: a card reads its items' cells many times.
  // Valid until the table is next changed.
  const Value& column(int c, int item) const;
  bool hasItem(int item) const;
  void setColumn(int c, int item, const Value& v);
  void attach(int item);
  QRectF box(int item) const;
  void setBox(int item, const QRectF& box);
  void drawShape(QPainter& painter, int item);
  void drawPicture(QPainter& painter, int item);
  void drawText(QPainter& painter, int item);
  void drawBarcode(QPainter& painter, int item);
  QString itemText(int item) const;
  // Clips the item to the card unless what it inks (`ink`, or whatever it
  // may be when not given) lies inside it.
  void clipUnlessInside(QPainter& painter, const std::optional<QRectF>& ink = std::nullopt) const;

  // The sheet's table, shared with it and never changed here: a page of
  // labels changes a box or two on every card, and a table of its own for
  // each card (copied whole at its first change) cost as much as drawing
  // one of its texts. The cells drawing changed are kept aside, by their
  // place in the table, and read before it.
  Value m_items;
  std::vector<std::pair<qsizetype, Value>> m_changes;
  Value m_map;
  QRectF m_card;  // null: not clipped here
  CardTexts m_texts;
  bool m_printableOnly;
  int m_next = 0;
  // By item: a damaged chain that comes back ends there.
  std::vector<bool> m_drawn;
};

// Records the whole card (0, 0, width, height in twips) and writes the items
// back to property 5 when drawing changed them.
QPicture recordCard(PropertyStore& store, int sheetId, const CardTexts& texts, bool printableOnly);
// The end of a card recorded item by item: its frame the card's size, the
// items as drawn written back.
void finishCard(QPicture& picture, CardRenderer& renderer, PropertyStore& store, int sheetId);

// The texts of the current record of `rs` (no field texts while it has no
// current record or is adding one) and the user's data of `settings`. The
// field reader keeps the record set.
CardTexts currentRecordTexts(const std::shared_ptr<Recordset>& rs, const FieldTable& fields,
                             const PropertyStore& settings);

// Where printing puts the card (property 10), twips.
QPointF printPosition(const PropertyStore& store, int sheetId);

// Draws the card's printed items straight onto the painter, scaled into
// `target` (the painter's own units), what may ink beyond the card clipped
// to it, as playCard would play the recorded card there; the items as drawn
// are written back. What prints draws this way: a page of labels need not
// record each card first.
void drawCard(QPainter& painter, PropertyStore& store, int sheetId, const CardTexts& texts, const QSizeF& size,
              const QRectF& target);

// Plays a recorded card scaled into `target` (the painter's own units),
// clipped to it, without whitening what lies behind.
void playCard(QPainter& painter, const QPicture& card, const QSizeF& size, const QRectF& target);

// Plays a recorded card into `target` (the painter's own units) over a white
// card; with `hatched`, covered with the backward-diagonal hatch of a card
// being edited elsewhere.
void showCard(QPainter& painter, const QPicture& card, const QSizeF& size, const QRectF& target, bool hatched);

// Prints the card on the page `painter` draws (a printer, or anything in its
// place), at the sheet's print position less `printerOrigin` (the corner of
// the printable area, twips), printed items only, drawn straight onto it.
void printCard(QPainter& painter, PropertyStore& store, int sheetId, const CardTexts& texts,
               const QPointF& printerOrigin);

// A card as an image `scale` pixels a twip wide (1/15 is the screen's 96 dpi),
// white behind, with a black border when `border` (as copied to the clipboard).
QImage cardImage(const QPicture& card, const QSizeF& size, double scale, bool border = false);
// The same as SVG, in twips with the card's size in millimetres.
QByteArray cardSvg(const QPicture& card, const QSizeF& size, bool border = false);

// The 62 bytes of a text item's font: a LOGFONT of the character height in
// twips with the face in the Japanese code page, then two further bytes.
QByteArray logFontBytes(int heightTwips, const QString& face, bool bold = false, bool italic = false);

// The screen's twips per pixel (15 at 96 dpi); pictures of card items are
// laid one picture pixel to one screen pixel.
double screenTwipsPerPixel();

}  // namespace qy
