// The sort of a table or query sheet: the fields it sorts by, each ascending
// or descending, kept in three properties of the sheet:
//   8   the sort text, what follows "ORDER BY": "[field] ASC" or
//       "[field] DESC" for each field, joined by "," (no blank)
//   9   the sort fields, a two-dimensional array of texts: rows 1..n,
//       column 0 the data field's name, column 1 "0" ascending, "1" descending
//   10  whether the sort is in force
// Switching a sort off keeps 8 and 9; the sheet then shows its records in
// their own order.
#pragma once

#include "model/DocumentModel.h"

#include <QString>

#include <vector>

namespace qy {

struct SortEntry {
  QString field;  // the data field
  bool descending = false;
  bool operator==(const SortEntry&) const = default;
};

// Only fields of these engine types can be sorted by: yes/no, numbers,
// currency, dates and text (not memo, long binary or album fields).
bool isSortableType(int engineType);

// "[a] ASC,[b] DESC".
QString sortText(const std::vector<SortEntry>& entries);
// The entries as property 9 holds them; Empty for none.
Value sortFieldsValue(const std::vector<SortEntry>& entries);
// The entries property 9 holds (any two-dimensional array whose rows have
// the field in column 0 and "1" in column 1 for descending); none when it
// holds something else.
std::vector<SortEntry> sortEntriesOf(const Value& sortFields);

// Puts the sort in force on the sheet (properties 8, 9 and 10); no entries
// switch the sort off and keep what 8 and 9 held.
void setSheetSort(PropertyStore& store, int id, const std::vector<SortEntry>& entries);

}  // namespace qy
