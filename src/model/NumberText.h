// Numbers as text the way the program's Basic heritage writes them: the
// general number format (at most 15 significant digits, whole numbers
// without a point, exponents as "E+"), and a number written so that SQL reads
// back exactly the same double.
#pragma once

#include <QString>

namespace qy {

QString generalNumber(double d);
// The shortest text that reads back as the same double, in SQL's notation
// (a "." whatever the locale).
QString exactNumber(double d);

}  // namespace qy
