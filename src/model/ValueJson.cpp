#include "model/ValueJson.h"

#include "model/ValueCodec.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace qy {

namespace {

const VarType kKinds[] = {VarType::Empty,    VarType::Null, VarType::Int16, VarType::Int32,   VarType::Single,
                          VarType::Double,   VarType::Currency, VarType::Date, VarType::Text, VarType::Boolean,
                          VarType::Variant, VarType::Byte};

[[noreturn]] void bad(const QString& what) { throw JsonFormatError(what.toStdString()); }

VarType kindNamed(const QString& name) {
  for (VarType t : kKinds)
    if (Value::typeName(t) == name) return t;
  bad(QStringLiteral("unknown kind \"%1\"").arg(name));
}

QJsonValue doubleToJson(double d) {
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  if (d == 0 && std::signbit(d)) return QStringLiteral("-0");
  return d;
}

double doubleFromJson(const QJsonValue& j) {
  if (j.isDouble()) return j.toDouble();
  const QString s = j.toString();
  if (s == QLatin1String("NaN")) return std::nan("");
  if (s == QLatin1String("Infinity")) return HUGE_VAL;
  if (s == QLatin1String("-Infinity")) return -HUGE_VAL;
  if (s == QLatin1String("-0")) return -0.0;
  bad(QStringLiteral("a number was expected"));
}

qint64 integerFromJson(const QJsonValue& j, qint64 lo, qint64 hi) {
  const double d = j.toDouble(std::nan(""));
  if (!j.isDouble() || d != std::trunc(d) || d < double(lo) || d > double(hi))
    bad(QStringLiteral("an integer from %1 to %2 was expected").arg(lo).arg(hi));
  return qint64(d);
}

Currency currencyFromText(const QString& s) {
  // -?digits(.digits{1,4})?
  static const QRegularExpression re(QStringLiteral("^(-?)(\\d{1,15})(?:\\.(\\d{1,4}))?$"));
  const auto m = re.match(s);
  if (!m.hasMatch()) bad(QStringLiteral("currency \"%1\" is not a decimal with at most four places").arg(s));
  const qint64 whole = m.captured(2).toLongLong();
  const qint64 frac = m.captured(3).leftJustified(4, QLatin1Char('0')).toLongLong();
  const qint64 scaled = whole * 10000 + frac;
  return Currency{m.captured(1).isEmpty() ? scaled : -scaled};
}

QJsonObject scalarToJson(const Value& v) {
  QJsonObject o{{QStringLiteral("kind"), Value::typeName(v.type())}};
  switch (v.type()) {
    case VarType::Int16: o[QStringLiteral("value")] = v.asInt16(); break;
    case VarType::Int32: o[QStringLiteral("value")] = v.asInt32(); break;
    case VarType::Single: o[QStringLiteral("value")] = doubleToJson(double(v.asSingle())); break;
    case VarType::Double: o[QStringLiteral("value")] = doubleToJson(v.asDouble()); break;
    case VarType::Currency: o[QStringLiteral("value")] = v.asCurrency().toText(); break;
    case VarType::Date:
      o[QStringLiteral("value")] = doubleToJson(v.asDate().serial);
      o[QStringLiteral("text")] = v.asDate().toText();
      break;
    case VarType::Text: o[QStringLiteral("value")] = v.asText(); break;
    case VarType::Boolean: o[QStringLiteral("value")] = v.asBool(); break;
    default: break;
  }
  return o;
}

Value scalarFromJson(VarType t, const QJsonObject& o) {
  const QJsonValue j = o.value(QStringLiteral("value"));
  switch (t) {
    case VarType::Empty: return Value();
    case VarType::Null: return Value::null();
    case VarType::Int16: return Value::int16(qint16(integerFromJson(j, -32768, 32767)));
    case VarType::Int32: return Value::int32(qint32(integerFromJson(j, -2147483648LL, 2147483647LL)));
    case VarType::Single: {
      const double d = doubleFromJson(j);
      const float f = float(d);
      if (std::isfinite(d) && double(f) != d) bad(QStringLiteral("%1 is not a single float").arg(d));
      return Value::single(f);
    }
    case VarType::Double: return Value::dbl(doubleFromJson(j));
    case VarType::Currency: return Value::currency(currencyFromText(j.toString()));
    case VarType::Date: return Value::date(Date{doubleFromJson(j)});
    case VarType::Text:
      if (!j.isString()) bad(QStringLiteral("a text value must be a string"));
      return Value(j.toString());
    case VarType::Boolean:
      if (!j.isBool()) bad(QStringLiteral("a boolean value must be true or false"));
      return Value::boolean(j.toBool());
    default: bad(QStringLiteral("kind %1 cannot stand alone").arg(Value::typeName(t)));
  }
}

Value fromJson(const QJsonValue& json, int depth, qint64& values);

}  // namespace

