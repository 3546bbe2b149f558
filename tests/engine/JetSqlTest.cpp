// The structured result of translateJetSql: statement kinds, targets,
// foreign sources, tables read, single-table detection, and syntax errors
// that name their place. What the statements do is in sql/*.test.
#include "engine/EngineError.h"
#include "engine/JetFunctions.h"
#include "engine/JetSql.h"
#include "engine/JetSqlFunctionTable.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using qy::JetStatementKind;
using qy::translateJetSql;

struct KindCase {
  const char* sql;
  JetStatementKind kind;
  const char* target;
  const char* tables;  // tables read, joined by ","
};

// Each case checks kind, target and tables read together. Tables appear in order of first use,
// each only once: the second [a] in the join case is dropped. Bracketed names keep their spaces
// and case. A derived table adds its inner table, not its alias. The target of INTO, INSERT,
// UPDATE or DELETE is never counted as read; only their source or subquery tables are.
TEST(JetSqlTranslation, ReportsKindTargetAndTablesRead) {
  const KindCase cases[] = {
      {"SELECT * FROM [a]", JetStatementKind::Select, "", "a"},
      {"select x from a, [b c] where x in (select y from [C])", JetStatementKind::Select, "", "a,b c,C"},
      {"SELECT * FROM a INNER JOIN b ON a.k = b.k LEFT JOIN a ON 1 = 1", JetStatementKind::Select, "", "a,b"},
      {"SELECT * FROM (SELECT * FROM [inner]) AS t", JetStatementKind::Select, "", "inner"},
      {"SELECT x FROM a UNION SELECT x FROM b", JetStatementKind::UnionSelect, "", "a,b"},
      {"SELECT * INTO [new] FROM [old]", JetStatementKind::SelectInto, "new", "old"},
      {"INSERT INTO [t] ([a]) VALUES (1)", JetStatementKind::Insert, "t", ""},
      {"INSERT INTO t SELECT * FROM s", JetStatementKind::Insert, "t", "s"},
      {"UPDATE [t] SET [a] = 1 WHERE [b] In (SELECT [b] FROM [u])", JetStatementKind::Update, "t", "u"},
      {"DELETE * FROM [t] WHERE [a] = 1", JetStatementKind::Delete, "t", ""},
      {"DELETE t.* FROM t", JetStatementKind::Delete, "t", ""},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.sql);
    const qy::JetTranslation t = translateJetSql(QString::fromUtf8(c.sql));
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.target, QString::fromUtf8(c.target));
    // Joining with ',' turns the list into one string to compare, e.g. {"a","b c","C"} becomes
    // "a,b c,C".
    EXPECT_EQ(t.tablesRead.join(u','), QString::fromUtf8(c.tables));
    EXPECT_TRUE(t.foreignSources.isEmpty());
  }
}

TEST(JetSqlTranslation, SelectIntoKeepsTheSelectOnly) {
  const auto t = translateJetSql(QStringLiteral("SELECT [a], [b] INTO [copy] FROM [t] WHERE [a] > 1"));
  // The INTO clause is removed, bracketed names become double-quoted, and the WHERE condition is
  // wrapped in parentheses.
  EXPECT_EQ(t.sql, QStringLiteral("SELECT \"a\", \"b\" FROM \"t\" WHERE (\"a\" > 1)"));
}

TEST(JetSqlTranslation, ConnectStringsBecomeForeignSources) {
  const auto in = translateJetSql(
      QStringLiteral("SELECT * INTO [Main] FROM [Text;HDR=Yes;DATABASE=/data/in;].[名簿#csv]"));
  // A bracketed connect string followed by .[table] is split into connect and table. The reference
  // in the output SQL is replaced by the source's quoted placeholder name.
  ASSERT_EQ(in.foreignSources.size(), 1);
  EXPECT_EQ(in.foreignSources[0].connect, QStringLiteral("Text;HDR=Yes;DATABASE=/data/in;"));
  EXPECT_EQ(in.foreignSources[0].table, QStringLiteral("名簿#csv"));
  EXPECT_TRUE(in.sql.contains(qy::sqliteName(in.foreignSources[0].placeholder)));
  EXPECT_EQ(in.target, QStringLiteral("Main"));
  EXPECT_TRUE(in.foreignTarget.connect.isEmpty());
  // A foreign table is recorded only as a foreign source. It never appears in tablesRead, and it
  // leaves foreignTarget empty when it is read rather than written.
  EXPECT_TRUE(in.tablesRead.isEmpty());

  // The extra space before FROM is accepted. When the INTO target carries a connect string, that
  // string goes to foreignTarget.connect, and target holds only the sheet or table name.
  const auto out = translateJetSql(QStringLiteral("SELECT * INTO [Excel 8.0;DATABASE=/o.xls;].[Sheet1]  FROM [Main]"));
  EXPECT_EQ(out.kind, JetStatementKind::SelectInto);
  EXPECT_EQ(out.foreignTarget.connect, QStringLiteral("Excel 8.0;DATABASE=/o.xls;"));
  EXPECT_EQ(out.target, QStringLiteral("Sheet1"));
  EXPECT_EQ(out.tablesRead, QStringList{QStringLiteral("Main")});

  // The same foreign table read twice is one source; another is a second.
  const auto two = translateJetSql(QStringLiteral(
      "SELECT * FROM [;DATABASE=/a.mdb;].[t] AS x, [;DATABASE=/a.mdb;].[t] AS y, [;DATABASE=/b.mdb;].[t]"));
  // Sources are matched on connect and table together. The two aliases of /a.mdb's [t] share one
  // source, /b.mdb's [t] becomes the second, and sources keep the order of first use.
  ASSERT_EQ(two.foreignSources.size(), 2);
  EXPECT_NE(two.foreignSources[0].placeholder, two.foreignSources[1].placeholder);
  EXPECT_EQ(two.foreignSources[1].connect, QStringLiteral(";DATABASE=/b.mdb;"));
}

