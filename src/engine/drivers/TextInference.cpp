/*
 * Guesses the type of a column whose cells are all text, and converts each cell to that type using
 * the same parsers, so a converted cell cannot disagree with the guess. Numbers go first through a
 * fast ASCII parser and, when that flags the text, through the engine's general number parser.
 * Dates are recognised as year-month-day, as a time alone, or in Japanese forms handed to
 * parseUserDate. ColumnTypeGuesser starts with every type possible and only ever clears flags as
 * cells arrive. column() then picks the first type still standing. The file also builds unique
 * column names and collapses HTML cell whitespace.
 */
#include "engine/drivers/TextInference.h"

#include "engine/JetTypes.h"
#include "model/FieldTypes.h"
#include "model/UniqueNames.h"

#include <QDate>

#include <charconv>
#include <cmath>
#include <optional>

namespace qy {
namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == QChar(0xA0); }

QStringView trimmed(QStringView t) {
  while (!t.isEmpty() && isBlank(t.front())) t = t.mid(1);
  while (!t.isEmpty() && isBlank(t.back())) t.chop(1);
  return t;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

struct Number {
  double value = 0;
  bool whole = false;     // no decimal point or exponent, within long
  bool currency = false;  // written with a currency sign or "円"
};

// Plain ASCII numbers: [+-]digits[.digits][e[+-]digits] or [+-].digits.
// Returns nothing for anything else, including a leading zero before another
// digit and whole numbers of more than 15 digits.
std::optional<Number> parseAsciiNumber(QStringView t, bool* notAscii) {
  char buf[64];
  // Text of 64 characters or more does not fit the buffer, so it is flagged for the general parser
  // instead.
  if (t.size() >= qsizetype(sizeof buf)) {
    *notAscii = true;  // let the general parser look at it
    return std::nullopt;
  }
  qsizetype i = 0;
  const qsizetype n = t.size();
  bool negative = false;
  if (i < n && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  const qsizetype intStart = i;
  while (i < n && isDigit(t[i])) ++i;
  const qsizetype intDigits = i - intStart;
  // Rejects a leading zero followed by more digits: "0123" and "-0123" fail, while "0" and "0.5"
  // pass.
  if (intDigits > 1 && t[intStart] == u'0') return std::nullopt;
  bool whole = true;
  qsizetype fracDigits = 0;
  if (i < n && t[i] == u'.') {
    whole = false;
    ++i;
    const qsizetype f = i;
    while (i < n && isDigit(t[i])) ++i;
    fracDigits = i - f;
  }
  if (intDigits + fracDigits == 0) {
    *notAscii = i < n && t[i].unicode() >= 0x80;
    return std::nullopt;
  }
  if (i < n && (t[i] == u'e' || t[i] == u'E')) {
    whole = false;
    ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    const qsizetype e = i;
    while (i < n && isDigit(t[i])) ++i;
    if (i == e) return std::nullopt;
  }
  if (i != n) {
    *notAscii = t[i].unicode() >= 0x80 || t[i] == u',';
    return std::nullopt;
  }
  Number out;
  if (whole) {
    // Sixteen or more digits are refused without a flag, so parseNumber gives up on them and the
    // column stays text.
    if (intDigits > 15) return std::nullopt;
    qint64 v = 0;
    // Reads from intStart to the end, which for a whole number holds only digits. With at most 15
    // digits the total fits in qint64.
    for (qsizetype k = intStart; k < n; ++k) v = v * 10 + (t[k].unicode() - '0');
    if (negative) v = -v;
    out.value = double(v);
    // Bigger whole numbers keep their value but count as not whole: "3000000000" rules out long
    // and leaves double.
    out.whole = v >= -2147483648LL && v <= 2147483647LL;
    return out;
  }
  for (qsizetype k = 0; k < n; ++k) buf[k] = char(t[k].unicode());
  // A leading '+' is skipped, because std::from_chars does not accept one.
  const char* first = buf + (buf[0] == '+' ? 1 : 0);
  double d = 0;
  const auto r = std::from_chars(first, buf + n, d);
  if (r.ec != std::errc() || r.ptr != buf + n || !std::isfinite(d)) return std::nullopt;
  out.value = d;
  return out;
}

bool hasCurrencyMark(QStringView t) {
  for (QChar c : t)
    if (c == u'¥' || c == u'￥' || c == u'$' || c == u'＄' || c == u'\\' || c == u'円') return true;
  return false;
}

// Numbers as users type them (grouping commas, full-width digits, "▲",
// currency signs), through the engine's own parser.
std::optional<Number> parseNumber(QStringView cell) {
  const QStringView t = trimmed(cell);
  if (t.isEmpty()) return std::nullopt;
  bool general = false;
  if (auto n = parseAsciiNumber(t, &general)) return n;
  // ASCII-led text that the fast parser neither accepted nor flagged is not a number. "$" and "\"
  // are the exceptions, since "$5" should reach the general parser.
  if (!general && t.front().unicode() < 0x80 && t.front() != u'$' && t.front() != u'\\') return std::nullopt;
  // Only what can start a number is worth the general parser.
  const QChar f = t.front();
  const bool plausible = isDigit(f) || f == u'-' || f == u'+' || f == u'.' || f == u'$' || f == u'\\' ||
                         f == u'¥' || f == u'￥' || f == u'▲' || f == QChar(0x2212) ||
                         (f.unicode() >= 0xFF0B && f.unicode() <= 0xFF19) || f == u'＄';
  if (!plausible) return std::nullopt;
  const QString text = t.toString();
  const auto d = parseUserNumber(text);
  if (!d) return std::nullopt;
  // The same leading-zero rule as for plain numbers.
  const QString narrow = text.normalized(QString::NormalizationForm_KC);
  qsizetype i = 0;
  while (i < narrow.size() && !isDigit(narrow[i])) ++i;
  if (i + 1 < narrow.size() && narrow[i] == u'0' && isDigit(narrow[i + 1])) return std::nullopt;
  if (text.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) return std::nullopt;
  Number out;
  out.value = *d;
  out.currency = hasCurrencyMark(t);
  // Any decimal point makes the cell not whole even when the value is integral, so "1.0" gives
  // double, not long.
  out.whole = std::trunc(*d) == *d && *d >= -2147483648.0 && *d <= 2147483647.0 && !narrow.contains(u'.');
  return out;
}

int digitsAt(QStringView t, qsizetype& i, int maxDigits) {
  int v = 0, n = 0;
  while (i < t.size() && n < maxDigits && isDigit(t[i])) v = v * 10 + (t[i++].unicode() - '0'), ++n;
  return n == 0 ? -1 : v;
}

// "H:mm" or "H:mm:ss" from i to the end; seconds of the day.
std::optional<int> parseTime(QStringView t, qsizetype i) {
  const int h = digitsAt(t, i, 2);
  if (h < 0 || i >= t.size() || t[i] != u':') return std::nullopt;
  ++i;
  const qsizetype m0 = i;
  const int m = digitsAt(t, i, 2);
  // Minutes must be exactly two digits, so "13:5" is not a time. Seconds follow the same rule.
  if (m < 0 || i - m0 != 2) return std::nullopt;
  int s = 0;
  if (i < t.size() && t[i] == u':') {
    ++i;
    const qsizetype s0 = i;
    s = digitsAt(t, i, 2);
    if (s < 0 || i - s0 != 2) return std::nullopt;
  }
  if (i != t.size() || h > 23 || m > 59 || s > 59) return std::nullopt;
  return h * 3600 + m * 60 + s;
}

double serialOf(const QDate& d, int seconds) {
  static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
  const qint64 days = d.toJulianDay() - epoch;
  const double frac = seconds / 86400.0;
  // Serial days count from 1899-12-30. Before that date the time is subtracted: the day before at
  // 06:00 gives -1 - 0.25 = -1.25.
  return days >= 0 ? double(days) + frac : double(days) - frac;
}

struct DateCell {
  double serial = 0;
  bool timeOnly = false;
};

std::optional<DateCell> parseDate(QStringView cell) {
  const QStringView t = trimmed(cell);
  if (t.size() < 4) return std::nullopt;
  // yyyy/M/d, yyyy-M-d, yyyy.M.d with an optional time.
  qsizetype i = 0;
  const int y = digitsAt(t, i, 4);
  // Takes this branch only for exactly four year digits followed by '/', '-' or '.'.
  if (y >= 0 && i == 4 && i < t.size() && (t[i] == u'/' || t[i] == u'-' || t[i] == u'.')) {
    const QChar sep = t[i++];
    const int mo = digitsAt(t, i, 2);
    // The second separator must match the first, so "2024/1-2" is rejected.
    if (mo < 0 || i >= t.size() || t[i] != sep) return std::nullopt;
    ++i;
    const int d = digitsAt(t, i, 2);
    const QDate date(y, mo, d);
    // Years below 100 are refused, so "0099/1/2" is not a date.
    if (d < 0 || !date.isValid() || y < 100) return std::nullopt;
    if (i == t.size()) return DateCell{serialOf(date, 0), false};
    // A date may be followed by a time only after a space or 'T', as in "2024-01-02T13:05".
    if (t[i] != u' ' && t[i] != u'T') return std::nullopt;
    const auto secs = parseTime(t, i + 1);
    if (!secs) return std::nullopt;
    return DateCell{serialOf(date, *secs), false};
  }
  if (y >= 0 && i <= 2 && i < t.size() && t[i] == u':') {
    const auto secs = parseTime(t, 0);
    if (!secs) return std::nullopt;
    // A time alone becomes a fraction of a day: "13:05" gives 47100 / 86400.
    return DateCell{*secs / 86400.0, true};
  }
  // Japanese forms with the year given: "2024年1月2日", "令和6年1月2日",
  // "R6.1.2".
  static const QString eras[] = {QStringLiteral("令和"), QStringLiteral("平成"), QStringLiteral("昭和"),
                                 QStringLiteral("大正"), QStringLiteral("明治")};
  bool japanese = t.contains(u'年');
  for (const QString& e : eras) japanese = japanese || t.startsWith(e);
  // One era letter in either case followed by a digit, as in "R6.1.2", also counts as a Japanese
  // date.
  if (!japanese && t.size() >= 2 && QStringView(u"RHSTMrhstm").contains(t[0]) && isDigit(t[1])) japanese = true;
  if (!japanese) return std::nullopt;
  const auto dt = parseUserDate(t.toString());
  if (!dt || !dt->isValid()) return std::nullopt;
  // Whole seconds are kept; integer division drops the milliseconds.
  return DateCell{serialOf(dt->date(), dt->time().msecsSinceStartOfDay() / 1000), false};
}

std::optional<bool> parseBoolean(QStringView cell) {
  const QStringView t = trimmed(cell);
  if (t.compare(u"true", Qt::CaseInsensitive) == 0) return true;
  if (t.compare(u"false", Qt::CaseInsensitive) == 0) return false;
  return std::nullopt;
}

bool isBlankCell(QStringView cell) {
  for (QChar c : cell)
    if (!isBlank(c)) return false;
  return true;
}

}  // namespace

qsizetype cp932LengthBound(QStringView text) {
  qsizetype n = 0;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    // Half-width katakana count one byte. Every other non-ASCII character counts two.
    n += (u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F)) ? 1 : 2;
  }
  return n;
}

