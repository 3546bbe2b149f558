// A text box for a length or a number in a dialog: it carries the check rule
// NumericFieldCheck reads ("NUMCHK=MILL:0:512", ...), and it selects its
// whole text when the keyboard brings the focus to it, so that typing
// replaces what is there.
#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace qy {

QLineEdit* makeLengthBox(QWidget* parent, const QString& rule);

}  // namespace qy
