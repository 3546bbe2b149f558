// The data types a user chooses from when a field is inserted: the type
// code, its name, the length the insert dialog shows and the two sentences
// that describe it.
#pragma once

#include <QString>

#include <vector>

namespace qy {

struct FieldTypeRow {
  int code;             // display form * 1000 + engine type
  QString name;         // "ﾃｷｽﾄ型", ...
  int length;           // bytes shown in the length box; 0 shows nothing (-1: the default text length)
  QString description;  // both sentences, one after the other
};

// The thirteen rows in the order of the list. The last two (album and
// Unicode text) are offered only when a new field is inserted: an existing
// data field cannot become either.
const std::vector<FieldTypeRow>& fieldTypeRows();
constexpr int kEditableTypeRows = 11;
constexpr int kDefaultLength = -1;

// The row of a type code; nullptr for a code that is not in the list.
const FieldTypeRow* fieldTypeRow(int code);

}  // namespace qy
