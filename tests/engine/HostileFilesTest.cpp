// Hostile files through the drivers (the fixtures are in
// support/HostileFiles.h): each reads as a sound table or ends in a clean
// engine error, without crashing, hanging or taking gigabytes.
#include "DriverTestSupport.h"
#include "EngineFixture.h"
#include "engine/Database.h"
#include "engine/drivers/WordTable.h"
#include "support/HostileFiles.h"

#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace qy::test {
namespace {

int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EngineError& e) {
    EXPECT_FALSE(e.description().isEmpty());
    return e.number();
  }
  return 0;
}

QString excel(const QString& path) { return QStringLiteral("Excel 12.0;HDR=Yes;DATABASE=") + path + u';'; }

// Every row of a table, read the way an import reads it.
Table importRead(const QString& connect, const QString& table) {
  const ConnectString c = ConnectString::parse(connect);
  auto reader = driverFor(c).openTableToImport(c, table);
  Table t;
  t.columns = reader->columns();
  std::vector<Value> row;
  while (reader->next(row)) t.rows.push_back(row);
  if (const auto settled = reader->settledColumns()) t.columns = *settled;
  return t;
}

TEST(HostileFiles, WorkbooksThatInflateAreRefusedBeforeTheyTakeTheMachine) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QByteArray (*make)();
  } cases[] = {
      {"SharedStringsInflatingToGigabytes.xlsx", sharedStringsInflatingToGigabytes},
      {"SharedStringsUnderstatingTheirSize.xlsx", sharedStringsUnderstatingTheirSize},
      {"TooManySharedStrings.xlsx", tooManySharedStrings},
      {"SharedStringsOfTooMuchText.xlsx", sharedStringsOfTooMuchText},
      {"OneLongSharedStringInEveryCell.xlsx", oneLongSharedStringInEveryCell},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QLatin1String(c.name));
    writeFile(path, c.make());
    EXPECT_LT(QFileInfo(path).size(), 8 << 20);
    EXPECT_EQ(errorOf([&] { importRead(excel(path), QStringLiteral("S")); }), 3274);
  }
}

TEST(HostileFiles, ARefusedWorkbookLeavesNoFileOpen) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("WorkbookWithoutAWorkbookPart.xlsx"));
  writeFile(path, zipArchive({storedEntry("xl/worksheets/sheet1.xml", sheetPart(""))}));
  const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(); };
  const qsizetype before = openFiles();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(errorOf([&] { importRead(excel(path), QStringLiteral("S")); }), 3274);
  EXPECT_EQ(openFiles(), before);
}

TEST(HostileFiles, EmptyFirstSharedStringReadsAsAnEmptyCell) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("EmptyFirstSharedString.xlsx"));
  writeFile(path, emptyFirstSharedString());
  for (const Table& t : {readTable(excel(path), QStringLiteral("S")), importRead(excel(path), QStringLiteral("S"))}) {
    ASSERT_EQ(t.columns.size(), 1u);
    EXPECT_EQ(t.columns[0].name, QStringLiteral("名前"));
    EXPECT_EQ(t.rows, (std::vector<std::vector<Value>>{{Value::null()}, {Value::text("x")}}));
  }
}

TEST(HostileFiles, ColumnsBeyondTheFieldsOfATableAreLeftOut) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    int headings;
    size_t columns;
  } cases[] = {
      {"ValueInColumn1990Of100000Rows.xlsx", 1, 1},
      {"ThreeHundredHeadingsAndColumn1990.xlsx", 300, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QLatin1String(c.name));
    writeFile(path, valueInColumn1990Of100000Rows(c.headings));
    const Table t = importRead(excel(path), QStringLiteral("S"));
    ASSERT_EQ(t.columns.size(), c.columns);
    EXPECT_EQ(t.columns.back().name, QStringLiteral("h%1").arg(c.columns));
    // The one value is in a column that is left out: no row has a value.
    EXPECT_TRUE(t.rows.empty());

    // Imported, it makes a table of that many fields and a small file.
    const QString db = dir.filePath(QStringLiteral("imported.sqlite"));
    QFile::remove(db);
    {
      auto d = Database::create(db);
      d->importTable(ConnectString::parse(excel(path)), QStringLiteral("S"), QStringLiteral("Main"));
      EXPECT_EQ(d->tableDef(QStringLiteral("Main")).fields.size(), c.columns);
    }
    EXPECT_LT(QFileInfo(db).size(), 1 << 20);
  }
  // A page and a table with 300 columns alike.
  QByteArray page = "<table><tr>", dbfRow;
  for (int i = 1; i <= 300; ++i) page += "<td>c" + QByteArray::number(i) + "</td>";
  page += "</tr><tr>" + QByteArray("<td>1</td>").repeated(300) + "</tr><tr><td>2</td></tr></table>";
  writeFile(dir.filePath(QStringLiteral("wide.html")), page);
  const Table html = readTable(QStringLiteral("HTML Import;HDR=Yes;DATABASE=") + dir.filePath(QStringLiteral("wide.html")),
                               QStringLiteral("Table1"));
  ASSERT_EQ(html.columns.size(), 255u);
  EXPECT_EQ(html.columns.back().name, QStringLiteral("c255"));
  // The cells left out of the first row stay out of the next.
  ASSERT_EQ(html.rows.size(), 2u);
  EXPECT_EQ(html.rows[1][0], Value::int32(2));
}

