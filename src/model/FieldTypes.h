// Field types: the engine's data types, the display forms of card fields,
// and the type codes that combine them (display form * 1000 + engine type,
// for example 9010 text, 9012 memo, 7001 yes/no, 3011 long binary, 4000
// album).
#pragma once

#include <QByteArray>
#include <QString>

namespace qy {

namespace fieldtype {
constexpr int kBoolean = 1, kByte = 2, kInteger = 3, kLong = 4, kCurrency = 5, kSingle = 6, kDouble = 7, kDate = 8,
              kText = 10, kLongBinary = 11, kMemo = 12;
}

namespace displayform {
constexpr int kTextLine = 1, kTextMulti = 2, kOle = 3, kAlbum = 4, kNone = 5, kPicture = 6, kCheck = 7,
              kHyperlink = 8, kWideText = 9;
}

// Display form of a field made from a database field of this engine type:
// check boxes for yes/no, text for numbers, dates, text and memo, an OLE
// object for long binary, "not displayable" for anything else.
int displayFormForType(int engineType);

// The name of a type code as lists and messages show it ("ﾃｷｽﾄ型", ...).
QString typeCodeName(int typeCode);
// The name of a display form ("ﾁｪｯｸ ﾎﾞｯｸｽ形式", ...).
QString displayFormName(int form);

// Text fields hold at most this many bytes (counted in code page 932).
constexpr int kMaxTextSize = 255;
// A table holds at most this many fields (Jet's limit; error 3190). Readers
// of foreign files hand out the first this many columns and leave the rest.
constexpr int kMaxFields = 255;
// The size of a field of a fixed-size type in bytes; 0 for memo and long
// binary, whose size is not fixed.
int fixedTypeSize(int engineType);

// Unicode text fields keep their text as UTF-16 (little-endian) bytes in a
// long binary column, so that any character survives whatever code page
// the table's text fields are counted in.
QByteArray unicodeTextBytes(const QString& text);
QString unicodeTextOf(const QByteArray& bytes);

}  // namespace qy
