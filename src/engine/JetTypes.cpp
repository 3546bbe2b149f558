/*
 * Converts values given to Jet fields into each field's type, accepting numbers, dates and yes/no
 * in the forms a user types. It also maps each type to an SQLite cell and back, and maps between
 * Jet types and SQL column declarations. convertForField is the way in for values, and toStorage
 * expects a value it has already converted. fromStorage reads a cell directly where the cell's
 * kind suits the field; otherwise it goes through convertForField and keeps the raw value if that
 * throws. dateStorageText and dateFromStorageText are the text pair for stored dates, and every
 * conversion failure throws via engineError.
 */
#include "engine/JetTypes.h"

#include "engine/EngineErrors.h"
#include "engine/JetDate.h"
#include "model/ShiftJis.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace qy {

namespace {

[[noreturn]] void conversionError() { throw engineError(Err::ConversionError); }

[[noreturn]] void tooLong() {
  throw engineError(Err::FieldTooSmall);
}

// Full-width letters, digits and signs as their ASCII forms; blanks trimmed.
QString narrow(const QString& text) {
  return text.normalized(QString::NormalizationForm_KC).trimmed();
}

// In the default rounding mode std::nearbyint rounds halves to the even neighbour: 2.5 gives 2 and
// 3.5 gives 4.
qint64 roundHalfEven(double d) { return qint64(std::nearbyint(d)); }

double toNumber(const Value& v) {
  if (v.isText()) {
    if (auto n = parseUserNumber(v.asText())) return *n;
    conversionError();
  }
  if (v.isArray() || v.isObject() || v.isNull()) conversionError();
  return v.toDouble();
}

Value integerOfRange(const Value& v, qint64 lo, qint64 hi, int type) {
  const double d = toNumber(v);
  // Rejects non-finite values and values that could not round into range before the qint64 cast:
  // for Byte, 255.4 passes and becomes 255, while 255.5 fails here, and -0.5 passes and rounds to
  // 0.
  if (!std::isfinite(d) || d < double(lo) - 0.5 || d >= double(hi) + 0.5) conversionError();
  const qint64 n = roundHalfEven(d);
  if (n < lo || n > hi) conversionError();
  // Only kLong gets a 32-bit value; Byte and Integer both come back as 16-bit values.
  return type == fieldtype::kLong ? Value::int32(qint32(n)) : Value::int16(qint16(n));
}

// A number in its plainest form, "123", "-45" or "0.50", of at most 15
// digits: by far the most common text a field's values are converted from,
// read here without the copies the general forms need. Such a mantissa and
// its power of ten are both exact in a double, so the one division gives the
// correctly rounded value, the same as reading the decimal text. Nothing for
// any other text.
std::optional<double> plainDecimal(QStringView t) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  qsizetype i = 0;
  // A sign is allowed only as the first character; any later sign fails the digit loop.
  const bool negative = !t.isEmpty() && t[0] == u'-';
  if (!t.isEmpty() && (t[0] == u'-' || t[0] == u'+')) ++i;
  qint64 mantissa = 0;
  int digits = 0, decimals = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    const char16_t c = t[i].unicode();
    if (c >= u'0' && c <= u'9') {
      // Leading zeros count too; at most 15 digits keeps the mantissa below 2^53, so it is exact
      // as a double.
      if (++digits > 15) return std::nullopt;
      mantissa = mantissa * 10 + (c - u'0');
      if (point) ++decimals;
    } else if (c == u'.' && !point && digits > 0) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // Rejects "", "-" and "5.". Example: "-0.50" gives mantissa 50 and 2 decimals, so 50 / 1e2 =
  // 0.5, negated to -0.5.
  if (digits == 0 || (point && decimals == 0)) return std::nullopt;
  const double d = double(mantissa) / kPowers[decimals];
  return negative ? -d : d;
}

}  // namespace

