// JetSqlValues: reading and writing SQLite values with Jet's conversions,
// shared by the jet_* functions registered in JetFunctions.
#pragma once

#include "engine/EngineError.h"
#include "engine/JetDate.h"
#include "engine/JetTypes.h"

#include <QString>

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

namespace qy::jetsql {

// A number read from an SQLite value; integral when read from an integer.
struct Number {
  double real = 0;
  qint64 integer = 0;
  bool isInteger = false;
};

bool isNull(sqlite3_value* v);
// Text of a value as Jet shows it: integers plainly, reals in the general
// number format (2.0 as "2", 0.5 as "0.5").
QString textOf(sqlite3_value* v);
// The characters of textOf(v) as code points.
std::u32string ucs4Of(sqlite3_value* v);
std::u32string ucs4Of(const QString& s);
QString numberText(double d);
// A number from a number, or from text that holds one (surrounding blanks
// allowed); nullopt for other text.
std::optional<Number> numberOf(sqlite3_value* v);
std::optional<Number> numberOfText(const QString& text);
std::optional<JetDateTime> dateOf(sqlite3_value* v);

void resultText(sqlite3_context* ctx, const QString& s);
void resultNumber(sqlite3_context* ctx, double d);  // an integer when integral
void resultDate(sqlite3_context* ctx, const JetDateTime& d);
// A stored cell as the function's result.
void resultCell(sqlite3_context* ctx, const SqlCell& c);
// Reports the error as the function's, in the form "#NUMBER description"
// that engineErrorFromSqlite reads back.
void resultError(sqlite3_context* ctx, const EngineError& e);
void typeMismatch(sqlite3_context* ctx);
void invalidArgument(sqlite3_context* ctx);

// Rounds halves to even, as Jet's conversions to whole numbers do.
double bankersRound(double d);

// Case, width and kana-type folding of one code point (positions stay).
char32_t foldChar(char32_t c);
// Joins a kana and a following sound mark (゛ ゜, spacing or combining) into
// the one voiced character, as a half-width ｶﾞ is one full-width ガ.
// `starts`, when given, holds one entry per character (where it began in
// some text) and keeps those of the characters that remain.
void composeKana(std::u32string& s, std::vector<qsizetype>* starts = nullptr);
// Whether a folded character is a sound mark that composeKana may join.
inline bool isSoundMark(char32_t c) { return c == 0x309B || c == 0x3099 || c == 0x309C || c == 0x309A; }

void registerTextFunctions(sqlite3* db);
void registerDateFunctions(sqlite3* db);
void registerLikeAndCollations(sqlite3* db);
// qy_scan and qy_rewrite, the record sets' whole passes (RecordScan.cpp).
void registerScanFunctions(sqlite3* db);

// A scalar function of the connection: its SQL name, argument count (-1 for
// any) and flags (deterministic ones may be used in indexes and folded).
constexpr int kPureFunction = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
struct SqlScalar {
  const char* name;
  int args;
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
  int flags = kPureFunction;
};
template <size_t N>
void registerScalars(sqlite3* db, const SqlScalar (&scalars)[N]) {
  for (const SqlScalar& s : scalars) sqlite3_create_function(db, s.name, s.args, s.flags, nullptr, s.fn, nullptr, nullptr);
}

}  // namespace qy::jetsql
