/*
 * Tests writing a document's property store to a layout file and reading it back. SerializeLayout
 * and ParseLayout work on bytes, while WriteLayout and ReadLayout work on the file named by the
 * store's layout path or source path. The fixture fills a sample document, and writeAndRead writes
 * it at a chosen version before reading it into a fresh store. Files at versions 100 and 101 are
 * upgraded on reading, and every read widens the style defaults; other versions come back as
 * written. Failures report a message-catalogue number (3, 6 or 54) with an argument, a failed read
 * leaves the store untouched, and a failed save leaves the old file in place.
 */
#include "model/LayoutFile.h"
#include "model/MessageCatalogue.h"
#include "support/SampleDocument.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace qy;

namespace {

// Each test starts from a freshly filled sample document and a temporary folder for the files it
// writes; the folder goes away with the fixture.
class LayoutFileTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  MemorySheetTabs tabs;
  // Declared after tabs, because members are built in declaration order and the document model
  // takes the tabs when it is constructed.
  DocumentModel doc{tabs};

  // If the folder could not be made, every path below would point nowhere, so the test stops here
  // first.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    test::fillSampleDocument(doc);
  }
  QString path(const QString& name) const { return dir.filePath(name); }

  // Writes the sample at a version and reads it back into a fresh store.
  PropertyStore writeAndRead(const QByteArray& version, bool* ok = nullptr, LayoutFailure* failure = nullptr) {
    // WriteLayout takes the file to write from the document's layout path, so the path is set on
    // the sample store before writing.
    doc.store().letInit(prop::kLayoutPath, kDocumentId, Value(path(QStringLiteral("doc.qyp"))));
    EXPECT_TRUE(WriteLayout(doc.store(), nullptr, version));
    PropertyStore read;
    // The reader finds its file through the source path instead, on a store that is otherwise
    // empty.
    read.letInit(prop::kSourcePath, kDocumentId, Value(path(QStringLiteral("doc.qyp"))));
    const bool result = ReadLayout(read, failure);
    if (ok) *ok = result;
    return read;
  }

  void writeBytes(const QString& name, const QByteArray& bytes) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  // A file that cannot be opened reads as an empty array, so a before-and-after comparison still
  // works when no file exists.
  static QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Expects the read to fail and returns what it reported; the store used here is thrown away.
  LayoutFailure readFailure(const QString& file) {
    PropertyStore s;
    s.letInit(prop::kSourcePath, kDocumentId, Value(file));
    LayoutFailure failure;
    EXPECT_FALSE(ReadLayout(s, &failure)) << file.toStdString();
    return failure;
  }
};

// Every cell of two stores, except those listed.
void expectSameCells(const PropertyStore& a, const PropertyStore& b, std::vector<std::pair<int, int>> except = {}) {
  // Both stores must reach the same highest id, and then every property of every id from 0 up to
  // that bound must agree; each entry of except is a (property, id) pair.
  ASSERT_EQ(a.InitBound(), b.InitBound());
  for (int id = 0; id <= a.InitBound(); ++id)
    for (int p = 0; p < PropertyStore::kPropCount; ++p) {
      if (std::find(except.begin(), except.end(), std::pair{p, id}) != except.end()) continue;
      EXPECT_EQ(a.cell(p, id), b.cell(p, id)) << "property " << p << " of id " << id;
    }
}

}  // namespace

