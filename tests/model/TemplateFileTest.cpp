// Template files: their chunks listed for the new-document dialog, one
// chunk's document taken into a store, and the folder scan that finds them.
#include "model/FileErrors.h"
#include "model/TemplateFile.h"
#include "support/OrdinaryUser.h"
#include "support/SampleDocument.h"
#include "support/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace qy;

namespace {

QByteArray u32(quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  return QByteArray(b, 4);
}

// A chunk laid out by hand: six header values, the data's length (its own
// unless given) and the data.
QByteArray chunk(const QString& name, const QString& category, const QString& authorship, const Value& data,
                 std::optional<quint32> length = std::nullopt) {
  QByteArray out;
  for (const Value& v : {Value(name), Value(name + QStringLiteral("の説明")), Value(authorship), Value(category),
                         Value::int32(99), Value(name + QStringLiteral("の内容"))})
    writeValue(out, v);
  const QByteArray encoded = encodeValue(data);
  return out + u32(length.value_or(quint32(encoded.size()))) + encoded;
}

Value sampleTable() {
  MemorySheetTabs tabs;
  DocumentModel doc(tabs);
  test::fillSampleDocument(doc);
  return doc.store().toTable();
}

Value chunkData(const Value& table, const QByteArray& database) { return Value::list({table, Value::bytes(database)}); }

Value codecFailure(CodecError (*error)()) {
  const CodecError e = error();
  return describedError(e.description, e.number);
}

class TemplateFileTest : public ::testing::Test, public test::ScratchFolder {
 protected:
  QString write(const QByteArray& bytes, const QString& name = QStringLiteral("t.qyt")) {
    return ScratchFolder::write(bytes, name);
  }
};

}  // namespace

TEST_F(TemplateFileTest, HeadersOfEveryChunkAndOneChunkWithItsData) {
  const Value table = sampleTable();
  const QByteArray file = "QYT123" + chunk(QStringLiteral("住所録"), QStringLiteral("A"), QString(),
                                           chunkData(table, "db-one")) +
                          chunk(QStringLiteral("名簿"), QStringLiteral("a"), QStringLiteral("山田"),
                                chunkData(table, "db-two")) +
                          chunk(QStringLiteral("蔵書"), QStringLiteral("B"), QStringLiteral("佐藤"),
                                chunkData(Value(), QByteArray()));
  const QString path = write(file);
  LayoutFailure failure;
  const auto headers = ReadTemplateHeaders(path, &failure);
  ASSERT_TRUE(headers) << failure.describe().toStdString();
  const std::vector<TemplateHeader> expected = {
      {QStringLiteral("住所録"), QStringLiteral("住所録の説明"), QString(), QStringLiteral("A"),
       QStringLiteral("住所録の内容"), 1},
      {QStringLiteral("名簿"), QStringLiteral("名簿の説明"), QStringLiteral("山田"), QStringLiteral("a"),
       QStringLiteral("名簿の内容"), 2},
      {QStringLiteral("蔵書"), QStringLiteral("蔵書の説明"), QStringLiteral("佐藤"), QStringLiteral("B"),
       QStringLiteral("蔵書の内容"), 3}};
  EXPECT_EQ(*headers, expected);

  const auto second = LoadTemplateChunk(path, 2, &failure);
  ASSERT_TRUE(second) << failure.describe().toStdString();
  EXPECT_EQ(second->header, expected[1]);
  EXPECT_EQ(second->table, table);
  EXPECT_EQ(second->database, QByteArray("db-two"));

  // The writer lays chunks out the same way (the reserved value Empty).
  std::vector<TemplateChunk> chunks{*second};
  const auto back = ParseTemplateChunk(makeTemplateFile(chunks), path, 1, &failure);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->header.name, QStringLiteral("名簿"));
  EXPECT_EQ(back->header.chunk, 1);
  EXPECT_EQ(back->table, table);
  EXPECT_EQ(back->database, QByteArray("db-two"));
}

