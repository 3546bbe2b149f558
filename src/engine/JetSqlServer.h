// JetSqlServer: the PostgreSQL side of translated Jet SQL
// (translateJetSql(sql, JetDialect::Server), JetSql.h).
//
// The translated SQL calls functions and a collation that the server does not
// have: jetServerSetupStatements() makes them in the session's temporary
// schema (pg_temp), so nothing is left in the user's database and every
// session makes its own. The SQL names them qualified (pg_temp.jet_left(...)),
// as PostgreSQL never looks for functions in pg_temp by itself. Most are
// plain SQL that the planner writes into the statement, so they cost what
// the SQL written out would. How the pieces of Jet SQL are written:
//
// - names "quoted" (at most 63 bytes, which the server keeps whole), texts
//   'quoted' or E'quoted' with a backslash, so that they read the same with
//   standard_conforming_strings on or off; #dates# as TIMESTAMP '...';
// - comparisons (=, <>, <, In, Between): of texts with the collation
//   pg_temp.jet_nocase (ICU "ja" at secondary strength, not deterministic),
//   which ignores case, width and kana type as the SQLite side's jet_nocase;
//   the translation does not know the fields' types, so a field is compared
//   through pg_temp.jet_eq ... jet_ge, which pick by the operands' types:
//   texts with that collation, yes/no (a boolean on the server) against a
//   number as Jet's -1 and 0, anything else with the server's operator;
// - a comparison's value outside a condition is Jet's -1, 0 or Null; True
//   and False are -1 and 0, written into a field as the server's booleans;
// - ORDER BY sorts texts with the ICU collation "ja-x-icu" (Japanese order):
//   pg_temp.jet_sorttext(term) COLLATE "ja-x-icu", then the term itself (a
//   number has no collation), Null first as in Jet. The planner writes these
//   as (f::text) COLLATE "ja-x-icu" NULLS FIRST, (f::text) NULLS FIRST for a
//   text field f and as f NULLS FIRST for a number or a date, so an index on
//   those terms (and the key) serves a sorted page;
// - Like, every character but Jet's wildcards literal (the server's own % _
//   \ included): a pattern of literal characters and * (what searches use)
//   as one regular expression over the text as stored (rawLikeRegex below);
//   any other (? # [a-z] [!a], or a pattern computed per row) through
//   pg_temp.jet_like(text, pattern), a regular expression made from it and
//   matched against the text folded for width and case (pg_temp.jet_fold,
//   NFKC and lower case), each kana of the pattern standing for its
//   hiragana and katakana. A pattern that starts with kanji also gets a
//   plain LIKE on them, which an index with text_pattern_ops serves;
// - & joins Null as "", + adds numbers, joins texts and adds days to a date,
//   / divides as reals, \ and Mod round to whole numbers first;
// - Jet's functions as pg_temp.jet_* (or the server's own where they mean
//   the same: sum, count, var_samp, ...), with Jet's Null rules and errors:
//   SQLSTATE 22023 (error 5) for an invalid argument, 22012 (11) for a
//   division by zero, 42804 (3464) for a text that is no number or date.
//   Texts are read as numbers and dates as the local engine reads them
//   (pg_temp.jet_number, jet_parsedate: Japanese dates, eras, full-width
//   digits).
//
// prepareJetServerSession() runs the statements once per session, before
// the first translated statement.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qy {

class ServerConnection;

// The statements, in the order they must run; they fail in a session that
// already has what they make.
const QStringList& jetServerSetupStatements();
// Runs them in one transaction unless the session has them already (a
// failure leaves the session as it was). Throws ServerError.
void prepareJetServerSession(ServerConnection& connection);

// "name" with inner double quotes doubled. Throws EngineError 3125 for a
// name longer than the server keeps (63 bytes of UTF-8: a longer one would be
// cut short silently and could name another column), 3075 for a NUL.
QString serverName(const QString& name);
// A text literal that means the same whatever standard_conforming_strings
// says: 'text' with apostrophes doubled, or E'text' with backslashes doubled
// too when the text has any. Throws EngineError 3075 for a NUL.
QString serverText(const QString& text);

namespace jetsql {

// How the server computes a function of the Jet function table
// (JetSqlFunctionTable.h), found by its SQLite name: the server function
// and what each argument is turned into before the call: 'T' text, 'N'
// number, 'D' date, 'V' as it is but yes/no as Jet's -1 and 0, 'A' as it is
// (the function takes any type). nullptr for a function the server cannot
// give.
struct ServerFunction {
  const char* name;
  const char* arguments;
};
const ServerFunction* serverFunction(const char* sqliteName, int argumentCount);

// A Like pattern of literal characters and * as a regular expression over
// the text as stored: each character stands for every character that folds
// to it (case, width, kana type), a voiced kana also for its base and sound
// mark, and a kana that takes a sound mark only when none follows it. It
// matches as the folded match does, in one pass of the server's regular
// expressions over the text, which an index for regular expressions
// (pg_trgm) can serve. nullopt for a pattern with ? # [ ] or a sound mark
// of its own, which pg_temp.jet_like matches instead.
std::optional<QString> rawLikeRegex(const QString& pattern);
// A text, every character literal, as the same kind of regular expression
// without anchors: it finds the text wherever a folded comparison (TextMatch
// in text mode) finds it, and nowhere else. Only the first `limit` folded
// characters are written out, so that a long text makes a short expression
// that finds it and perhaps more. nullopt for an empty text, one that starts
// with a sound mark or one with a character beyond U+FFFF.
std::optional<QString> foldedTextRegex(const QString& text, int limit);

}  // namespace jetsql

}  // namespace qy