TEST_F(LayoutFileTest, WrittenAndReadBackIdentically) {
  auto recordset = std::make_shared<int>(1);
  // A run-time object value placed in a cell before serializing.
  doc.store().setInit(prop::kKeptRecords, kMainTableSheetId, Value::object(recordset));  // run-time only
  // The comma operator sets the layout path first, so the path is part of the serialized bytes.
  const QByteArray bytes = (doc.store().letInit(prop::kLayoutPath, kDocumentId, Value(path(QStringLiteral("a.qyp")))),
                            SerializeLayout(doc.store()));
  // Six header bytes open the data: the format tag and the version 102.
  ASSERT_TRUE(bytes.startsWith("QYF102"));
  LayoutFailure failure;
  const auto contents = ParseLayout(bytes, QStringLiteral("a.qyp"), &failure);
  ASSERT_TRUE(contents);
  PropertyStore read;
  // replaceTable loads the parsed table into the empty store and must succeed.
  ASSERT_TRUE(read.replaceTable(contents->table));
  // The read store has nothing in this cell, so the source is cleared before comparing: an object
  // value does not come through serialization.
  doc.store().setInit(prop::kKeptRecords, kMainTableSheetId, Value());
  expectSameCells(doc.store(), read);  // empty cells, bytes, nested arrays, the deleted sheet
  // The sample's highest id is a sheet of the deleted kind, and it comes back as such.
  EXPECT_EQ(read.Init(prop::kKind, read.InitBound()).toInt(), sheetkind::kDeleted);

  // Through the files: property 5 names the file read, and the style
  // defaults are widened to columns 0..128 with column 0 empty.
  bool ok = false;
  const PropertyStore viaFile = writeAndRead("102", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(viaFile.Init(prop::kLayoutPath, kDocumentId).toText(), path(QStringLiteral("doc.qyp")));
  // The two cells that the file route changes are left out here and checked on their own below.
  expectSameCells(doc.store(), viaFile, {{prop::kLayoutPath, kDocumentId}, {prop::kStyleDefaults, kFormSheetId}});
  const Value widened = viaFile.Init(prop::kStyleDefaults, kFormSheetId);
  const Value original = doc.store().Init(prop::kStyleDefaults, kFormSheetId);
  // Style defaults are indexed (column, form): 129 columns, 0 to 128, by 10 forms, 0 to 9.
  EXPECT_EQ(widened.upperBound(0), 128);
  EXPECT_EQ(widened.upperBound(1), 9);
  // In each form, column 0 is empty and every column of the field table keeps its written value.
  for (int form = 0; form <= 9; ++form) {
    EXPECT_TRUE(widened.at(0, form).isEmpty());
    for (int col = 1; col < FieldTable::kColumns; ++col) EXPECT_EQ(widened.at(col, form), original.at(col, form));
  }
}

TEST_F(LayoutFileTest, ReadingTwiceKeepsWhatTheFirstReadWidened) {
  PropertyStore once = writeAndRead("102");
  Value d = once.Init(prop::kStyleDefaults, kFormSheetId);
  // Column 100 exists only because the first read widened the defaults to 128 columns; 42 is
  // placed there in form 3.
  d.setAt(100, 3, Value::int16(42));
  once.letInit(prop::kStyleDefaults, kFormSheetId, d);
  once.letInit(prop::kLayoutPath, kDocumentId, Value(path(QStringLiteral("twice.qyp"))));
  ASSERT_TRUE(WriteLayout(once, nullptr));
  PropertyStore twice;
  twice.letInit(prop::kSourcePath, kDocumentId, Value(path(QStringLiteral("twice.qyp"))));
  ASSERT_TRUE(ReadLayout(twice, nullptr));
  // The value survives a second write and read, so widening does not reset cells that already
  // exist, and the bound stays 128.
  EXPECT_EQ(twice.Init(prop::kStyleDefaults, kFormSheetId).at(100, 3), Value::int16(42));
  EXPECT_EQ(twice.Init(prop::kStyleDefaults, kFormSheetId).upperBound(0), 128);
}

TEST_F(LayoutFileTest, Version100BuildsTheSheetListAndBorderColumns) {
  // Ids 3..6 with kinds 3, 5, 2, 4 and no sheet list at all.
  PropertyStore& s = doc.store();
  while (s.InitBound() < 6) s.InitNewID();
  // One kind for each of the four ids from kMainTableSheetId on; the second of them is a deleted
  // sheet.
  const int kinds[] = {sheetkind::kTable, sheetkind::kDeleted, sheetkind::kCard, sheetkind::kQuery};
  // Every next-sheet link and the first sheet are cleared, so any sheet list present after reading
  // was built by the version 100 upgrade.
  for (int id = 1; id <= s.InitBound(); ++id) s.letInit(prop::kNextSheet, id, Value());
  s.letInit(prop::kFirstSheet, kDocumentId, Value());
  for (int i = 0; i < 4; ++i) s.letInit(prop::kKind, kMainTableSheetId + i, Value::int16(qint16(kinds[i])));
  const PropertyStore read = writeAndRead("100");
  EXPECT_EQ(read.Init(prop::kFirstSheet, kDocumentId).toInt(), kFormSheetId);
  std::vector<int> list;
  // The walk stops at a zero link or after ten steps, so a list that loops cannot hang the test.
  for (int id = read.Init(prop::kFirstSheet, kDocumentId).toInt(); id && list.size() < 10;
       id = read.Init(prop::kNextSheet, id).toInt())
    list.push_back(id);
  // The deleted sheet, id 4, is left out, and the others follow the form sheet in id order.
  EXPECT_EQ(list, (std::vector<int>{kFormSheetId, kMainTableSheetId, 5, 6}));
  const Value fields = read.Init(prop::kFieldTable, kFormSheetId);
  // The same upgrade gives fields 1 to 3 a conversion mode of -1.
  for (int fid = 1; fid <= 3; ++fid) EXPECT_EQ(fields.at(fieldcol::kConversionMode, fid), Value::int16(-1));
}

TEST_F(LayoutFileTest, Version101GetsBorderColumnsAndNothingElse) {
  // A file from before the border columns: clear them everywhere first.
  PropertyStore& s = doc.store();
  Value fields = s.Init(prop::kFieldTable, kFormSheetId), defaults = s.Init(prop::kStyleDefaults, kFormSheetId);
  // Border colour, special effect and conversion mode are emptied in every field row and every
  // form of the defaults, as in a file written before those columns existed.
  for (int col : {fieldcol::kBorderColour, fieldcol::kSpecialEffect, fieldcol::kConversionMode}) {
    for (int fid = 0; fid <= fields.upperBound(1); ++fid) fields.setAt(col, fid, Value());
    for (int form = 0; form <= 9; ++form) defaults.setAt(col, form, Value());
  }
  s.letInit(prop::kFieldTable, kFormSheetId, fields);
  s.letInit(prop::kStyleDefaults, kFormSheetId, defaults);
  const PropertyStore read = writeAndRead("101");

  const Value rf = read.Init(prop::kFieldTable, kFormSheetId), rd = read.Init(prop::kStyleDefaults, kFormSheetId);
  for (int fid = 1; fid <= 3; ++fid) {
    // Every field gets the same border colour, special effect 7 and conversion mode -1.
    EXPECT_EQ(rf.at(fieldcol::kBorderColour, fid), Value::int32(8421504));
    EXPECT_EQ(rf.at(fieldcol::kSpecialEffect, fid), Value::int32(7));
    EXPECT_EQ(rf.at(fieldcol::kConversionMode, fid), Value::int16(-1));
  }
  EXPECT_TRUE(rf.at(fieldcol::kBorderColour, 0).isEmpty());  // the head record is no field
  // Forms 1 to 9 of the defaults get special effect 7; form 0 is not checked.
  for (int form = 1; form <= 9; ++form) EXPECT_EQ(rd.at(fieldcol::kSpecialEffect, form), Value::int32(7));
  // Apart from those cells the tables are the ones written.
  Value rfCleared = rf;
  // Emptying the upgraded cells again must give back exactly the table that was written.
  for (int col : {fieldcol::kBorderColour, fieldcol::kSpecialEffect, fieldcol::kConversionMode})
    for (int fid = 1; fid <= 3; ++fid) rfCleared.setAt(col, fid, Value());
  EXPECT_EQ(rfCleared, fields);
  // The first sheet is unchanged, so version 101 does not rebuild the sheet list the way version
  // 100 does.
  EXPECT_EQ(read.Init(prop::kFirstSheet, kDocumentId), s.Init(prop::kFirstSheet, kDocumentId));
  expectSameCells(
      s, read,
      {{prop::kLayoutPath, kDocumentId}, {prop::kStyleDefaults, kFormSheetId}, {prop::kFieldTable, kFormSheetId}});
}

TEST_F(LayoutFileTest, OtherVersionsAreReadWithoutUpgrade) {
  // Versions above 102, such as 103 and 999, and versions below 100 are read as written.
  for (const QByteArray& version : {QByteArray("999"), QByteArray("103"), QByteArray("099")}) {
    doc.store().letInit(prop::kFirstSheet, kDocumentId, Value());  // would be rebuilt by an upgrade
    const PropertyStore read = writeAndRead(version);
    // The first sheet stays empty; a version 100 upgrade would have rebuilt it.
    EXPECT_TRUE(read.Init(prop::kFirstSheet, kDocumentId).isEmpty()) << version.constData();
    expectSameCells(doc.store(), read, {{prop::kLayoutPath, kDocumentId}, {prop::kStyleDefaults, kFormSheetId}});
  }
}

TEST_F(LayoutFileTest, FilesThatAreNotLayoutsAreRefusedWithMessage3) {
  // Each content is too short for the six-byte header, has a wrong letter in the tag, or belongs
  // to another format altogether; all give message 3 naming the full path.
  for (const QByteArray& bytes :
       {QByteArray(), QByteArray("Q"), QByteArray("QYF"), QByteArray("QYF10"), QByteArray("QYG102\0\0", 8),
        QByteArray("PK\x03\x04 zip file")}) {
    writeBytes(QStringLiteral("bad.qyp"), bytes);
    const LayoutFailure f = readFailure(path(QStringLiteral("bad.qyp")));
    EXPECT_EQ(f.message, 3) << bytes.size();
    EXPECT_EQ(f.argument.toText(), path(QStringLiteral("bad.qyp")));
    // Message 3's text is the full path on its own line, followed by the catalogue's fixed
    // sentence.
    EXPECT_EQ(messageSpec(f.message, f.argument).text,
              path(QStringLiteral("bad.qyp")) + QStringLiteral("\n認識できない形式です。"));
  }
}

TEST_F(LayoutFileTest, FilesThatCannotBeOpenedGiveMessage6) {
  struct {
    QString file;
    QString description;
  } cases[] = {
      {path(QStringLiteral("missing.qyp")), QStringLiteral("ファイルが見つかりません。")},
      {path(QStringLiteral("no/such/folder/x.qyp")), QStringLiteral("パスが見つかりません。")},
      {dir.path(), QStringLiteral("パス/ファイル アクセス エラーです。")},
      {QString(), QStringLiteral("ファイル名または番号が不正です。")},
  };
  // Each case fails on opening and gives message 6 with a two-element list: the path as given,
  // then a description of the open error. The four errors are a missing file, a missing folder, a
  // folder given instead of a file, and an empty name.
  for (const auto& c : cases) {
    const LayoutFailure f = readFailure(c.file);
    EXPECT_EQ(f.message, 6);
    EXPECT_EQ(f.argument, Value::list({Value(c.file), Value(c.description)}));
  }
}

TEST_F(LayoutFileTest, OnlyRegularFilesOfBoundedSizeAreRead) {
  // A FIFO nobody writes to, and links to devices that never end: each is
  // refused at once with the access error, without a read.
  const QByteArray fifo = QFile::encodeName(path(QStringLiteral("LayoutThatIsAFifo.qyp")));
  // A named pipe with owner-only access; opening it for reading would wait for a writer that never
  // comes.
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  const QByteArray zero = QFile::encodeName(path(QStringLiteral("LayoutLinkedToDevZero.qyp")));
  // A link whose target is a device that returns bytes without end.
  ASSERT_EQ(::symlink("/dev/zero", zero.constData()), 0);
  for (const QByteArray& special : {fifo, zero}) {
    // Both are refused for their file type, with the access error under message 6.
    const LayoutFailure f = readFailure(QFile::decodeName(special));
    EXPECT_EQ(f.message, 6);
    EXPECT_EQ(f.argument, Value::list({Value(QFile::decodeName(special)), Value(QStringLiteral("パス/ファイル アクセス エラーです。"))}));
  }
  // A file beyond any layout (sparse: nothing is written) is refused before
  // it is read, with message 54 and the out-of-memory error.
  const QString huge = path(QStringLiteral("LayoutOfAGigabyte.qyp"));
  {
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Writes a valid header and then extends the file to 1 GiB without writing the rest, so it
    // takes almost no disk space but its size is beyond the limit.
    ASSERT_TRUE(f.write("QYF102") == 6 && f.resize(qint64(1) << 30));
  }
  const LayoutFailure f = readFailure(huge);
  // The size alone leads to message 54, with the out-of-memory text and its code appended.
  EXPECT_EQ(f.message, 54);
  EXPECT_EQ(f.argument.toText(), QStringLiteral("メモリが不足しています。7"));
  // Nor is one written that no reader would take; the old file stays.
  doc.store().letInit(prop::kLayoutPath, kDocumentId, Value(path(QStringLiteral("big.qyp"))));
  ASSERT_TRUE(WriteLayout(doc.store(), nullptr));
  const QByteArray before = readAll(path(QStringLiteral("big.qyp")));
  // A wallpaper of kMaxLayoutBytes bytes on its own makes the serialized layout larger than the
  // reading limit.
  doc.store().letInit(prop::kWallpaperBytes, kFormSheetId, Value::bytes(QByteArray(kMaxLayoutBytes, 'w')));
  LayoutFailure written;
  // Writing is refused with message 54, and the file from the previous save stays the same byte
  // for byte.
  EXPECT_FALSE(WriteLayout(doc.store(), &written));
  EXPECT_EQ(written.message, 54);
  EXPECT_EQ(readAll(path(QStringLiteral("big.qyp"))), before);
}

TEST_F(LayoutFileTest, DamagedFilesGiveMessage54AndLeaveTheStoreAlone) {
  // The bytes of a good layout, to be cut short in the first two cases.
  const QByteArray good = SerializeLayout(doc.store());
  struct {
    const char* name;
    QByteArray bytes;
    QString argumentEnd;
  } cases[] = {
      {"cut inside the table", good.left(good.size() / 2), QStringLiteral("62")},
      {"header only", good.left(12), QStringLiteral("62")},
      {"table is a text", QByteArray("QYF102") + encodeValue(Value()) + encodeValue(Value()) + encodeValue(Value()) +
                              encodeValue(Value(u"x")),
       QStringLiteral("13")},
      {"table with three ids", QByteArray("QYF102") + encodeValue(Value()) + encodeValue(Value()) +
                                   encodeValue(Value()) + encodeValue(Value::table(129, 3)),
       QStringLiteral("13")},
  };
  // In the hand-made cases the table is the fourth value after the header, following three empty
  // ones. Truncated data ends the argument with 62, and a table of the wrong type or shape ends it
  // with 13.
  for (const auto& c : cases) {
    writeBytes(QStringLiteral("damaged.qyp"), c.bytes);
    PropertyStore s;
    s.letInit(prop::kSourcePath, kDocumentId, Value(path(QStringLiteral("damaged.qyp"))));
    // A name set before the read, which must still be intact after every failure.
    s.letInit(prop::kName, kFormSheetId, Value(QStringLiteral("before")));
    LayoutFailure f;
    EXPECT_FALSE(ReadLayout(s, &f)) << c.name;
    EXPECT_EQ(f.message, 54) << c.name;
    EXPECT_TRUE(f.argument.toText().endsWith(c.argumentEnd)) << c.name << ": " << f.argument.toText().toStdString();
    EXPECT_EQ(s.Init(prop::kName, kFormSheetId).toText(), QStringLiteral("before")) << c.name;
  }
}

TEST_F(LayoutFileTest, DatabaseOpenDecidesTheResult) {
  doc.store().letInit(prop::kLayoutPath, kDocumentId, Value(path(QStringLiteral("db.qyp"))));
  ASSERT_TRUE(WriteLayout(doc.store(), nullptr));
  PropertyStore s;
  s.letInit(prop::kSourcePath, kDocumentId, Value(path(QStringLiteral("db.qyp"))));
  QString openedWith;
  // The callback runs after the layout has been read, and its answer decides what ReadLayout
  // returns: false here makes the whole read fail.
  EXPECT_FALSE(ReadLayout(s, nullptr, [&] {
    openedWith = s.Init(prop::kSourcePath, kDocumentId).toText();  // the restored database path
    return false;
  }));
  // By this point the source path has been replaced with the database path stored in the sample
  // layout.
  EXPECT_EQ(openedWith, QStringLiteral("/home/花子/住所録.sqlite"));
  EXPECT_EQ(s.Init(prop::kStyleDefaults, kFormSheetId).upperBound(0), 128);  // widened all the same
}

TEST_F(LayoutFileTest, SavingReplacesTheOldFileOnlyWhenComplete) {
  const QString file = path(QStringLiteral("keep.qyp"));
  doc.store().letInit(prop::kLayoutPath, kDocumentId, Value(file));
  // A first, successful save, whose bytes are kept for comparison.
  ASSERT_TRUE(WriteLayout(doc.store(), nullptr));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray first = f.readAll();
  f.close();
  // Saving into a folder that does not exist fails with message 54.
  PropertyStore other = doc.store();
  // A copy of the store whose layout path points into a folder that does not exist.
  other.letInit(prop::kLayoutPath, kDocumentId, Value(path(QStringLiteral("gone/keep.qyp"))));
  LayoutFailure failure;
  EXPECT_FALSE(WriteLayout(other, &failure));
  EXPECT_EQ(failure.message, 54);
  // The argument is the path-not-found text with its error code appended.
  EXPECT_EQ(failure.argument.toText(), QStringLiteral("パスが見つかりません。76"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The earlier file is unchanged.
  EXPECT_EQ(f.readAll(), first);
}