class HostileTables : public EngineTest {};

TEST_F(HostileTables, ATableHoldsAtMost255Fields) {
  const auto fields = [](int n) {
    TableDef def;
    def.name = QStringLiteral("T%1").arg(n);
    for (int i = 0; i < n; ++i) def.fields.push_back(field(QStringLiteral("f%1").arg(i), fieldtype::kLong));
    return def;
  };
  EXPECT_EQ(errorOf([&] { db->createTable(fields(256)); }), 3190);
  EXPECT_FALSE(db->hasTable(QStringLiteral("T256")));
  db->createTable(fields(255));
  EXPECT_EQ(errorOf([&] { db->appendField(QStringLiteral("T255"), field(QStringLiteral("more"), fieldtype::kLong)); }),
            3190);
  EXPECT_EQ(db->tableDef(QStringLiteral("T255")).fields.size(), 255u);
  db->createTable(fields(254));
  db->appendField(QStringLiteral("T254"), field(QStringLiteral("last"), fieldtype::kLong));
  EXPECT_EQ(db->tableDef(QStringLiteral("T254")).fields.size(), 255u);
}

TEST(HostileFiles, ThousandsOfOneNameAreNamedUniquely) {
  QTemporaryDir dir;
  // 6,000 tables of one caption.
  const QString page = dir.filePath(QStringLiteral("HtmlTablesOfOneCaption.html"));
  writeFile(page, htmlTablesOfOneCaption(6000));
  const QString connect = QStringLiteral("HTML Import;HDR=No;DATABASE=") + page;
  const ConnectString c = ConnectString::parse(connect);
  const QStringList tables = driverFor(c).tableNames(c);
  ASSERT_EQ(tables.size(), 6000);
  EXPECT_EQ(tables[0], QStringLiteral("一覧"));
  EXPECT_EQ(tables[5999], QStringLiteral("一覧5999"));
  EXPECT_EQ(QSet<QString>(tables.begin(), tables.end()).size(), 6000);
  EXPECT_EQ(readTable(connect, QStringLiteral("一覧5999")).rows, (std::vector<std::vector<Value>>{{Value::text("x")}}));

  // A dBASE table of 2,040 fields of one name: the first 255, each its own.
  writeFile(dir.filePath(QStringLiteral("fields.dbf")), dbfFieldsOfOneName(2040));
  const Table t = readTable(QStringLiteral("dBASE III;DATABASE=") + dir.path() + u'/', QStringLiteral("fields"));
  ASSERT_EQ(t.columns.size(), 255u);
  EXPECT_EQ(t.columns[0].name, QStringLiteral("NAME"));
  EXPECT_EQ(t.columns[1].name, QStringLiteral("NAME1"));
  EXPECT_EQ(t.columns[254].name, QStringLiteral("NAME254"));
  ASSERT_EQ(t.rows.size(), 1u);
  EXPECT_EQ(t.rows[0][254], Value::text(QString(QChar(u'a' + 254 % 26))));
}

TEST(HostileFiles, DeeplyNestedDocumentsAreRefusedOrRead) {
  QTemporaryDir dir;
  const QString deep = dir.filePath(QStringLiteral("DeeplyNested.docx"));
  writeFile(deep, deeplyNestedDocx(200000));
  EXPECT_EQ(errorOf([&] { readFirstWordTable(deep); }), 3274);
  const QString shallow = dir.filePath(QStringLiteral("NestedWithinReason.docx"));
  writeFile(shallow, deeplyNestedDocx(200));
  const auto table = readFirstWordTable(shallow);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->rows, (std::vector<QStringList>{{QStringLiteral("x")}}));
  // A page nested as deep, and a cell spanning two billion columns.
  const QString page = dir.filePath(QStringLiteral("DeeplyNested.html"));
  writeFile(page, "<table><tr><td>" + QByteArray("<div><span>").repeated(200000) + "x</td></tr></table>");
  EXPECT_EQ(readEverything(QStringLiteral("HTML Import;HDR=No;DATABASE=") + page), 0);
  const QString wide = dir.filePath(QStringLiteral("CellSpanningTwoBillionColumns.docx"));
  writeFile(wide, wordDocument("<w:tbl><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2000000000\"/></w:tcPr>"
                               "<w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"));
  const auto spanned = readFirstWordTable(wide);
  ASSERT_TRUE(spanned);
  EXPECT_EQ(spanned->columns, 255);
}

