// A document's life without its window: new, open each kind, save along
// each route, save as, and what stays on disk.
#include "FakeUi.h"
#include "document/Document.h"
#include "document/WorkingCopy.h"
#include "engine/Recordset.h"
#include "model/PrivateFolder.h"
#include "support/MemorySettings.h"
#include "support/SampleDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qy;
using namespace qy::test;

namespace {

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const QString& name) const { return dir.filePath(name); }
  void writeCsv(const QString& name, const QByteArray& bytes) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static qint64 count(Database& db, const QString& table) {
    auto rs = db.openRecordset(table, Database::kSnapshot);
    if (!rs->isEOF()) rs->moveLast();
    return rs->recordCount();
  }
  static void addRecord(Document& d, const QString& field, const QString& text) {
    auto rs = d.database()->openRecordset(d.mainTable());
    rs->addNew();
    rs->setValue(field, Value(text));
    rs->update();
  }
  QTemporaryDir dir;
  FakeUi ui;
  MemorySettings settings;
  MemorySheetTabs tabs;
};

TEST_F(DocumentTest, BlankDocumentHasItsFieldsSheetsAndRecoveryRecord) {
  QString copy;
  {
    Document d(tabs, ui, &settings);
    ASSERT_TRUE(d.newBlank(3, 40));
    copy = d.workingCopy();
    EXPECT_TRUE(QFile::exists(copy));
    const TableDef t = d.database()->tableDef(QStringLiteral("Main"));
    ASSERT_EQ(t.fields.size(), 3u);
    EXPECT_EQ(t.fields[0].name, QStringLiteral("フィールド 1"));
    EXPECT_EQ(t.fields[2].size, 40);
    EXPECT_TRUE(d.database()->hasTable(QStringLiteral("CSysDummy")));
    EXPECT_EQ(d.store().Init(prop::kHeadingField, kDocumentId).toText(), QStringLiteral("フィールド 1"));
    EXPECT_EQ(tabs.count(Pane::Table), 1);
    EXPECT_EQ(tabs.count(Pane::Card), 1);
    EXPECT_EQ(recoveryRecords(settings).size(), 1u);
    EXPECT_EQ(d.saveRoute(), Document::SaveRoute::SaveAs);
    EXPECT_FALSE(d.changedSinceStamp());
    addRecord(d, QStringLiteral("フィールド 1"), QStringLiteral("あ"));
    EXPECT_TRUE(d.changedSinceStamp());
  }
  EXPECT_FALSE(QFile::exists(copy));
  EXPECT_TRUE(recoveryRecords(settings).empty());
}

TEST_F(DocumentTest, WorkingCopiesAndWhatSqliteKeepsBesideThemAreTheUsersAlone) {
  makeDatabase(path(QStringLiteral("蔵書.sqlite")), QStringLiteral("本"), {QStringLiteral("書名")},
               {QStringLiteral("坊っちゃん")});
  writeCsv(QStringLiteral("住所.csv"), "氏名\r\n山田\r\n");
  const auto modeOf = [](const QString& file) {
    struct stat st {};
    return ::lstat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  const struct {
    const char* name;
    std::function<bool(Document&)> make;
  } cases[] = {
      {"blank", [](Document& d) { return d.newBlank(2, 20); }},
      {"own database", [&](Document& d) { return d.open(path(QStringLiteral("蔵書.sqlite"))); }},
      {"own database, copied while shown",
       [&](Document& d) {
         d.setDeferWorkingCopy(true);
         return d.open(path(QStringLiteral("蔵書.sqlite"))) && d.completeWorkingCopy();
       }},
      {"imported", [&](Document& d) { return d.open(path(QStringLiteral("住所.csv"))); }},
  };
  const mode_t mask = ::umask(0);  // a file given no permissions of its own would show 0644 or 0666
  for (const auto& c : cases) {
    MemorySheetTabs t;
    MemorySettings s;
    Document d(t, ui, &s);
    ASSERT_TRUE(c.make(d)) << c.name;
    addRecord(d, d.database()->tableDef(d.mainTable()).fields[0].name, QStringLiteral("x"));
    const QString copy = d.workingCopy();
    EXPECT_EQ(QFileInfo(copy).absolutePath(), privateFolder()) << c.name;
    EXPECT_EQ(modeOf(privateFolder()), 0700u) << c.name;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      ASSERT_TRUE(QFile::exists(copy + QLatin1String(suffix))) << c.name << suffix;
      EXPECT_EQ(modeOf(copy + QLatin1String(suffix)), 0600u) << c.name << suffix;
    }
    // The recovery record names this very file.
    const auto records = recoveryRecords(s);
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_TRUE(isOwnWorkingCopy(records[0])) << c.name;
  }
  ::umask(mask);
}

