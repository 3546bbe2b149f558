/*
 * Turns doubles into text. Whole values below 1e15 in size print as plain integers; other values
 * print in %g form with 15 digits, or with the shortest digits that read back exactly, and an
 * upper-case exponent.
 */
#include "model/NumberText.h"

#include <QLocale>

#include <cmath>

namespace qy {

namespace {
QString withUpperExponent(QString s) {
  s.replace(QLatin1String("e+"), QLatin1String("E+")).replace(QLatin1String("e-"), QLatin1String("E-"));
  return s;
}
}  // namespace

QString generalNumber(double d) {
  // Example: 1e20 gives "1E+20"; 0.1+0.2 gives "0.3" here but "0.30000000000000004" from
  // exactNumber.
  if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
  return withUpperExponent(QString::number(d, 'g', 15));
}

QString exactNumber(double d) {
  if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
  return withUpperExponent(QString::number(d, 'g', QLocale::FloatingPointShortest));
}

}  // namespace qy
