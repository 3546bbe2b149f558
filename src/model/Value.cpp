#include "model/Value.h"

#include <QLocale>
#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace qy {

// ---------------------------------------------------------------------------
// Currency and Date

Currency Currency::fromDouble(double d) {
  // Out-of-range or NaN input fails both comparisons and becomes 0; 1.23456 scales to 12345.6 and
  // rounds to 12346.
  const double s = std::round(d * 10000.0);
  if (!(s > double(std::numeric_limits<qint64>::min())) || !(s < double(std::numeric_limits<qint64>::max())))
    return Currency{0};
  return Currency{qint64(s)};
}

QString Currency::toText() const {
  const bool neg = scaled < 0;
  // Work in unsigned to survive the most negative value.
  quint64 a = neg ? quint64(0) - quint64(scaled) : quint64(scaled);
  // Whole units come first, then the four fractional digits zero-padded with trailing zeros
  // dropped: scaled -12500 gives "-1.25", and scaled 5 gives "0.0005".
  QString s = QString::number(a / 10000);
  quint64 frac = a % 10000;
  if (frac) {
    QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
    while (f.endsWith(QLatin1Char('0'))) f.chop(1);
    s += QLatin1Char('.') + f;
  }
  return neg ? QLatin1Char('-') + s : s;
}

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
}  // namespace

Date Date::fromDateTime(const QDateTime& dt) {
  const qint64 days = kEpoch.daysTo(dt.date());
  const double frac = dt.time().msecsSinceStartOfDay() / kMsPerDay;
  // Before the epoch the whole part counts back while the fraction still
  // counts forward: 1899-12-29 06:00 is -1.25.
  return Date{days >= 0 ? double(days) + frac : double(days) - frac};
}

