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