TEST_F(DocumentTest, ImportedCsvSavesAsLayoutWithItsDatabaseBeside) {
  writeCsv(QStringLiteral("住所.csv"), "氏名,電話\r\n山田,03-1111\r\n佐藤,03-2222\r\n");
  const QByteArray original = [&] {
    QFile f(path(QStringLiteral("住所.csv")));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  {
    Document d(tabs, ui, &settings);
    ASSERT_TRUE(d.open(path(QStringLiteral("住所.csv"))));
    EXPECT_EQ(d.saveRoute(), Document::SaveRoute::SaveAs);  // never over the CSV file
    EXPECT_FALSE(d.save());
    addRecord(d, QStringLiteral("氏名"), QStringLiteral("鈴木"));
    ASSERT_TRUE(d.saveAs(path(QStringLiteral("住所録.qyp"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("住所録.sqlite"))));
    EXPECT_EQ(d.saveRoute(), Document::SaveRoute::WithLayout);
    EXPECT_FALSE(d.changedSinceStamp());
  }
  QFile csv(path(QStringLiteral("住所.csv")));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_EQ(csv.readAll(), original);

  MemorySheetTabs tabs2;
  Document again(tabs2, ui, &settings);
  ASSERT_TRUE(again.open(path(QStringLiteral("住所録.qyp"))));
  EXPECT_EQ(count(*again.database(), again.mainTable()), 3);
  EXPECT_EQ(tabs2.count(Pane::Table), 1);
  EXPECT_EQ(tabs2.captionAt(Pane::Table, 1), QStringLiteral("Main"));
  EXPECT_EQ(again.store().Init(prop::kHeadingField, kDocumentId).toText(), QStringLiteral("氏名"));
}

TEST_F(DocumentTest, OwnDatabaseSavesByCopyingBack) {
  makeDatabase(path(QStringLiteral("蔵書.sqlite")), QStringLiteral("本"), {QStringLiteral("書名")},
               {QStringLiteral("坊っちゃん")});
  Document d(tabs, ui, &settings);
  ASSERT_TRUE(d.open(path(QStringLiteral("蔵書.sqlite"))));
  EXPECT_EQ(d.mainTable(), QStringLiteral("本"));
  EXPECT_EQ(d.saveRoute(), Document::SaveRoute::CopyBack);
  addRecord(d, QStringLiteral("書名"), QStringLiteral("草枕"));
  ASSERT_TRUE(d.save());
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("蔵書.qyp"))));
  auto check = Database::open(path(QStringLiteral("蔵書.sqlite")), true);
  EXPECT_EQ(count(*check, QStringLiteral("本")), 2);
}

TEST_F(DocumentTest, SaveAsAnotherFormatExportsAndKeepsThePaths) {
  writeCsv(QStringLiteral("a.csv"), "名前\r\nx\r\ny\r\n");
  Document d(tabs, ui, &settings);
  ASSERT_TRUE(d.open(path(QStringLiteral("a.csv"))));
  ASSERT_TRUE(d.saveAs(path(QStringLiteral("b.html"))));
  EXPECT_TRUE(QFile::exists(path(QStringLiteral("b.html"))));
  EXPECT_EQ(d.store().Init(prop::kSourcePath, kDocumentId).toText(), path(QStringLiteral("a.csv")));
  EXPECT_EQ(d.saveRoute(), Document::SaveRoute::SaveAs);
}

TEST_F(DocumentTest, FailedSaveKeepsTheDocumentOnItsWorkingCopy) {
  writeCsv(QStringLiteral("a.csv"), "名前\r\nx\r\n");
  Document d(tabs, ui, &settings);
  ASSERT_TRUE(d.open(path(QStringLiteral("a.csv"))));
  addRecord(d, QStringLiteral("名前"), QStringLiteral("z"));
  ASSERT_FALSE(d.saveAs(path(QStringLiteral("no/such/folder/a.qyp"))));
  EXPECT_EQ(ui.lastMessage(), 7);
  EXPECT_TRUE(d.isOpen());
  EXPECT_TRUE(d.changedSinceStamp());
  EXPECT_EQ(d.saveRoute(), Document::SaveRoute::SaveAs);  // the failed name is not kept
  EXPECT_EQ(count(*d.database(), d.mainTable()), 2);
}

TEST_F(DocumentTest, FailedOpensLeaveNothingBehind) {
  const auto before = QDir(privateFolder()).entryList({QStringLiteral("QYW*")}).size();
  writeCsv(QStringLiteral("broken.qyp"), "not a layout");
  writeCsv(QStringLiteral("empty.html"), "<html><body>no tables</body></html>");
  for (const QString& name : {QStringLiteral("missing.csv"), QStringLiteral("broken.qyp"), QStringLiteral("empty.html")}) {
    MemorySheetTabs t;
    Document d(t, ui, &settings);
    EXPECT_FALSE(d.open(path(name))) << qPrintable(name);
    EXPECT_FALSE(d.isOpen());
  }
  EXPECT_EQ(QDir(privateFolder()).entryList({QStringLiteral("QYW*")}).size(), before);
  EXPECT_TRUE(recoveryRecords(settings).empty());
  ASSERT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(ui.messages[0].first, 4);
  EXPECT_EQ(ui.messages[1].first, 3);
  EXPECT_EQ(ui.messages[2].first, 29);
}

}  // namespace