std::optional<double> parseUserNumber(const QString& text) {
  // plainDecimal does not trim, so " 12" or "1,000" falls through to the full parse below.
  if (const auto plain = plainDecimal(text)) return plain;
  QString t = narrow(text);
  if (t.isEmpty()) return std::nullopt;
  bool negative = false;
  // The sign is taken before any currency mark, so "-¥1,000" and "▲500" parse, while "¥-5" is
  // rejected by the check that follows the mark's removal.
  if (t.startsWith(QLatin1Char('-')) || t.startsWith(QChar(0x2212)) || t.startsWith(QChar(0x25B2))) {  // -, −, ▲
    negative = true;
    t.remove(0, 1);
  }
  // After NFKC the full-width yen and dollar signs are these ASCII or Latin-1 forms; a backslash
  // is stripped as a currency mark too.
  if (t.startsWith(QChar(0x00A5)) || t.startsWith(QLatin1Char('$')) || t.startsWith(QLatin1Char('\\'))) t.remove(0, 1);
  if (t.endsWith(QStringLiteral("円"))) t.chop(1);
  // Commas are accepted only as groups of three after one to three digits: "1,234.5" passes,
  // "12,34" and "1,2345" fail.
  static const QRegularExpression grouped(QStringLiteral(R"(^\d{1,3}(,\d{3})+(\.\d*)?$)"));
  if (t.contains(QLatin1Char(','))) {
    if (!grouped.match(t).hasMatch()) return std::nullopt;
    t.remove(QLatin1Char(','));
  }
  if (t.startsWith(QLatin1Char('+'))) t.remove(0, 1);
  // A second sign, or nothing left after the marks, is not a number.
  if (t.isEmpty() || t.startsWith(QLatin1Char('-'))) return std::nullopt;
  double d = 0;
  // "&H" introduces hexadecimal, so "&HFF" reads as 255.
  if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
    bool ok = false;
    const qint64 h = t.mid(2).toLongLong(&ok, 16);
    if (!ok) return std::nullopt;
    d = double(h);
  } else {
    bool ok = false;
    // The C locale makes '.' the decimal point whatever the system locale; infinities and NaN are
    // rejected on the next line.
    d = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
  }
  return negative ? -d : d;
}

std::optional<QDateTime> parseUserDate(const QString& text, const QDate& today) {
  const auto d = parseJetDate(text, DateOrder::YearMonthDay, today);
  if (!d) return std::nullopt;
  return QDateTime(QDate(d->year, d->month, d->day), QTime(d->hour, d->minute, d->second));
}

std::optional<bool> parseUserBoolean(const QString& text) {
  // Words are matched case-insensitively after narrowing; any other text counts as a number, true
  // when non-zero, so "0" is false and "-1" is true.
  const QString t = narrow(text);
  static const QStringList yes{QStringLiteral("True"), QStringLiteral("Yes"), QStringLiteral("On"),
                               QStringLiteral("はい"), QStringLiteral("真")};
  static const QStringList no{QStringLiteral("False"), QStringLiteral("No"), QStringLiteral("Off"),
                              QStringLiteral("いいえ"), QStringLiteral("偽")};
  if (yes.contains(t, Qt::CaseInsensitive)) return true;
  if (no.contains(t, Qt::CaseInsensitive)) return false;
  if (auto n = parseUserNumber(t)) return *n != 0;
  return std::nullopt;
}

