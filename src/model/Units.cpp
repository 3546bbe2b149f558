/*
 * Converts lengths between dialog text and twips, and checks numeric dialog boxes. twipsPerUnit is
 * the one table of factors. UnitToTwips multiplies the number that leadingNumber reads by it, and
 * TwipsToUnitText divides by it. checkNumericText reuses both for MILL checks, so a bound shown in
 * a message is formatted like a typed length.
 */
#include "model/Units.h"

#include <QStringList>

#include <cmath>

namespace qy {

double twipsPerUnit(int unit) {
  switch (unit) {
    case unit::kPoint: return 20;
    case unit::kInch: return 1440;
    case unit::kMillimetre: return 56.7;
    case unit::kCentimetre: return 567;
    default: return 0;
  }
}

namespace {

// The leading number of a text, as the original language's Val reads it:
// a sign, digits, a decimal point and digits; blanks are skipped.
double leadingNumber(const QString& text, bool* any) {
  QString digits;
  bool point = false;
  *any = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u' ') continue;
    if ((c == u'+' || c == u'-') && digits.isEmpty()) {
      digits += c;
    } else if (c.isDigit() && c.unicode() < 128) {
      digits += c;
      *any = true;
    } else if (c == u'.' && !point) {
      digits += c;
      point = true;
    } else {
      break;
    }
  }
  bool ok = false;
  const double v = digits.toDouble(&ok);
  return ok ? v : 0;
}

}  // namespace

int UnitToTwips(const QString& text, int defaultUnit, bool* error) {
  const QString lower = text.toLower();
  int unit = defaultUnit;
  const struct {
    const char* suffix;
    int unit;
  } suffixes[] = {{"pt", unit::kPoint}, {"in", unit::kInch}, {"mm", unit::kMillimetre}, {"cm", unit::kCentimetre}};
  // The first suffix in this list found anywhere in the lowered text wins, so "12pt" is read in
  // points whatever the default. An unknown default unit has factor 0 and gives 0 twips, not an
  // error.
  for (const auto& s : suffixes)
    if (lower.contains(QLatin1String(s.suffix))) {
      unit = s.unit;
      break;
    }
  const QString narrow = lower.normalized(QString::NormalizationForm_KC).trimmed();
  if (error) *error = false;
  if (narrow.isEmpty() || !QStringLiteral("+-1234567890").contains(narrow.front())) {
    if (error) *error = true;
    return 0;
  }
  bool any = false;
  const double v = leadingNumber(narrow, &any);
  return int(std::lround(v * twipsPerUnit(unit)));
}

QString TwipsToUnitText(int twips, int unit) {
  const double factor = twipsPerUnit(unit);
  if (factor == 0) return QString();
  const double v = twips / factor;
  QString text;
  if (unit == unit::kInch || unit == unit::kCentimetre) {
    // "0.0#": one decimal at least, two at most.
    text = QString::number(v, 'f', 2);
    // 1440 twips in inches formats as "1.00" and is chopped to "1.0"; 850 twips in centimetres is
    // "1.50", giving "1.5".
    if (text.endsWith(u'0')) text.chop(1);
  } else {
    text = QString::number(v, 'f', 1);
  }
  static const char* const suffix[] = {"", "", " pt", "", "", " in", " mm", " cm"};
  return text + QLatin1String(suffix[unit]);
}

NumericCheck checkNumericText(const QString& numchk, const QString& text, int defaultUnit) {
  const QStringList parts = numchk.split(u':');
  const QString kind = parts.value(0).trimmed().toUpper();
  bool minOk = false, maxOk = false;
  const double min = parts.value(1).toDouble(&minOk), max = parts.value(2).toDouble(&maxOk);
  NumericCheck r;
  const auto notNumber = [&] {
    r = NumericCheck{false, 46, Value(text)};
    return r;
  };
  double value = 0;
  const QString narrow = text.normalized(QString::NormalizationForm_KC).trimmed();
  // MILL reads the text as a length in the default unit, or in its own suffix's unit, and compares
  // it in millimetres with a 1e-9 allowance. The bounds in message 47 become millimetre texts:
  // "600" against "MILL:0:512" gives "0.0 mm" and "512.0 mm".
  if (kind == QLatin1String("MILL")) {
    bool error = false;
    const int twips = UnitToTwips(text, defaultUnit, &error);
    if (error) return notNumber();
    value = twips / twipsPerUnit(unit::kMillimetre);
    if ((minOk && value < min - 1e-9) || (maxOk && value > max + 1e-9)) {
      const auto mm = [](double v) { return TwipsToUnitText(int(std::lround(v * 56.7)), unit::kMillimetre); };
      return NumericCheck{false, 47, Value::list({Value(text), Value(mm(min)), Value(mm(max))})};
    }
    return r;
  }
  bool ok = false;
  // INT accepts only whole numbers, so "3.5" gives message 46; other kinds accept fractions. A
  // missing or unreadable bound is not checked.
  if (kind == QLatin1String("INT")) {
    const qint64 n = narrow.toLongLong(&ok);
    value = double(n);
  } else {
    value = narrow.toDouble(&ok);
  }
  if (!ok) return notNumber();
  if ((minOk && value < min) || (maxOk && value > max))
    return NumericCheck{false, 47, Value::list({Value(text), Value(parts.value(1)), Value(parts.value(2))})};
  return r;
}

}  // namespace qy
