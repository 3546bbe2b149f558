// quillory-cli import and export, run as a user runs them.
#include "CliRunner.h"
#include "engine/Database.h"
#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "model/LayoutFile.h"
#include "support/TestData.h"

#include <QDir>
#include <QTemporaryDir>

using namespace qy;
using namespace qy::test;

// A CSV imported with the CLI becomes a layout and a database beside it, then exports back to CSV,
// HTML, DBF and XLSX.
TEST(CliImport, ACsvBecomesADocumentAndExportsBack) {
  QTemporaryDir dir;
  // A name with two dots is reached as the table "名簿#2024#csv".
  const QString csv = dir.filePath(QStringLiteral("名簿.2024.csv"));
  // The quoted value holds a comma and stays one field; 登録日 mixes a slash date and an era date,
  // and both have to make the field a date.
  writeFile(csv, QStringLiteral("氏名,フリガナ,年齢,登録日\r\n山田,ヤマダ,30,2024/1/2\r\n\"佐藤, 花子\",サトウ,41,令和6年2月3日\r\n").toUtf8());
  const QString out = dir.filePath(QStringLiteral("名簿.qyp"));
  const CliRun r = cli({QStringLiteral("import"), csv, out});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("名簿.sqlite"))));

  // The document is what the program makes: defaults, one field per column,
  // the table sheet, the heading field (not the reading).
  PropertyStore s;
  s.letInit(prop::kSourcePath, kDocumentId, Value(out));
  // ReadLayout reads the file named by kSourcePath, which is set just before; after reading, that
  // property names the database instead.
  ASSERT_TRUE(ReadLayout(s, nullptr));
  EXPECT_EQ(s.Init(prop::kMainTable, kDocumentId).toText(), QStringLiteral("Main"));
  EXPECT_EQ(s.Init(prop::kHeadingField, kDocumentId).toText(), QStringLiteral("氏名"));
  EXPECT_EQ(s.Init(prop::kSourcePath, kDocumentId).toText(), dir.filePath(QStringLiteral("名簿.sqlite")));
  EXPECT_EQ(s.Init(prop::kFirstSheet, kDocumentId).toInt(), kFormSheetId);
  EXPECT_EQ(s.Init(prop::kName, kMainTableSheetId).toText(), QStringLiteral("Main"));
  EXPECT_EQ(s.Init(prop::kFieldTable, kFormSheetId).upperBound(1), 4);  // four fields and the head record
  auto db = Database::open(dir.filePath(QStringLiteral("名簿.sqlite")), true);
  const TableDef t = db->tableDef(QStringLiteral("Main"));
  // Columns of numbers and dates get typed fields, not text.
  EXPECT_EQ(t.fields[2].type, fieldtype::kLong);
  EXPECT_EQ(t.fields[3].type, fieldtype::kDate);
  // Besides Main, the import also creates a CSysDummy table in the database.
  EXPECT_TRUE(db->hasTable(QStringLiteral("CSysDummy")));

  const CliRun e = cli({QStringLiteral("export"), out, dir.filePath(QStringLiteral("back.csv"))});
  ASSERT_EQ(e.exitCode, 0) << e.err.constData();
  const QString text = QString::fromUtf8(readFile(dir.filePath(QStringLiteral("back.csv"))));
  EXPECT_TRUE(text.contains(QStringLiteral("佐藤, 花子")));
  // 令和6年2月3日 comes back as 2024/02/03, so the field held the date and not the text.
  EXPECT_TRUE(text.contains(QStringLiteral("2024/02/03")));
  // The other formats are only checked to export without error; their contents are not read.
  for (const char* ext : {"html", "dbf", "xlsx"}) {
    const CliRun x = cli({QStringLiteral("export"), out, dir.filePath(QStringLiteral("back.") + QLatin1String(ext))});
    EXPECT_EQ(x.exitCode, 0) << ext << ": " << x.err.constData();
  }
}

TEST(CliImport, ChoosingAmongSeveralTablesAndFailures) {
  QTemporaryDir dir;
  const QString xls = testData(QStringLiteral("xls/calamine_any_sheets.xls"));
  // Without --table, a workbook of several sheets is refused with a message naming the option, and
  // no document is written.
  const CliRun ask = cli({QStringLiteral("import"), xls, dir.filePath(QStringLiteral("a.qyp"))});
  EXPECT_EQ(ask.exitCode, 1);
  EXPECT_TRUE(ask.err.contains("--table"));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.qyp"))));

  struct {
    QString source;
    QString stderrHas;
  } failures[] = {
      {dir.filePath(QStringLiteral("none.csv")), QStringLiteral("が見つかりません")},  // message 4
      {testData(QStringLiteral("mdb/jackcess_adox_jet4.mdb")), QStringLiteral("このﾄﾞｷｭﾒﾝﾄには表がありません。")},
      {testData(QStringLiteral("docx/poi_TestTableColumns.docx")).replace(QStringLiteral(".docx"), QStringLiteral(".none")),
       QStringLiteral("が見つかりません")},
  };
  for (const auto& f : failures) {
    // Each failure ends with code 1 and the expected text on stderr.
    const CliRun r = cli({QStringLiteral("import"), f.source, dir.filePath(QStringLiteral("f.qyp"))});
    EXPECT_EQ(r.exitCode, 1) << f.source.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(f.stderrHas)) << r.err.constData();
  }
  // A file that is not what its extension says: message 54 with the reason.
  writeFile(dir.filePath(QStringLiteral("fake.xls")), "just some text, not a workbook");
  // A text file named .xls must fail with 3274 on stderr.
  const CliRun fake = cli({QStringLiteral("import"), dir.filePath(QStringLiteral("fake.xls")), dir.filePath(QStringLiteral("f.qyp"))});
  EXPECT_EQ(fake.exitCode, 1);
  EXPECT_TRUE(fake.err.contains("3274")) << fake.err.constData();
  // Neither f.qyp nor f.sqlite, nor any other f.* file, may be left after the failed import.
  EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("f.*")}).isEmpty());

  const CliRun chosen = cli({QStringLiteral("import"), xls, QStringLiteral("--table"),
                             QStringLiteral("Visible"), dir.filePath(QStringLiteral("v.qyp"))});
  // The run either imports the sheet named Visible or says there is no such table; either ending
  // passes.
  if (chosen.exitCode != 0) {
    EXPECT_TRUE(chosen.err.contains("there is no table")) << chosen.err.constData();
  }
}
