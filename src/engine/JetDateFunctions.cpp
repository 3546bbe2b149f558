// The date functions of Jet SQL (Date, Now, Time, DateValue, TimeValue,
// CDate, Year ... Second, Weekday, DateAdd, DateDiff, DateSerial) and Format.
// Results are ISO text "YYYY-MM-DD HH:MM:SS", the stored form of dates.
#include "engine/JetFormat.h"
#include "engine/JetSqlValues.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace qy::jetsql {

namespace {

using Args = sqlite3_value**;

JetDateTime fromQt(const QDateTime& dt) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  return JetDateTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

// Reads a date argument; false after reporting Null or a mismatch.
bool dateArg(sqlite3_context* ctx, sqlite3_value* v, JetDateTime& out) {
  if (isNull(v)) {
    sqlite3_result_null(ctx);
    return false;
  }
  const auto d = dateOf(v);
  if (!d) {
    typeMismatch(ctx);
    return false;
  }
  out = *d;
  return true;
}

void jetNow(sqlite3_context* ctx, int, Args) { resultDate(ctx, fromQt(QDateTime::currentDateTime())); }

void jetDate(sqlite3_context* ctx, int, Args) {
  JetDateTime d = fromQt(QDateTime::currentDateTime());
  d.hour = d.minute = d.second = 0;
  resultDate(ctx, d);
}

void jetTime(sqlite3_context* ctx, int, Args) {
  const JetDateTime now = fromQt(QDateTime::currentDateTime());
  resultDate(ctx, JetDateTime{1899, 12, 30, now.hour, now.minute, now.second});
}

void jetCdate(sqlite3_context* ctx, int, Args argv) {
  JetDateTime d;
  if (dateArg(ctx, argv[0], d)) resultDate(ctx, d);
}

void jetDateValue(sqlite3_context* ctx, int, Args argv) {
  JetDateTime d;
  if (!dateArg(ctx, argv[0], d)) return;
  d.hour = d.minute = d.second = 0;
  resultDate(ctx, d);
}

void jetTimeValue(sqlite3_context* ctx, int, Args argv) {
  JetDateTime d;
  if (!dateArg(ctx, argv[0], d)) return;
  resultDate(ctx, JetDateTime{1899, 12, 30, d.hour, d.minute, d.second});
}

template <int JetDateTime::*Part>
void jetPart(sqlite3_context* ctx, int, Args argv) {
  JetDateTime d;
  if (dateArg(ctx, argv[0], d)) sqlite3_result_int(ctx, d.*Part);
}

// Weekday(date [, first day]): 1 for Sunday unless another first day is given.
void jetWeekday(sqlite3_context* ctx, int argc, Args argv) {
  JetDateTime d;
  if (!dateArg(ctx, argv[0], d)) return;
  int first = 1;
  if (argc > 1 && !isNull(argv[1])) first = sqlite3_value_int(argv[1]);
  if (first < 0 || first > 7) return invalidArgument(ctx);
  if (first == 0) first = 1;
  const int sundayBased = QDate(d.year, d.month, d.day).dayOfWeek() % 7 + 1;  // 1 = Sunday
  sqlite3_result_int(ctx, (sundayBased - first + 7) % 7 + 1);
}

QString intervalOf(sqlite3_value* v) { return textOf(v).trimmed().toLower(); }

void jetDateAdd(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
  JetDateTime d;
  if (!dateArg(ctx, argv[2], d)) return;
  const auto n = numberOf(argv[1]);
  if (!n) return typeMismatch(ctx);
  const int k = int(n->isInteger ? n->integer : std::trunc(n->real));
  const QString iv = intervalOf(argv[0]);
  std::optional<JetDateTime> r;
  const auto addMonths = [&](int months) {
    // The day is kept, or the last day of a shorter month.
    auto first = JetDateTime::fromParts(d.year, d.month + months, 1, d.hour, d.minute, d.second);
    if (!first) return std::optional<JetDateTime>();
    first->day = std::min(d.day, QDate(first->year, first->month, 1).daysInMonth());
    return first;
  };
  if (iv == u"yyyy") r = addMonths(12 * k);
  else if (iv == u"q") r = addMonths(3 * k);
  else if (iv == u"m") r = addMonths(k);
  else if (iv == u"d" || iv == u"y" || iv == u"w") r = JetDateTime::fromParts(d.year, d.month, d.day + k, d.hour, d.minute, d.second);
  else if (iv == u"ww") r = JetDateTime::fromParts(d.year, d.month, d.day + 7 * k, d.hour, d.minute, d.second);
  else if (iv == u"h") r = JetDateTime::fromParts(d.year, d.month, d.day, d.hour + k, d.minute, d.second);
  else if (iv == u"n") r = JetDateTime::fromParts(d.year, d.month, d.day, d.hour, d.minute + k, d.second);
  else if (iv == u"s") r = JetDateTime::fromParts(d.year, d.month, d.day, d.hour, d.minute, d.second + k);
  else return invalidArgument(ctx);
  if (!r) return invalidArgument(ctx);
  resultDate(ctx, *r);
}

qint64 dayNumber(const JetDateTime& d) { return QDate(d.year, d.month, d.day).toJulianDay(); }
qint64 secondNumber(const JetDateTime& d) { return dayNumber(d) * 86400 + d.hour * 3600 + d.minute * 60 + d.second; }
qint64 floorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// DateDiff counts the boundaries crossed between the two dates.
void jetDateDiff(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
  JetDateTime a, b;
  if (!dateArg(ctx, argv[1], a) || !dateArg(ctx, argv[2], b)) return;
  const QString iv = intervalOf(argv[0]);
  qint64 r = 0;
  if (iv == u"yyyy") r = b.year - a.year;
  else if (iv == u"q") r = (b.year * 4 + (b.month - 1) / 3) - (a.year * 4 + (a.month - 1) / 3);
  else if (iv == u"m") r = (b.year * 12 + b.month) - (a.year * 12 + a.month);
  else if (iv == u"d" || iv == u"y") r = dayNumber(b) - dayNumber(a);
  else if (iv == u"w") r = (dayNumber(b) - dayNumber(a)) / 7;
  else if (iv == u"ww") r = floorDiv(dayNumber(b) + 1, 7) - floorDiv(dayNumber(a) + 1, 7);  // Sundays crossed
  else if (iv == u"h") r = floorDiv(secondNumber(b), 3600) - floorDiv(secondNumber(a), 3600);
  else if (iv == u"n") r = floorDiv(secondNumber(b), 60) - floorDiv(secondNumber(a), 60);
  else if (iv == u"s") r = secondNumber(b) - secondNumber(a);
  else return invalidArgument(ctx);
  sqlite3_result_int64(ctx, r);
}

void jetDateSerial(sqlite3_context* ctx, int, Args argv) {
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    if (isNull(argv[i])) return sqlite3_result_null(ctx);
    const auto n = numberOf(argv[i]);
    if (!n) return typeMismatch(ctx);
    parts[i] = int(bankersRound(n->real));
  }
  int year = parts[0];
  if (year >= 0 && year < 30) year += 2000;
  else if (year >= 30 && year < 100) year += 1900;
  const auto d = JetDateTime::fromParts(year, parts[1], parts[2]);
  if (!d) return invalidArgument(ctx);
  resultDate(ctx, *d);
}

