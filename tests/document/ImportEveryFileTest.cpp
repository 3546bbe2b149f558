// Every real file of the test corpus opened as a document: it becomes a
// working copy with a main table, or the user gets the numbered message of
// its failure; never a crash, and never a working copy left behind.
#include "FakeUi.h"
#include "document/DatabaseOpen.h"
#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "model/PrivateFolder.h"
#include "support/TestData.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qy;
using namespace qy::test;

namespace {

QStringList workingCopies() { return QDir(privateFolder()).entryList({QStringLiteral("QYW*")}); }

struct Outcome {
  bool opened = false;
  int message = 0;
  QString messageText;  // its argument
  qint64 records = -1;
};

Outcome openAsDocument(const QString& path) {
  PropertyStore store;
  struct FirstTable : FakeUi {
    std::optional<QString> chooseTable(const QStringList& t) override { return t.value(0); }
  } first;
  OpenContext ctx{store, first, nullptr, {}};
  const int code = formatCodeOf(path);
  store.letInit(prop::kSourcePath, kDocumentId, Value(path));
  store.letInit(prop::kSourceFormat, kDocumentId, Value::int16(qint16(code)));
  std::shared_ptr<Database> db;
  QString main;
  Outcome o;
  o.opened = code == format::kDatabase ? OpenAccessDatabase(ctx, db, main)
             : code == format::kWord   ? ImportWordTable(ctx, db, main)
                                       : ImportForeign(ctx, db, main);
  o.message = first.lastMessage();
  if (o.message) o.messageText = first.messages.back().second.toText();
  if (o.opened) {
    auto rs = db->openRecordset(main);
    if (!rs->isEOF()) rs->moveLast();
    o.records = rs->recordCount();
    discardWorkingCopy(db);
  }
  return o;
}

// The files of the corpus that are not opened, with the message that says
// why (54 with the engine's number, or 29: no table in the file), and those
// whose first table holds no records. Every other file opens with records.
struct Refusal {
  const char* file;
  int message, number;
};
const Refusal kRefused[] = {
    {"mdb/jackcess_adox_jet4.mdb", 29, 0},  // a database without tables
    {"rtf/rtfparserkit_testUnicode.rtf", 29, 0},  // documents without a table
    {"rtf/rtfparserkit_test950Encoding.rtf", 29, 0},
    {"rtf/rtfparserkit_testNecCharacters.rtf", 29, 0},
    {"rtf/rtfparserkit_testMultiByteHex.rtf", 29, 0},
    {"rtf/rtfparserkit_testJapaneseJisEncoding.rtf", 29, 0},
    {"wk/sheetjs_write_L97.123", 54, 3274},  // 1-2-3 97 and later
    {"wk/sheetjs_write_L9.123", 54, 3274},
    {"wk/sheetjs_crlf_CRLFR9.123", 54, 3274},
    {"xls/poi_password.xls", 54, 3274},  // encrypted
};
const char* const kEmpty[] = {"mdb/jackcess_queryTestV1997.mdb", "xls/sheetjs_freeze5.xls",
                              "xls/calamine_issue219.xls", "xls/poi_57925.xls"};

// The number at the end of message 54's argument.
int engineNumber(const QString& text) {
  qsizetype i = text.size();
  while (i > 0 && text.at(i - 1).isDigit()) --i;
  return text.mid(i).toInt();
}

}  // namespace

