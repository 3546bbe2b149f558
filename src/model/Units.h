// Lengths as the dialogs show and take them: every stored length is in
// twips; the units are points (2), inches (5), millimetres (6) and
// centimetres (7). Also the check of numeric dialog boxes ("NUMCHK" tags).
#pragma once

#include "model/Value.h"

#include <QString>

namespace qy {

namespace unit {
constexpr int kPoint = 2, kInch = 5, kMillimetre = 6, kCentimetre = 7;
}

// A millimetre of paper in twips, exactly: what printed positions (label
// sheets, calibration marks) are measured in. Lengths typed in dialogs use
// twipsPerUnit's rounder 56.7.
constexpr double kTwipsPerPaperMm = 1440 / 25.4;

// Twips per unit (0 for an unknown unit).
double twipsPerUnit(int unit);

// A typed length: a suffix "pt", "in", "mm" or "cm" picks the unit, else the
// default; full-width characters are read as their ordinary forms. A text
// that does not begin with a sign or digit sets *error and gives 0.
int UnitToTwips(const QString& text, int defaultUnit, bool* error = nullptr);
// "1.0 in", "5.0 mm", "12.5 pt"; empty for an unknown unit.
QString TwipsToUnitText(int twips, int unit);

// The check of one numeric box: its tag's "NUMCHK" value ("MILL:0:512",
// "INT:0:255", "NUM:1:99") against its text. On failure, the message to show
// (46 with the text, or 47 with the text, the minimum and the maximum).
struct NumericCheck {
  bool ok = true;
  int message = 0;
  Value argument;
};
NumericCheck checkNumericText(const QString& numchk, const QString& text, int defaultUnit);

}  // namespace qy
