#include "model/CardDesignFile.h"
#include "model/FileErrors.h"
#include "support/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace qy;

namespace {

QByteArray u16(quint16 v) {
  char b[2];
  qToLittleEndian(v, b);
  return QByteArray(b, 2);
}
QByteArray u32(quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  return QByteArray(b, 4);
}
// A short text in the tagged form (ASCII, so its bytes are its characters).
QByteArray text(const char* s) { return u16(8) + u16(quint16(qstrlen(s))) + QByteArray(s); }
QByteArray empty() { return u16(0); }
// A one-dimensional array of values: its head; the tagged elements follow.
QByteArray listHead(quint32 count, qint32 lower = 0) { return u16(0x200C) + u16(1) + u32(count) + u32(quint32(lower)); }
// The five header values of a chunk with this name.
QByteArray header(const char* name) { return text(name) + text("") + empty() + text("G") + empty(); }
// A whole chunk: header, the data's length (its own unless given) and data.
QByteArray chunk(const char* name, const QByteArray& data, std::optional<quint32> length = std::nullopt) {
  return header(name) + u32(length.value_or(quint32(data.size()))) + data;
}
// Properties 0..6: kind, name and chain links (1..4) among them.
QByteArray sevenProperties() {
  return listHead(7) + empty() + u16(2) + u16(2) + text("X") + u16(2) + u16(5) + u16(2) + u16(6) + u16(3) +
         u32(42) + text("hi");
}

Value codecFailure(CodecError (*error)()) {
  const CodecError e = error();
  return describedError(e.description, e.number);
}

// A card sheet (id 4) whose properties 0..12 all hold their own number.
PropertyStore sheetStore() {
  PropertyStore s(5);
  for (int p = 0; p <= 12; ++p) s.letInit(p, 4, Value::int16(qint16(p)));
  return s;
}

class CardDesignFileTest : public ::testing::Test, public test::ScratchFolder {
 protected:
  QString write(const QByteArray& bytes, const QString& name = QStringLiteral("cards.qyc")) {
    return ScratchFolder::write(bytes, name);
  }
};

}  // namespace

TEST_F(CardDesignFileTest, HandMadeFileOfEitherVersionReadsAndIsWhatTheWriterWrites) {
  for (const QByteArray& version : {QByteArray("000"), QByteArray("100")}) {
    // Laid out byte by byte: the magic, the version, one chunk whose preview
    // is a byte array, and its data (31 bytes of elements after a 12-byte head).
    QByteArray bytes = "QYC" + version;
    bytes += QByteArray::fromHex("0800040043617264"                    // name "Card"
                                 "08000000"                            // description ""
                                 "0000"                                // rights: Empty
                                 "0800010041"                          // genre "A"
                                 "11200100030000000000000001 0203"     // preview: bytes 1 2 3
                                 "2b000000"                            // L = 43
                                 "0c20010007000000 00000000"           // 7 values from 0
                                 "0000" "02000200" "0800010058" "02000500" "02000600"
                                 "03002a000000" "080002006869");
    ASSERT_EQ(bytes.size(), 6 + 8 + 4 + 2 + 5 + 15 + 4 + 43);

    CardDesign expected;
    expected.header = {Value(u"Card"), Value(QString()), Value(), Value(u"A"), Value::bytes(QByteArray("\1\2\3")), 1};
    expected.properties = Value::list({Value(), Value::int16(2), Value(u"X"), Value::int16(5), Value::int16(6),
                                       Value::int32(42), Value(u"hi")});
    EXPECT_EQ(makeCardDesignFile({expected}, version), bytes);

    const QString path = write(bytes);
    LayoutFailure failure;
    const auto contents = LoadCardDesignFile(path, &failure);
    ASSERT_TRUE(contents) << failure.describe().toStdString();
    EXPECT_EQ(contents->version, version);
    ASSERT_EQ(contents->designs.size(), 1u);
    EXPECT_EQ(contents->designs[0], expected);
    const auto catalog = ReadCatalog(path, &failure);
    ASSERT_TRUE(catalog);
    EXPECT_EQ(*catalog, std::vector<CardDesignHeader>{expected.header});

    // Loaded into a sheet: every property but 1..4 and 12.
    PropertyStore s = sheetStore();
    EXPECT_EQ(LoadDesign(s, 4, path, 1, &failure), QStringLiteral("Card"));
    EXPECT_TRUE(s.Init(0, 4).isEmpty());
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(s.Init(p, 4), Value::int16(qint16(p))) << p;
    EXPECT_EQ(s.Init(5, 4), Value::int32(42));
    EXPECT_EQ(s.Init(6, 4), Value(u"hi"));
    EXPECT_EQ(s.Init(7, 4), Value::int16(7));  // beyond the list: kept
  }
}

