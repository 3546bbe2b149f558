// Barcodes on card designs: JAN (EAN-13), Code 128, QR code and the Japan
// Post customer barcode, encoded by zint and drawn from its vector output in
// whatever units the painter uses (twips on a card).
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace qy {

// The symbologies a barcode item can hold (its symbology column).
namespace barcode {
constexpr int kJan = 1;        // JAN / EAN-13: 12 digits, or 13 with a right check digit
constexpr int kCode128 = 2;    // Code 128: Latin-1 text
constexpr int kQrCode = 3;     // QR code: any text, as UTF-8
constexpr int kJapanPost = 4;  // Japan Post customer barcode: its data as japanPostCustomerData makes it
}  // namespace barcode

// Draws the barcode of `data` fitted into `box`, centred, with the quiet zones
// zint gives the symbology, in `colour` on a transparent background. A 2D or
// postal symbol keeps its shape; the bars of JAN and Code 128 grow to fill the
// box's height once its width is filled. Returns false and draws nothing when
// the symbology is unknown or refuses the data (a wrong check digit, letters
// in a JAN, kanji in Code 128, too much data) or the box is empty.
bool drawBarcodeItem(QPainter& painter, const QRectF& box, int symbology, const QString& data, const QColor& colour);

// The data of a customer barcode: the postal code's seven digits followed by
// the address number part picked out of `address` by Japan Post's rules (see
// Barcode.cpp), cut to the barcode's 20 characters. The postal code may have
// a hyphen, full-width digits and a leading 〒; anything else in it, or a
// count other than seven digits, gives an empty result.
QString japanPostCustomerData(const QString& postalCode, const QString& address);

// The data a barcode item's text (after its placeholders and text steps)
// stands for. For the customer barcode the text holds the postal code and the
// address separated by a TAB or a line break ("[郵便番号]\t[住所]"); a text
// without a separator is the postal code alone. Other symbologies take the
// text as it is.
QString barcodeItemData(int symbology, const QString& itemText);

}  // namespace qy
