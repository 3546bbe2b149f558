// quillory-cli's database commands on a database the engine made.
#include "CliRunner.h"
#include "engine/Database.h"
#include "engine/Recordset.h"
#include "model/LayoutFile.h"
#include "support/SampleDocument.h"

#include <QTemporaryDir>

using namespace qy;
using namespace qy::test;

namespace {

class CliDatabase : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString db;

  void SetUp() override {
    db = dir.filePath(QStringLiteral("住所録.sqlite"));
    auto d = Database::create(db);
    FieldDef name;
    name.name = QStringLiteral("氏名");
    name.size = 20;
    name.required = true;
    FieldDef age;
    age.name = QStringLiteral("年齢");
    age.type = fieldtype::kInteger;
    age.size = 2;
    age.validationRule = QStringLiteral(">=0");
    d->createTable(TableDef{QStringLiteral("Main"), 0, {}, {}, {name, age}, {}});
    FieldDef dummy;
    dummy.name = QStringLiteral("DUMMY");
    dummy.type = fieldtype::kByte;
    d->createTable(TableDef{QStringLiteral("CSysDummy"), kHiddenSystemTable, {}, {}, {dummy}, {}});
    d->execute(QStringLiteral("INSERT INTO [Main] VALUES (\"山田\", 30)"));
    d->execute(QStringLiteral("INSERT INTO [Main] VALUES (\"改行\r\nあり\", Null)"));
  }
};

}  // namespace

TEST_F(CliDatabase, QueriesActionsTablesAndFields) {
  const CliRun rows = cli({QStringLiteral("sql"), db, QStringLiteral("SELECT * FROM [Main] ORDER BY [年齢] DESC")});
  ASSERT_EQ(rows.exitCode, 0) << rows.err.constData();
  EXPECT_EQ(QString::fromUtf8(rows.out), QStringLiteral("氏名\t年齢\n山田\t30\n改行\\r\\nあり\t\n"));

  const CliRun action = cli({QStringLiteral("sql"), db, QStringLiteral("UPDATE [Main] SET [年齢] = 1 WHERE [年齢] Is Null")});
  EXPECT_EQ(action.exitCode, 0);
  EXPECT_EQ(action.out, "1\n");

  const CliRun tables = cli({QStringLiteral("tables"), db});
  EXPECT_EQ(QString::fromUtf8(tables.out), QStringLiteral("Main\nCSysDummy\t(hidden)\n"));

  const CliRun fields = cli({QStringLiteral("fields"), db, QStringLiteral("main")});
  EXPECT_EQ(QString::fromUtf8(fields.out),
            QStringLiteral("name\ttype\tsize\tattributes\trequired\tdefault\trule\n"
                           "氏名\tﾃｷｽﾄ型\t20\t34\tYes\t\t\n"
                           "年齢\t整数型\t2\t34\tNo\t\t>=0\n"));
}

TEST_F(CliDatabase, ALayoutFileUsesItsDatabase) {
  // The layout file records a path that no longer exists; its own folder has
  // the database under the layout file's name.
  MemorySheetTabs tabs;
  DocumentModel doc(tabs);
  test::fillSampleDocument(doc);
  doc.store().letInit(prop::kLayoutPath, kDocumentId, Value(dir.filePath(QStringLiteral("住所録.qyp"))));
  ASSERT_TRUE(WriteLayout(doc.store(), nullptr));
  const CliRun r = cli({QStringLiteral("sql"), dir.filePath(QStringLiteral("住所録.qyp")), QStringLiteral("SELECT Count(*) AS n FROM [Main]")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(r.out, "n\n2\n");
}

TEST_F(CliDatabase, ErrorsAreTheEnginesMessages) {
  struct {
    QStringList args;
    QString stderrHas;
  } cases[] = {
      {{QStringLiteral("sql"), db, QStringLiteral("SELECT * FROM [無い]")}, QStringLiteral("3078")},
      {{QStringLiteral("sql"), db, QStringLiteral("SELECT * FROM [Main] WHERE")}, QStringLiteral("3075")},
      {{QStringLiteral("sql"), dir.filePath(QStringLiteral("none.sqlite")), QStringLiteral("SELECT 1")}, QStringLiteral("3024")},
      {{QStringLiteral("fields"), db, QStringLiteral("無い")}, QStringLiteral("3265")},
      {{QStringLiteral("sql"), db, QStringLiteral("SELECT * INTO [Main] FROM [Main]")}, QStringLiteral("3010")},
  };
  for (const auto& c : cases) {
    const CliRun r = cli(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.stderrHas)) << r.err.constData();
  }
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.sqlite"))));  // nothing made by a failed open
}