QDateTime Date::toDateTime() const {
  // Serials beyond 3e6 days either way, and NaN or infinity, give an invalid QDateTime, which
  // toText shows as the bare number.
  if (!std::isfinite(serial) || std::fabs(serial) > 3e6) return {};
  double whole = std::trunc(serial);
  // The fraction is taken unsigned because before the epoch it still counts forward from midnight.
  double frac = std::fabs(serial - whole);
  qint64 ms = qint64(std::llround(frac * kMsPerDay));
  if (ms >= qint64(kMsPerDay)) {  // rounding up to the next midnight
    // 1.9999999999 rounds to 86400000 ms, so it becomes day 2 at midnight, 1900-01-01 00:00.
    ms = 0;
    whole += serial < 0 ? -1 : 1;
  }
  // Dates carry no time zone; UTC keeps daylight saving from moving them.
  return QDateTime(kEpoch.addDays(qint64(whole)), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

QString Date::toText() const {
  const QDateTime dt = toDateTime();
  if (!dt.isValid()) return QString::number(serial);
  // The whole part decides whether a date is shown: 0.5 gives "12:00:00" alone, 0 gives
  // "1899/12/30", and 2.5 gives "1900/01/01 12:00:00".
  const bool hasDate = std::trunc(serial) != 0;
  const bool hasTime = dt.time().msecsSinceStartOfDay() != 0;
  QString out;
  if (hasDate || !hasTime) out = dt.date().toString(QStringLiteral("yyyy/MM/dd"));
  if (hasTime) {
    if (!out.isEmpty()) out += QLatin1Char(' ');
    out += dt.time().toString(QStringLiteral("H:mm:ss"));
  }
  return out;
}

bool Date::operator==(const Date& o) const {
  // Bitwise, so that NaN and -0 written to a file come back as themselves.
  return std::memcmp(&serial, &o.serial, sizeof serial) == 0;
}

// ---------------------------------------------------------------------------
// ValueArray

qsizetype ValueArray::elementCount() const {
  // No dimensions counts as no elements, not as the empty product 1.
  if (bounds.empty()) return 0;
  qsizetype n = 1;
  for (const auto& b : bounds) n *= b.count;
  return n;
}

qsizetype ValueArray::flatIndex(std::initializer_list<int> index) const {
  if (index.size() != bounds.size() || bounds.empty()) return -1;
  // With bounds (3 from 1, 2 from 0), index (2, 1) gives 1 + 1 * 3 = 4.
  qsizetype flat = 0, stride = 1;
  size_t d = 0;
  for (int i : index) {
    const auto& b = bounds[d++];
    const qint64 off = qint64(i) - b.lower;
    if (off < 0 || off >= b.count) return -1;
    flat += off * stride;
    stride *= b.count;
  }
  return flat;
}

bool ValueArray::operator==(const ValueArray& o) const {
  return elementType == o.elementType && bounds == o.bounds && items == o.items && bytes == o.bytes;
}

// ---------------------------------------------------------------------------
// Value

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

Value::Value(const QString& s) : m_data(s) {}

Value Value::null() {
  Value v;
  // NullTag is a separate alternative so that Null stays distinct from the default Empty
  // (monostate).
  v.m_data = NullTag{};
  return v;
}
Value Value::int16(qint16 x) {
  Value v;
  v.m_data = x;
  return v;
}
Value Value::int32(qint32 x) {
  Value v;
  v.m_data = x;
  return v;
}
Value Value::single(float x) {
  Value v;
  v.m_data = x;
  return v;
}
Value Value::dbl(double x) {
  Value v;
  v.m_data = x;
  return v;
}
Value Value::currency(Currency x) {
  Value v;
  v.m_data = x;
  return v;
}
Value Value::date(Date x) {
  Value v;
  v.m_data = x;
  return v;
}
Value Value::boolean(bool x) {
  Value v;
  v.m_data = x;
  return v;
}
Value Value::array(ValueArray a) {
  Value v;
  v.m_data = QSharedDataPointer<ValueArray>(new ValueArray(std::move(a)));
  return v;
}
Value Value::bytes(const QByteArray& b) {
  ValueArray a;
  a.elementType = VarType::Byte;
  // One dimension runs from 0 to size - 1; the data stays in bytes and items stays empty.
  a.bounds = {ArrayBound{qint32(b.size()), 0}};
  a.bytes = b;
  return array(std::move(a));
}
Value Value::list(std::vector<Value> items, int lower) {
  return typedList(VarType::Variant, std::move(items), lower);
}
Value Value::typedList(VarType elementType, std::vector<Value> items, int lower) {
  ValueArray a;
  a.elementType = elementType;
  a.bounds = {ArrayBound{qint32(items.size()), lower}};
  a.items = std::move(items);
  return array(std::move(a));
}
Value Value::table(int count0, int count1, int lower0, int lower1) {
  ValueArray a;
  a.bounds = {ArrayBound{count0, lower0}, ArrayBound{count1, lower1}};
  a.items.resize(size_t(count0) * size_t(count1));
  return array(std::move(a));
}

VarType Value::type() const {
  switch (m_data.index()) {
    case 0: return VarType::Empty;
    case 1: return VarType::Null;
    case 2: return VarType::Int16;
    case 3: return VarType::Int32;
    case 4: return VarType::Single;
    case 5: return VarType::Double;
    case 6: return VarType::Currency;
    case 7: return VarType::Date;
    case 8: return VarType::Text;
    case 9: return VarType::Boolean;
    case 10: return std::get<QSharedDataPointer<ValueArray>>(m_data)->elementType;
    default: return VarType::Object;
  }
}

// A one-dimensional list of values gives 12 | 0x2000 = 0x200C, and a byte array gives 17 | 0x2000
// = 0x2011.
quint16 Value::tag() const { return quint16(type()) | (isArray() ? kArrayFlag : 0); }

bool Value::isEmpty() const { return m_data.index() == 0; }
bool Value::isNull() const { return m_data.index() == 1; }
bool Value::isArray() const { return m_data.index() == 10; }
bool Value::isObject() const { return m_data.index() == 11; }

namespace {
// Parses a number typed the way the original language accepts it: blanks
// around it, an optional sign, digits with an optional fraction and exponent,
// and "&H" hexadecimal.
bool parseNumber(const QString& text, double* out) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
    bool ok = false;
    const qint64 v = t.mid(2).toLongLong(&ok, 16);
    if (!ok || v > 0xFFFFFFFFLL) return false;
    // &H values of up to 16 bits are 16-bit; wider ones are 32-bit, signed.
    *out = v <= 0xFFFF && t.size() <= 6 ? double(qint16(v)) : double(qint32(quint32(v)));
    return true;
  }
  bool ok = false;
  // The C locale fixes the decimal point as "." whatever the user's locale.
  const double d = QLocale::c().toDouble(t, &ok);
  if (ok) *out = d;
  return ok;
}
}  // namespace