struct SingleCase {
  const char* sql;
  bool single;
};

// A select is single-table only with exactly one local base table and no grouping, aggregate,
// DISTINCT, join, derived table, union, foreign source, INTO or missing FROM. TOP, ORDER BY,
// aliases, DISTINCTROW and subqueries inside WHERE still count as single.
TEST(JetSqlTranslation, DetectsSelectsThatMapToOneTableRowByRow) {
  const SingleCase cases[] = {
      {"SELECT * FROM [t]", true},
      {"SELECT [a], [b] & [c] AS [x] FROM [t] AS q WHERE [a] Like 'x*' ORDER BY [b]", true},
      {"SELECT TOP 10 PERCENT * FROM [t] ORDER BY [a]", true},
      {"SELECT * FROM [t] WHERE [a] In (SELECT Max([a]) FROM [t])", true},
      {"SELECT DISTINCTROW * FROM [t]", true},
      {"SELECT DISTINCT [a] FROM [t]", false},
      {"SELECT [a], Count(*) FROM [t] GROUP BY [a]", false},
      {"SELECT Count(*) FROM [t]", false},
      {"SELECT [a] FROM [t] ORDER BY Sum([b])", false},
      {"SELECT * FROM [t], [u]", false},
      {"SELECT * FROM [t] INNER JOIN [u] ON [t].[k] = [u].[k]", false},
      {"SELECT * FROM (SELECT * FROM [t])", false},
      {"SELECT * FROM [t] UNION SELECT * FROM [u]", false},
      {"SELECT * FROM [Text;DATABASE=/d;].[a#csv]", false},
      {"SELECT * INTO [x] FROM [t]", false},
      {"SELECT 1", false},
  };
  for (const SingleCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(translateJetSql(QString::fromUtf8(c.sql)).singleTable, c.single);
  }
}

TEST(JetSqlTranslation, GivesTheKeysetPartsOfSingleTableSelects) {
  const auto t = translateJetSql(QStringLiteral("SELECT * FROM [名簿] AS [n] WHERE [n].[年齢] >= 20 ORDER BY [氏名] DESC"));
  ASSERT_TRUE(t.singleTable);
  EXPECT_EQ(t.baseTable, QStringLiteral("名簿"));
  // baseTable is the bare name, while fromSql keeps the alias, so whereSql and orderBySql can
  // refer to it.
  EXPECT_EQ(t.fromSql, QStringLiteral("\"名簿\" AS \"n\""));
  EXPECT_EQ(t.whereSql, QStringLiteral("(\"n\".\"年齢\" >= 20)"));
  // Each ORDER BY term is passed through jet_sortkey and keeps its direction. limitSql stays empty
  // because there is no TOP.
  EXPECT_EQ(t.orderBySql, QStringLiteral("jet_sortkey(\"氏名\") DESC"));
  EXPECT_TRUE(t.limitSql.isEmpty());
}

