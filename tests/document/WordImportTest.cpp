/*
 * Imports a table from an RTF document through ImportWordTable and checks the result. rtfTable
 * writes the rows as one RTF table, and the fixture's import() saves it to a temporary file.
 * import() then records the file's path and the Word format in the property store under
 * kDocumentId before calling ImportWordTable, which fills db and main. The tests check field names
 * and sizes taken from the header row and the cell lengths, Null for empty cells, progress and
 * cancel handling, and message 29 for a file with no table. TearDown discards whatever working
 * copy db ends up holding.
 */
#include "FakeUi.h"
#include "document/DatabaseOpen.h"
#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "model/PrivateFolder.h"
#include "support/PrintValue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qy;
using namespace qy::test;

namespace {

// An RTF document with one table; cells are plain ASCII or \uN escapes.
QByteArray rtfTable(const std::vector<QStringList>& rows) {
  QByteArray out = "{\\rtf1\\ansi\\ansicpg932\\deff0 {\\fonttbl{\\f0 MS Gothic;}}\n";
  for (const QStringList& row : rows) {
    out += "\\trowd";
    // Cell right borders fall at 1000, 2000, … twips, one per cell of the row.
    for (qsizetype c = 0; c < row.size(); ++c) out += "\\cellx" + QByteArray::number(1000 * (c + 1));
    out += "\n";
    for (const QString& cell : row) {
      out += "\\intbl ";
      for (QChar ch : cell) {
        if (ch.unicode() < 0x80 && ch != u'\\' && ch != u'{' && ch != u'}')
          out += char(ch.unicode());
        else
          out += "\\u" + QByteArray::number(qint16(ch.unicode())) + "?";
      }
      out += "\\cell ";
    }
    out += "\\row\n";
  }
  return out + "}\n";
}

struct WordImport : ::testing::Test {
  QTemporaryDir dir;
  PropertyStore store;
  FakeUi ui;
  OpenContext ctx{store, ui, nullptr, {}};
  std::shared_ptr<Database> db;
  QString main;

  bool import(const std::vector<QStringList>& rows) {
    const QString file = dir.filePath(QStringLiteral("table.rtf"));
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(rtfTable(rows));
    f.close();
    store.letInit(prop::kSourcePath, kDocumentId, Value(file));
    // The format is set here, whereas the no-table test sets only the path.
    store.letInit(prop::kSourceFormat, kDocumentId, Value::int16(format::kWord));
    return ImportWordTable(ctx, db, main);
  }
  void TearDown() override { discardWorkingCopy(db); }
};

}  // namespace

TEST_F(WordImport, ColumnsBecomeFieldsSizedByTheirLongestCell) {
  const QString c246(246, QChar(u'a')), c300(150, QChar(u'あ'));  // 246 and 300 bytes
  ASSERT_TRUE(import({{QString(), QString(), QStringLiteral("[a.b]"), QStringLiteral("short"), QStringLiteral("long")},
                      {QStringLiteral("1"), QString(), QStringLiteral("x"), c246, c300},
                      {QStringLiteral("2"), QStringLiteral("y"), QString(), QStringLiteral("z"), QStringLiteral("w")}}));
  const TableDef t = db->tableDef(main);
  QStringList names;
  for (const FieldDef& f : t.fields) names << f.name;
  // The header cells give the names: an empty one becomes _, a second empty one _1, and [a.b]
  // loses its brackets and dot to become ab.
  EXPECT_EQ(names, (QStringList{QStringLiteral("_"), QStringLiteral("_1"), QStringLiteral("ab"), QStringLiteral("short"),
                                QStringLiteral("long")}));
  EXPECT_EQ(t.fields[0].type, fieldtype::kText);
  EXPECT_EQ(t.fields[0].size, 11);  // one byte and room to spare
  EXPECT_EQ(t.fields[3].size, 255);  // 246 bytes
  EXPECT_EQ(t.fields[4].type, fieldtype::kMemo);  // 300 bytes
  auto rs = db->openRecordset(main);
  rs->moveLast();
  EXPECT_EQ(rs->recordCount(), 2);
  rs->moveFirst();
  EXPECT_TRUE(rs->value(1).isNull());  // an empty cell is Null
  EXPECT_EQ(rs->value(4).toText(), c300);
  // Three steps for three RTF rows, the header included, which matches the last progress text of
  // 3/3.
  EXPECT_EQ(ui.progressSteps, 3);
  EXPECT_EQ(ui.lastNowOn, QStringLiteral("ﾚｺｰﾄﾞ : 3/3"));
  EXPECT_TRUE(db->hasTable(QStringLiteral("CSysDummy")));
}

TEST_F(WordImport, CancelInTheProgressWindowStopsWithoutAMessage) {
  const QStringList before = QDir(privateFolder()).entryList({QStringLiteral("QYW*")});
  // The progress window reports a cancel after its second step, partway through the four rows.
  ui.cancelAfterProgress = 2;
  EXPECT_FALSE(import({{QStringLiteral("a")}, {QStringLiteral("1")}, {QStringLiteral("2")}, {QStringLiteral("3")}}));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_FALSE(db);
  // A cancelled import leaves no new QYW* entry in the private folder.
  EXPECT_EQ(QDir(privateFolder()).entryList({QStringLiteral("QYW*")}), before);
}

TEST_F(WordImport, DocumentsWithoutATableGiveMessage29) {
  const QString file = dir.filePath(QStringLiteral("plain.rtf"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A document with a paragraph but no table rows.
  f.write("{\\rtf1\\ansi Just a paragraph.\\par}");
  f.close();
  store.letInit(prop::kSourcePath, kDocumentId, Value(file));
  EXPECT_FALSE(ImportWordTable(ctx, db, main));
  EXPECT_EQ(ui.lastMessage(), 29);
}
