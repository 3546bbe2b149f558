/*
 * Converts a list of sort entries to and from the three sort properties of a sheet. sortText and
 * sortFieldsValue build properties 8 and 9, and sortEntriesOf reads 9 back. setSheetSort writes
 * all three with letInit.
 */
#include "model/SheetSort.h"

#include "model/FieldTypes.h"

namespace qy {

// Accepts the whole range of engine type codes from kBoolean through kDate, plus kText; every
// other code is refused.
bool isSortableType(int engineType) {
  return (engineType >= fieldtype::kBoolean && engineType <= fieldtype::kDate) || engineType == fieldtype::kText;
}

QString sortText(const std::vector<SortEntry>& entries) {
  QStringList parts;
  for (const SortEntry& e : entries)
    parts << u'[' + e.field + (e.descending ? QStringLiteral("] DESC") : QStringLiteral("] ASC"));
  // Each entry becomes one part. An empty list joins to the empty text.
  return parts.join(u',');
}

Value sortFieldsValue(const std::vector<SortEntry>& entries) {
  if (entries.empty()) return Value();
  ValueArray a;
  a.elementType = VarType::Text;
  const int n = int(entries.size());
  // Rows run from 1 to n and columns from 0 to 1. For two entries {a, ascending} and {b,
  // descending}, items holds "a", "b", "0", "1".
  a.bounds = {{n, 1}, {2, 0}};
  // The first index runs fastest: all the names, then all the directions.
  for (const SortEntry& e : entries) a.items.push_back(Value(e.field));
  for (const SortEntry& e : entries) a.items.push_back(Value(e.descending ? QStringLiteral("1") : QStringLiteral("0")));
  return Value::array(std::move(a));
}

std::vector<SortEntry> sortEntriesOf(const Value& sortFields) {
  std::vector<SortEntry> out;
  // Anything but a two-dimensional array, Empty included, yields no entries.
  if (!sortFields.isArray() || sortFields.dimensions() != 2) return out;
  for (int i = sortFields.lowerBound(0); i <= sortFields.upperBound(0); ++i) {
    const QString field = sortFields.at(i, 0).toText();
    // Rows with no field name are skipped, so gaps in the array never become sort entries.
    if (field.isEmpty()) continue;
    // An entry is descending only when column 1 trims to exactly "1". "0", empty or any other text
    // reads as ascending.
    out.push_back({field, sortFields.at(i, 1).toText().trimmed() == QLatin1String("1")});
  }
  return out;
}

void setSheetSort(PropertyStore& store, int id, const std::vector<SortEntry>& entries) {
  if (entries.empty()) {
    store.letInit(prop::kSortInForce, id, Value::boolean(false));
    return;
  }
  // All three are written with letInit, the same call that switches the sort off above.
  store.letInit(prop::kSortOrder, id, Value(sortText(entries)));
  store.letInit(prop::kSortFields, id, sortFieldsValue(entries));
  store.letInit(prop::kSortInForce, id, Value::boolean(true));
}

}  // namespace qy
