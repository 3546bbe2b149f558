// Parsing and converting the date-time values of Jet SQL (see JetDate.h).
#include "engine/JetDate.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace qy {

namespace {

constexpr qint64 kDayZero = 2415019;  // Julian day of 1899-12-30

struct Era {
  const char16_t* name;
  QChar letter;
  int firstYear;
};
const Era kEras[] = {
    {u"令和", u'R', 2019}, {u"平成", u'H', 1989}, {u"昭和", u'S', 1926}, {u"大正", u'T', 1912}, {u"明治", u'M', 1868},
};

// Splits off an era prefix; returns the first year of the era or 0.
int takeEra(QString& s) {
  for (const Era& e : kEras) {
    const QString name = QString::fromUtf16(e.name);
    if (s.startsWith(name)) {
      s = s.mid(name.size());
      if (s.startsWith(u'元')) s.replace(0, 1, u'1');  // 元年, the first year
      return e.firstYear;
    }
    if (s.size() > 1 && s[0].toUpper() == e.letter && s[1].isDigit()) {
      s = s.mid(1);
      return e.firstYear;
    }
  }
  return 0;
}

// "13:05", "13:05:20", "1:05 PM", "午後1時5分", "13時".
bool parseTime(const QString& t, JetDateTime& out) {
  static const QRegularExpression re(
      QStringLiteral(R"(^(午前|午後|AM|PM)?\s*(\d{1,2})(?::(\d{1,2})(?::(\d{1,2}))?|時(?:(\d{1,2})分(?:(\d{1,2})秒)?)?)\s*(AM|PM)?$)"),
      QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(t);
  if (!m.hasMatch()) return false;
  int h = m.captured(2).toInt();
  const int mi = (m.captured(3).isEmpty() ? m.captured(5) : m.captured(3)).toInt();
  const int s = (m.captured(4).isEmpty() ? m.captured(6) : m.captured(4)).toInt();
  const QString half = (m.captured(1) + m.captured(7)).toUpper();
  const bool pm = half == u"午後" || half == u"PM";
  const bool am = half == u"午前" || half == u"AM";
  if (pm || am) {
    if (h < 1 || h > 12) return false;
    if (pm && h < 12) h += 12;
    if (am && h == 12) h = 0;
  }
  if (h > 23 || mi > 59 || s > 59) return false;
  out.hour = h;
  out.minute = mi;
  out.second = s;
  return true;
}

int twoDigitYear(const QString& digits, int y) { return digits.size() <= 2 ? y + (y < 30 ? 2000 : 1900) : y; }

// The date part: three numbers (year first when it has three or more digits,
// an era or the order says so), a year and a month ("2024年3月", "2024/3"),
// or a month and a day of this year ("1/2", "12月24日").
bool parseDatePart(QString s, DateOrder order, const QDate& today, JetDateTime& out) {
  const int era = takeEra(s);
  static const QRegularExpression three(
      QStringLiteral(R"(^(\d{1,4})\s*[/\-.年]\s*(\d{1,2})\s*[/\-.月]\s*(\d{1,4})\s*日?$)"));
  static const QRegularExpression two(QStringLiteral(R"(^(\d{1,4})\s*([/\-.年月])\s*(\d{1,2})\s*(月|日)?$)"));
  int y = 0, mo = 0, d = 0;
  QRegularExpressionMatch m;
  if ((m = three.match(s)).hasMatch()) {
    const QString a = m.captured(1), b = m.captured(2), c = m.captured(3);
    if (era || a.size() >= 3 || (order == DateOrder::YearMonthDay && c.size() <= 2)) {
      if (c.size() > 2) return false;
      y = era ? era + a.toInt() - 1 : twoDigitYear(a, a.toInt());
      mo = b.toInt();
      d = c.toInt();
    } else {
      mo = a.toInt();
      d = b.toInt();
      y = twoDigitYear(c, c.toInt());
    }
  } else if (!era && (m = two.match(s)).hasMatch()) {
    const QString a = m.captured(1), sep = m.captured(2), tail = m.captured(4);
    if (a.size() == 4 && sep != u"月" && tail != u"日") {  // a year and a month
      y = a.toInt();
      mo = m.captured(3).toInt();
      d = 1;
    } else if (a.size() <= 2 && sep != u"年" && tail != u"月") {  // a month and a day of this year
      y = today.year();
      mo = a.toInt();
      d = m.captured(3).toInt();
    } else {
      return false;
    }
  } else {
    return false;
  }
  if (!QDate::isValid(y, mo, d) || y < 100 || y > 9999) return false;
  out.year = y;
  out.month = mo;
  out.day = d;
  return true;
}

}  // namespace

QString JetDateTime::toIso() const {
  return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

double JetDateTime::toSerial() const {
  const double days = double(QDate(year, month, day).toJulianDay() - kDayZero);
  const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
  return days >= 0 ? days + time : days - time;
}

std::optional<JetDateTime> JetDateTime::fromSerial(double serial) {
  if (!std::isfinite(serial) || std::fabs(serial) > 3e6) return std::nullopt;
  double whole = std::trunc(serial);
  double frac = std::fabs(serial - whole);
  qint64 secs = std::llround(frac * 86400.0);
  if (secs >= 86400) {
    secs -= 86400;
    whole += serial >= 0 ? 1 : -1;
  }
  const QDate d = QDate::fromJulianDay(qint64(whole) + kDayZero);
  if (!d.isValid() || d.year() < 100 || d.year() > 9999) return std::nullopt;
  return JetDateTime{d.year(), d.month(), d.day(), int(secs / 3600), int(secs / 60 % 60), int(secs % 60)};
}

std::optional<JetDateTime> JetDateTime::fromParts(int y, int mo, int d, int h, int mi, int s) {
  // Months carry into years, days into months, as DateSerial does.
  const int monthIndex = y * 12 + (mo - 1);
  const int yy = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
  const int mm = monthIndex - yy * 12 + 1;
  const QDate first(yy, mm, 1);
  if (!first.isValid()) return std::nullopt;
  const QDate date = first.addDays(d - 1);
  if (!date.isValid() || date.year() < 100 || date.year() > 9999) return std::nullopt;
  const qint64 secs = qint64(h) * 3600 + qint64(mi) * 60 + s;
  const QDate withTime = date.addDays(secs >= 0 ? secs / 86400 : (secs - 86399) / 86400);
  const qint64 rest = ((secs % 86400) + 86400) % 86400;
  return JetDateTime{withTime.year(), withTime.month(), withTime.day(), int(rest / 3600), int(rest / 60 % 60),
                     int(rest % 60)};
}

std::optional<JetDateTime> parseJetDate(QStringView text, DateOrder order, const QDate& today) {
  // Full-width digits, letters and separators as typed with an input method.
  QString s = text.toString().normalized(QString::NormalizationForm_KC).trimmed();
  if (s.isEmpty()) return std::nullopt;
  if (s.size() > 10 && s[10] == u'T' && s[4] == u'-') s[10] = u' ';  // ISO 2024-01-02T13:05:00
  JetDateTime r;
  if (parseTime(s, r)) return r;  // a time alone is a time on day zero
  if (parseDatePart(s, order, today, r)) return r;
  // A date and a time separated by a blank; dates may hold blanks themselves.
  for (qsizetype at = s.indexOf(u' '); at > 0; at = s.indexOf(u' ', at + 1)) {
    JetDateTime dt;
    if (parseDatePart(s.left(at).trimmed(), order, today, dt) && parseTime(s.mid(at + 1).trimmed(), dt)) return dt;
  }
  return std::nullopt;
}

}  // namespace qy
