// Column types for sources whose cells are only text (CSV files, HTML
// tables): a first pass shows every cell of a column to a ColumnTypeGuesser,
// which settles on the type a user would give the column; the second pass
// converts each cell with convertCell(), which parses exactly as the guesser
// did.
//
// The rules, in order (blank cells are Null and say nothing):
//  - every cell "True" or "False" (any case): yes/no;
//  - every cell a whole number from -2147483648 to 2147483647: long;
//  - every cell a number with a currency mark ("¥1,200", "$5", "300円"):
//    currency;
//  - every cell a number: double. Numbers may have grouping commas,
//    full-width digits and a leading sign or "▲". A number written with a
//    leading zero ("0123", "08123": codes, postal and phone numbers) or a
//    whole number of more than 15 digits is text, so nothing is lost;
//  - every cell a date with year, month and day ("2024/1/2", "2024-01-02",
//    "2024年1月2日", "令和6年1月2日", "R6.1.2"), with or without a time, or
//    every cell a time alone ("13:05", "13:05:20"): date;
//  - otherwise text, sized by the longest cell in code page 932 bytes, or
//    memo when that is over 255 bytes. A column without any value is text of
//    255.
// A cell its file quoted on purpose (see the CSV reader) counts as text.
#pragma once

#include "engine/drivers/Driver.h"
#include "model/Value.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace qy {

class ColumnTypeGuesser {
 public:
  void observe(QStringView cell, bool markedAsText = false);
  // The guessed type and size. `honourTextMarks` false: cells marked as text
  // are judged by their content like the others.
  ForeignColumn column(const QString& name, bool honourTextMarks = true) const;

 private:
  bool m_any = false;
  bool m_marked = false;
  bool m_boolean = true, m_long = true, m_number = true, m_currency = true, m_date = true, m_time = true;
  qsizetype m_maxBytes = 0;
};

// The cell as a value of the engine type (Null when blank or, which the
// guesser never lets happen, not of that type).
Value convertCell(QStringView cell, int engineType);

// The number of bytes the text takes in code page 932, never less than the
// exact count (characters outside the code page may count two).
qsizetype cp932LengthBound(QStringView text);

// Column names from header cells: blanks trimmed, characters field names
// cannot hold (". ! ` [ ]" and control characters) removed, at most 64
// characters, empty ones "F" + position, repeated ones (without regard to
// case) followed by 1, 2, ...
QStringList uniqueColumnNames(const QStringList& raw);

// Whitespace runs as one blank and line breaks as CR LF, trimmed: the cell
// text of an HTML table.
QString collapseWhitespace(QStringView text);

}  // namespace qy