Value convertForField(const Value& v, int type, int size) {
  // This runs before the type switch, so Empty or Null is accepted for every field type, binary
  // included.
  if (v.isEmpty() || v.isNull()) return Value::null();
  if (v.isObject()) conversionError();
  switch (type) {
    case fieldtype::kText:
    case fieldtype::kMemo: {
      if (v.isArray()) conversionError();
      const QString s = v.toText();
      // The cheap bound first: most texts fit by far.
      const qsizetype limit = std::min(size, kMaxTextSize);
      // Only kText is bounded; memo text is never measured. The exact length is computed only when
      // the first measure already exceeds the limit.
      if (type == fieldtype::kText && shiftJisLengthAtMost(s) > limit && shiftJisLength(s) > limit) tooLong();
      return Value(s);
    }
    case fieldtype::kBoolean: {
      // Booleans pass through unchanged; numbers become true when non-zero, and arrays and objects
      // throw in toNumber.
      if (v.type() == VarType::Boolean && !v.isArray()) return v;
      if (v.isText()) {
        if (auto b = parseUserBoolean(v.asText())) return Value::boolean(*b);
        conversionError();
      }
      return Value::boolean(toNumber(v) != 0);
    }
    case fieldtype::kByte: return integerOfRange(v, 0, 255, type);
    case fieldtype::kInteger: return integerOfRange(v, -32768, 32767, type);
    case fieldtype::kLong: return integerOfRange(v, -2147483648LL, 2147483647LL, type);
    case fieldtype::kCurrency: {
      const double d = toNumber(v);
      // The range check also runs for a value already of Currency type before it is passed
      // through.
      if (!std::isfinite(d) || std::fabs(d) >= 922337203685477.0) conversionError();
      if (v.type() == VarType::Currency && !v.isArray()) return v;
      return Value::currency(Currency::fromDouble(d));
    }
    case fieldtype::kSingle: {
      const double d = toNumber(v);
      // A finite magnitude beyond the largest float is rejected; non-finite values are not checked
      // here.
      if (std::isfinite(d) && std::fabs(d) > 3.402823466e38) conversionError();
      return Value::single(float(d));
    }
    case fieldtype::kDouble: return Value::dbl(toNumber(v));
    case fieldtype::kDate: {
      if (v.type() == VarType::Date && !v.isArray()) return v;
      if (v.isText()) {
        if (auto dt = parseUserDate(v.asText())) return Value::date(Date::fromDateTime(*dt));
        conversionError();
      }
      const double d = toNumber(v);
      // A number is taken as a date serial and is rejected when it yields no valid date-time.
      const Date date{d};
      if (!date.toDateTime().isValid()) conversionError();
      return Value::date(date);
    }
    case fieldtype::kLongBinary:
      // Only byte arrays are accepted; conversionError never returns, so there is no fall-through
      // into the default case.
      if (v.isArray() && v.type() == VarType::Byte) return v;
      conversionError();
    default: conversionError();
  }
}

namespace {

// The proleptic Gregorian date of a day counted from 1970-01-01, by
// 400-year eras of 146097 days whose years start on 1 March (so that the
// leap day is the era year's last); year 0 is the year before 1.
void civilDate(qint64 days, int& year, int& month, int& day) {
  days += 719468;  // from 0000-03-01
  // Floors the division for negative day counts, so each era starts on its own 1 March.
  const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
  const qint64 dayOfEra = days - era * 146097;                                                        // 0 .. 146096
  const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // 0 .. 399
  const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);             // 0 .. 365
  const qint64 m = (5 * dayOfYear + 2) / 153;                                                         // 0 = March
  day = int(dayOfYear - (153 * m + 2) / 5 + 1);
  month = int(m < 10 ? m + 3 : m - 9);
  // January and February belong to the era year that began the previous March. Example: day 0
  // gives era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, m 10, so 1970-01-01.
  year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

QString dateStorageText(const Date& d) {
  // Written for every date of every imported row: no QDateTime on the way.
  if (!std::isfinite(d.serial) || std::fabs(d.serial) > 3e6) return QString();
  double whole = std::trunc(d.serial);
  // The time comes from the fraction's magnitude, so serial -1.25 is day -1 at 06:00:00.
  qint64 secs = std::llround(std::fabs(d.serial - whole) * 86400.0);
  // A fraction that rounds to a whole day moves to the next day: 1.9999999 gives day 2 at
  // 00:00:00.
  if (secs >= 86400) {
    secs -= 86400;
    whole += d.serial < 0 ? -1 : 1;
  }
  char16_t buf[19] = {u'0', u'0', u'0', u'0', u'-', u'0', u'0', u'-', u'0', u'0', u' ',
                      u'0', u'0', u':', u'0', u'0', u':', u'0', u'0'};
  const auto put = [&](int at, int digits, qint64 v) {
    // Writes digits right to left into the preset zeros, so month 3 becomes "03".
    for (int i = at + digits - 1; i >= at; --i, v /= 10) buf[i] = char16_t(u'0' + v % 10);
  };
  int year = 0, month = 0, day = 0;
  civilDate(qint64(whole) - 25569, year, month, day);  // serial 25569 is 1970-01-01
  if (year <= 0) QDate(1899, 12, 30).addDays(qint64(whole)).getDate(&year, &month, &day);  // no year 0 there
  put(0, 4, year);
  put(5, 2, month);
  put(8, 2, day);
  put(11, 2, secs / 3600);
  put(14, 2, secs / 60 % 60);
  put(17, 2, secs % 60);
  return QString::fromUtf16(buf, 19);
}

std::optional<Date> dateFromStorageText(const QString& text) {
  const QString t = text.trimmed();
  // Tries the storage forms first, with a space or 'T' separator and with or without milliseconds;
  // "2024-01-02" alone reads as midnight.
  for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz",
                        "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
    const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
    if (dt.isValid()) return Date::fromDateTime(dt);
  }
  // Anything else is parsed as a user date, with the current date as the default.
  if (auto dt = parseUserDate(t)) return Date::fromDateTime(*dt);
  return std::nullopt;
}