TEST(HostileFiles, HeadingsWithLineBreaksNameFieldsAlike) {
  QTemporaryDir dir;
  const QString page = dir.filePath(QStringLiteral("HeadingWithLineBreak.html"));
  writeFile(page, htmlHeadingWithLineBreak());
  const Table t = readTable(QStringLiteral("HTML Import;HDR=Yes;DATABASE=") + page, QStringLiteral("Table1"));
  ASSERT_EQ(t.columns.size(), 2u);
  EXPECT_EQ(t.columns[0].name, QStringLiteral("氏名(漢字)"));
  EXPECT_EQ(t.columns[1].name, QString(64, u'k'));
  // A workbook's headings the same way.
  const QString book = dir.filePath(QStringLiteral("HeadingWithLineBreak.xlsx"));
  writeFile(book, workbook(deflatedEntry(
                      "xl/worksheets/sheet1.xml",
                      sheetPart("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>氏名&#10;(漢字)</t></is></c>"
                                "<c r=\"B1\" t=\"inlineStr\"><is><t>" + QByteArray(70, 'k') + "</t></is></c>"
                                "<c r=\"C1\" t=\"inlineStr\"><is><t>" + QByteArray(70, 'k') + "</t></is></c></row>"))));
  const Table s = readTable(excel(book), QStringLiteral("S"));
  ASSERT_EQ(s.columns.size(), 3u);
  EXPECT_EQ(s.columns[0].name, QStringLiteral("氏名(漢字)"));
  EXPECT_EQ(s.columns[1].name, QString(64, u'k'));
  EXPECT_EQ(s.columns[2].name, QString(63, u'k') + u'1');
}

TEST(HostileFiles, OnlyRegularFilesAreRead) {
  QTemporaryDir dir;
  // A FIFO and a link to a device under each name a driver reads; nothing
  // ever writes to the FIFOs, so any read of them would wait for good.
  struct Case {
    const char* file;
    QString connect;
    QString table;
  } cases[] = {
      {"t.csv", QStringLiteral("Text;HDR=Yes;DATABASE=%1/"), QStringLiteral("t#csv")},
      {"t.html", QStringLiteral("HTML Import;HDR=Yes;DATABASE=%1/t.html"), QStringLiteral("Table1")},
      {"t.dbf", QStringLiteral("dBASE III;DATABASE=%1/"), QStringLiteral("t")},
      {"t.xlsx", QStringLiteral("Excel 12.0;HDR=Yes;DATABASE=%1/t.xlsx"), QStringLiteral("S")},
      {"t.wk1", QStringLiteral("LOTUS WK1;HDR=Yes;DATABASE=%1/t.wk1"), QStringLiteral("A")},
      {"t.db", QStringLiteral("Paradox 5.X;DATABASE=%1/"), QStringLiteral("t")},
      {"t.mdb", QStringLiteral("Access;DATABASE=%1/t.mdb"), QStringLiteral("t")},
  };
  for (const char* kind : {"fifo", "device"}) {
    const QString folder = dir.filePath(QLatin1String(kind));
    QDir().mkpath(folder);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind) + " " + c.file);
      const QByteArray path = QFile::encodeName(QDir(folder).filePath(QLatin1String(c.file)));
      ASSERT_EQ(QByteArray(kind) == "fifo" ? ::mkfifo(path.constData(), 0600) : ::symlink("/dev/zero", path.constData()),
                0);
      const ConnectString connect = ConnectString::parse(c.connect.arg(folder));
      const int error = errorOf([&] { driverFor(connect).openTable(connect, c.table); });
      EXPECT_TRUE(error == 3051 || error == 3011) << error;
    }
    // A document's database beside its layout, opened and copied as the
    // working copy.
    const QString database = QDir(folder).filePath(QStringLiteral("doc.sqlite"));
    ASSERT_EQ(QByteArray(kind) == "fifo" ? ::mkfifo(QFile::encodeName(database).constData(), 0600)
                                         : ::symlink("/dev/zero", QFile::encodeName(database).constData()),
              0);
    EXPECT_EQ(errorOf([&] { Database::open(database, true); }), 3051);
    EXPECT_EQ(errorOf([&] { Database::copyFile(database, dir.filePath(QStringLiteral("copy.sqlite"))); }), 3051);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("copy.sqlite"))));
    for (const char* doc : {"t.docx", "t.rtf"}) {
      const QByteArray path = QFile::encodeName(QDir(folder).filePath(QLatin1String(doc)));
      ASSERT_EQ(QByteArray(kind) == "fifo" ? ::mkfifo(path.constData(), 0600) : ::symlink("/dev/zero", path.constData()),
                0);
      EXPECT_EQ(errorOf([&] { readFirstWordTable(QFile::decodeName(path)); }), 3051) << doc;
    }
  }
}

}  // namespace
}  // namespace qy::test
