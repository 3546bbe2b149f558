// Formats of form fields: the appearance columns 14 to 64 of the field
// table as one array, Null where a value is not set. The field dialogs fill
// a format with what the chosen fields share, write back what the user set,
// and make the last format applied the default of new fields.
#pragma once

#include "model/FieldTable.h"

#include <vector>

namespace qy {

// A format with every column Null (bounds 14..64).
Value emptyFieldFormat();

// What the fields share: a column they all hold equal, else Null; for the
// array columns (spacing, fonts) element by element.
Value xFieldPropertyCommon(const FieldTable& table, const std::vector<int>& fields);

// Writes every non-Null column (and every non-Null element of an array
// column) of the format into the field.
void applyFieldFormat(FieldTable& table, int fid, const Value& format);

// The defaults table (columns by display forms 1..9) after a format was
// applied to `fields`: every non-Null column of the format becomes the
// default of every form, except column 37 (the reading field) and, for
// forms none of the fields has, the control's width and height (27, 28).
// Null elements of array columns keep the form's current value.
Value xDefField(const Value& defaults, const Value& format, const FieldTable& table, const std::vector<int>& fields);

}  // namespace qy