SqlCell toStorage(const Value& v, int type) {
  if (v.isNull() || v.isEmpty()) return SqlCell::null();
  switch (type) {
    // Yes is stored as -1 and no as 0.
    case fieldtype::kBoolean: return SqlCell::ofInteger(v.toBool() ? -1 : 0);
    case fieldtype::kByte:
    case fieldtype::kInteger:
    case fieldtype::kLong: return SqlCell::ofInteger(v.toInt());
    case fieldtype::kCurrency:
      return SqlCell::ofReal(v.type() == VarType::Currency ? v.asCurrency().toDouble() : v.toDouble());
    case fieldtype::kSingle: return SqlCell::ofReal(double(v.type() == VarType::Single ? v.asSingle() : v.toDouble()));
    case fieldtype::kDouble: return SqlCell::ofReal(v.toDouble());
    case fieldtype::kDate:
      // A value that is not a Date is stored as the date of its number read as a serial.
      return SqlCell::ofText(dateStorageText(v.type() == VarType::Date ? v.asDate() : Date{v.toDouble()}));
    case fieldtype::kLongBinary: return SqlCell::ofBlob(v.byteArray());
    // Text, memo and any unlisted type are stored as text.
    default: return SqlCell::ofText(v.toText());
  }
}

Value fromStorage(const SqlCell& c, int type) {
  if (c.kind == SqlCell::Null) return Value::null();
  // What another program stored may be of another kind; read it as the
  // field's type where that is possible, else as it is.
  const Value raw = c.kind == SqlCell::Integer ? Value::dbl(double(c.integer))
                    : c.kind == SqlCell::Real  ? Value::dbl(c.real)
                    : c.kind == SqlCell::Blob  ? Value::bytes(c.blob)
                                               : Value(c.text);
  switch (type) {
    case fieldtype::kBoolean:
      if (c.kind == SqlCell::Integer) return Value::boolean(c.integer != 0);
      break;
    case fieldtype::kByte:
    case fieldtype::kInteger:
      // Byte shares the 16-bit range check with Integer.
      if (c.kind == SqlCell::Integer && c.integer >= -32768 && c.integer <= 32767)
        return Value::int16(qint16(c.integer));
      break;
    case fieldtype::kLong:
      if (c.kind == SqlCell::Integer && c.integer >= INT32_MIN && c.integer <= INT32_MAX)
        return Value::int32(qint32(c.integer));
      break;
    case fieldtype::kCurrency:
      if (c.kind != SqlCell::Text && c.kind != SqlCell::Blob) return Value::currency(Currency::fromDouble(raw.toDouble()));
      break;
    case fieldtype::kSingle:
      if (c.kind == SqlCell::Real || c.kind == SqlCell::Integer) return Value::single(float(raw.toDouble()));
      break;
    case fieldtype::kDouble:
      if (c.kind == SqlCell::Real || c.kind == SqlCell::Integer) return raw;
      break;
    case fieldtype::kDate:
      if (c.kind == SqlCell::Text) {
        if (auto d = dateFromStorageText(c.text)) return Value::date(*d);
      }
      break;
    case fieldtype::kLongBinary:
      if (c.kind == SqlCell::Blob) return raw;
      break;
    default:
      if (c.kind == SqlCell::Text) return raw;
      break;
  }
  // Every other combination is converted like user input, with only kMaxTextSize bounding text.
  // Integers go in as their decimal text, so integer 5 in a text field reads as "5".
  try {
    return convertForField(c.kind == SqlCell::Integer ? Value(QString::number(c.integer)) : raw, type, INT_MAX);
  } catch (const EngineError&) {
    // If conversion fails, the stored value is kept as it is, with integers returned as 32-bit
    // values.
    return c.kind == SqlCell::Integer ? Value::int32(qint32(c.integer)) : raw;
  }
}

