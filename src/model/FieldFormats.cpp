/*
 * Builds, compares and applies field formats: one-dimensional arrays indexed by the style columns,
 * Null where unset. xFieldPropertyCommon folds shared over the chosen fields, one column at a
 * time. applyFieldFormat writes a format into one field through merged. xDefField lays the same
 * format over a per-form defaults table that starts from FormStyleDefaults.
 */
#include "model/FieldFormats.h"

#include "model/NewDocument.h"

#include <set>

namespace qy {

namespace {

constexpr int kFirst = fieldcol::kFirstStyle;
constexpr int kLast = fieldcol::kLastStyle;

bool same(const Value& a, const Value& b) { return a == b; }

// A's elements where B agrees, Null elsewhere; a plain value when both are
// equal scalars, Null when they differ.
Value shared(const Value& a, const Value& b) {
  // Element-wise only for two one-dimensional arrays with the same bounds; anything else is
  // compared whole. For example, spacing [2,4,2,4] against [2,5,2,4] gives [2,Null,2,4].
  if (a.isArray() && b.isArray() && a.dimensions() == 1 && b.dimensions() == 1 && a.lowerBound() == b.lowerBound() &&
      a.upperBound() == b.upperBound()) {
    std::vector<Value> items;
    for (int i = a.lowerBound(); i <= a.upperBound(); ++i)
      items.push_back(same(a.at(i), b.at(i)) ? a.at(i) : Value::null());
    return Value::list(items, a.lowerBound());
  }
  return same(a, b) ? a : Value::null();
}

// The value with the non-Null parts of `over` written onto `base`.
Value merged(const Value& base, const Value& over) {
  if (over.isNull()) return base;
  if (over.isArray() && over.dimensions() == 1 && base.isArray() && base.dimensions() == 1) {
    std::vector<Value> items;
    // The result takes over's bounds. With base [1,2,3] and over [Null,9], both from 0, the result
    // is [1,9]; base elements beyond over's upper bound are not carried.
    const int lower = over.lowerBound();
    for (int i = lower; i <= over.upperBound(); ++i) {
      const Value o = over.at(i);
      const bool inBase = i >= base.lowerBound() && i <= base.upperBound();
      // A non-Null element of over wins; a Null one keeps base's element when base has that index,
      // else it stays Null.
      items.push_back(!o.isNull() ? o : inBase ? base.at(i) : Value::null());
    }
    return Value::list(items, lower);
  }
  return over;
}

}  // namespace

Value emptyFieldFormat() {
  std::vector<Value> items(size_t(kLast - kFirst + 1), Value::null());
  return Value::list(items, kFirst);
}

Value xFieldPropertyCommon(const FieldTable& table, const std::vector<int>& fields) {
  Value format = emptyFieldFormat();
  if (fields.empty()) return format;
  for (int col = kFirst; col <= kLast; ++col) {
    Value common = table.xField(col, fields.front());
    // Once a column is Null no later field can make it shared again, so the remaining fields are
    // skipped.
    for (size_t i = 1; i < fields.size() && !common.isNull(); ++i) common = shared(common, table.xField(col, fields[i]));
    // Columns are set by their own index, as the format's lower bound is kFirst.
    format.setAt(col, common);
  }
  return format;
}

void applyFieldFormat(FieldTable& table, int fid, const Value& format) {
  for (int col = kFirst; col <= kLast; ++col) {
    const Value v = format.at(col);
    if (!v.isNull()) table.setXField(col, fid, merged(table.xField(col, fid), v));
  }
}

Value xDefField(const Value& defaults, const Value& format, const FieldTable& table, const std::vector<int>& fields) {
  // A table of defaults that lacks forms gets them from the program's own.
  Value out = FormStyleDefaults();
  // Only a two-dimensional table is read. Its non-empty cells replace the program's defaults for
  // forms and columns that both tables hold, so a smaller saved table keeps the program's values
  // for the rest.
  const bool complete = defaults.isArray() && defaults.dimensions() == 2;
  if (complete)
    for (int form = 1; form <= out.upperBound(1) && form <= defaults.upperBound(1); ++form)
      for (int col = kFirst; col <= kLast && col <= defaults.upperBound(0); ++col)
        if (!defaults.at(col, form).isEmpty()) out.setAt(col, form, defaults.at(col, form));
  std::set<int> formsUsed;
  // The display forms the chosen fields actually use. The width and height of a format are copied
  // only into these forms.
  for (int fid : fields) formsUsed.insert(table.xField(fieldcol::kDisplayForm, fid).toInt());
  for (int form = 1; form <= out.upperBound(1); ++form) {
    for (int col = kFirst; col <= kLast; ++col) {
      const Value v = format.at(col);
      if (v.isNull() || col == fieldcol::kReadingField) continue;
      if ((col == fieldcol::kWidth || col == fieldcol::kHeight) && !formsUsed.count(form)) continue;
      // Array columns are merged element by element, so a Null font element keeps the form's
      // current value.
      out.setAt(col, form, merged(out.at(col, form), v));
    }
  }
  return out;
}

}  // namespace qy
