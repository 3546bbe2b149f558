// quillory-cli's template commands, run as a user runs them.
#include "CliRunner.h"
#include "engine/Database.h"
#include "engine/Recordset.h"
#include "model/CardDesignFile.h"
#include "model/DocumentModel.h"
#include "model/TemplateFile.h"

#include <QDir>
#include <QTemporaryDir>

using namespace qy;
using namespace qy::test;

namespace {

// A document made from a CSV file by quillory-cli import.
QString importDocument(const QTemporaryDir& dir, const QString& name, const QByteArray& csv) {
  const QString source = dir.filePath(name + QStringLiteral(".csv"));
  writeFile(source, csv);
  const QString out = dir.filePath(name + QStringLiteral(".qyp"));
  const CliRun r = cli({QStringLiteral("import"), source, out});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return out;
}

qint64 recordsIn(const QByteArray& databaseBytes, const QString& scratch) {
  writeFile(scratch, databaseBytes);
  auto db = Database::open(scratch, true);
  auto rs = db->openRecordset(QStringLiteral("Main"), Database::kSnapshot);
  if (!rs->isEOF()) rs->moveLast();
  return rs->recordCount();
}

}  // namespace

TEST(CliTemplate, MakesATemplateFromDocumentsAndListsIt) {
  QTemporaryDir dir;
  const QString address = importDocument(dir, QStringLiteral("住所"), "氏名,住所\r\n山田,東京\r\n佐藤,大阪\r\n");
  const QString books = importDocument(dir, QStringLiteral("本"), "書名\r\n坊っちゃん\r\n");
  // Another program holds the database open with a committed record still
  // in its log: the template takes it too, as one consistent copy.
  auto open = Database::open(dir.filePath(QStringLiteral("住所.sqlite")));
  auto rs = open->openRecordset(QStringLiteral("Main"));
  rs->addNew();
  rs->setValue(QStringLiteral("氏名"), Value(u"鈴木"));
  rs->update();
  rs->close();

  const QString out = dir.filePath(QStringLiteral("見本.qyt"));
  const CliRun make = cli({QStringLiteral("template"), QStringLiteral("make"), out,
                           QStringLiteral("--chunk"), address, QStringLiteral("住所録"), QStringLiteral("住所録"),
                           QStringLiteral("住所を記録します。"), QStringLiteral("氏名, 住所"), QStringLiteral("山田 太郎"),
                           QStringLiteral("--chunk"), books, QStringLiteral("蔵書\t一覧"), QStringLiteral("読書"),
                           QStringLiteral("本の一覧"), QStringLiteral("書名")});
  ASSERT_EQ(make.exitCode, 0) << make.err.constData();
  open->close();

  const CliRun list = cli({QStringLiteral("template"), QStringLiteral("list"), out});
  ASSERT_EQ(list.exitCode, 0) << list.err.constData();
  EXPECT_EQ(QString::fromUtf8(list.out), QStringLiteral("住所録\t住所録\n蔵書\\t一覧\t読書\n"));

  LayoutFailure failure;
  const auto first = LoadTemplateChunk(out, 1, &failure);
  ASSERT_TRUE(first) << failure.describe().toStdString();
  EXPECT_EQ(first->header, (TemplateHeader{QStringLiteral("住所録"), QStringLiteral("住所を記録します。"),
                                           QStringLiteral("山田 太郎"), QStringLiteral("住所録"),
                                           QStringLiteral("氏名, 住所"), 1}));
  EXPECT_EQ(recordsIn(first->database, dir.filePath(QStringLiteral("one.sqlite"))), 3);
  // The document's table without the paths of the machine it was made on.
  PropertyStore s;
  ASSERT_TRUE(s.replaceTable(first->table));
  for (int p : {prop::kLayoutPath, prop::kSourcePath, prop::kWorkingCopy})
    EXPECT_TRUE(s.Init(p, kDocumentId).toText().isEmpty()) << p;
  EXPECT_EQ(s.Init(prop::kMainTable, kDocumentId).toText(), QStringLiteral("Main"));
  EXPECT_EQ(s.Init(prop::kModelVersion, kDocumentId), Value::dbl(1.02));
  const auto second = LoadTemplateChunk(out, 2, &failure);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->header.authorship.isEmpty());
  EXPECT_EQ(recordsIn(second->database, dir.filePath(QStringLiteral("two.sqlite"))), 1);
}