TEST_F(TemplateFileTest, ForeignDamagedAndCutFilesFailWithTheirMessage) {
  const QByteArray good = chunk(QStringLiteral("x"), QStringLiteral("A"), QString(), chunkData(sampleTable(), "db"));
  const QString path = QDir(dir.path()).filePath(QStringLiteral("t.qyt"));
  struct Case {
    const char* what;
    QByteArray bytes;
    int headersMessage;  // 0: the headers read
    Value headersArgument;  // Empty: whichever error the damage gives
    int chunkMessage;  // loading chunk 1
    Value chunkArgument;
  };
  const Case cases[] = {
      {"empty file", "", 3, Value(path), 3, Value(path)},
      {"magic only", "QYT", 3, Value(path), 3, Value(path)},
      {"a layout file", "QYF102" + good, 3, Value(path), 3, Value(path)},
      {"no chunks", "QYT100", 0, Value(), 54, codecFailure(codec_errors::pastEnd)},
      {"cut inside the data", "QYT100" + good.chopped(5), 0, Value(), 54, codecFailure(codec_errors::pastEnd)},
      {"cut inside the header", "QYT100" + good.left(9), 54, codecFailure(codec_errors::pastEnd), 54,
       codecFailure(codec_errors::pastEnd)},
      {"length shorter than the data", "QYT100" + chunk(QStringLiteral("x"), QStringLiteral("A"), QString(),
                                                        chunkData(sampleTable(), "db"), 10),
       54, Value(), 54, codecFailure(codec_errors::pastEnd)},
      {"data not a pair", "QYT100" + chunk(QStringLiteral("x"), QStringLiteral("A"), QString(),
                                           Value::list({Value(), Value(), Value()})),
       0, Value(), 54, codecFailure(codec_errors::typeMismatch)},
      {"database not bytes", "QYT100" + chunk(QStringLiteral("x"), QStringLiteral("A"), QString(),
                                              Value::list({sampleTable(), Value(u"db")})),
       0, Value(), 54, codecFailure(codec_errors::typeMismatch)},
      {"bad tag", "QYT100" + QByteArray::fromHex("3412"), 54, codecFailure(codec_errors::typeMismatch), 54,
       codecFailure(codec_errors::typeMismatch)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.bytes);
    LayoutFailure failure;
    const auto headers = ReadTemplateHeaders(path, &failure);
    EXPECT_EQ(bool(headers), c.headersMessage == 0);
    if (!headers) {
      EXPECT_EQ(failure.message, c.headersMessage);
      if (!c.headersArgument.isEmpty()) {
        EXPECT_EQ(failure.argument, c.headersArgument);
      }
    }
    failure = {};
    EXPECT_FALSE(LoadTemplateChunk(path, 1, &failure));
    EXPECT_EQ(failure.message, c.chunkMessage);
    EXPECT_EQ(failure.argument, c.chunkArgument);
  }
  // A chunk the file does not have, and a missing file.
  write("QYT100" + good);
  LayoutFailure failure;
  for (int n : {0, 2}) {
    EXPECT_FALSE(LoadTemplateChunk(path, n, &failure)) << n;
    EXPECT_EQ(failure.message, 54);
  }
  EXPECT_FALSE(ReadTemplateHeaders(dir.filePath(QStringLiteral("none.qyt")), &failure));
  EXPECT_EQ(failure.message, 54);
  EXPECT_EQ(failure.argument, describedError(kFileNotFound));
}

