// The table of Jet SQL functions (see JetSqlFunctionTable.h).
#include "engine/JetSqlFunctionTable.h"

#include <QHash>

namespace qy {

namespace {

// The map is a function-local static, built on the first call and shared by every later one. Its
// keys are all lower case, which is what lets findJetFunction match any spelling once it has
// lowered the name.
const QHash<QString, JetFunctionInfo>& table() {
  // Several Jet names share one SQLite function: CInt and CByte use jet_clng, and CSng and CCur
  // use jet_cdbl. IIf, Nz and IsNull carry an empty SQLite name because their kind has them
  // written as other SQL rather than called. Count, Sum, Avg, Min and Max name SQLite's own
  // aggregates.
  static const QHash<QString, JetFunctionInfo> map = {
      {"datevalue", {"jet_datevalue", 1, 1}},
      {"timevalue", {"jet_timevalue", 1, 1}},
      {"date", {"jet_date", 0, 0}},
      {"now", {"jet_now", 0, 0}},
      {"time", {"jet_time", 0, 0}},
      {"year", {"jet_year", 1, 1}},
      {"month", {"jet_month", 1, 1}},
      {"day", {"jet_day", 1, 1}},
      {"hour", {"jet_hour", 1, 1}},
      {"minute", {"jet_minute", 1, 1}},
      {"second", {"jet_second", 1, 1}},
      {"weekday", {"jet_weekday", 1, 2}},
      {"dateadd", {"jet_dateadd", 3, 3}},
      {"datediff", {"jet_datediff", 3, 5}},
      {"dateserial", {"jet_dateserial", 3, 3}},
      {"iif", {"", 3, 3, JetFunctionKind::IIf}},
      {"nz", {"", 1, 2, JetFunctionKind::Nz}},
      {"isnull", {"", 1, 1, JetFunctionKind::IsNull}},
      {"len", {"jet_len", 1, 1}},
      {"left", {"jet_left", 2, 2}},
      {"right", {"jet_right", 2, 2}},
      {"mid", {"jet_mid", 2, 3}},
      {"instr", {"jet_instr", 2, 4}},
      {"ucase", {"jet_ucase", 1, 1}},
      {"lcase", {"jet_lcase", 1, 1}},
      {"trim", {"jet_trim", 1, 1}},
      {"ltrim", {"jet_ltrim", 1, 1}},
      {"rtrim", {"jet_rtrim", 1, 1}},
      {"space", {"jet_space", 1, 1}},
      {"replace", {"jet_replace", 3, 3}},
      {"strconv", {"jet_strconv", 2, 2}},
      {"val", {"jet_val", 1, 1}},
      {"int", {"jet_int", 1, 1}},
      {"fix", {"jet_fix", 1, 1}},
      {"abs", {"jet_abs", 1, 1}},
      {"sgn", {"jet_sgn", 1, 1}},
      {"sqr", {"jet_sqr", 1, 1}},
      {"round", {"jet_round", 1, 2}},
      {"cstr", {"jet_cstr", 1, 1}},
      {"clng", {"jet_clng", 1, 1}},
      {"cint", {"jet_clng", 1, 1}},
      {"cbyte", {"jet_clng", 1, 1}},
      {"cdbl", {"jet_cdbl", 1, 1}},
      {"csng", {"jet_cdbl", 1, 1}},
      {"ccur", {"jet_cdbl", 1, 1}},
      {"cbool", {"jet_cbool", 1, 1}},
      {"cdate", {"jet_cdate", 1, 1}},
      {"format", {"jet_format", 1, 2}},
      {"count", {"count", 1, 1, JetFunctionKind::Count}},
      {"sum", {"sum", 1, 1, JetFunctionKind::Aggregate}},
      {"avg", {"avg", 1, 1, JetFunctionKind::Aggregate}},
      {"min", {"min", 1, 1, JetFunctionKind::Aggregate}},
      {"max", {"max", 1, 1, JetFunctionKind::Aggregate}},
      {"first", {"jet_first", 1, 1, JetFunctionKind::Aggregate}},
      {"last", {"jet_last", 1, 1, JetFunctionKind::Aggregate}},
      {"varp", {"jet_varp", 1, 1, JetFunctionKind::Aggregate}},
      {"stdevp", {"jet_stdevp", 1, 1, JetFunctionKind::Aggregate}},
      {"var", {"jet_var", 1, 1, JetFunctionKind::Aggregate}},
      {"stdev", {"jet_stdev", 1, 1, JetFunctionKind::Aggregate}},
  };
  return map;
}

}  // namespace

// The names come back in QHash's order, which is arbitrary, so a caller that shows them to a user
// has to sort them first.
QStringList jetFunctionNames() { return table().keys(); }

const JetFunctionInfo* findJetFunction(const QString& name) {
  const auto& map = table();
  // The name is lowered before the lookup, so "DateAdd" and "DATEADD" both find "dateadd". The
  // pointer returned points into the static map, which is never changed, so it stays valid for the
  // rest of the program.
  const auto it = map.constFind(name.toLower());
  return it == map.constEnd() ? nullptr : &*it;
}

}  // namespace qy