double Value::toDouble(bool* ok) const {
  bool good = true;
  double d = 0;
  // Empty reads as 0 and succeeds; Null, arrays and objects fail; True is -1 and False is 0.
  switch (m_data.index()) {
    case 0: d = 0; break;
    case 1: good = false; break;
    case 2: d = std::get<qint16>(m_data); break;
    case 3: d = std::get<qint32>(m_data); break;
    case 4: d = std::get<float>(m_data); break;
    case 5: d = std::get<double>(m_data); break;
    case 6: d = std::get<Currency>(m_data).toDouble(); break;
    case 7: d = std::get<Date>(m_data).serial; break;
    case 8: good = parseNumber(std::get<QString>(m_data), &d); if (!good) d = 0; break;
    case 9: d = std::get<bool>(m_data) ? -1 : 0; break;
    default: good = false; break;
  }
  if (ok) *ok = good;
  return d;
}

qint32 Value::toInt(bool* ok) const {
  bool good = false;
  double d = toDouble(&good);
  // Rounds half to even, as the original language's integer conversion does.
  d = std::nearbyint(d);
  // Half to even means 2.5 rounds to 2 and 3.5 to 4. A value outside the 32-bit range after
  // rounding gives 0 and failure.
  if (!good || !(d >= -2147483648.0 && d <= 2147483647.0)) {
    if (ok) *ok = false;
    return 0;
  }
  if (ok) *ok = true;
  return qint32(d);
}

bool Value::toBool(bool* ok) const {
  if (auto* b = std::get_if<bool>(&m_data)) {
    if (ok) *ok = true;
    return *b;
  }
  // Only True and False (any case, blanks trimmed) are read as words. Any other text goes through
  // the number parse, so "abc" gives false with *ok false, and Empty gives false with *ok true.
  if (auto* s = std::get_if<QString>(&m_data)) {
    const QString t = s->trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
      if (ok) *ok = true;
      return true;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
      if (ok) *ok = true;
      return false;
    }
  }
  bool good = false;
  const double d = toDouble(&good);
  if (ok) *ok = good;
  return good && d != 0;
}

namespace {
QString doubleText(double d) {
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // The shortest form that reads back as the same double.
  return QString::number(d, 'g', QLocale::FloatingPointShortest);
}
}  // namespace

QString Value::toText() const {
  switch (m_data.index()) {
    case 2: return QString::number(std::get<qint16>(m_data));
    case 3: return QString::number(std::get<qint32>(m_data));
    // Seven significant digits keep a float's binary noise from showing: 0.1f prints as "0.1".
    case 4: return QString::number(double(std::get<float>(m_data)), 'g', 7);
    case 5: return doubleText(std::get<double>(m_data));
    case 6: return std::get<Currency>(m_data).toText();
    case 7: return std::get<Date>(m_data).toText();
    case 8: return std::get<QString>(m_data);
    case 9: return std::get<bool>(m_data) ? QStringLiteral("True") : QStringLiteral("False");
    // Empty, Null, arrays and objects all give an empty text.
    default: return QString();
  }
}

// std::get throws std::bad_variant_access when the kind differs.
qint16 Value::asInt16() const { return std::get<qint16>(m_data); }
qint32 Value::asInt32() const { return std::get<qint32>(m_data); }
float Value::asSingle() const { return std::get<float>(m_data); }
double Value::asDouble() const { return std::get<double>(m_data); }
Currency Value::asCurrency() const { return std::get<Currency>(m_data); }
Date Value::asDate() const { return std::get<Date>(m_data); }
bool Value::asBool() const { return std::get<bool>(m_data); }
const QString& Value::asText() const { return std::get<QString>(m_data); }

