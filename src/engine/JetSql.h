// JetSql: Jet SQL in, SQLite SQL (or PostgreSQL's, see JetDialect) out.
//
// Callers write Jet SQL (bracketed names, "strings", #dates#, &, Mod, Like
// with Jet patterns, TOP, DISTINCTROW, SELECT ... INTO, connect strings);
// translateJetSql parses it (JetSqlParser) and writes SQLite SQL that keeps
// Jet's meaning with the functions and collations that registerJetFunctions
// (JetFunctions.h) puts on the connection:
//
// - every name is written "quoted", every text literal 'quoted', so no text
//   inside a name or a literal can change the statement;
// - #date# literals become ISO text 'YYYY-MM-DD HH:MM:SS', the form dates are
//   kept in tables;
// - comparisons of texts (=, <>, <, In, Between) compare with the collation
//   jet_nocase (case, width and kana type ignored); ORDER BY sorts in
//   Japanese order by jet_sortkey(term) (a sort key computed once per row),
//   or with the collation jet_ja in a UNION; none of them ever appears in a
//   table schema;
// - Jet's operators and functions become jet_* functions where SQLite's own
//   differ (/ is always a real division, & joins Null as empty text, Like is
//   jet_like(text, pattern)), and comparisons give -1 for true outside a
//   condition, as Jet's True;
// - expressions without an alias are named Expr1000, Expr1001, ... as in Jet;
// - a connect-string source ([Text;HDR=Yes;DATABASE=/d;].[a#csv]) is written as
//   the quoted placeholder name of a JetForeignSource, which the engine fills
//   through a driver before it runs the statement.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace qy {

enum class JetStatementKind { Select, SelectInto, UnionSelect, Insert, Update, Delete };

struct JetForeignSource {
  QString connect;      // the connect string as written inside the brackets
  QString table;        // the table part ("name#csv")
  QString placeholder;  // the table name the translated SQL reads in its place
  bool operator==(const JetForeignSource&) const = default;
};

struct JetTranslation {
  JetStatementKind kind = JetStatementKind::Select;
  // The SQLite statement. For SelectInto it is the SELECT whose rows fill the
  // target; the engine creates the target table itself.
  QString sql;
  // The table written by INTO, INSERT INTO, UPDATE or DELETE.
  QString target;
  // Set (non-empty connect) when the target is a connect string.
  JetForeignSource foreignTarget;
  QList<JetForeignSource> foreignSources;
  // The tables of the database the statement reads, each once, as written.
  QStringList tablesRead;
  // The parts of INSERT and UPDATE, for the engine to write the rows itself:
  // the fields written, as named (empty for INSERT without a list: every
  // field); UPDATE's new values, one for each of them, with its condition in
  // whereSql (below); INSERT's rows, "VALUES (...)" or a SELECT.
  QStringList columns;
  QStringList values;
  QString rowsSql;
  // A SELECT whose rows are the rows of one base table, one for one: a single
  // table (no join, subquery source or foreign source), no GROUP BY, HAVING,
  // DISTINCT, UNION or aggregate. Its parts, for keyset queries of the form
  // "SELECT rowid FROM " + fromSql + " WHERE " + whereSql + " ORDER BY " +
  // orderBySql + " LIMIT " + limitSql (each part may be empty):
  bool singleTable = false;
  QString baseTable;
  QString fromSql;
  QString whereSql;  // also UPDATE's condition
  QString orderBySql;
  QString limitSql;
  // The select list as written in `sql` ("*", or expressions with names), so
  // that one row can be read by its rowid: "SELECT " + selectListSql +
  // " FROM " + fromSql + " WHERE rowid = ?".
  QString selectListSql;
  // The ORDER BY terms as plain values (without the Japanese sort key), for
  // callers that sort themselves.
  QStringList orderTerms;
  QList<bool> orderDescending;
};

// The SQL a translation is written in: SQLite's, for a connection that
// registerJetFunctions (JetFunctions.h) prepared, or PostgreSQL's, for a
// server session that prepareJetServerSession (JetSqlServer.h, which tells
// how each piece is written there) prepared. The server's SQL has the same
// parts (sql, whereSql, orderBySql ...) with the same meaning; it has no
// foreign sources.
enum class JetDialect { Sqlite, Server };

// Throws EngineError: syntax errors (3075, 3131, 3134, 3141, 3142, 3144,
// 3129), an unknown function (3085), a function with the wrong number of
// arguments (3075); for the server also a function it cannot give (3085),
// a name too long for it (3125), a NUL character (3075) and a connect-string
// table (3078).
JetTranslation translateJetSql(const QString& jetSql, JetDialect dialect = JetDialect::Sqlite);

// Whether a record set's source is a statement (SELECT, TRANSFORM,
// PARAMETERS) rather than the name of a table or query.
bool looksLikeJetQuery(const QString& source);

// "name" with inner double quotes doubled.
QString sqliteName(const QString& name);
// 'text' with inner apostrophes doubled.
QString sqliteText(const QString& text);

}  // namespace qy