TEST(CliTemplate, BadInputsWriteNothing) {
  QTemporaryDir dir;
  const QString doc = importDocument(dir, QStringLiteral("doc"), "a\r\n1\r\n");
  const QString existing = dir.filePath(QStringLiteral("old.qyt"));
  writeFile(existing, "old contents");
  writeFile(dir.filePath(QStringLiteral("foreign.qyp")), "QYC100");
  const QString chunkWords = QStringLiteral("名前|分類|説明|内容");
  const struct {
    const char* what;
    QStringList args;  // after "template make OUT"
    int exitCode;
  } cases[] = {
      {"no chunk", {}, 2},
      {"too few words", {QStringLiteral("--chunk"), doc, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 2},
      {"too many words",
       QStringList{QStringLiteral("--chunk"), doc} + chunkWords.split(u'|') + QStringList{QStringLiteral("e"), QStringLiteral("f")}, 2},
      {"unknown option", QStringList{QStringLiteral("--card"), QStringLiteral("x.qyc")}, 2},
      {"missing document", QStringList{QStringLiteral("--chunk"), dir.filePath(QStringLiteral("none.qyp"))} + chunkWords.split(u'|'), 1},
      {"not a layout file", QStringList{QStringLiteral("--chunk"), dir.filePath(QStringLiteral("foreign.qyp"))} + chunkWords.split(u'|'), 1},
      {"good chunk then a bad one",
       QStringList{QStringLiteral("--chunk"), doc} + chunkWords.split(u'|') +
           QStringList{QStringLiteral("--chunk"), dir.filePath(QStringLiteral("none.qyp"))} + chunkWords.split(u'|'),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& out : {existing, dir.filePath(QStringLiteral("new.qyt"))}) {
      const CliRun r = cli(QStringList{QStringLiteral("template"), QStringLiteral("make"), out} + c.args);
      EXPECT_EQ(r.exitCode, c.exitCode) << r.err.constData();
      EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_EQ(readFile(existing), QByteArray("old contents"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("new.qyt"))));
  }
  // The output must be a template file's name.
  const CliRun wrongName = cli(QStringList{QStringLiteral("template"), QStringLiteral("make"),
                                           dir.filePath(QStringLiteral("out.qyp")), QStringLiteral("--chunk"), doc} +
                               chunkWords.split(u'|'));
  EXPECT_EQ(wrongName.exitCode, 2);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.qyp"))));

  // Listing files that are no templates.
  writeFile(dir.filePath(QStringLiteral("cut.qyt")), "QYT100" + QByteArray::fromHex("0800"));
  for (const char* name : {"foreign.qyp", "cut.qyt", "none.qyt"}) {
    const CliRun r = cli({QStringLiteral("template"), QStringLiteral("list"), dir.filePath(QString::fromLatin1(name))});
    EXPECT_EQ(r.exitCode, 1) << name;
    EXPECT_FALSE(r.err.isEmpty()) << name;
  }
}

TEST(CliTemplate, CardSheetsFromCardDesignFiles) {
  QTemporaryDir dir;
  const QString doc = importDocument(dir, QStringLiteral("doc"), "氏名,住所\r\n山田,東京\r\n");
  const QString cards = dir.filePath(QStringLiteral("cards.qyc"));
  // The design's placeholders: [Name] for fields like "*名前*", [Address]
  // for "*住所*".
  Value designMap = Value::table(4, 3);
  designMap.setAt(2, 1, Value(u"Name"));
  designMap.setAt(3, 1, Value(u"*名前*"));
  designMap.setAt(2, 2, Value(u"Address"));
  designMap.setAt(3, 2, Value(u"*住所*"));
  CardDesign design{{Value(u"名刺"), Value(), Value(), Value(u"ビジネス"), Value(), 1},
                    Value::list({Value(), Value::int16(9), Value(u"無視"), Value(), Value(), Value::int32(7), Value(),
                                 Value(), Value(), designMap})};
  writeFile(cards, makeCardDesignFile({design}));
  const QStringList chunk = {QStringLiteral("--chunk"), doc, QStringLiteral("名簿"), QStringLiteral("A"),
                             QStringLiteral("説明"), QStringLiteral("内容")};
  const QString out = dir.filePath(QStringLiteral("cards.qyt"));
  const CliRun make = cli(QStringList{QStringLiteral("template"), QStringLiteral("make"), out} + chunk +
                          QStringList{QStringLiteral("--card"), cards, QStringLiteral("1"), QStringLiteral("--connect"),
                                      QStringLiteral("氏名"), QStringLiteral("Name"), QStringLiteral("--card"), cards,
                                      QStringLiteral("1")});
  ASSERT_EQ(make.exitCode, 0) << make.err.constData();
  LayoutFailure failure;
  const auto loaded = LoadTemplateChunk(out, 1, &failure);
  ASSERT_TRUE(loaded);
  PropertyStore s;
  ASSERT_TRUE(s.replaceTable(loaded->table));
  // Two card sheets named after the design, linked after the other sheets.
  std::vector<int> cardSheets;
  for (int id = s.Init(prop::kFirstSheet, kDocumentId).toInt(), n = 0; id > 0 && n < 20;
       id = s.Init(prop::kNextSheet, id).toInt(), ++n)
    if (s.Init(prop::kKind, id).toInt() == sheetkind::kCard) cardSheets.push_back(id);
  ASSERT_EQ(cardSheets.size(), 2u);
  EXPECT_EQ(s.Init(prop::kName, cardSheets[0]).toText(), QStringLiteral("名刺1"));
  EXPECT_EQ(s.Init(prop::kName, cardSheets[1]).toText(), QStringLiteral("名刺2"));
  EXPECT_EQ(s.Init(5, cardSheets[0]), Value::int32(7));  // from the design
  // The connection given, and the field the design's patterns propose.
  const Value map = s.Init(9, cardSheets[0]);
  ASSERT_TRUE(map.isArray());
  EXPECT_EQ(map.at(1, 1), Value(u"氏名"));
  EXPECT_EQ(map.at(2, 1), Value(u"Name"));
  EXPECT_EQ(map.at(1, 2), Value(u"住所"));
  const Value proposed = s.Init(9, cardSheets[1]);
  EXPECT_EQ(proposed.at(1, 1), Value(QString()));  // no field is like "*名前*"
  EXPECT_EQ(proposed.at(1, 2), Value(u"住所"));

  // A card without a chunk, a design the file does not have, a file that
  // is not there: nothing written.
  const struct {
    QStringList args;
    int exitCode;
  } bad[] = {
      {QStringList{QStringLiteral("--card"), cards, QStringLiteral("1")} + chunk, 2},
      {chunk + QStringList{QStringLiteral("--card"), cards}, 2},
      {chunk + QStringList{QStringLiteral("--connect"), QStringLiteral("a"), QStringLiteral("b")}, 2},
      {chunk + QStringList{QStringLiteral("--card"), cards, QStringLiteral("2")}, 1},
      {chunk + QStringList{QStringLiteral("--card"), cards, QStringLiteral("1"), QStringLiteral("--connect"),
                           QStringLiteral("氏名"), QStringLiteral("Nowhere")},
       1},
      {chunk + QStringList{QStringLiteral("--card"), dir.filePath(QStringLiteral("none.qyc")), QStringLiteral("1")}, 1},
  };
  for (const auto& b : bad) {
    const QString target = dir.filePath(QStringLiteral("bad.qyt"));
    const CliRun r = cli(QStringList{QStringLiteral("template"), QStringLiteral("make"), target} + b.args);
    EXPECT_EQ(r.exitCode, b.exitCode) << b.args.join(u' ').toStdString() << r.err.constData();
    EXPECT_FALSE(QFile::exists(target));
  }
}