TEST_F(TemplateFileTest, StoreIsUpgradedByTheTemplatesModelVersionAndHasNoPaths) {
  // A document of model version 1.0: no sheet list, no border columns.
  const auto oldTable = [](const Value& version) {
    MemorySheetTabs tabs;
    DocumentModel doc(tabs);
    test::fillSampleDocument(doc);
    PropertyStore& s = doc.store();
    s.letInit(prop::kModelVersion, kDocumentId, version);
    s.letInit(prop::kLayoutPath, kDocumentId, Value(u"/home/花子/住所録.qyp"));
    s.setCell(prop::kRecoveryKey, kDocumentId, Value(u"Backup3"));
    s.letInit(prop::kFirstSheet, kDocumentId, Value());
    for (int id = kFormSheetId; id <= s.InitBound(); ++id) s.letInit(prop::kNextSheet, id, Value());
    Value fields = s.Init(prop::kFieldTable, kFormSheetId);
    for (int f = 1; f <= fields.upperBound(1); ++f) fields.setAt(fieldcol::kBorderColour, f, Value());
    s.letInit(prop::kFieldTable, kFormSheetId, fields);
    return s.toTable();
  };
  const struct {
    Value version;
    bool upgraded;
  } cases[] = {{Value::dbl(1.0), true}, {Value::dbl(1.02), false}, {Value(), false}, {Value(u"壊れた"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version.toText().toStdString());
    PropertyStore s;
    LayoutFailure failure;
    ASSERT_TRUE(ApplyTemplateTable(s, oldTable(c.version), &failure));
    EXPECT_EQ(s.Init(prop::kFirstSheet, kDocumentId).toInt(), c.upgraded ? kFormSheetId : 0);
    EXPECT_EQ(s.Init(prop::kNextSheet, kFormSheetId).toInt(), c.upgraded ? kMainTableSheetId : 0);
    EXPECT_EQ(s.Init(prop::kFieldTable, kFormSheetId).at(fieldcol::kBorderColour, 1),
              c.upgraded ? Value::int32(0x808080) : Value());
    EXPECT_EQ(s.Init(prop::kLayoutPath, kDocumentId), Value(QString()));
    EXPECT_EQ(s.Init(prop::kSourcePath, kDocumentId), Value(QString()));
    EXPECT_TRUE(s.cell(prop::kRecoveryKey, kDocumentId).isEmpty());
    EXPECT_EQ(s.Init(prop::kMainTable, kDocumentId), Value(u"Main"));
  }
  // Not a table: the store stays as it was.
  PropertyStore s;
  s.letInit(prop::kMainTable, kDocumentId, Value(u"Keep"));
  LayoutFailure failure;
  EXPECT_FALSE(ApplyTemplateTable(s, Value(u"no table"), &failure));
  EXPECT_EQ(failure.message, 54);
  EXPECT_EQ(s.Init(prop::kMainTable, kDocumentId), Value(u"Keep"));
}

TEST_F(TemplateFileTest, FindFilesGoesBreadthFirstWithoutFollowingLinkedFolders) {
  QDir root(dir.path());
  for (const char* folder : {"a/deep", "b", "locked"}) ASSERT_TRUE(root.mkpath(QString::fromLatin1(folder)));
  for (const char* file : {"top.QYT", "a/one.qyt", "a/deep/two.Qyt", "b/three.qyt", "b/notes.txt", "b/qyt",
                           "locked/hidden.qyt"})
    write("QYT100", QString::fromLatin1(file));
  // A link back up the tree, and a link to a file (which is a file).
  ASSERT_TRUE(QFile::link(root.path(), root.filePath(QStringLiteral("b/loop"))));
  ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("top.QYT")), root.filePath(QStringLiteral("b/link.qyt"))));
  ASSERT_TRUE(QFile::setPermissions(root.filePath(QStringLiteral("locked")), QFileDevice::ReadOwner));

  test::OrdinaryUser user;
  // Folder permissions may not hold for the administrator.
  const bool lockedReadable = !QDir(root.filePath(QStringLiteral("locked"))).entryList(QDir::Files).isEmpty();
  const QStringList found = FindFiles(root.path(), QStringLiteral(" *.txt ; *.qyt "));
  QStringList relative;
  for (const QString& p : found) relative << root.relativeFilePath(p);
  // Each folder's files in the order the file system lists them; folders
  // one level after another.
  const auto depth = [](const QString& p) { return p.count(QLatin1Char('/')); };
  for (qsizetype i = 1; i < relative.size(); ++i) EXPECT_LE(depth(relative[i - 1]), depth(relative[i])) << relative.join(u' ').toStdString();
  relative.sort();
  QStringList expected = {QStringLiteral("a/deep/two.Qyt"), QStringLiteral("a/one.qyt"), QStringLiteral("b/link.qyt"),
                          QStringLiteral("b/notes.txt"),   QStringLiteral("b/three.qyt"), QStringLiteral("top.QYT")};
  if (lockedReadable) expected << QStringLiteral("locked/hidden.qyt");
  expected.sort();
  EXPECT_EQ(relative, expected);
  QFile::setPermissions(root.filePath(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