TEST(JetSqlTranslation, QuotesEveryNameAndText) {
  // sqliteName doubles each embedded double quote, and sqliteText doubles each embedded single
  // quote.
  EXPECT_EQ(qy::sqliteName(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
  EXPECT_EQ(qy::sqliteText(QStringLiteral("it's")), QStringLiteral("'it''s'"));
  const auto t = translateJetSql(QStringLiteral("SELECT [x\"y] FROM [t'; --] WHERE [a] = \"q'\"\"\""));
  // The Jet string "q'""" holds q'" because "" stands for one quote. It becomes 'q''"'. The name
  // t'; -- stays inside its quoted identifier. Comparing a column with text adds COLLATE
  // jet_nocase.
  EXPECT_EQ(t.sql, QStringLiteral("SELECT \"x\"\"y\" FROM \"t'; --\" WHERE (\"a\" COLLATE jet_nocase = 'q''\"')"));
}

struct ErrorCase {
  const char* sql;
  int number;
  const char* place;  // text the description must contain
};

// The place text holds a 1-based character position, the offending token, an end-of-statement
// marker, or the surrounding expression. For example, in the first case the second '=' sits at
// index 32 counting from zero, so the message says 33.
TEST(JetSqlTranslation, SyntaxErrorsNameTheirPlace) {
  const ErrorCase cases[] = {
      {"SELECT [a] FROM [t] WHERE [a] = = 1", 3075, "33 文字目の '='"},
      {"SELECT [a] FROM [t] WHERE ([a] = 1", 3075, "(文の終わり)"},
      {"SELECT [a] FROM [t] WHERE [a] = 1 And", 3075, "[a] = 1 And"},
      {"SELECT [a] FROM WHERE [a] = 1", 3131, "17 文字目の 'WHERE'"},
      {"SELECT * FROM [t] INNER JOIN [u]", 3131, "(文の終わり)"},
      {"SELECT * FROM [t] LEFT [u] ON 1 = 1", 3131, "'[u]'"},
      {"INSERT INTO [t] ([a] VALUES (1)", 3134, "'VALUES'"},
      {"INSERT [t] VALUES (1)", 3134, "8 文字目の '[t]'"},
      {"UPDATE [t] [a] = 1", 3144, "'[a]'"},
      {"UPDATE [t] SET [a] 1", 3144, "'1'"},
      {"SELECT [a] FROM [t] ORDER [a]", 3141, "'[a]'"},
      {"SELECT TOP x * FROM [t]", 3141, "'x'"},
      {"SELECT *", 3141, "(文の終わり)"},
      {"SELECT TOP 2.5 * FROM [t]", 3141, "12 文字目の '2.5'"},
      {"SELECT t.* x FROM t", 3141, "12 文字目の 'x'"},
      {"SELECT 1 FROM [t] WHERE 1 = 1 )", 3142, "31 文字目の ')'"},
      {"PROCEDURE x", 3129, "'PROCEDURE'"},
      {"", 3129, "(文の終わり)"},
      {"SELECT 'open", 3075, "8 文字目"},
      {"SELECT [open", 3075, "8 文字目"},
      {"SELECT #2024/02/30#", 3075, "#2024/02/30#"},
      {"SELECT Foo([a]) FROM [t]", 3085, "'Foo'"},
      {"SELECT Mid() FROM [t]", 3075, "'Mid'"},
      {"SELECT Sum(*) FROM [t]", 3075, "'Sum'"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      translateJetSql(QString::fromUtf8(c.sql));
      // ADD_FAILURE rather than FAIL lets the loop go on to the remaining cases. An exception
      // other than EngineError is not caught here and ends the test.
      ADD_FAILURE() << "no error";
    } catch (const qy::EngineError& e) {
      // Streaming the description shows the full message when either the number or the place does
      // not match.
      EXPECT_EQ(e.number(), c.number) << e.description().toStdString();
      EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.place))) << e.description().toStdString();
    }
  }
}

// Only select items with neither a plain column nor an alias get a generated name, numbered from
// Expr1000 in list order. Here [a] + 1 gets Expr1000, Count(*) keeps n, Len([b]) gets Expr1001,
// and no Expr1002 is made.
TEST(JetSqlTranslation, NamesUnnamedExpressionsAsJetDoes) {
  const auto t = translateJetSql(QStringLiteral("SELECT [a], [a] + 1, Count(*) AS [n], Len([b]) FROM [t] GROUP BY [a], [b]"));
  EXPECT_TRUE(t.sql.contains(QStringLiteral("AS \"Expr1000\"")));
  EXPECT_TRUE(t.sql.contains(QStringLiteral("AS \"n\"")));
  EXPECT_TRUE(t.sql.contains(QStringLiteral("AS \"Expr1001\"")));
  EXPECT_FALSE(t.sql.contains(QStringLiteral("Expr1002")));
}

TEST(JetSqlTranslation, EveryFunctionOfTheTableIsRegistered) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  qy::registerJetFunctions(db);
  sqlite3_stmt* st = nullptr;
  // The query is prepared once and rebound for each name. It counts rows because one name can be
  // listed more than once.
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM pragma_function_list WHERE name = ?", -1, &st, nullptr), SQLITE_OK);
  for (const QString& name : qy::jetFunctionNames()) {
    // Names are looked up in upper case, and every listed name must resolve.
    const qy::JetFunctionInfo* f = qy::findJetFunction(name.toUpper());
    ASSERT_NE(f, nullptr) << name.toStdString();
    // Entries of any other kind are skipped.
    if (f->kind != qy::JetFunctionKind::Plain && f->kind != qy::JetFunctionKind::Aggregate) continue;
    // SQLITE_STATIC makes SQLite use the f->sqlite pointer without copying it, so that string must
    // outlive the step.
    sqlite3_bind_text(st, 1, f->sqlite, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_GT(sqlite3_column_int(st, 0), 0) << name.toStdString() << " -> " << f->sqlite;
    // Resetting returns the statement to its start so the next name can be bound and stepped.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}

}  // namespace
