// JetFunctions: the SQLite side of translated Jet SQL. registerJetFunctions
// puts on a connection what the SQL of translateJetSql (JetSql.h) calls:
//
// - collations: jet_ja (Japanese order by an ICU "ja" collator at tertiary
//   strength, ties broken by the plain UTF-8 bytes so equal-ranking あ, ア
//   and ｱ still sort the same way every time) for ORDER BY, and jet_nocase
//   (ICU "ja" at secondary strength: case, full/half width and hiragana/
//   katakana are ignored, as the Japanese Jet compares) for comparisons.
//   jet_sortkey(x) orders as jet_ja does, from a blob computed once per row
//   (ICU sort key, then the plain bytes): sorting a million rows by it costs
//   about half of sorting with the collation. Numbers and Null pass through.
//   They are applied in queries only; no schema may name them, so the stock
//   sqlite3 shell reads every table;
// - jet_like(text, pattern): Jet's Like (* ? # [a-z] [!a]), text first,
//   ignoring case, width and kana type; -1, 0 or NULL;
// - Jet's operators: jet_add and jet_sub (+ and -, which also add days to
//   dates and count the days between dates), jet_concat, jet_idiv, jet_mod,
//   jet_pow, jet_not, jet_and, jet_or, jet_xor, jet_eqv, jet_imp, jet_ceil;
// - the functions users type, as jet_<name> (jet_left, jet_datevalue, ...)
//   and the aggregates jet_first, jet_last, jet_var, jet_varp, jet_stdev,
//   jet_stdevp (Null values skipped).
//
// It also turns off SQLite's reading of an unknown "name" as a text literal,
// so a misspelt field name fails (3061) instead of matching a text.
//
// Dates are read from ISO text, any date text a Japanese user types, or
// serial numbers; dates are written as ISO text "YYYY-MM-DD HH:MM:SS".
// A failure inside a function is reported as the SQLite error message
// "#NUMBER description"; engineErrorFromSqlite turns it into an EngineError.
#pragma once

#include "engine/EngineError.h"

struct sqlite3;

namespace qy {

void registerJetFunctions(sqlite3* db);

// The EngineError for the last failure on the connection: a function's own
// "#NUMBER description", or Jet's number for SQLite's messages (unknown column
// 3061, unknown table 3078, unknown function 3085, other failures 3000).
EngineError engineErrorFromSqlite(sqlite3* db);

}  // namespace qy