namespace {
// A shared empty array lets array() return a reference for scalars too, with no dimensions and no
// items.
const ValueArray& emptyArray() {
  static const ValueArray a;
  return a;
}
}  // namespace

const ValueArray& Value::array() const {
  if (auto* p = std::get_if<QSharedDataPointer<ValueArray>>(&m_data)) return **p;
  return emptyArray();
}

ValueArray& Value::arrayMut() {
  // A value that is not an array is replaced by a new empty Variant array, dropping what it held.
  if (!isArray()) m_data = QSharedDataPointer<ValueArray>(new ValueArray);
  return *std::get<QSharedDataPointer<ValueArray>>(m_data);  // non-const access detaches
}

const QByteArray& Value::byteArray() const { return array().bytes; }

Value Value::at(int i) const {
  const ValueArray& a = array();
  const qsizetype k = a.flatIndex({i});
  if (k < 0) return {};
  // Bytes read back as Int16 from 0 to 255.
  if (a.elementType == VarType::Byte) return Value::int16(quint8(a.bytes[k]));
  return a.items[size_t(k)];
}

Value Value::at(int i, int j) const {
  const ValueArray& a = array();
  const qsizetype k = a.flatIndex({i, j});
  // Byte arrays only ever have one dimension, and their elements live in bytes, not items.
  if (k < 0 || a.elementType == VarType::Byte) return {};
  return a.items[size_t(k)];
}

namespace {
// A value as an element of a typed array (every element of such an array is
// of its type); nothing for a value that cannot be one.
std::optional<Value> asElement(VarType type, const Value& v) {
  if (type == VarType::Variant) return v;
  if (v.isArray() || v.isObject()) return std::nullopt;
  if (v.type() == type) return v;
  switch (type) {
    // These conversions never fail: text that is no number becomes 0, and Int16 keeps the low 16
    // bits, so 40000 is stored as -25536.
    case VarType::Int16: return Value::int16(qint16(v.toInt()));
    case VarType::Int32: return Value::int32(v.toInt());
    case VarType::Single: return Value::single(float(v.toDouble()));
    case VarType::Double: return Value::dbl(v.toDouble());
    case VarType::Currency: return Value::currency(Currency::fromDouble(v.toDouble()));
    case VarType::Date: return Value::date(Date{v.toDouble()});
    case VarType::Text: return Value(v.toText());
    case VarType::Boolean: return Value::boolean(v.toBool());
    default: return std::nullopt;
  }
}
}  // namespace

bool Value::setAt(int i, const Value& v) {
  // Bounds and conversion are checked on the const view first, so a refused write neither detaches
  // a shared array nor, through arrayMut, turns a scalar into an array.
  if (array().flatIndex({i}) < 0 || array().elementType == VarType::Byte) return false;
  const auto element = asElement(array().elementType, v);
  if (!element) return false;
  ValueArray& a = arrayMut();
  a.items[size_t(a.flatIndex({i}))] = *element;
  return true;
}

bool Value::setAt(int i, int j, const Value& v) {
  if (array().flatIndex({i, j}) < 0 || array().elementType == VarType::Byte) return false;
  const auto element = asElement(array().elementType, v);
  if (!element) return false;
  ValueArray& a = arrayMut();
  a.items[size_t(a.flatIndex({i, j}))] = *element;
  return true;
}

int Value::dimensions() const { return int(array().bounds.size()); }

int Value::lowerBound(int dim) const {
  const auto& b = array().bounds;
  return dim >= 0 && size_t(dim) < b.size() ? b[size_t(dim)].lower : 0;
}

int Value::upperBound(int dim) const {
  const auto& b = array().bounds;
  // A missing dimension gives lower 0 and upper -1, like an empty dimension from 0.
  return dim >= 0 && size_t(dim) < b.size() ? b[size_t(dim)].lower + b[size_t(dim)].count - 1 : -1;
}

