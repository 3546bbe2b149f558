// quillory-cli sort: the table sheet's sort written into a document, as the
// program's sort commands leave it.
#include "CliRunner.h"
#include "engine/Database.h"
#include "model/LayoutFile.h"
#include "model/SheetSort.h"
#include "support/SampleDocument.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

using namespace qy;
using namespace qy::test;

namespace {

// The fixture holds one record in Main plus the sample document, with the main table sheet's
// record number set to 5 so a test can see sort clear it.
class CliSort : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString layout, db;

  void SetUp() override {
    db = dir.filePath(QStringLiteral("住所録.sqlite"));
    auto d = Database::create(db);
    FieldDef name;
    name.name = QStringLiteral("氏名");
    name.size = 20;
    FieldDef note;
    note.name = QStringLiteral("メモ");
    note.type = fieldtype::kMemo;
    d->createTable(TableDef{QStringLiteral("Main"), 0, {}, {}, {name, note}, {}});
    // With no column list, the values go to 氏名 and メモ in the order the table defines them.
    d->execute(QStringLiteral("INSERT INTO [Main] VALUES (\"山田\", \"x\")"));
    d->close();
    MemorySheetTabs tabs;
    DocumentModel doc(tabs);
    fillSampleDocument(doc);
    layout = dir.filePath(QStringLiteral("住所録.qyp"));
    doc.store().letInit(prop::kLayoutPath, kDocumentId, Value(layout));
    doc.store().letInit(prop::kRecordNumber, kMainTableSheetId, Value::int32(5));
    ASSERT_TRUE(WriteLayout(doc.store(), nullptr));
  }

  // Reloads the layout from disk on each call, so the store shows what the last command wrote.
  PropertyStore read() const {
    PropertyStore s;
    const auto contents = LoadLayoutFile(layout, nullptr);
    EXPECT_TRUE(contents && s.replaceTable(contents->table));
    return s;
  }

  // SHA-256 of a file's bytes; an unreadable file hashes as empty.
  QByteArray digest(const QString& path) const {
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
  }
};

}  // namespace

TEST_F(CliSort, TheSortIsSavedInTheLayoutAndTheRecordsStay) {
  // The database's digest, to show that sort only rewrites the layout.
  const QByteArray records = digest(db);
  const CliRun r = cli({QStringLiteral("sort"), layout, QStringLiteral("氏名"), QStringLiteral("--desc")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(QString::fromUtf8(r.out), layout + QStringLiteral(": ORDER BY [氏名] DESC\n"));
  PropertyStore s = read();
  EXPECT_EQ(s.Init(prop::kSortOrder, kMainTableSheetId).toText(), QStringLiteral("[氏名] DESC"));
  EXPECT_TRUE(s.Init(prop::kSortInForce, kMainTableSheetId).toBool());
  EXPECT_EQ(sortEntriesOf(s.Init(prop::kSortFields, kMainTableSheetId)),
            (std::vector<SortEntry>{{QStringLiteral("氏名"), true}}));
  // It opens at the first record of the new order.
  EXPECT_TRUE(s.Init(prop::kRecordNumber, kMainTableSheetId).isEmpty());
  // The rest of the document is as it was.
  EXPECT_EQ(s.Init(prop::kSortOrder, 5).toText(), QStringLiteral("[誕生日] DESC"));
  EXPECT_EQ(s.Init(prop::kHeadingField, kDocumentId).toText(), QStringLiteral("氏名"));
  EXPECT_EQ(digest(db), records);

  // Without --desc the field sorts ascending, replacing the earlier descending order.
  const CliRun again = cli({QStringLiteral("sort"), layout, QStringLiteral("氏名")});
  ASSERT_EQ(again.exitCode, 0) << again.err.constData();
  EXPECT_EQ(read().Init(prop::kSortOrder, kMainTableSheetId).toText(), QStringLiteral("[氏名] ASC"));
}

TEST_F(CliSort, RefusalsLeaveTheDocumentAsItWas) {
  // Every refusal below must leave the layout's bytes as they were.
  const QByteArray before = digest(layout);
  // A file that is not a layout, used by the last case.
  writeFile(dir.filePath(QStringLiteral("壊れ.qyp")), "not a layout");
  struct {
    QStringList args;
    int exitCode;
    QString stderrHas;
  } cases[] = {
      {{layout, QStringLiteral("住所")}, 1, QStringLiteral("has no field \"住所\"")},
      {{layout, QStringLiteral("メモ")}, 1, QStringLiteral("cannot be sorted")},
      {{layout}, 2, QStringLiteral("sort takes")},
      {{layout, QStringLiteral("氏名"), QStringLiteral("余分")}, 2, QStringLiteral("sort takes")},
      {{db, QStringLiteral("氏名")}, 2, QStringLiteral("sort takes")},
      {{dir.filePath(QStringLiteral("壊れ.qyp")), QStringLiteral("氏名")}, 1, QStringLiteral("quillory-cli: ")},
  };
  for (const auto& c : cases) {
    const CliRun r = cli(QStringList{QStringLiteral("sort")} + c.args);
    // Wrong arguments, including a database given where the layout goes, print "sort takes" and
    // exit 2; the other refusals exit 1.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.stderrHas)) << r.err.constData();
    // No refusal prints anything on standard output.
    EXPECT_TRUE(r.out.isEmpty());
  }
  EXPECT_EQ(digest(layout), before);
}