void ColumnTypeGuesser::observe(QStringView cell, bool markedAsText) {
  // The byte length is recorded before the blank check, so whitespace-only cells still widen a
  // text column.
  m_maxBytes = std::max(m_maxBytes, cp932LengthBound(cell));
  if (isBlankCell(cell)) return;
  m_any = true;
  m_marked = m_marked || markedAsText;
  // Each flag can only go from true to false, so a single cell that does not fit rules its type
  // out for the whole column.
  if (m_boolean && !parseBoolean(cell)) m_boolean = false;
  if (m_number) {
    if (const auto n = parseNumber(cell)) {
      // Long needs every number to be whole and unmarked. Currency needs every number marked and
      // below the magnitude limit.
      m_long = m_long && n->whole && !n->currency;
      m_currency = m_currency && n->currency && std::fabs(n->value) < 922337203685477.0;
    } else {
      m_number = m_long = m_currency = false;
    }
  }
  if (m_date || m_time) {
    if (const auto d = parseDate(cell)) {
      m_date = m_date && !d->timeOnly;
      m_time = m_time && d->timeOnly;
    } else {
      m_date = m_time = false;
    }
  }
}

ForeignColumn ColumnTypeGuesser::column(const QString& name, bool honourTextMarks) const {
  ForeignColumn c;
  c.name = name;
  if (!m_any) return c;  // nothing to go by: text of 255
  if (!(m_marked && honourTextMarks)) {
    c.size = 0;
    // The order decides between flags that are still set. A column of "1" and "2" keeps both
    // m_long and m_number, and becomes long.
    if (m_boolean) c.type = fieldtype::kBoolean, c.size = 1;
    else if (m_long) c.type = fieldtype::kLong, c.size = 4;
    else if (m_currency) c.type = fieldtype::kCurrency, c.size = 8;
    else if (m_number) c.type = fieldtype::kDouble, c.size = 8;
    else if (m_date || m_time) c.type = fieldtype::kDate, c.size = 8;
    // A size of zero means no type survived, so the column falls through to text or memo.
    if (c.size) return c;
  }
  if (m_maxBytes > kMaxTextSize) {
    c.type = fieldtype::kMemo;
    c.size = 0;
  } else {
    c.type = fieldtype::kText;
    // The size is at least 1: a longest cell of "あいう" gives 6.
    c.size = int(std::max<qsizetype>(1, m_maxBytes));
  }
  return c;
}

