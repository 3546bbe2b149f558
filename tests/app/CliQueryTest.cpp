// quillory-cli query: the records of a query sheet, printed as find prints
// records, in the sheet's sort when one is in force.
#include "CliRunner.h"
#include "engine/Database.h"
#include "model/LayoutFile.h"
#include "model/SheetSort.h"
#include "support/SampleDocument.h"

#include <QTemporaryDir>

using namespace qy;
using namespace qy::test;

namespace {

class CliQuery : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString layout;

  // The sample document's query sheet "Sheet1" (氏名 Like "山*") over three
  // people, two of them 山.
  void SetUp() override {
    auto d = Database::create(dir.filePath(QStringLiteral("住所録.sqlite")));
    FieldDef name;
    name.name = QStringLiteral("氏名");
    name.size = 20;
    FieldDef born;
    born.name = QStringLiteral("誕生日");
    born.type = fieldtype::kDate;
    FieldDef photo;
    photo.name = QStringLiteral("写真");
    photo.type = fieldtype::kLongBinary;
    d->createTable(TableDef{QStringLiteral("Main"), 0, {}, {}, {name, born, photo}, {}});
    d->execute(QStringLiteral("INSERT INTO [Main] ([氏名], [誕生日]) VALUES (\"山田\", #1990/01/01#)"));
    d->execute(QStringLiteral("INSERT INTO [Main] ([氏名], [誕生日]) VALUES (\"川口\", #1995/01/01#)"));
    d->execute(QStringLiteral("INSERT INTO [Main] ([氏名], [誕生日]) VALUES (\"山本\", #2000/01/01#)"));
    d->createQuery(QStringLiteral("Sheet1"), QStringLiteral("SELECT * FROM [Main] WHERE [氏名] Like \"山*\""));
    d->close();
    write(false);
  }

  void write(bool sorted) {
    MemorySheetTabs tabs;
    DocumentModel doc(tabs);
    fillSampleDocument(doc);
    layout = dir.filePath(QStringLiteral("住所録.qyp"));
    doc.store().letInit(prop::kLayoutPath, kDocumentId, Value(layout));
    // The sample's query sheet is the first after the card sheet.
    for (int id : doc.sheetList())
      if (doc.kindOf(id) == sheetkind::kQuery) doc.store().letInit(prop::kSortInForce, id, Value::boolean(sorted));
    ASSERT_TRUE(WriteLayout(doc.store(), nullptr));
  }
};

}  // namespace

TEST_F(CliQuery, PrintsTheSheetsRecordsInItsOrder) {
  CliRun r = cli({QStringLiteral("query"), layout, QStringLiteral("Sheet1"), QStringLiteral("--field"), QStringLiteral("氏名")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral("record\t氏名\n1\t山田\n2\t山本\n"));
  // Names compare without regard to case, as the database's do.
  r = cli({QStringLiteral("query"), layout, QStringLiteral("sheet1"), QStringLiteral("--field"), QStringLiteral("氏名")});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();

  // The sheet's sort (誕生日 descending) in force.
  write(true);
  r = cli({QStringLiteral("query"), layout, QStringLiteral("Sheet1"), QStringLiteral("--field"), QStringLiteral("氏名")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral("record\t氏名\n1\t山本\n2\t山田\n"));
}

TEST_F(CliQuery, ANameNoQuerySheetHasIsANumberedError) {
  // The main table and a deleted sheet are no query sheets either.
  for (const QString& name : {QStringLiteral("無い"), QStringLiteral("Main"), QStringLiteral("Sheet2")}) {
    const CliRun r = cli({QStringLiteral("query"), layout, name});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(QString::fromUtf8(r.err),
              QStringLiteral("quillory-cli: 入力テーブルまたはクエリ '%1' が見つかりません。3078\n").arg(name));
  }
  EXPECT_EQ(cli({QStringLiteral("query"), layout}).exitCode, 2);
  EXPECT_EQ(cli({QStringLiteral("query"), layout, QStringLiteral("Sheet1"), QStringLiteral("--whole")}).exitCode, 2);
}