// ---- Format ----

QString formatDate(const JetDateTime& d, const QString& f) {
  static const char16_t* kDays[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
  const int dow = QDate(d.year, d.month, d.day).dayOfWeek() % 7;
  QString out;
  for (qsizetype i = 0; i < f.size();) {
    const QChar c = f[i].toLower();
    qsizetype run = 1;
    while (i + run < f.size() && f[i + run].toLower() == c) ++run;
    const auto two = [](int v) { return QString::asprintf("%02d", v); };
    if (c == u'"') {
      const qsizetype close = f.indexOf(u'"', i + 1);
      out += f.mid(i + 1, (close < 0 ? f.size() : close) - i - 1);
      i = close < 0 ? f.size() : close + 1;
      continue;
    }
    if (c == u'\\' && i + 1 < f.size()) {
      out += f[i + 1];
      i += 2;
      continue;
    }
    if (c == u'y') out += run >= 3 ? QString::number(d.year) : two(d.year % 100);
    else if (c == u'm') out += run >= 2 ? two(d.month) : QString::number(d.month);
    else if (c == u'd') out += run >= 2 ? two(d.day) : QString::number(d.day);
    else if (c == u'h') out += run >= 2 ? two(d.hour) : QString::number(d.hour);
    else if (c == u'n') out += run >= 2 ? two(d.minute) : QString::number(d.minute);
    else if (c == u's') out += run >= 2 ? two(d.second) : QString::number(d.second);
    else if (c == u'a' && run >= 3) out += QString::fromUtf16(kDays[dow]) + (run >= 4 ? QStringLiteral("曜日") : QString());
    else out += f.mid(i, run);
    i += run;
  }
  return out;
}

QString formatNumber(double v, QString f) {
  f = f.section(u';', 0, 0);
  const bool percent = f.contains(u'%');
  if (percent) v *= 100;
  const qsizetype first = f.indexOf(QRegularExpression(QStringLiteral("[0#]")));
  if (first < 0) return f;
  qsizetype last = first;
  while (last + 1 < f.size() && QStringLiteral("0#,.").contains(f[last + 1])) ++last;
  const QString prefix = f.left(first), suffix = f.mid(last + 1), body = f.mid(first, last - first + 1);
  const qsizetype dot = body.indexOf(u'.');
  const QString intPart = dot < 0 ? body : body.left(dot);
  const QString fracPart = dot < 0 ? QString() : body.mid(dot + 1);
  const int decimals = int(fracPart.size());
  const int minInt = int(intPart.count(u'0'));
  QString digits = QString::number(std::fabs(v), 'f', decimals);
  QString whole = digits.section(u'.', 0, 0), frac = digits.section(u'.', 1);
  if (whole == u"0" && minInt == 0) whole.clear();
  while (whole.size() < minInt) whole.prepend(u'0');
  if (intPart.contains(u',')) {
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u',');
  }
  while (frac.endsWith(u'0') && frac.size() > fracPart.count(u'0')) frac.chop(1);
  QString text = whole + (frac.isEmpty() ? QString() : u'.' + frac);
  if (text.isEmpty()) text = QStringLiteral("0");
  const bool negative = v < 0 && (text.contains(QRegularExpression(QStringLiteral("[1-9]"))));
  return (negative ? QStringLiteral("-") : QString()) + prefix + text + suffix;
}

