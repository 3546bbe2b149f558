#include "engine/server/ServerValues.h"

#include "engine/EngineErrors.h"

#include <QDateTime>

#include <cmath>

namespace qy {

namespace {

using namespace pgtype;

QByteArray floatText(double d, int precision) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  return QByteArray::number(d, 'g', precision);
}

QByteArray currencyText(Currency c) {
  const qint64 whole = c.scaled / 10000;
  const qint64 frac = c.scaled % 10000;
  QByteArray s = (c.scaled < 0 && whole == 0) ? "-0" : QByteArray::number(whole);
  return s + '.' + QByteArray::number(std::abs(frac)).rightJustified(4, '0');
}

[[noreturn]] void unreadable() { throw engineError(Err::ConversionError); }

QDateTime readTimestamp(const QByteArray& text, bool withZone) {
  // ISO style: "2024-01-02 03:04:05.123456" with "+09" or "+05:30" after it
  // for timestamptz; years before 1 end in " BC", which no Jet date reaches.
  if (text.endsWith(" BC") || text.startsWith("infinity") || text.startsWith("-infinity")) unreadable();
  QByteArray s = text;
  s.replace(' ', 'T');
  QDateTime dt;
  if (withZone) {
    // Qt wants "+hh:mm".
    const qsizetype sign = std::max(s.lastIndexOf('+'), s.lastIndexOf('-'));
    if (sign > 10 && s.size() - sign == 3) s += ":00";
    dt = QDateTime::fromString(QString::fromLatin1(s), Qt::ISODateWithMs);
    if (dt.isValid()) dt = dt.toLocalTime();
  } else {
    dt = QDateTime::fromString(QString::fromLatin1(s), Qt::ISODateWithMs);
  }
  if (!dt.isValid()) unreadable();
  return dt;
}

}  // namespace

ServerParameter toServerParameter(const Value& v) {
  ServerParameter p;
  if (v.isEmpty() || v.isNull()) {
    p.null = true;
    return p;
  }
  if (v.isArray()) {
    if (v.type() != VarType::Byte) unreadable();
    p.data = v.byteArray();
    p.type = kBytea;
    p.binary = true;
    return p;
  }
  switch (v.type()) {
    case VarType::Int16: p = {QByteArray::number(v.asInt16()), kInt2}; break;
    case VarType::Int32: p = {QByteArray::number(v.asInt32()), kInt4}; break;
    case VarType::Single: p = {floatText(v.asSingle(), 9), kFloat4}; break;
    case VarType::Double: p = {floatText(v.asDouble(), 17), kFloat8}; break;
    case VarType::Currency: p = {currencyText(v.asCurrency()), kNumeric}; break;
    case VarType::Date:
      p = {v.asDate().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1(), kTimestamp};
      break;
    case VarType::Boolean: p = {v.asBool() ? "true" : "false", kBool}; break;
    case VarType::Text: p = {v.asText().toUtf8(), 0}; break;
    default: unreadable();
  }
  return p;
}

Value fromServerText(unsigned int type, const char* text, int length) {
  const QByteArray s = QByteArray::fromRawData(text, length);
  bool ok = true;
  switch (type) {
    case kBool: return Value::boolean(s == "t");
    case kInt2: {
      const short n = s.toShort(&ok);
      if (!ok) unreadable();
      return Value::int16(n);
    }
    case kInt4: {
      const int n = s.toInt(&ok);
      if (!ok) unreadable();
      return Value::int32(n);
    }
    case kInt8: {
      const qint64 n = s.toLongLong(&ok);
      if (!ok) unreadable();
      return n >= INT32_MIN && n <= INT32_MAX ? Value::int32(qint32(n)) : Value::dbl(double(n));
    }
    case kFloat4:
    case kFloat8:
    case kNumeric: {
      double d = 0;
      if (s == "NaN") d = std::nan("");
      else if (s == "Infinity") d = INFINITY;
      else if (s == "-Infinity") d = -INFINITY;
      else d = s.toDouble(&ok);
      if (!ok) unreadable();
      return type == kFloat4 ? Value::single(float(d)) : Value::dbl(d);
    }
    case kDate: {
      const QDate d = QDate::fromString(QString::fromLatin1(s), Qt::ISODate);
      if (!d.isValid()) unreadable();
      return Value::date(Date::fromDate(d));
    }
    case kTime: {
      const QTime t = QTime::fromString(QString::fromLatin1(s), Qt::ISODateWithMs);
      if (!t.isValid()) unreadable();
      return Value::date(Date{t.msecsSinceStartOfDay() / 86400000.0});
    }
    case kTimestamp: return Value::date(Date::fromDateTime(readTimestamp(s, false)));
    case kTimestampTz: return Value::date(Date::fromDateTime(readTimestamp(s, true)));
    case kBytea: {
      // The hex format every server since 9.0 sends: "\x0a1b...".
      if (!s.startsWith("\\x")) unreadable();
      const QByteArray hex = s.mid(2);
      const QByteArray bytes = QByteArray::fromHex(hex);
      if (bytes.size() * 2 != hex.size()) unreadable();
      return Value::bytes(bytes);
    }
    default: return Value(QString::fromUtf8(text, length));
  }
}

QByteArray toServerText(const Value& v) {
  if (v.isEmpty() || v.isNull()) return {};
  if (!v.isArray() && v.type() == VarType::Boolean) return v.asBool() ? "t" : "f";
  const ServerParameter p = toServerParameter(v);
  if (p.binary) return "\\x" + p.data.toHex();
  if (p.data.contains('\0')) unreadable();
  return p.data;
}

Currency currencyFromServerText(QByteArrayView text) {
  // [-]digits[.digits]: four places kept, a fifth rounds half away from zero.
  qsizetype i = 0;
  const bool negative = !text.isEmpty() && text[0] == '-';
  if (negative || (!text.isEmpty() && text[0] == '+')) ++i;
  const qsizetype start = i;
  qint64 scaled = 0;
  const auto addDigit = [&](char c) {
    if (__builtin_mul_overflow(scaled, 10, &scaled) || __builtin_add_overflow(scaled, c - '0', &scaled))
      throw engineError(Err::Overflow);
  };
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) addDigit(text[i]);
  const bool whole = i > start;
  int places = 0;
  bool roundUp = false;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (places < 4) addDigit(text[i]);
      else if (places == 4) roundUp = text[i] >= '5';
      ++places;
    }
  }
  if (i != text.size() || (!whole && places == 0)) unreadable();
  for (; places < 4; ++places) addDigit('0');
  if (roundUp && __builtin_add_overflow(scaled, 1, &scaled)) throw engineError(Err::Overflow);
  return Currency{negative ? -scaled : scaled};
}

}  // namespace qy
