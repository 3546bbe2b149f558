// The check of a dialog's numeric boxes before it takes their values: every
// enabled, editable text or combo box whose tag holds a "NumChk" entry
// ("NUMCHK=MILL:0:512", "NUMCHK=INT:1:99", "NUMCHK=NUM:0:100") must hold a
// number within its range.
#pragma once

class QWidget;

namespace qy {

// True when every checked box is right. Otherwise the first wrong box (in
// the dialog's order of controls) is brought into view and given the focus
// after its message (46: not a number, 47: out of range), and the answer is
// false. Lengths ("MILL") are read in `defaultUnit` when typed without one.
bool NumericFieldCheck(QWidget& dialog, int defaultUnit);

}  // namespace qy