QString declaredType(int type, int size) {
  switch (type) {
    case fieldtype::kBoolean: return QStringLiteral("BOOLEAN");
    case fieldtype::kByte: return QStringLiteral("TINYINT");
    case fieldtype::kInteger: return QStringLiteral("SMALLINT");
    case fieldtype::kLong: return QStringLiteral("INTEGER");
    case fieldtype::kCurrency: return QStringLiteral("CURRENCY");
    case fieldtype::kSingle: return QStringLiteral("SINGLE");
    case fieldtype::kDouble: return QStringLiteral("DOUBLE");
    case fieldtype::kDate: return QStringLiteral("DATETIME");
    // The VARCHAR length is clamped to 1..kMaxTextSize.
    case fieldtype::kText: return QStringLiteral("VARCHAR(%1)").arg(std::clamp(size, 1, kMaxTextSize));
    case fieldtype::kLongBinary: return QStringLiteral("BLOB");
    default: return QStringLiteral("TEXT");
  }
}

InferredType inferJetType(const QString& declared) {
  const QString d = declared.trimmed().toUpper();
  // Captures the first number in parentheses and ignores a scale: "VARCHAR(50)" gives 50,
  // "DECIMAL(10,2)" gives 10.
  static const QRegularExpression sized(QStringLiteral(R"(\(\s*(\d+)\s*(?:,\s*\d+\s*)?\))"));
  const auto m = sized.match(d);
  const int n = m.hasMatch() ? m.captured(1).toInt() : 0;
  const auto has = [&](const char* s) { return d.contains(QLatin1String(s)); };
  if (d.isEmpty()) return {fieldtype::kMemo, 0};
  // Order matters, because most tests are substring tests: TINYINT and SMALLINT are checked before
  // INT, and "BIGINT" or "POINT" then becomes kLong.
  if (has("BOOL") || d == QLatin1String("BIT") || has("YESNO")) return {fieldtype::kBoolean, 1};
  if (has("TINYINT") || d == QLatin1String("BYTE")) return {fieldtype::kByte, 1};
  if (has("SMALLINT") || d == QLatin1String("SHORT")) return {fieldtype::kInteger, 2};
  if (has("INT")) return {fieldtype::kLong, 4};
  if (has("DATE") || has("TIME")) return {fieldtype::kDate, 8};
  // Exact "TEXT" is memo, while "TEXT(20)" reaches the next test as text of size 20.
  if (has("MEMO") || has("CLOB") || d == QLatin1String("TEXT") || d == QLatin1String("LONGTEXT"))
    return {fieldtype::kMemo, 0};
  if (has("CHAR") || has("TEXT") || has("STRING"))
    return n > 0 && n <= kMaxTextSize ? InferredType{fieldtype::kText, n} : InferredType{fieldtype::kMemo, 0};
  if (has("BLOB") || has("BINARY") || has("IMAGE") || has("OLE")) return {fieldtype::kLongBinary, 0};
  if (has("CURRENCY") || has("MONEY")) return {fieldtype::kCurrency, 8};
  // Only exact SINGLE or FLOAT4 is single; "FLOAT", "FLOAT8" and "REAL" fall to double.
  if (d == QLatin1String("SINGLE") || d == QLatin1String("FLOAT4")) return {fieldtype::kSingle, 4};
  if (has("REAL") || has("FLOA") || has("DOUB")) return {fieldtype::kDouble, 8};
  if (has("NUMERIC") || has("DECIMAL")) return {fieldtype::kDouble, 8};
  // Any name matching nothing above, such as "JSON", is read as memo.
  return {fieldtype::kMemo, 0};
}

}  // namespace qy
