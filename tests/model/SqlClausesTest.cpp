#include "model/SqlClauses.h"

#include <gtest/gtest.h>

using namespace qy;

TEST(SqlClauses, SplitsAtTopLevelKeywordsOnly) {
  const SqlClauses c = splitSqlClauses(QStringLiteral(
      "SELECT [Order by], (SELECT 1 FROM x WHERE y) FROM [Main] WHERE [名前] Like \"*FROM*\" And #2024/1/1# < "
      "[日付] GROUP BY [a] HAVING Count(*) > 1 ORDER BY [名前] DESC;"));
  EXPECT_EQ(c.select, QStringLiteral("[Order by], (SELECT 1 FROM x WHERE y)"));
  EXPECT_EQ(c.from, QStringLiteral("[Main]"));
  EXPECT_EQ(c.where, QStringLiteral("[名前] Like \"*FROM*\" And #2024/1/1# < [日付]"));
  EXPECT_EQ(c.groupBy, QStringLiteral("[a]"));
  EXPECT_EQ(c.having, QStringLiteral("Count(*) > 1"));
  EXPECT_EQ(c.orderBy, QStringLiteral("[名前] DESC"));
}

TEST(SqlClauses, OrderByIsReplacedAddedOrRemoved) {
  const QString base = QStringLiteral("SELECT * FROM [Main] WHERE [a]=1");
  EXPECT_EQ(replaceOrderBy(base, QStringLiteral("[b] DESC")),
            QStringLiteral("SELECT * FROM [Main] WHERE [a]=1 ORDER BY [b] DESC"));
  EXPECT_EQ(replaceOrderBy(base + QStringLiteral(" ORDER BY [c];"), QStringLiteral("[b]")),
            QStringLiteral("SELECT * FROM [Main] WHERE [a]=1 ORDER BY [b]"));
  EXPECT_EQ(replaceOrderBy(base + QStringLiteral(" ORDER BY [c]"), QString()), base);
}

TEST(SqlClauses, RenamesOnlyAfterFrom) {
  EXPECT_EQ(renameInFromPart(QStringLiteral("SELECT [Main].[x] FROM [Main] WHERE [Main].[x] > 1"), QStringLiteral("Main"),
                             QStringLiteral("住所")),
            QStringLiteral("SELECT [Main].[x] FROM [住所] WHERE [Main].[x] > 1"));
  EXPECT_EQ(renameInFromPart(QStringLiteral("SELECT 1"), QStringLiteral("a"), QStringLiteral("b")),
            QStringLiteral("SELECT 1"));
}

TEST(SqlClauses, WhereInsideNamesQuotesAndSubqueriesIsNoClause) {
  // What the query wizard takes as the current sheet's condition.
  const struct {
    const char* sql;
    const char* where;
  } cases[] = {
      {"SELECT * FROM [Main]\nWHERE [a] = 1\nORDER BY [b]\n", "[a] = 1"},
      {"SELECT * FROM [WHERE x] ORDER BY [a]", ""},
      {"SELECT * FROM [Main] WHERE [where] = \" WHERE \" And [b] = ' where '", "[where] = \" WHERE \" And [b] = ' where '"},
      {"SELECT * FROM [Main] WHERE [a] In (SELECT [a] FROM [T] WHERE [c] = 2 ORDER BY [a])",
       "[a] In (SELECT [a] FROM [T] WHERE [c] = 2 ORDER BY [a])"},
      {"SELECT TOP 10 PERCENT  * FROM [Main]\nWHERE [a] = 1 ORDER BY [b] ASC\n", "[a] = 1"},
      {"SELECT * FROM [Main] SOMEWHERE", ""},
      {"select * from [Main] where [a] = #2024/1/1# order by [a]", "[a] = #2024/1/1#"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(splitSqlClauses(QString::fromUtf8(c.sql)).where, QString::fromUtf8(c.where)) << c.sql;
}
