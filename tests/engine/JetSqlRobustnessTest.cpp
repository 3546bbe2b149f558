// Robustness of the translation: every cut-off statement either translates
// or fails with an EngineError, and names and texts of any content (random,
// with quotes, brackets, semicolons and dashes) come back unchanged through
// a translated statement that SQLite, or the test program's PostgreSQL
// server, runs as one statement.
#include "engine/EngineError.h"
#include "engine/JetFunctions.h"
#include "engine/JetSql.h"
#include "engine/JetSqlServer.h"
#include "engine/server/ServerConnection.h"
#include "support/PgCluster.h"

#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <random>

namespace {

// These statements together use most of the Jet syntax the translation handles: bracketed names,
// TOP PERCENT, joins in parentheses, In with a subquery, UNION ALL, a connect-string source, date
// literals, IIf, Like, DateAdd, doubled quotes, integer division, Mod, ^ and &H numbers.
const char* const kStatements[] = {
    "SELECT DISTINCT [区分] AS [選択肢] FROM [住所録] WHERE Not [区分] Is Null ORDER BY [区分];",
    "SELECT TOP 10 PERCENT  * FROM [t]\n ORDER BY [a] DESC",
    "SELECT a.x, b.* FROM (a INNER JOIN b ON a.k = b.k) LEFT JOIN c ON c.k = b.k WHERE a.x In (1, 2)",
    "SELECT [f] FROM [t] WHERE [f] In (SELECT [f] FROM [t] As Tmp GROUP BY [f] HAVING Count(*)>1) UNION ALL SELECT 1",
    "INSERT INTO [t] ([a],[b]) SELECT [x],[y]FROM [Text;HDR=Yes;DATABASE=/d;].[n#csv]",
    "UPDATE [t] SET [a] = IIf([b] Like \"*x*\", #2024/1/2#, DateAdd('d', 1, [c])), [d] = 'it''s' WHERE Not [e]",
    "DELETE t.* FROM t WHERE Exists (SELECT * FROM u WHERE u.k = t.k) Or -[a] ^ 2 Mod 3 \\ 1 <> &H1F",
};

// Every prefix of each statement is tried, from the empty text to the whole statement.
TEST(JetSqlRobustness, CutOffStatementsFailCleanly) {
  sqlite3* db = nullptr;
  // The in-memory database has no tables, so a table or column that a statement names can only
  // fail as "no such"; the Jet functions are registered so that calls to them prepare.
  sqlite3_open(":memory:", &db);
  qy::registerJetFunctions(db);
  for (const char* text : kStatements) {
    const QString full = QString::fromUtf8(text);
    for (qsizetype cut = 0; cut <= full.size(); ++cut) {
      const QString sql = full.left(cut);
      SCOPED_TRACE(sql.toStdString());
      try {
        const qy::JetTranslation t = qy::translateJetSql(sql);
        // What translates is one statement SQLite can parse (tables aside).
        const QByteArray utf8 = t.sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        // A prepare may fail only for a missing object; any other error means the translation
        // wrote SQL that SQLite cannot parse. When it succeeds, the tail must be blank, so the
        // text was exactly one statement.
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st, &tail) != SQLITE_OK) {
          const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
          EXPECT_TRUE(msg.startsWith(QLatin1String("no such"))) << msg.toStdString() << "\n" << t.sql.toStdString();
        } else {
          EXPECT_EQ(QByteArray(tail).trimmed(), QByteArray());
        }
        // sqlite3_finalize accepts the null statement that a failed prepare leaves.
        sqlite3_finalize(st);
      } catch (const qy::EngineError& e) {
        // A refusal must carry an engine number from 3000 up and a description that is not empty.
        EXPECT_GE(e.number(), 3000) << e.description().toStdString();
        EXPECT_FALSE(e.description().isEmpty());
      }
    }
  }
  sqlite3_close(db);
}

// Draws 1 to 12 characters from the alphabet, which holds Jet and SQL quote, bracket, comment and
// wildcard characters plus kana, kanji, full-width space, tab and newline. For names the
// characters tested for are skipped, and a name that trims to nothing gets an "x" in front, e.g.
// "\t " becomes "x\t ".
QString randomText(std::mt19937& rng, bool forName) {
  static const QString alphabet = QStringLiteral("ab'\"[;-*/ #()&,.!?|\\%_$あア漢ｱ　\t\n");
  QString s;
  const int n = 1 + int(rng() % 12);
  while (s.size() < n) {
    const QChar c = alphabet[qsizetype(rng() % alphabet.size())];
    if (forName && (c == u']' || c == u'!' || c == u'.')) continue;
    s += c;
  }
  if (forName) s = s.trimmed().isEmpty() ? QStringLiteral("x") + s : s;
  return s;
}

// Writes s as a Jet text in double quotes with inner quotes doubled, e.g. a"b becomes "a""b".
QString jetText(const QString& s) {
  QString q = s;
  q.replace(u'"', QStringLiteral("\"\""));
  return u'"' + q + u'"';
}