TEST_F(CardDesignFileTest, EveryKindOfValueSurvivesTheWriterAndTheReader) {
  std::vector<Value> props(129);
  props[5] = Value::table(44, 3);
  props[5].setAt(2, 1, Value(u"氏名①"));
  props[5].setAt(43, 2, Value::dbl(-0.5));
  props[7] = Value::list({Value::int32(5669), Value::int32(3401)});
  props[9] = Value::typedList(VarType::Text, {Value(u"名前"), Value(u"住所")});
  props[11] = Value::int16(0);
  props[12] = Value::boolean(true);
  props[13] = Value::list({Value::list({Value::currency(Currency{-123456}), Value::null()})});
  std::vector<CardDesign> designs(3);
  for (int i = 0; i < 3; ++i) {
    designs[size_t(i)].header = {Value(QStringLiteral("名刺%1").arg(i + 1)), Value(u"横型の名刺"), Value(QString()),
                                 Value(u"ビジネス"), Value::bytes(QByteArray(300 * i, char(i))), i + 1};
    designs[size_t(i)].properties = Value::list(props);
  }
  designs[1].properties = Value::list({});  // an empty list is a design too
  for (const QByteArray& version : {QByteArray("000"), QByteArray("100")}) {
    const QByteArray file = makeCardDesignFile(designs, version);
    LayoutFailure failure;
    const auto contents = ParseCardDesignFile(file, QStringLiteral("x.qyc"), &failure);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->version, version);
    EXPECT_EQ(contents->designs, designs);
    EXPECT_EQ(makeCardDesignFile(contents->designs, contents->version), file);
    for (int n = 1; n <= 3; ++n) {
      const auto one = ParseCardDesign(file, QStringLiteral("x.qyc"), n, &failure);
      ASSERT_TRUE(one) << n;
      EXPECT_EQ(*one, designs[size_t(n - 1)]);
    }
  }
  // A whole sheet's list: the link object (12) is the sheet's own.
  const QString path = write(makeCardDesignFile(designs));
  PropertyStore s = sheetStore();
  LayoutFailure failure;
  EXPECT_EQ(LoadDesign(s, 4, path, 3, &failure), QStringLiteral("名刺3"));
  EXPECT_EQ(s.Init(12, 4), Value::int16(12));
  EXPECT_EQ(s.Init(2, 4), Value::int16(2));
  EXPECT_EQ(s.Init(5, 4), props[5]);
  EXPECT_EQ(s.Init(13, 4), props[13]);
}

TEST_F(CardDesignFileTest, ChunkWithoutDataEndsTheListAndLaterChunksCannotBeLoaded) {
  // Two designs, then a header of length 0, then a chunk no reader reaches.
  const QByteArray file =
      "QYC100" + chunk("one", sevenProperties()) + chunk("two", sevenProperties()) + header("end") + u32(0) +
      chunk("lost", sevenProperties());
  const QString path = write(file);
  LayoutFailure failure;
  const auto catalog = ReadCatalog(path, &failure);
  ASSERT_TRUE(catalog);
  ASSERT_EQ(catalog->size(), 2u);
  EXPECT_EQ((*catalog)[1].name, Value(u"two"));
  EXPECT_EQ((*catalog)[1].chunk, 2);

  PropertyStore s = sheetStore();
  EXPECT_EQ(LoadDesign(s, 4, path, 2, &failure), QStringLiteral("two"));
  for (int n : {3, 4}) {
    PropertyStore t = sheetStore();
    EXPECT_FALSE(LoadDesign(t, 4, path, n, &failure)) << n;
    EXPECT_EQ(failure.message, 54);
    EXPECT_EQ(failure.argument, codecFailure(codec_errors::pastEnd));
    EXPECT_EQ(t.toTable(), sheetStore().toTable());
  }
}