TEST(ImportEveryFile, RealFilesOpenOrSayWhyNot) {
  // Word 97-2003 documents are read through LibreOffice; without it each is
  // refused with the number of a missing converter.
  const bool converter = !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
  const QStringList before = workingCopies();
  QStringList seen;
  QDirIterator it(testData(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.contains(QLatin1String("/images/")) || path.endsWith(QLatin1String(".md"))) continue;
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("dbt") || ext == QLatin1String("fpt")) continue;  // memo files of a .dbf
    const QString name = QDir(testData()).relativeFilePath(path);
    seen << name;
    SCOPED_TRACE(name.toStdString());
    const Outcome o = openAsDocument(path);
    const auto refusal = std::find_if(std::begin(kRefused), std::end(kRefused),
                                      [&](const Refusal& r) { return name == QLatin1String(r.file); });
    const bool word = ext == QLatin1String("doc");
    if (refusal != std::end(kRefused) || (word && !converter)) {
      const int message = word ? 54 : refusal->message, number = word ? 3170 : refusal->number;
      EXPECT_FALSE(o.opened);
      EXPECT_EQ(o.message, message) << o.messageText.toStdString();
      if (message == 54) {
        EXPECT_EQ(engineNumber(o.messageText), number) << o.messageText.toStdString();
      }
    } else if (word && name == QLatin1String("doc/poi_Word95.doc")) {
      EXPECT_FALSE(o.opened);  // Word 95 has no table the converter keeps
      EXPECT_TRUE(o.message == 29 || o.message == 54) << o.message;
    } else {
      ASSERT_TRUE(o.opened) << "message " << o.message << " " << o.messageText.toStdString();
      const bool empty = std::any_of(std::begin(kEmpty), std::end(kEmpty),
                                     [&](const char* e) { return name == QLatin1String(e); });
      if (empty)
        EXPECT_EQ(o.records, 0);
      else
        EXPECT_GT(o.records, 0);
    }
  }
  for (const Refusal& r : kRefused) EXPECT_TRUE(seen.contains(QLatin1String(r.file))) << r.file;
  for (const char* e : kEmpty) EXPECT_TRUE(seen.contains(QLatin1String(e))) << e;
  EXPECT_EQ(workingCopies(), before);
}

TEST(ImportEveryFile, TruncatedCopiesNeverCrashOrLeaveFiles) {
  QTemporaryDir dir;
  const QStringList samples = {QStringLiteral("xls/poi_12561-1.xls"), QStringLiteral("xlsx/"),
                               QStringLiteral("dbf/dbase_03.dbf"),    QStringLiteral("mdb/jackcess_testV1997.mdb"),
                               QStringLiteral("html/"),               QStringLiteral("csv/japanpost_13TOKYO.CSV"),
                               QStringLiteral("docx/poi_TestTableColumns.docx"), QStringLiteral("rtf/sheetjs_crlf.rtf"),
                               QStringLiteral("wk/")};
  const QStringList before = workingCopies();
  for (QString sample : samples) {
    QString path = QDir(testData()).filePath(sample);
    if (sample.endsWith(u'/')) {  // the first file of that folder
      const QStringList files = QDir(path).entryList(QDir::Files, QDir::Name);
      if (files.isEmpty()) continue;
      path = QDir(path).filePath(files.front());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = f.readAll();
    for (double cut : {0.0, 0.1, 0.5, 0.9}) {
      const QString copy = dir.filePath(QStringLiteral("cut%1.").arg(int(cut * 100)) + QFileInfo(path).suffix());
      QFile out(copy);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(bytes.left(qsizetype(double(bytes.size()) * cut)));
      out.close();
      SCOPED_TRACE(QString(path + QStringLiteral(" cut at %1%").arg(cut * 100)).toStdString());
      const Outcome o = openAsDocument(copy);
      if (!o.opened) {
        EXPECT_TRUE(o.message == 29 || o.message == 54) << "message " << o.message;  // never refused without a word
      }
    }
  }
  EXPECT_EQ(workingCopies(), before);
}

// One damaged byte that sends mdbtools round an endless loop: the message of
// a damaged file (54 with 3274) within seconds.
TEST(ImportEveryFile, AccessDatabaseThatLoopsGivesTheMessageOfADamagedFile) {
  QTemporaryDir dir;
  QFile in(testData(QStringLiteral("mdb/jackcess_testV1997.mdb")));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QByteArray bytes = in.readAll();
  bytes[95748] = char(~bytes[95748]);
  QFile out(dir.filePath(QStringLiteral("damaged.mdb")));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
  out.close();
  const QStringList before = workingCopies();
  const Outcome o = openAsDocument(out.fileName());
  EXPECT_FALSE(o.opened);
  EXPECT_EQ(o.message, 54);
  EXPECT_TRUE(o.messageText.endsWith(QStringLiteral("3274"))) << o.messageText.toStdString();
  EXPECT_EQ(workingCopies(), before);
}

TEST(ImportEveryFile, MissingFilesGiveMessage4) {
  for (const char* name : {"none.csv", "none.xls", "none.sqlite", "none.docx", "none.mdb"}) {
    const Outcome o = openAsDocument(QDir::temp().filePath(QString::fromLatin1(name)));
    EXPECT_FALSE(o.opened);
    EXPECT_EQ(o.message, 4) << name;
  }
}
