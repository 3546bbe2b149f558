#include "model/FileFilters.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace qy;

TEST(FileFilters, PairsOfTextAndPattern) {
  for (const QString& filter : {openDialogFilter(), insertDataFilter(), saveAsDialogFilter()}) {
    const QStringList parts = filter.split(u'|');
    ASSERT_EQ(parts.size() % 2, 0);
    for (qsizetype i = 1; i < parts.size(); i += 2) EXPECT_TRUE(parts[i].startsWith(u'*')) << parts[i].toStdString();
  }
  const QStringList open = openDialogFilter().split(u'|');
  EXPECT_EQ(open[0], QStringLiteral("Quillory (*.qyp)"));
  EXPECT_EQ(open[2], QStringLiteral("SQLite ﾃﾞｰﾀﾍﾞｰｽ (*.sqlite)"));
  EXPECT_EQ(open[6], QStringLiteral("すべてのﾌｧｲﾙ "));
  EXPECT_TRUE(open[5].contains(QStringLiteral("*.xlsx")) && open[5].contains(QStringLiteral("*.accdb")));
  EXPECT_EQ(open.size(), 24);
  const QStringList insert = insertDataFilter().split(u'|');
  EXPECT_EQ(insert[0], QStringLiteral("SQLite ﾃﾞｰﾀﾍﾞｰｽ (*.sqlite)"));
  EXPECT_EQ(insert[3], QStringLiteral("*.mdb;*.accdb"));
  EXPECT_EQ(insert[16], QStringLiteral("すべてのﾃﾞｰﾀﾍﾞｰｽ"));
  EXPECT_TRUE(insert[17].contains(QStringLiteral("*.xlsx")) && insert[17].contains(QStringLiteral("*.docx")));
  EXPECT_EQ(insert.size(), 20);
  EXPECT_EQ(saveAsDialogFilter(),
            QStringLiteral("Quillory (*.qyp)|*.qyp|SQLite ﾃﾞｰﾀﾍﾞｰｽ (*.sqlite)|*.sqlite|CSVﾃｷｽﾄ ﾌｧｲﾙ (*.csv)|*.csv|"
                           "HTML ﾄﾞｷｭﾒﾝﾄ (*.html;*.htm)|*.htm;*.html|dBASE (*.dbf)|*.dbf|"
                           "Microsoft Excel (*.xlsx)|*.xlsx|すべてのﾌｧｲﾙ |*.*"));
}