TEST_F(CardDesignFileTest, DamagedAndForeignFilesFailWithoutChangingTheSheet) {
  QByteArray deep = u16(0x200C) + u16(1) + u32(1) + u32(0);
  for (int i = 0; i < 40; ++i) deep = u16(0x200C) + u16(1) + u32(1) + u32(0) + deep;
  deep += empty();
  const QByteArray good = chunk("ok", sevenProperties());
  struct Case {
    const char* what;
    QByteArray bytes;
    int chunk;
    int loadMessage;           // LoadDesign's message (0: none)
    Value loadArgument;        // for message 54
    int catalogMessage;        // -1: the catalogue reads
    size_t catalogDesigns = 0;
  };
  const QString path = QDir(dir.path()).filePath(QStringLiteral("cards.qyc"));
  const Case cases[] = {
      {"empty file", "", 1, 3, Value(path), 3},
      {"too short for the magic", "QY", 1, 3, Value(path), 3},
      {"another magic", "QYF100" + good, 1, 3, Value(path), 3},
      {"no version", "QYC", 1, 0, Value(), 0},
      {"half a version", "QYC10", 1, 0, Value(), 0},
      {"a later version", "QYC200" + good, 1, 0, Value(), 0},
      {"no chunks", "QYC100", 1, 54, codecFailure(codec_errors::pastEnd), -1, 0},
      {"truncated header", "QYC100" + good.left(7), 1, 54, codecFailure(codec_errors::pastEnd), 54},
      {"truncated length", "QYC100" + header("a") + "\x05\x00", 1, 54, codecFailure(codec_errors::pastEnd), 54},
      {"length past the end", "QYC100" + chunk("a", sevenProperties(), 0xFFFFFFF0u), 1, 54,
       codecFailure(codec_errors::pastEnd), -1, 1},
      {"truncated data", "QYC100" + good.chopped(1), 1, 54, codecFailure(codec_errors::pastEnd), -1, 1},
      // The catalogue takes the list's last two bytes for the next header.
      {"data longer than its length", "QYC100" + chunk("a", listHead(1) + empty(), 12), 1, 54,
       codecFailure(codec_errors::pastEnd), 54},
      {"huge count in the data", "QYC100" + chunk("a", listHead(0x7FFFFFFF) + empty()), 1, 54,
       codecFailure(codec_errors::pastEnd), -1, 1},
      {"huge count in a header", "QYC100" + text("a") + listHead(0x7FFFFFFF) + empty(), 1, 54,
       codecFailure(codec_errors::pastEnd), 54},
      {"unknown tag in a header", "QYC100" + u16(0x77) + good, 1, 54, codecFailure(codec_errors::typeMismatch), 54},
      {"nesting too deep", "QYC100" + chunk("a", deep), 1, 54, codecFailure(codec_errors::tooDeep), -1, 1},
      {"data not a list", "QYC100" + chunk("a", u16(2) + u16(7)), 1, 54, codecFailure(codec_errors::typeMismatch),
       -1, 1},
      {"data a table", "QYC100" + chunk("a", u16(0x200C) + u16(2) + u32(1) + u32(0) + u32(1) + u32(0) + empty()),
       1, 54, codecFailure(codec_errors::typeMismatch), -1, 1},
      {"property past 128", "QYC100" + chunk("a", listHead(3, 127) + u16(2) + u16(1) + u16(2) + u16(1) + empty()),
       1, 54, codecFailure(codec_errors::badBounds), -1, 1},
      {"negative property", "QYC100" + chunk("a", listHead(1, -1) + u16(2) + u16(1)), 1, 54,
       codecFailure(codec_errors::badBounds), -1, 1},
      {"chunk 0", "QYC100" + good, 0, 54, codecFailure(codec_errors::badBounds), -1, 1},
      {"chunk past the last", "QYC100" + good, 2, 54, codecFailure(codec_errors::pastEnd), -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.bytes);
    PropertyStore s = sheetStore();
    LayoutFailure failure{-1, Value(u"untouched")};
    EXPECT_FALSE(LoadDesign(s, 4, path, c.chunk, &failure));
    EXPECT_EQ(failure.message, c.loadMessage);
    if (c.loadMessage != 0) {
      EXPECT_EQ(failure.argument, c.loadArgument) << failure.describe().toStdString();
    }
    EXPECT_EQ(s.toTable(), sheetStore().toTable());

    failure = LayoutFailure{-1, Value()};
    const auto catalog = ReadCatalog(path, &failure);
    if (c.catalogMessage < 0) {
      ASSERT_TRUE(catalog) << failure.describe().toStdString();
      EXPECT_EQ(catalog->size(), c.catalogDesigns);
    } else {
      EXPECT_FALSE(catalog);
      EXPECT_EQ(failure.message, c.catalogMessage);
    }
  }
}

TEST_F(CardDesignFileTest, FilesThatCannotBeOpenedGiveMessageSix) {
  const QString missing = dir.filePath(QStringLiteral("missing.qyc"));
  const QString folder = dir.filePath(QStringLiteral("folder.qyc"));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.qyc")));
  const std::pair<QString, FileError> cases[] = {{missing, kFileNotFound}, {folder, kAccess}};
  for (const auto& [path, error] : cases) {
    PropertyStore s = sheetStore();
    LayoutFailure failure;
    EXPECT_FALSE(LoadDesign(s, 4, path, 1, &failure));
    EXPECT_EQ(failure.message, 6);
    EXPECT_EQ(failure.argument, Value::list({Value(path), Value(errorText(error))}));
    EXPECT_FALSE(ReadCatalog(path, &failure));
    EXPECT_EQ(failure.message, 6);
  }
}

TEST_F(CardDesignFileTest, SheetThatDoesNotExistIsRefused) {
  const QString path = write("QYC100" + chunk("a", sevenProperties()));
  PropertyStore s = sheetStore();
  LayoutFailure failure;
  EXPECT_FALSE(LoadDesign(s, 9, path, 1, &failure));
  EXPECT_EQ(failure.argument, codecFailure(codec_errors::badBounds));
  EXPECT_EQ(s.toTable(), sheetStore().toTable());
}