QJsonValue valueToJson(const Value& v) {
  if (v.isObject()) return QJsonObject{{QStringLiteral("kind"), QStringLiteral("empty")}};
  if (!v.isArray()) return scalarToJson(v);
  const ValueArray& a = v.array();
  QJsonArray bounds;
  for (const ArrayBound& b : a.bounds)
    bounds.append(QJsonObject{{QStringLiteral("count"), b.count}, {QStringLiteral("lower"), b.lower}});
  QJsonObject o{{QStringLiteral("kind"), QStringLiteral("array")},
                {QStringLiteral("element"), Value::typeName(a.elementType)},
                {QStringLiteral("bounds"), bounds}};
  if (a.elementType == VarType::Byte) {
    o[QStringLiteral("base64")] = QString::fromLatin1(a.bytes.toBase64());
  } else {
    QJsonArray items;
    for (const Value& item : a.items) items.append(valueToJson(item));
    o[QStringLiteral("items")] = items;
  }
  return o;
}

Value valueFromJson(const QJsonValue& json, qint64* valuesRead) {
  qint64 values = 0;
  return fromJson(json, 0, valuesRead ? *valuesRead : values);
}

namespace {

// `depth`: the arrays around this value; `values`: the values read so far.
Value fromJson(const QJsonValue& json, int depth, qint64& values) {
  // The layout reader refuses more values, or arrays nested deeper; so
  // does this.
  if (++values > kMaxSerialisedValues)
    bad(QStringLiteral("more than %1 values (array elements counted)").arg(kMaxSerialisedValues));
  if (!json.isObject()) bad(QStringLiteral("a value must be a JSON object with a \"kind\""));
  const QJsonObject o = json.toObject();
  const QString kind = o.value(QStringLiteral("kind")).toString();
  if (kind != QLatin1String("array")) return scalarFromJson(kindNamed(kind), o);
  if (depth >= kMaxArrayNesting)
    bad(QStringLiteral("arrays are nested more than %1 levels deep").arg(kMaxArrayNesting));

  ValueArray a;
  a.elementType = kindNamed(o.value(QStringLiteral("element")).toString());
  if (a.elementType == VarType::Empty || a.elementType == VarType::Null)
    bad(QStringLiteral("arrays of %1 do not exist").arg(Value::typeName(a.elementType)));
  qint64 total = 1;
  const QJsonArray bounds = o.value(QStringLiteral("bounds")).toArray();
  if (bounds.size() > 60) bad(QStringLiteral("too many dimensions"));
  for (const QJsonValue& b : bounds) {
    const QJsonObject bo = b.toObject();
    const qint64 count = integerFromJson(bo.value(QStringLiteral("count")), 0, 2147483647LL);
    const qint64 lower = integerFromJson(bo.value(QStringLiteral("lower")), -2147483648LL, 2147483647LL);
    if (lower + count - 1 > 2147483647LL) bad(QStringLiteral("array bounds out of range"));
    a.bounds.push_back({qint32(count), qint32(lower)});
    total = std::min<qint64>(total * count, qint64(1) << 40);
  }
  if (bounds.isEmpty()) total = 0;
  if (a.elementType == VarType::Byte) {
    const auto decoded = QByteArray::fromBase64Encoding(o.value(QStringLiteral("base64")).toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) bad(QStringLiteral("\"base64\" is not valid base64"));
    a.bytes = *decoded;
    if (a.bytes.size() != total) bad(QStringLiteral("the bytes do not match the bounds"));
  } else {
    const QJsonArray items = o.value(QStringLiteral("items")).toArray();
    if (items.size() != total)
      bad(QStringLiteral("the array has %1 items where its bounds give %2").arg(items.size()).arg(total));
    a.items.reserve(size_t(total));
    for (const QJsonValue& item : items) {
      Value v = fromJson(item, depth + 1, values);
      if (a.elementType != VarType::Variant && (v.isArray() || v.type() != a.elementType))
        bad(QStringLiteral("an array of %1 holds a %2").arg(Value::typeName(a.elementType), Value::typeName(v.type())));
      a.items.push_back(std::move(v));
    }
  }
  return Value::array(std::move(a));
}

}  // namespace

}  // namespace qy
