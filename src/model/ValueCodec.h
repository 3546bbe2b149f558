// The tagged serialised form of a Value, used by the layout file, the
// template and card-design files and the private clipboard block.
//
// All numbers are little-endian. A value is a 16-bit tag followed by its data:
//
//   tag     data
//   0, 1    nothing (Empty, Null)
//   2, 11   16 bits (Int16; Boolean with true = -1, any non-zero reads as true)
//   3, 4    32 bits (Int32; IEEE single)
//   5, 7    IEEE double (Double; Date as days since 1899-12-30)
//   6       64-bit integer, the currency value times 10000
//   8       text: a 16-bit byte length and the text in code page 932.
//           Two lengths are escapes, each followed by a 32-bit byte length:
//             0xFFFF  the text in code page 932 (texts of 65,534 bytes or more)
//             0xFFFE  the text in UTF-8 (texts with characters code page 932
//                     cannot hold, so that nothing typed is ever lost)
//   0x2000+t  an array of element type t (12 values, 8 texts, 17 bytes, or any
//           scalar type): a 16-bit number of dimensions, then for each
//           dimension, the first first, a 32-bit element count and a 32-bit
//           lower bound; then every element with the first index running
//           fastest. Elements of an array of values (t = 12) carry their own
//           tag, so arrays nest; elements of a typed array are the bare data
//           of their type; a byte array's elements are its bytes.
//
// Object references are never written: a writer meets them only in a copy
// that should have been cleaned, and writes Empty in their place.
//
// The reader checks every length and count against the bytes that remain,
// limits nesting and the number of values, so damaged or hostile input ends
// in a CodecError, never in a crash, a hang or a huge allocation.
#pragma once

#include "model/Value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qy {

// A failure to read a value, with the number and text of the runtime error
// the original program met in the same situation.
struct CodecError {
  int number = 0;
  QString description;
};

namespace codec_errors {
CodecError pastEnd();       // 62: the data ends inside a value
CodecError typeMismatch();  // 13: an unknown or misplaced tag
CodecError tooDeep();       // 28: arrays nested beyond kMaxArrayNesting
CodecError badBounds();     // 9: array bounds out of range
CodecError tooMany();       // 7: more than kMaxSerialisedValues values
}  // namespace codec_errors

// Arrays nest at most this many levels deep, the outermost array counted (a
// layout's table is one level, its style defaults a second). The reader
// refuses deeper nesting, and so does every other way values come into a
// file (the JSON form), so that whatever is written can be read back.
inline constexpr int kMaxArrayNesting = 33;

// One serialised form holds at most this many values (elements of arrays
// counted, bytes of byte arrays not): far more than any document has, and
// few enough that reading them all takes no more than a few hundred
// megabytes, which a file of two-byte Empty tags would otherwise exceed.
inline constexpr qint64 kMaxSerialisedValues = qint64(1) << 21;

class ByteReader {
 public:
  explicit ByteReader(QByteArrayView data) : m_data(data) {}
  qsizetype remaining() const { return m_data.size() - m_pos; }
  qsizetype position() const { return m_pos; }
  QByteArrayView take(qsizetype n);  // throws CodecError past the end
  quint16 u16();
  qint16 i16() { return qint16(u16()); }
  quint32 u32();
  qint32 i32() { return qint32(u32()); }
  quint64 u64();
  // Counts one more value read; throws CodecError past kMaxSerialisedValues.
  void countValue();

 private:
  QByteArrayView m_data;
  qsizetype m_pos = 0;
  qint64 m_values = 0;
};

void writeValue(QByteArray& out, const Value& v);
QByteArray encodeValue(const Value& v);

// Reads one value; throws CodecError.
Value readValue(ByteReader& in);

}  // namespace qy
