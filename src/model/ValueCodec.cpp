#include "model/ValueCodec.h"

#include "model/ShiftJis.h"

#include <QtEndian>

#include <cstring>

namespace qy {

namespace codec_errors {
CodecError pastEnd() { return {62, QStringLiteral("ファイルの終わりを越えて読み込もうとしました。")}; }
CodecError typeMismatch() { return {13, QStringLiteral("型が一致しません。")}; }
CodecError tooDeep() { return {28, QStringLiteral("スタック領域が不足しています。")}; }
CodecError badBounds() { return {9, QStringLiteral("インデックスが有効範囲にありません。")}; }
CodecError tooMany() { return {7, QStringLiteral("メモリが不足しています。")}; }
}  // namespace codec_errors

namespace {

constexpr int kMaxDimensions = 60;
constexpr quint16 kLongText = 0xFFFF;
constexpr quint16 kUtf8Text = 0xFFFE;

// ----- writing --------------------------------------------------------------

template <class T>
void put(QByteArray& out, T v) {
  char buf[sizeof(T)];
  qToLittleEndian(v, buf);
  out.append(buf, sizeof(T));
}

void putText(QByteArray& out, const QString& s) {
  if (auto sjis = encodeShiftJis(s)) {
    if (sjis->size() < kUtf8Text) {
      put<quint16>(out, quint16(sjis->size()));
    } else {
      put<quint16>(out, kLongText);
      put<quint32>(out, quint32(sjis->size()));
    }
    out.append(*sjis);
    return;
  }
  const QByteArray utf8 = s.toUtf8();
  put<quint16>(out, kUtf8Text);
  put<quint32>(out, quint32(utf8.size()));
  out.append(utf8);
}

// The bare data of a scalar of type t; v is converted when it is of another
// kind (only possible for a typed array that was filled carelessly).
void putScalar(QByteArray& out, VarType t, const Value& v) {
  const bool same = v.type() == t && !v.isArray();
  switch (t) {
    case VarType::Int16: put<qint16>(out, same ? v.asInt16() : qint16(v.toInt())); break;
    case VarType::Boolean: put<qint16>(out, (same ? v.asBool() : v.toBool()) ? -1 : 0); break;
    case VarType::Int32: put<qint32>(out, same ? v.asInt32() : v.toInt()); break;
    case VarType::Single: {
      const float f = same ? v.asSingle() : float(v.toDouble());
      quint32 bits;
      std::memcpy(&bits, &f, 4);
      put<quint32>(out, bits);
      break;
    }
    case VarType::Double:
    case VarType::Date: {
      const double d = same ? (t == VarType::Date ? v.asDate().serial : v.asDouble()) : v.toDouble();
      quint64 bits;
      std::memcpy(&bits, &d, 8);
      put<quint64>(out, bits);
      break;
    }
    case VarType::Currency:
      put<qint64>(out, same ? v.asCurrency().scaled : Currency::fromDouble(v.toDouble()).scaled);
      break;
    case VarType::Text: putText(out, v.toText()); break;
    default: break;
  }
}

void putArray(QByteArray& out, const Value& v) {
  const ValueArray& a = v.array();
  put<quint16>(out, quint16(a.bounds.size()));
  for (const ArrayBound& b : a.bounds) {
    put<qint32>(out, b.count);
    put<qint32>(out, b.lower);
  }
  if (a.elementType == VarType::Byte) {
    out.append(a.bytes);
    return;
  }
  for (const Value& item : a.items) {
    if (a.elementType == VarType::Variant)
      writeValue(out, item);
    else
      putScalar(out, a.elementType, item);
  }
}

// ----- reading --------------------------------------------------------------

Value readScalar(ByteReader& in, VarType t) {
  switch (t) {
    case VarType::Int16: return Value::int16(in.i16());
    case VarType::Boolean: return Value::boolean(in.i16() != 0);
    case VarType::Int32: return Value::int32(in.i32());
    case VarType::Single: {
      const quint32 bits = in.u32();
      float f;
      std::memcpy(&f, &bits, 4);
      return Value::single(f);
    }
    case VarType::Double:
    case VarType::Date: {
      const quint64 bits = in.u64();
      double d;
      std::memcpy(&d, &bits, 8);
      return t == VarType::Date ? Value::date(Date{d}) : Value::dbl(d);
    }
    case VarType::Currency: return Value::currency(Currency{qint64(in.u64())});
    case VarType::Text: {
      const quint16 len = in.u16();
      if (len == kLongText) return Value(decodeShiftJis(in.take(in.u32())));
      if (len == kUtf8Text) {
        const QByteArrayView b = in.take(in.u32());
        return Value(QString::fromUtf8(b.data(), b.size()));
      }
      return Value(decodeShiftJis(in.take(len)));
    }
    default: throw codec_errors::typeMismatch();
  }
}

// The fewest bytes one element of the type can take in a file.
qsizetype minElementSize(VarType t) {
  switch (t) {
    case VarType::Byte: return 1;
    case VarType::Int16:
    case VarType::Boolean:
    case VarType::Text:
    case VarType::Variant: return 2;
    case VarType::Int32:
    case VarType::Single: return 4;
    case VarType::Double:
    case VarType::Date:
    case VarType::Currency: return 8;
    default: return 0;
  }
}

Value readAny(ByteReader& in, int depth);

Value readArray(ByteReader& in, VarType elementType, int depth) {
  const qsizetype minSize = minElementSize(elementType);
  if (minSize == 0) throw codec_errors::typeMismatch();
  if (depth >= kMaxArrayNesting) throw codec_errors::tooDeep();
  ValueArray a;
  a.elementType = elementType;
  const quint16 dims = in.u16();
  if (dims > kMaxDimensions) throw codec_errors::badBounds();
  // The element count, saturated just past what the remaining bytes could
  // hold: a count the data cannot back is never believed, and a dimension of
  // 0 makes the array empty whatever the others say.
  const qsizetype cap = in.remaining() / minSize + 1;
  qsizetype total = dims ? 1 : 0;
  for (int d = 0; d < dims; ++d) {
    const qint32 count = in.i32();
    const qint32 lower = in.i32();
    // Both bounds must be 32-bit numbers: an empty dimension at the lowest
    // lower bound has its upper one below them, which wrapped round to the
    // highest and made the dimension look full.
    const qint64 upper = qint64(lower) + count - 1;
    if (count < 0 || upper > std::numeric_limits<qint32>::max() || upper < std::numeric_limits<qint32>::min())
      throw codec_errors::badBounds();
    a.bounds.push_back({count, lower});
    total = count == 0 ? 0 : (total > cap / count ? cap : std::min(cap, total * count));
  }
  if (total * minSize > in.remaining()) throw codec_errors::pastEnd();
  if (elementType == VarType::Byte) {
    const QByteArrayView b = in.take(total);
    a.bytes = QByteArray(b.data(), b.size());
  } else {
    // Room grows with the elements actually read: a count backed by bytes
    // is not yet backed by values (nested arrays share those bytes).
    a.items.reserve(size_t(std::min<qsizetype>(total, 4096)));
    for (qsizetype i = 0; i < total; ++i) {
      if (elementType == VarType::Variant) {
        a.items.push_back(readAny(in, depth + 1));
      } else {
        in.countValue();
        a.items.push_back(readScalar(in, elementType));
      }
    }
  }
  return Value::array(std::move(a));
}

Value readAny(ByteReader& in, int depth) {
  in.countValue();
  const quint16 tag = in.u16();
  if (tag & kArrayFlag) {
    if (tag & ~(kArrayFlag | 0xFF)) throw codec_errors::typeMismatch();
    return readArray(in, VarType(tag & ~kArrayFlag), depth);
  }
  switch (VarType(tag)) {
    case VarType::Empty: return Value();
    case VarType::Null: return Value::null();
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date:
    case VarType::Text:
    case VarType::Boolean: return readScalar(in, VarType(tag));
    default: throw codec_errors::typeMismatch();
  }
}

}  // namespace

QByteArrayView ByteReader::take(qsizetype n) {
  if (n < 0 || n > remaining()) throw codec_errors::pastEnd();
  QByteArrayView v = m_data.sliced(m_pos, n);
  m_pos += n;
  return v;
}

quint16 ByteReader::u16() { return qFromLittleEndian<quint16>(take(2).data()); }
quint32 ByteReader::u32() { return qFromLittleEndian<quint32>(take(4).data()); }
quint64 ByteReader::u64() { return qFromLittleEndian<quint64>(take(8).data()); }

void ByteReader::countValue() {
  if (++m_values > kMaxSerialisedValues) throw codec_errors::tooMany();
}

void writeValue(QByteArray& out, const Value& v) {
  if (v.isObject()) {
    put<quint16>(out, quint16(VarType::Empty));
    return;
  }
  put<quint16>(out, v.tag());
  if (v.isArray())
    putArray(out, v);
  else
    putScalar(out, v.type(), v);
}

QByteArray encodeValue(const Value& v) {
  QByteArray out;
  writeValue(out, v);
  return out;
}

Value readValue(ByteReader& in) { return readAny(in, 0); }

}  // namespace qy
