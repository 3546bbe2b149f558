// JetSqlServer: the PostgreSQL side of translated Jet SQL
// (translateJetSql(sql, JetDialect::Server), JetSql.h).
//
// The translated SQL calls functions and a collation that the server does not
// have: jetServerSetupStatements() makes them in the session's temporary
// schema (pg_temp), so nothing is left in the user's database and every
// session makes its own. The SQL names them qualified (pg_temp.jet_left(...)),
// as PostgreSQL never looks for functions in pg_temp by itself:
//
// - the collation pg_temp.jet_nocase (ICU "ja" at secondary strength, not
//   deterministic): equal texts regardless of case, width and kana type, as
//   the SQLite side's jet_nocase; text comparisons (=, <>, <, In, Between)
//   go through pg_temp.jet_eq ... jet_ge, which compare texts with it and
//   other values as they are (SQL functions the planner inlines);
// - ORDER BY sorts texts with the ICU collation "ja-x-icu" (Japanese order):
//   pg_temp.jet_sorttext(term) COLLATE "ja-x-icu", then the term itself for
//   values that are no text (a number has no collation, and the translation
//   does not know the types of fields); Null first, as in Jet. The planner
//   writes these as (f::text) COLLATE "ja-x-icu" NULLS FIRST, (f::text)
//   NULLS FIRST for a text field f and as f NULLS FIRST for a number or a
//   date, so an index on those terms (and the key) serves a sorted page;
// - a Like pattern that starts with kanji also gets a plain LIKE on them,
//   which an index with text_pattern_ops serves;
// - Like: pg_temp.jet_like(text, pattern), a regular expression made from
//   Jet's pattern (* ? # [a-z] [!a], every other character literal, the
//   server's own wildcards % _ \ included) matched against the text folded
//   for case, width and kana type (pg_temp.jet_fold);
// - Jet's operators and functions as pg_temp.jet_* where PostgreSQL's own
//   mean something else, with Jet's Null rules and errors (SQLSTATE 22023
//   for an invalid argument, 22P02 for text that is no number or date).
//
// prepareJetServerSession() runs the statements once per session, before
// the first translated statement.
#pragma once

#include <QString>
#include <QStringList>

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

}  // namespace jetsql

}  // namespace qy