bool Value::operator==(const Value& o) const {
  if (m_data.index() != o.m_data.index()) return false;
  switch (m_data.index()) {
    case 4: {  // bitwise, like doubles below
      const float a = std::get<float>(m_data), b = std::get<float>(o.m_data);
      return std::memcmp(&a, &b, sizeof a) == 0;
    }
    // Bitwise, so a NaN equals the same NaN and 0.0 differs from -0.0.
    case 5: {
      const double a = std::get<double>(m_data), b = std::get<double>(o.m_data);
      return std::memcmp(&a, &b, sizeof a) == 0;
    }
    case 10: {
      const auto& a = std::get<QSharedDataPointer<ValueArray>>(m_data);
      const auto& b = std::get<QSharedDataPointer<ValueArray>>(o.m_data);
      // Two copies sharing one ValueArray are equal without walking the items.
      return a.constData() == b.constData() || *a == *b;
    }
    // Other kinds use their own ==: ObjectRef by identity, Date bitwise, Currency by scaled value.
    default: return m_data == o.m_data;
  }
}

bool Value::looseEquals(const Value& o) const {
  // Empty against Empty, or Empty against "", compares as text, while Empty against 0 compares as
  // numbers. "1.0" against int 1 is true, but "1" against "1.0" is false, since two texts compare
  // exactly.
  if (isNull() || o.isNull() || isArray() || o.isArray() || isObject() || o.isObject()) return false;
  if (isEmpty() && o.isEmpty()) return true;
  const bool textA = isText() || isEmpty(), textB = o.isText() || o.isEmpty();
  if (textA && textB) return toText() == o.toText();
  bool okA = false, okB = false;
  const double a = toDouble(&okA), b = o.toDouble(&okB);
  return okA && okB && a == b;
}

bool Value::containsObjects() const {
  if (isObject()) return true;
  if (!isArray()) return false;
  for (const Value& v : array().items)
    if (v.containsObjects()) return true;
  return false;
}

Value Value::withoutObjects() const {
  if (isObject()) return Value();
  if (!containsObjects()) return *this;
  Value copy = *this;
  // arrayMut detaches the copy, so the original keeps its objects.
  for (Value& v : copy.arrayMut().items) v = v.withoutObjects();
  return copy;
}

QString Value::typeName(VarType t) {
  switch (t) {
    case VarType::Empty: return QStringLiteral("empty");
    case VarType::Null: return QStringLiteral("null");
    case VarType::Int16: return QStringLiteral("int16");
    case VarType::Int32: return QStringLiteral("int32");
    case VarType::Single: return QStringLiteral("single");
    case VarType::Double: return QStringLiteral("double");
    case VarType::Currency: return QStringLiteral("currency");
    case VarType::Date: return QStringLiteral("date");
    case VarType::Text: return QStringLiteral("text");
    case VarType::Object: return QStringLiteral("object");
    case VarType::Boolean: return QStringLiteral("boolean");
    case VarType::Variant: return QStringLiteral("variant");
    case VarType::Byte: return QStringLiteral("byte");
  }
  // Tags outside the enum show as "tag" and their number.
  return QStringLiteral("tag%1").arg(quint16(t));
}

QString Value::debugText() const {
  if (isArray()) {
    QString dims;
    for (const auto& b : array().bounds)
      dims += QStringLiteral("(%1 to %2)").arg(b.lower).arg(b.lower + b.count - 1);
    return QStringLiteral("array of %1 %2").arg(typeName(type()), dims);
  }
  if (isObject()) return QStringLiteral("object");
  return typeName(type()) + QLatin1Char(' ') + toText();
}

// ---------------------------------------------------------------------------

Value makeItemList(const QStringList& items) {
  std::vector<Value> v;
  v.reserve(size_t(items.size()) + 1);
  // Element 0 is an empty Text, not Empty, and the items sit at 1 to n.
  v.emplace_back(QString());
  for (const QString& s : items) v.emplace_back(s);
  return Value::list(std::move(v));
}

QStringList itemsOf(const Value& list) {
  QStringList out;
  if (!list.isArray() || list.dimensions() != 1) return out;
  // The loop starts at 1 even when the lower bound is 0, skipping the placeholder. A list that is
  // not one-dimensional gives no items.
  for (int i = std::max(1, list.lowerBound()); i <= list.upperBound(); ++i) out << list.at(i).toText();
  return out;
}

}  // namespace qy
