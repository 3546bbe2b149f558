/*
 * Relates the engine's data types to display forms, type-code names and fixed sizes. It also turns
 * Unicode text into little-endian UTF-16 bytes and back. A type code is split into its display
 * form (the thousands) and its engine type (the remainder).
 */
#include "model/FieldTypes.h"

namespace qy {

int displayFormForType(int engineType) {
  switch (engineType) {
    case fieldtype::kBoolean: return displayform::kCheck;
    case fieldtype::kByte:
    case fieldtype::kInteger:
    case fieldtype::kLong:
    case fieldtype::kCurrency:
    case fieldtype::kSingle:
    case fieldtype::kDouble:
    case fieldtype::kDate:
    case fieldtype::kText:
    // Numbers and dates are shown in the same text box form as text and memo.
    case fieldtype::kMemo: return displayform::kWideText;
    case fieldtype::kLongBinary: return displayform::kOle;
    default: return displayform::kNone;
  }
}

QString typeCodeName(int typeCode) {
  // For example, 9010 gives form 9 and type 10, "ﾃｷｽﾄ型". 4000 gives form 4, which is named album
  // whatever the remainder is.
  const int form = typeCode / 1000;
  if (form == displayform::kAlbum) return QStringLiteral("ｱﾙﾊﾞﾑ型");
  switch (typeCode % 1000) {
    case fieldtype::kBoolean: return QStringLiteral("Yes/No型");
    case fieldtype::kByte: return QStringLiteral("ﾊﾞｲﾄ型");
    case fieldtype::kInteger: return QStringLiteral("整数型");
    case fieldtype::kLong: return QStringLiteral("長整数型");
    case fieldtype::kCurrency: return QStringLiteral("通貨型");
    case fieldtype::kSingle: return QStringLiteral("Single型");
    case fieldtype::kDouble: return QStringLiteral("Double型");
    case fieldtype::kDate: return QStringLiteral("日付/時刻型");
    case fieldtype::kText: return QStringLiteral("ﾃｷｽﾄ型");
    case fieldtype::kLongBinary:
      // Long binary is named Unicode text only when its form is 9: 9011 gives "Unicode ﾃｷｽﾄ型",
      // while 3011 gives "ﾛﾝｸﾞ ﾊﾞｲﾅﾘ型".
      return form == displayform::kWideText ? QStringLiteral("Unicode ﾃｷｽﾄ型") : QStringLiteral("ﾛﾝｸﾞ ﾊﾞｲﾅﾘ型");
    case fieldtype::kMemo: return QStringLiteral("ﾒﾓ型");
    default: return QString();
  }
}

QString displayFormName(int form) {
  switch (form) {
    // Forms 1 and 2, single- and multi-line, share one name.
    case displayform::kTextLine:
    case displayform::kTextMulti: return QStringLiteral("ﾃｷｽﾄ ﾎﾞｯｸｽ形式 (Win95互換)");
    case displayform::kOle: return QStringLiteral("OLE2 ｸﾗｲｱﾝﾄ形式");
    case displayform::kAlbum: return QStringLiteral("ｱﾙﾊﾞﾑ形式");
    case displayform::kNone: return QStringLiteral("表示できない形式");
    case displayform::kPicture: return QStringLiteral("ﾋﾟｸﾁｬ ﾎﾞｯｸｽ形式");
    case displayform::kCheck: return QStringLiteral("ﾁｪｯｸ ﾎﾞｯｸｽ形式");
    case displayform::kHyperlink: return QStringLiteral("ﾊｲﾊﾟｰﾘﾝｸ形式");
    case displayform::kWideText: return QStringLiteral("ﾃｷｽﾄ ﾎﾞｯｸｽ形式 (Win98)");
    default: return QStringLiteral("ｻﾎﾟｰﾄしない形式");
  }
}

int fixedTypeSize(int engineType) {
  switch (engineType) {
    case fieldtype::kBoolean:
    case fieldtype::kByte: return 1;
    case fieldtype::kInteger: return 2;
    case fieldtype::kLong:
    case fieldtype::kSingle: return 4;
    case fieldtype::kCurrency:
    case fieldtype::kDouble:
    case fieldtype::kDate: return 8;
    // Text, memo, long binary and any unknown type give 0.
    default: return 0;
  }
}

QByteArray unicodeTextBytes(const QString& text) {
  QByteArray out;
  out.reserve(text.size() * 2);
  for (const QChar c : text) {
    // The low byte is written first. For example, 'A' (0x0041) becomes 0x41 0x00. A character
    // outside the BMP is written as its two UTF-16 units.
    out.append(char(c.unicode() & 0xff));
    out.append(char(c.unicode() >> 8));
  }
  return out;
}

QString unicodeTextOf(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size() / 2);
  // A last odd byte is no character: it is left out.
  for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
    out.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
  return out;
}

}  // namespace qy