// Writes a record with the value and another one into the table through
// `run` (translated Jet statements, each giving its rows' first column),
// then finds the value by it and counts the two.
void roundTrip(const QString& table, const QString& column, const QString& value,
               const std::function<QStringList(const QString&)>& run) {
  // Names are given in brackets as Jet writes them, so the translation alone must quote them for
  // the target.
  const QString t = u'[' + table + u']', c = u'[' + column + u']';
  // A second record with n = 2 follows the value. The lookup must return exactly the value, and
  // the count must be 2, which fails if a statement was split or cut so that a record was lost or
  // a row was added.
  run(QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (") + c + QStringLiteral(", [n]) VALUES (") + jetText(value) + QStringLiteral(", 1)"));
  run(QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (") + c + QStringLiteral(", [n]) VALUES ('other', 2)"));
  EXPECT_EQ(run(QStringLiteral("SELECT ") + c + QStringLiteral(" FROM ") + t + QStringLiteral(" WHERE ") + c +
                QStringLiteral(" = ") + jetText(value)),
            QStringList{value});
  EXPECT_EQ(run(QStringLiteral("SELECT Count(*) FROM ") + t), QStringList{QStringLiteral("2")});
}

TEST(JetSqlRobustness, NamesAndTextsOfAnyContentKeepTheStatementShape) {
  // A fixed seed makes a failing round repeat with the same texts.
  std::mt19937 rng(20240102);
  for (int round = 0; round < 300; ++round) {
    const QString table = randomText(rng, true), column = randomText(rng, true), value = randomText(rng, false);
    SCOPED_TRACE(QString(table + u'|' + column + u'|' + value).toStdString());
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    qy::registerJetFunctions(db);
    // The table is created with sqliteName, so its names are the ones the translated statements
    // must reach.
    const QByteArray create = (QStringLiteral("CREATE TABLE ") + qy::sqliteName(table) + u'(' + qy::sqliteName(column) +
                               QStringLiteral(" TEXT, n INTEGER)")).toUtf8();
    ASSERT_EQ(sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Each statement is translated, must prepare as one statement with a blank tail, and gives its
    // first column as texts; the st check keeps a failed prepare from being stepped.
    const auto run = [&](const QString& jet) {
      const QByteArray sql = qy::translateJetSql(jet).sql.toUtf8();
      sqlite3_stmt* st = nullptr;
      const char* tail = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, &tail), SQLITE_OK) << sql.constData();
      EXPECT_EQ(QByteArray(tail ? tail : "").trimmed(), QByteArray());
      QStringList rows;
      while (st && sqlite3_step(st) == SQLITE_ROW)
        rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      sqlite3_finalize(st);
      return rows;
    };
    roundTrip(table, column, value, run);
    sqlite3_close(db);
  }
}

// The same on the server, with standard_conforming_strings either way: the
// translated statements find the one record by its text, by Like with the
// text as the pattern's literal start, and count both.
TEST(JetSqlRobustness, NamesAndTextsOfAnyContentKeepTheServersStatementShape) {
  // Without the test cluster the test is skipped with the cluster's reason.
  auto& cluster = qy::test::PgCluster::shared();
  if (!cluster.ok()) GTEST_SKIP() << "no PostgreSQL server: " << cluster.problem().toStdString();
  qy::ServerConnection server(cluster.socketAddress(), QString::fromLatin1(qy::test::PgCluster::kPassword));
  // The session is prepared before any translated statement runs, since those statements call the
  // session's pg_temp functions.
  qy::prepareJetServerSession(server);
  std::mt19937 rng(20241214);
  for (int round = 0; round < 100; ++round) {
    const QString table = randomText(rng, true), column = randomText(rng, true), value = randomText(rng, false);
    SCOPED_TRACE(QString(table + u'|' + column + u'|' + value).toStdString());
    // Even rounds run with standard_conforming_strings on and odd rounds with it off, so
    // backslashes in values are tested under both settings.
    server.execute(round % 2 ? QStringLiteral("SET standard_conforming_strings = off")
                             : QStringLiteral("SET standard_conforming_strings = on"));
    // A temporary table, named through serverName, lives only in this session.
    server.execute(QStringLiteral("CREATE TEMPORARY TABLE ") + qy::serverName(table) + u'(' + qy::serverName(column) +
                   QStringLiteral(" text, n integer)"));
    const auto run = [&](const QString& jet) {
      const qy::ServerResult r = server.execute(qy::translateJetSql(jet, qy::JetDialect::Server).sql);
      QStringList rows;
      for (int i = 0; i < r.rowCount(); ++i) rows << r.text(i, 0);
      return rows;
    };
    roundTrip(table, column, value, run);
    const QString t = u'[' + table + u']', c = u'[' + column + u']';
    // The value's Jet wildcards (* ? # [) are taken out of the pattern.
    QString literal = value;
    // Everything from the first Jet wildcard character to the end is cut off, so the pattern is a
    // literal start plus "*": value "a#b" gives the pattern "a*", which must still find "a#b".
    literal.remove(QRegularExpression(QStringLiteral("[*?#\\[].*$"), QRegularExpression::DotMatchesEverythingOption));
    EXPECT_TRUE(run(QStringLiteral("SELECT ") + c + QStringLiteral(" FROM ") + t + QStringLiteral(" WHERE ") + c +
                    QStringLiteral(" Like ") + jetText(literal + u'*'))
                    .contains(value));
    // The table is dropped so that a later round can use the same random name.
    server.execute(QStringLiteral("DROP TABLE ") + qy::serverName(table));
  }
}

}  // namespace