Value convertCell(QStringView cell, int type) {
  if (isBlankCell(cell)) return Value::null();
  switch (type) {
    case fieldtype::kBoolean:
      if (auto b = parseBoolean(cell)) return Value::boolean(*b);
      break;
    case fieldtype::kLong:
      // A number that is not whole gives Null here rather than a truncated integer.
      if (auto n = parseNumber(cell); n && n->whole) return Value::int32(qint32(n->value));
      break;
    case fieldtype::kCurrency:
      if (auto n = parseNumber(cell)) return Value::currency(Currency::fromDouble(n->value));
      break;
    case fieldtype::kDouble:
      if (auto n = parseNumber(cell)) return Value::dbl(n->value);
      break;
    case fieldtype::kDate:
      if (auto d = parseDate(cell)) return Value::date(Date{d->serial});
      break;
    // Text and memo keep the cell exactly as given, untrimmed.
    default: return Value(cell.toString());
  }
  return Value::null();
}

QStringList uniqueColumnNames(const QStringList& raw) {
  QStringList out;
  out.reserve(raw.size());
  UniqueNames taken(Qt::CaseInsensitive, kMaxNameLength);
  for (qsizetype i = 0; i < raw.size(); ++i) {
    QString name = raw[i];
    name.removeIf([](QChar c) { return c == u'.' || c == u'!' || c == u'`' || c == u'[' || c == u']'; });
    name = fieldNameFromHeading(name.trimmed()).trimmed();
    // A heading left empty becomes "F" and its 1-based position: a blank third heading gives "F3".
    // UniqueNames then shortens repeats and numbers them, without regard to case.
    if (name.isEmpty()) name = QStringLiteral("F%1").arg(i + 1);
    out << taken.take(name);
  }
  return out;
}

QString collapseWhitespace(QStringView text) {
  QString out;
  out.reserve(text.size());
  bool pendingBlank = false;
  for (QChar c : text) {
    if (c == QChar(0x2028)) {  // a line break of the source (<br>)
      while (out.endsWith(u' ')) out.chop(1);
      out += QStringLiteral("\r\n");
      pendingBlank = false;
    } else if (isBlank(c)) {
      // A whitespace run becomes one pending blank, which is added only before the next visible
      // character and never at the start of the text or of a line.
      pendingBlank = !out.isEmpty() && !out.endsWith(u'\n');
    } else {
      if (pendingBlank) out += u' ';
      pendingBlank = false;
      out += c;
    }
  }
  // Line breaks at either end say nothing.
  while (out.endsWith(u'\n') || out.endsWith(u'\r') || out.endsWith(u' ')) out.chop(1);
  // Line breaks and blanks are stripped from the front as well.
  qsizetype lead = 0;
  while (lead < out.size() && (out[lead] == u'\r' || out[lead] == u'\n' || out[lead] == u' ')) ++lead;
  return out.mid(lead);
}

}  // namespace qy