// Format(value [, format]) with the named formats, date formats (yyyy mm dd
// hh nn ss aaa) and number formats (0 # , . %); the first section only. The
// value is read as a number when it is one, else as a date when it is one,
// else it is `text` unchanged.
QString formatOf(const std::optional<Number>& number, const std::optional<JetDateTime>& date, const QString& text,
                 const QString& fmt) {
  const QString named = fmt.toLower();
  const auto generalDate = [](const JetDateTime& d) {
    if (d.isTimeOnly()) return formatDate(d, QStringLiteral("h:nn:ss"));
    if (d.hour == 0 && d.minute == 0 && d.second == 0) return formatDate(d, QStringLiteral("yyyy/mm/dd"));
    return formatDate(d, QStringLiteral("yyyy/mm/dd h:nn:ss"));
  };
  if (fmt.isEmpty()) return date ? generalDate(*date) : text;
  if (date || (!number && !fmt.contains(QRegularExpression(QStringLiteral("[0#]"))))) {
    if (!date) return text;
    if (named == u"general date") return generalDate(*date);
    if (named == u"long date") return formatDate(*date, QStringLiteral("yyyy\"年\"m\"月\"d\"日\""));
    if (named == u"short date") return formatDate(*date, QStringLiteral("yyyy/mm/dd"));
    if (named == u"long time") return formatDate(*date, QStringLiteral("h:nn:ss"));
    if (named == u"short time") return formatDate(*date, QStringLiteral("hh:nn"));
    return formatDate(*date, fmt);
  }
  if (!number) return text;
  const double v = number->real;
  if (named == u"general number") return numberText(v);
  if (named == u"fixed") return formatNumber(v, QStringLiteral("0.00"));
  if (named == u"standard") return formatNumber(v, QStringLiteral("#,##0.00"));
  if (named == u"percent") return formatNumber(v, QStringLiteral("0.00%"));
  if (named == u"yes/no") return v != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
  if (named == u"true/false") return v != 0 ? QStringLiteral("True") : QStringLiteral("False");
  if (named == u"on/off") return v != 0 ? QStringLiteral("On") : QStringLiteral("Off");
  if (!fmt.contains(QRegularExpression(QStringLiteral("[0#]")))) {
    const auto asDate = JetDateTime::fromSerial(v);
    return asDate ? formatDate(*asDate, fmt) : numberText(v);
  }
  return formatNumber(v, fmt);
}

void jetFormat(sqlite3_context* ctx, int argc, Args argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const QString fmt = argc > 1 && !isNull(argv[1]) ? textOf(argv[1]) : QString();
  const auto number = numberOf(argv[0]);
  const auto date = number ? std::nullopt : dateOf(argv[0]);
  resultText(ctx, formatOf(number, date, textOf(argv[0]), fmt));
}

}  // namespace

void registerDateFunctions(sqlite3* db) {
  const SqlScalar scalars[] = {
      {"jet_now", 0, jetNow, SQLITE_UTF8},
      {"jet_date", 0, jetDate, SQLITE_UTF8},
      {"jet_time", 0, jetTime, SQLITE_UTF8},
      {"jet_cdate", 1, jetCdate, kPureFunction},
      {"jet_datevalue", 1, jetDateValue, kPureFunction},
      {"jet_timevalue", 1, jetTimeValue, kPureFunction},
      {"jet_year", 1, jetPart<&JetDateTime::year>, kPureFunction},
      {"jet_month", 1, jetPart<&JetDateTime::month>, kPureFunction},
      {"jet_day", 1, jetPart<&JetDateTime::day>, kPureFunction},
      {"jet_hour", 1, jetPart<&JetDateTime::hour>, kPureFunction},
      {"jet_minute", 1, jetPart<&JetDateTime::minute>, kPureFunction},
      {"jet_second", 1, jetPart<&JetDateTime::second>, kPureFunction},
      {"jet_weekday", -1, jetWeekday, kPureFunction},
      {"jet_dateadd", 3, jetDateAdd, kPureFunction},
      {"jet_datediff", -1, jetDateDiff, kPureFunction},
      {"jet_dateserial", 3, jetDateSerial, kPureFunction},
      {"jet_format", -1, jetFormat, kPureFunction},
  };
  registerScalars(db, scalars);
}

}  // namespace qy::jetsql

namespace qy {

QString formatText(const QString& text, const QString& format) {
  using namespace jetsql;
  const auto number = numberOfText(text);
  const auto date = number ? std::nullopt : parseJetDate(text, DateOrder::YearMonthDay);
  return formatOf(number, date, text, format);
}

}  // namespace qy
