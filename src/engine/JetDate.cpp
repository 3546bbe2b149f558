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

bool parseTime(const QString& t, JetDateTime& out) {
  static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([AaPp][Mm])?$"));
  const auto m = re.match(t);
  if (!m.hasMatch()) return false;
  int h = m.captured(1).toInt();
  const int mi = m.captured(2).toInt();
  const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
  const QString ampm = m.captured(4).toUpper();
  if (!ampm.isEmpty()) {
    if (h < 1 || h > 12) return false;
    if (ampm == u"PM" && h < 12) h += 12;
    if (ampm == u"AM" && h == 12) h = 0;
  }
  if (h > 23 || mi > 59 || s > 59) return false;
  out.hour = h;
  out.minute = mi;
  out.second = s;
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

std::optional<JetDateTime> parseJetDate(QStringView text, DateOrder order) {
  QString s = text.trimmed().toString();
  if (s.isEmpty()) return std::nullopt;
  // Full-width digits and separators as typed with a Japanese input method.
  for (QChar& c : s) {
    const char16_t u = c.unicode();
    if (u >= 0xFF01 && u <= 0xFF5E) c = QChar(char16_t(u - 0xFEE0));
    else if (u == 0x3000) c = u' ';
  }
  if (s.size() > 10 && s[10] == u'T') s[10] = u' ';  // ISO 2024-01-02T13:05:00
  QString datePart = s, timePart;
  const int blank = s.indexOf(u' ');
  if (s.contains(u':') && blank < 0) {
    JetDateTime t;
    if (!parseTime(s, t)) return std::nullopt;
    return t;
  }
  if (blank >= 0) {
    datePart = s.left(blank);
    timePart = s.mid(blank + 1).trimmed();
  }
  const int era = takeEra(datePart);
  static const QRegularExpression sep(QStringLiteral("^(\\d{1,4})[/\\-.年](\\d{1,2})(?:[/\\-.月](\\d{1,4})日?)?$"));
  const auto m = sep.match(datePart.endsWith(u'月') ? datePart.chopped(1) : datePart);
  if (!m.hasMatch()) return std::nullopt;
  const QString a = m.captured(1), b = m.captured(2), c = m.captured(3);
  int y = 0, mo = 0, d = 0;
  if (c.isEmpty()) {
    if (era) return std::nullopt;
    y = QDate::currentDate().year();
    mo = a.toInt();
    d = b.toInt();
  } else if (era || a.size() >= 3 || order == DateOrder::YearMonthDay) {
    y = a.toInt();
    mo = b.toInt();
    d = c.toInt();
    if (era) y += era - 1;
    else if (a.size() <= 2) y += y < 30 ? 2000 : 1900;
  } else {
    mo = a.toInt();
    d = b.toInt();
    y = c.toInt();
    if (c.size() <= 2) y += y < 30 ? 2000 : 1900;
  }
  if (!QDate::isValid(y, mo, d) || y < 100) return std::nullopt;
  JetDateTime r{y, mo, d};
  if (!timePart.isEmpty() && !parseTime(timePart, r)) return std::nullopt;
  return r;
}

}  // namespace qy
