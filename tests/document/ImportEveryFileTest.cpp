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

}  // namespace

TEST(ImportEveryFile, RealFilesOpenOrSayWhyNot) {
  int opened = 0, refused = 0;
  const QStringList before = workingCopies();
  QDirIterator it(testData(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.contains(QLatin1String("/images/")) || path.endsWith(QLatin1String(".md"))) continue;
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("dbt") || ext == QLatin1String("fpt")) continue;  // memo files of a .dbf
    SCOPED_TRACE(path.toStdString());
    const Outcome o = openAsDocument(path);
    if (o.opened) {
      ++opened;
      EXPECT_GE(o.records, 0);
    } else {
      ++refused;
      EXPECT_TRUE(o.message == 29 || o.message == 54 || o.message == 0) << "message " << o.message;
    }
  }
  EXPECT_GT(opened, 100);
  EXPECT_EQ(workingCopies(), before);
  std::printf("%d files opened, %d refused with a message\n", opened, refused);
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
        EXPECT_TRUE(o.message == 29 || o.message == 54 || o.message == 0) << "message " << o.message;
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
