// JetDate: the date-time values of Jet SQL as this engine stores them.
//
// Dates live in tables as ISO-8601 text "YYYY-MM-DD HH:MM:SS", always with the
// time, so that text comparison orders them. A time without a date is a time
// on 1899-12-30, the day zero of Jet's serial dates. Serial numbers (days since
// 1899-12-30, time of day as the fraction) convert both ways.
#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

namespace qy {

struct JetDateTime {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0;

  QString toIso() const;
  double toSerial() const;
  static std::optional<JetDateTime> fromSerial(double serial);
  // A valid calendar date from the parts, months and days carried over as
  // DateSerial carries them (month 13 is January of the next year).
  static std::optional<JetDateTime> fromParts(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);
  bool isTimeOnly() const { return year == 1899 && month == 12 && day == 30; }
};

enum class DateOrder {
  MonthDayYear,  // #1/2/2024# in SQL text: January 2
  YearMonthDay,  // text a Japanese user types: 2024/1/2
};

// Parses the ways dates are written: 2024/1/2, 2024-01-02, 2024.1.2,
// 2024年1月2日, 1/2/2024, era years (令和6年1月2日, R6.1.2, H31/4/30, 平成元年),
// a year and a month (2024年3月: the first), a month and a day of the current
// year (1/2, 12月24日), each with an optional time (13:05, 13:05:00, 1:05 PM,
// 午後1時5分), a time alone, or ISO text with "T". A date whose first number
// has three or four digits is read year first; otherwise three numbers follow
// the order given. Two-digit years are 2000..2029 and 1930..1999.
std::optional<JetDateTime> parseJetDate(QStringView text, DateOrder order,
                                        const QDate& today = QDate::currentDate());

}  // namespace qy
