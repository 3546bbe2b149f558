// The dBASE driver: the shared tables with their memo files and code pages,
// damaged and foreign files, and the export round trip.
#include "DriverTestSupport.h"

#include "model/FieldTypes.h"

#include <QFileInfo>
#include <QtEndian>

#include <bit>

namespace qy::test {
namespace {

// Connect string for the dBASE driver, with DATABASE set to the folder plus a trailing slash.
QString dbaseConnect(const QString& folder) { return QStringLiteral("dBASE 5.0;DATABASE=%1/;").arg(folder); }
QString dbfDir() { return testData("dbf"); }

// Tables made byte by byte, in the three header layouts (and Visual
// FoxPro's, dBASE III's with field flags and a back link after the fields).
struct FieldSpec {
  const char* name;
  // One-byte type letter as written into the descriptor, such as 'C', 'N', 'L' or 'M'.
  char type;
  int width, decimals;  // the width's high byte goes into the decimals byte
  int flags = 0;        // Visual FoxPro only
};

// The value as sizeof(T) little-endian bytes, used for header counts and lengths and for Visual
// FoxPro's binary fields.
template <typename T>
QByteArray littleEndian(T v) {
  QByteArray out(sizeof(T), '\0');
  qToLittleEndian<T>(v, out.data());
  return out;
}

// The same in big-endian, used for the dBASE 7 integer, timestamp and double fields and for the
// Visual FoxPro memo file.
template <typename T>
QByteArray bigEndian(T v) {
  QByteArray out(sizeof(T), '\0');
  qToBigEndian<T>(v, out.data());
  return out;
}

// Builds a whole .dbf in memory. bytes() writes the header and field descriptors for the chosen
// layout, then the records exactly as given, then tail. Records are not checked against the
// fields, so a test can hand over any bytes it likes.
struct HandTable {
  enum Layout { Dbase2, Dbase3, Dbase7, VisualFoxPro } layout = Dbase3;
  std::vector<FieldSpec> fields;
  std::vector<QByteArray> records;  // each with its deletion mark
  int recordLength = 0;             // 0: what the fields take
  QByteArray driverName;            // dBASE 7's language driver
  // End-of-file mark after the last record; tests replace it with nothing or with extra bytes.
  QByteArray tail = "\x1A";

  QByteArray bytes() const {
    // Record length is one deletion-mark byte plus each field's width, e.g. 1 + 4 + 5 = 10 for
    // CODE and N. A nonzero recordLength overrides this, whatever the fields take.
    int length = 1;
    for (const FieldSpec& f : fields) length += f.width;
    if (recordLength) length = recordLength;
    // Where the field descriptors start, their size, and where in each the
    // type, width and decimals are (the name comes first).
    struct Geometry {
      int start, size, typeAt, widthAt, decimalsAt;
    };
    // dBASE II descriptors start at byte 8 and are 16 bytes each; dBASE 7's start at 68 and are 48
    // bytes each, leaving 32 bytes for the name; dBASE III and Visual FoxPro use 32 and 32.
    const Geometry g = layout == Dbase2   ? Geometry{8, 16, 11, 12, 15}
                       : layout == Dbase7 ? Geometry{68, 48, 32, 33, 34}
                                          : Geometry{32, 32, 11, 16, 17};
    constexpr int kBackLink = 263;
    // dBASE II headers are always 521 bytes. The others end one byte past the descriptors for the
    // 0x0D mark, plus 263 for Visual FoxPro; dBASE III with 2 fields gives 32 + 32 * 2 + 1 = 97.
    QByteArray h(layout == Dbase2 ? 521
                                  : g.start + g.size * int(fields.size()) + 1 + (layout == VisualFoxPro ? kBackLink : 0),
                 '\0');
    if (layout == Dbase2) {
      h[0] = 0x02;
      // dBASE II keeps a 16-bit record count at 1 and the record length at 6.
      h.replace(1, 2, littleEndian<quint16>(quint16(records.size())));
      h.replace(6, 2, littleEndian<quint16>(quint16(length)));
    } else {
      // Version byte for the layout, then a 32-bit count at 4, the header length at 8 and the
      // record length at 10.
      h[0] = layout == Dbase3 ? 0x03 : layout == Dbase7 ? 0x04 : 0x30;
      h.replace(4, 4, littleEndian<quint32>(quint32(records.size())));
      // The header length is the buffer's own size, so it always agrees with where the records
      // start.
      h.replace(8, 2, littleEndian<quint16>(quint16(h.size())));
      h.replace(10, 2, littleEndian<quint16>(quint16(length)));
      // dBASE 7's language driver name goes at byte 32, ahead of the descriptors at 68; an empty
      // name writes nothing.
      if (layout == Dbase7) h.replace(32, driverName.size(), driverName);
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      const int at = g.start + g.size * int(i);
      // The name is copied without its terminator, over bytes that are already zero.
      h.replace(at, int(qstrlen(fields[i].name)), fields[i].name);
      h[at + g.typeAt] = fields[i].type;
      h[at + g.widthAt] = char(fields[i].width);
      // For widths above 255, char() keeps only the low byte in the width byte, and the high byte
      // is added to decimals. Width 300 with no decimals gives 44 and 1.
      h[at + g.decimalsAt] = char(fields[i].decimals + fields[i].width / 256);
      // Visual FoxPro's field flags byte sits at offset 18 of the descriptor.
      if (layout == VisualFoxPro) h[at + 18] = char(fields[i].flags);
    }
    // The 0x0D end mark is left out only for a dBASE II table of 32 or more fields, whose
    // descriptors run to byte 519 and beyond.
    if (layout != Dbase2 || fields.size() < 32) h[g.start + g.size * int(fields.size())] = '\x0D';
    QByteArray out = h;
    // Records follow the header directly, whatever their length.
    for (const QByteArray& r : records) out += r;
    return out + tail;
  }
};

// A Date value for a calendar day and an optional time, the form expected from the driver's date
// and timestamp fields.
Value dateTimeValue(int y, int m, int d, QTime time = QTime(0, 0)) {
  return Value::date(Date::fromDateTime(QDateTime(QDate(y, m, d), time)));
}

// Reads the table and returns 0 on success, or the EngineError's number after checking that the
// error carries a description. Other exceptions are not caught.
int errorOf(const QString& connect, const QString& table) {
  try {
    readTable(connect, table);
  } catch (const EngineError& e) {
    EXPECT_FALSE(e.description().isEmpty());
    return e.number();
  }
  return 0;
}

TEST(DbaseDriver, EveryTestTableReads) {
  const ConnectString c = ConnectString::parse(dbaseConnect(dbfDir()));
  QStringList tables = driverFor(c).tableNames(c);
  EXPECT_EQ(tables.size(), 16);  // the .dbf files; memo files are not tables
  for (const QString& t : tables) {
    SCOPED_TRACE(t.toStdString());
    // Each listed table must read without error.
    EXPECT_EQ(errorOf(dbaseConnect(dbfDir()), t), 0);
  }
}

TEST(DbaseDriver, KnownContentsOfTheTestTables) {
  struct Case {
    const char* table;
    size_t rows;
    const char* column;
    size_t row;
    QString expected;
  };
  // Each case gives a table, its row count, and one cell named by column and zero-based row,
  // compared as text. dbase_30 is given without its extension and still opens.
  const Case cases[] = {
      {"dbase_03.dbf", 14, "Point_ID", 0, QStringLiteral("0507121")},
      {"dbase_30", 34, "CAPTION", 1, QStringLiteral("Granny's Turkeys")},
      {"dbase_83.dbf", 67, "NAME", 0, QStringLiteral("Assorted Petits Fours")},
      {"dbase_8b.dbf", 10, "MEMO", 1, QStringLiteral("Second memo")},
      {"dbfread_memotest.dbf", 2, "MEMO", 1, QStringLiteral("Bob memo")},
      {"dbfread_people.dbf", 2, "NAME", 1, QStringLiteral("Bob")},  // the deleted record is left out
      {"cp1251.dbf", 4, "NAME", 1, QStringLiteral("больничное")},
      {"dbase_03_cyrillic.dbf", 2, "ШАР", 1, QStringLiteral("Культ")},  // UTF-8 without a code page
      {"dbasers_cp936.dbf", 1, "TEST", 0, QStringLiteral("测试中文")},
      {"sheetjs_wps_write.dbf", 3, "N1", 0, QStringLiteral("TRUE")},
      {"dbase_02.dbf", 9, "LAST", 0, QStringLiteral("Stegman")},  // dBASE II
      {"dbase_02.dbf", 9, "PAYRATE", 4, QStringLiteral("3838.383")},
      {"sheetjs_d11.dbf", 4, "timestamp", 3, QStringLiteral("2002/02/02 23:59:59")},  // dBASE 7
      {"sheetjs_d11.dbf", 4, "double", 2, QStringLiteral("1.1")},
      {"sheetjs_d11.dbf", 4, "long", 1, QStringLiteral("123456789")},
      // Its header's record length is one byte short of its fields; the
      // first record is deleted.
      {"dbasers_stations_with_deleted.dbf", 5, "name", 0, QStringLiteral("Franconia-Springfield")},
      {"dbasers_stations_with_deleted.dbf", 5, "line", 4, QStringLiteral("red")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    const Table t = readTable(dbaseConnect(dbfDir()), QString::fromLatin1(k.table));
    ASSERT_EQ(t.rows.size(), k.rows);
    size_t col = 0;
    while (col < t.columns.size() && t.columns[col].name != QString::fromUtf8(k.column)) ++col;
    // The column must exist under its exact name.
    ASSERT_LT(col, t.columns.size());
    EXPECT_EQ(t.rows[k.row][col].toText(), k.expected);
  }
}

TEST(DbaseDriver, FieldTypesAndMemos) {
  const Table vfp = readTable(dbaseConnect(dbfDir()), QStringLiteral("sheetjs_vfp3.dbf"));
  const std::vector<int> types{fieldtype::kText, fieldtype::kCurrency, fieldtype::kDouble, fieldtype::kDouble,
                               fieldtype::kDate, fieldtype::kDate,     fieldtype::kDouble, fieldtype::kLong,
                               fieldtype::kBoolean, fieldtype::kMemo,  fieldtype::kLongBinary, fieldtype::kText,
                               fieldtype::kMemo};
  ASSERT_EQ(vfp.columns.size(), types.size());  // the null flags field is hidden
  for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(vfp.columns[i].type, types[i]) << i;
  EXPECT_EQ(vfp.rows[0][1], Value::currency(Currency{1234500}));
  EXPECT_EQ(vfp.rows[0][7], Value::int32(123234));
  EXPECT_TRUE(vfp.rows[0][9].isNull());  // its memo file is missing

  const Table memo = readTable(dbaseConnect(dbfDir()), QStringLiteral("dbase_30.dbf"));
  // Every cell is searched for the memo text, so the check doesn't depend on column order.
  bool found = false;
  for (const auto& row : memo.rows)
    for (const Value& v : row) found = found || (v.isText() && v.asText().startsWith(QLatin1String("Domestic Life\r\n")));
  EXPECT_TRUE(found);
  const Table iii = readTable(dbaseConnect(dbfDir()), QStringLiteral("dbase_83.dbf"));
  EXPECT_TRUE(iii.rows[0][11].toText().startsWith(QLatin1String("Our Original assortment")));
}

TEST(DbaseDriver, DbaseTwoTable) {
  QTemporaryDir dir;
  HandTable t;
  t.layout = HandTable::Dbase2;
  // Record length 1 + 8 + 5 + 7 + 1 = 22; PRICE has 2 decimals.
  t.fields = {{"NAME", 'C', 8, 0}, {"COUNT", 'N', 5, 0}, {"PRICE", 'N', 7, 2}, {"PAID", 'L', 1, 0}};
  // Blank deletion mark, four non-ASCII name bytes padded to 8, then 42, 12.50 and T. The third
  // record is all blanks with a ? for PAID.
  t.records = {QByteArray(" ") + QByteArray("\x93\x63\x92\x86    ", 8) + "   42" + "  12.50" + "T",
               QByteArray("*Gone        1   1.00F"),  // deleted
               QByteArray(" ") + QByteArray(8 + 5 + 7, ' ') + "?"};
  writeFile(dir.filePath(QStringLiteral("two.dbf")), t.bytes());
  const Table got = readTable(dbaseConnect(dir.path()), QStringLiteral("two.dbf"));
  const std::vector<std::pair<QString, int>> columns{{QStringLiteral("NAME"), fieldtype::kText},
                                                     {QStringLiteral("COUNT"), fieldtype::kLong},
                                                     {QStringLiteral("PRICE"), fieldtype::kDouble},
                                                     {QStringLiteral("PAID"), fieldtype::kBoolean}};
  ASSERT_EQ(got.columns.size(), columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(got.columns[i].name, columns[i].first);
    EXPECT_EQ(got.columns[i].type, columns[i].second);
  }
  // The '*' record is dropped, leaving two.
  ASSERT_EQ(got.rows.size(), 2u);
  // No code page in a dBASE II header: text that is not UTF-8 is code page 932.
  EXPECT_EQ(got.rows[0], (std::vector<Value>{Value(QStringLiteral("田中")), Value::int32(42), Value::dbl(12.5),
                                             Value::boolean(true)}));
  // Blanks and '?' give Null in all four fields.
  for (const Value& v : got.rows[1]) EXPECT_TRUE(v.isNull()) << v.debugText().toStdString();
}

TEST(DbaseDriver, DbaseSevenTableWithEveryType) {
  QTemporaryDir dir;
  HandTable t;
  t.layout = HandTable::Dbase7;
  t.driverName = "DB866RU0";
  // Record length 1 + 6 + 8 + 6 + 1 + 8 + 10 * 3 + 4 + 4 + 8 + 8 = 84. The first name is 31 bytes,
  // longer than any 11-byte name slot.
  t.fields = {{"title_of_a_long_field_name_here", 'C', 6, 0}, {"amount", 'N', 8, 2}, {"ratio", 'F', 6, 1},
              {"flag", 'L', 1, 0}, {"day", 'D', 8, 0}, {"memo", 'M', 10, 0}, {"blob", 'B', 10, 0},
              {"ole", 'G', 10, 0}, {"count", 'I', 4, 0}, {"auto", '+', 4, 0}, {"stamp", '@', 8, 0},
              {"real", 'O', 8, 0}};
  // The 'O' field as built here: the sign bit is set for non-negative values and every bit is
  // flipped for negative ones, then the bytes are stored big-endian, so byte order follows numeric
  // order.
  const auto sortable = [](double d) {
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    return bigEndian<quint64>(d < 0 ? ~bits : bits | quint64(1) << 63);
  };
  // Milliseconds with 1 January of year 1 as day 1.
  const auto stamp = [](double total) {
    quint64 bits;
    std::memcpy(&bits, &total, 8);
    return bigEndian<quint64>(bits);
  };
  // First record: the memo, blob and ole fields hold block numbers 1, 2 and 0 as right-aligned
  // text. 'I' and '+' hold 32-bit big-endian values with the sign bit flipped, giving -5 and 1.
  t.records = {
      QByteArray(" ") + "\x8C\xA8\xE0   " + "  -12.50" + "   0.5" + "t" + "20240229" + "         1" +
          "         2" + "         0" + bigEndian<quint32>(quint32(-5) ^ 0x80000000u) +
          bigEndian<quint32>(1u ^ 0x80000000u) + stamp(63844897530250.0) + sortable(-2.5),
      QByteArray(" ") + QByteArray(6 + 8 + 6 + 1 + 8 + 30, ' ') + QByteArray(24, '\0'),
      QByteArray("*") + QByteArray(6 + 8 + 6 + 1 + 8 + 30, ' ') + bigEndian<quint32>(0x80000007u) +
          QByteArray(20, '\0'),
  };
  // Text with leading blanks is kept as written.
  t.records[1].replace(1, 6, "  lead");
  // Offsets: 1 for the mark plus 59 bytes of earlier fields is 60; past 'I' and '+' the timestamp
  // starts at 68 and the double at 76.
  t.records[1].replace(1 + 6 + 8 + 6 + 1 + 8 + 30 + 8, 8, stamp(86400000.0));
  t.records[1].replace(1 + 6 + 8 + 6 + 1 + 8 + 30 + 16, 8, sortable(1e300));
  writeFile(dir.filePath(QStringLiteral("seven.dbf")), t.bytes());
  // dBASE IV memo file of 512-byte blocks: a text at block 1, bytes at 2.
  QByteArray memo(1536, '\0');
  memo.replace(20, 2, littleEndian<quint16>(512));
  // Each entry is a four-byte marker, then a 32-bit length that counts those 8 header bytes, so 8
  // + 9 for the nine bytes of 'Memo text'.
  memo.replace(512, 17, QByteArray(QByteArray("\xFF\xFF\x08\x00", 4) + littleEndian<quint32>(8 + 9) + "Memo text"));
  memo.replace(1024, 11,
               QByteArray(QByteArray("\xFF\xFF\x08\x00", 4) + littleEndian<quint32>(8 + 3) + QByteArray("\x00\x01\x02", 3)));
  writeFile(dir.filePath(QStringLiteral("seven.dbt")), memo);

  const Table got = readTable(dbaseConnect(dir.path()), QStringLiteral("seven.dbf"));
  const std::vector<int> types{fieldtype::kText, fieldtype::kDouble,     fieldtype::kDouble,     fieldtype::kBoolean,
                               fieldtype::kDate, fieldtype::kMemo,       fieldtype::kLongBinary, fieldtype::kLongBinary,
                               fieldtype::kLong, fieldtype::kLong,       fieldtype::kDate,       fieldtype::kDouble};
  ASSERT_EQ(got.columns.size(), types.size());
  for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(got.columns[i].type, types[i]) << i;
  EXPECT_EQ(got.columns[0].name, QStringLiteral("title_of_a_long_field_name_here"));  // 31 bytes
  ASSERT_EQ(got.rows.size(), 2u);  // the third is deleted
  const std::vector<Value> first{Value(QStringLiteral("Мир")),  // code page 866, from the driver's name
                                 Value::dbl(-12.5),
                                 Value::dbl(0.5),
                                 Value::boolean(true),
                                 dateTimeValue(2024, 2, 29),
                                 Value(QStringLiteral("Memo text")),
                                 Value::bytes(QByteArray("\x00\x01\x02", 3)),
                                 Value::null(),  // block 0: none
                                 Value::int32(-5),
                                 Value::int32(1),
                                 dateTimeValue(2024, 2, 29, QTime(13, 45, 30, 250)),
                                 Value::dbl(-2.5)};
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(got.rows[0][i], first[i]) << got.columns[i].name.toStdString();
  // Blank text and numbers, and binary fields of zero bytes, are Null; the
  // first day of year 1 and a huge double are values.
  const Value null = Value::null();
  // The zero bytes of count and auto read as Null, while stamp(86400000.0) gives day 1 and 1e300
  // comes through the sortable encoding intact.
  EXPECT_EQ(got.rows[1], (std::vector<Value>{Value(QStringLiteral("  lead")), null, null, null, null, null, null, null,
                                             null, null, dateTimeValue(1, 1, 1), Value::dbl(1e300)}));
}

TEST(DbaseDriver, DbaseSevenDriverNamesGiveTheCodePage) {
  struct Case {
    QByteArray driverName;
    QByteArray text;
    QString expected;
  };
  const Case cases[] = {
      {"DBWINUS0", "\xE9t\xE9", QStringLiteral("été")},
      {"DBWINWE0", "\xC4pfel", QStringLiteral("Äpfel")},
      {"DB437US0", "\x82t\x82", QStringLiteral("été")},
      {"DB866RU0", "\x8C\xA8\xE0", QStringLiteral("Мир")},
      {"", "\x93\x63\x92\x86", QStringLiteral("田中")},  // none: code page 932
  };
  // The same file name is rewritten in each case, so each read sees only that case's table.
  QTemporaryDir dir;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.driverName.toStdString());
    HandTable t;
    t.layout = HandTable::Dbase7;
    t.driverName = k.driverName;
    t.fields = {{"text", 'C', 8, 0}};
    // One 8-byte text field holding the case's bytes padded with blanks; the expected strings
    // depend on the code page chosen from the driver name.
    t.records = {" " + k.text.leftJustified(8, ' ')};
    writeFile(dir.filePath(QStringLiteral("names.dbf")), t.bytes());
    const Table got = readTable(dbaseConnect(dir.path()), QStringLiteral("names.dbf"));
    ASSERT_EQ(got.rows.size(), 1u);
    EXPECT_EQ(got.rows[0][0], Value(k.expected));
  }
}

// A record length short of what the fields take is believed only when the
// file holds exactly that many records at the fields' length.
TEST(DbaseDriver, ShortRecordLengthInTheHeader) {
  struct Case {
    const char* what;
    int recordLength;
    QByteArray tail;
    int error;
  };
  // The fields take 1 + 4 + 5 = 10 bytes. With a claimed length of 9, the records are still
  // written 10 bytes long, so three of them fill 30 bytes. Only an end mark or nothing may follow;
  // an extra byte or a last record cut by one byte is refused.
  const Case cases[] = {
      {"one byte short, end mark", 9, "\x1A", 0},
      {"one byte short, no end mark", 9, "", 0},
      {"far too short", 1, "\x1A", 0},
      {"one byte short, a byte past the end mark", 9, "\x1A\x1A", 3274},
      {"one byte short, another byte at the end", 9, "x", 3274},
      {"one byte short, the last record cut", 9, "", 3274},
      {"what the fields take", 10, "\x1A", 0},
      {"longer than the fields take", 12, "\x1A", 0},
  };
  QTemporaryDir dir;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HandTable t;
    t.fields = {{"CODE", 'C', 4, 0}, {"N", 'N', 5, 0}};
    t.recordLength = k.recordLength;
    // Padding is added only when the header claims more than 10 bytes, e.g. 2 blanks for 12;
    // shorter claims get none.
    const QByteArray pad(std::max(0, k.recordLength - 10), ' ');
    t.records = {QByteArray(" ab      1") + pad, QByteArray("*gone    2") + pad, QByteArray(" cd     33") + pad};
    t.tail = k.tail;
    QByteArray bytes = t.bytes();
    // The 'cut' case drops the final byte of the last record.
    if (QByteArrayView(k.what).endsWith("cut")) bytes.chop(1);
    writeFile(dir.filePath(QStringLiteral("short.dbf")), bytes);
    ASSERT_EQ(errorOf(dbaseConnect(dir.path()), QStringLiteral("short.dbf")), k.error);
    if (k.error) continue;
    const Table got = readTable(dbaseConnect(dir.path()), QStringLiteral("short.dbf"));
    // The '*gone' record is dropped.
    ASSERT_EQ(got.rows.size(), 2u);
    EXPECT_EQ(got.rows[0], (std::vector<Value>{Value(QStringLiteral("ab")), Value::int32(1)}));
    EXPECT_EQ(got.rows[1], (std::vector<Value>{Value(QStringLiteral("cd")), Value::int32(33)}));
  }
}

// Character fields wider than 255 bytes keep the width's high byte in the
// decimals byte; the header's record length tells whether it means that.
TEST(DbaseDriver, CharacterFieldsWiderThan255Bytes) {
  struct Case {
    const char* what;
    HandTable::Layout layout;
    int width, decimals;  // the decimals byte is decimals + width / 256
    int padding;          // bytes after the fields in each record
    int type, size;
  };
  // Width 300 is written as width byte 44 and decimals byte 1, the same bytes as width 44 with one
  // decimal. Only the record length tells them apart: 1 + 3 + 300 + 3 = 307 against 51. Padding 3
  // gives 54, which matches neither, so the field is read as 44-byte text.
  const Case cases[] = {
      {"Clipper, 300 bytes", HandTable::Dbase3, 300, 0, 0, fieldtype::kMemo, 0},
      {"Clipper, 256 bytes: width byte 0", HandTable::Dbase3, 256, 0, 0, fieldtype::kMemo, 0},
      {"FoxPro, 300 bytes", HandTable::VisualFoxPro, 300, 0, 0, fieldtype::kMemo, 0},
      {"a decimal count on an ordinary field", HandTable::Dbase3, 44, 1, 0, fieldtype::kText, 44},
      {"a record length agreeing with neither", HandTable::Dbase3, 44, 1, 3, fieldtype::kText, 44},
  };
  QTemporaryDir dir;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HandTable t;
    t.layout = k.layout;
    t.fields = {{"ID", 'N', 3, 0}, {"NOTE", 'C', k.width, k.decimals}, {"N", 'N', 3, 0}};
    // Header record length: mark, ID, NOTE, N and any padding.
    t.recordLength = 1 + 3 + k.width + 3 + k.padding;
    // A text that fills its field, and a short one with a leading blank.
    const QByteArray full = "<" + QByteArray(k.width - 2, 'x') + ">";
    const QByteArray pad(k.padding, ' ');
    // The second text keeps its leading blank while its trailing blanks are dropped, as the
    // expected ' ab' shows.
    t.records = {"   1" + full + "  7" + pad, "   2" + QByteArray(" ab").leftJustified(k.width, ' ') + " 42" + pad};
    writeFile(dir.filePath(QStringLiteral("long.dbf")), t.bytes());
    const Table got = readTable(dbaseConnect(dir.path()), QStringLiteral("long.dbf"));
    ASSERT_EQ(got.columns.size(), 3u);
    EXPECT_EQ(got.columns[1].type, k.type);
    EXPECT_EQ(got.columns[1].size, k.size);
    ASSERT_EQ(got.rows.size(), 2u);
    EXPECT_EQ(got.rows[0], (std::vector<Value>{Value::int32(1), Value(QString::fromLatin1(full)), Value::int32(7)}));
    EXPECT_EQ(got.rows[1], (std::vector<Value>{Value::int32(2), Value(QStringLiteral(" ab")), Value::int32(42)}));
  }
}

// Visual FoxPro's null flags: one bit for each nullable field, and before
// it one for each varchar and varbinary that is set when the value is
// shorter than the field (its length is then the field's last byte).
struct FoxProNulls {
  static constexpr int kMemoBlock = 8;  // after a header of 512 bytes in blocks of 64

  // A varchar or varbinary value shorter than its field.
  static QByteArray shortValue(const QByteArray& value, int width) {
    // NUL-padded to width - 1 with the length in the last byte: 'ab ' in a 10-byte field gives 'ab
    // ', six NULs and the byte 3.
    return value.leftJustified(width - 1, '\0') + char(value.size());
  }

  // Two little-endian 32-bit words: the Julian day number, then the milliseconds since midnight.
  static QByteArray datetime(const QDate& d, const QTime& t) {
    return littleEndian<qint32>(qint32(d.toJulianDay())) + littleEndian<qint32>(t.msecsSinceStartOfDay());
  }

  // Bits: NAME null 0, PRICE 1, QTY 2, WHEN 3, RATE 4; NOTE short 5 and
  // null 6; CODE short 7; RAW short 8 and null 9; FLAG none; BLOB null 10.
  static HandTable table(int nullFlagsWidth = 2) {
    HandTable t;
    t.layout = HandTable::VisualFoxPro;
    // Record length 1 + 6 + 8 + 4 + 8 + 8 + 10 + 4 + 4 + 1 + 4 + 2 = 60 with the default two
    // null-flag bytes.
    t.fields = {{"NAME", 'C', 6, 0, 0x02},   {"PRICE", 'Y', 8, 4, 0x06}, {"QTY", 'I', 4, 0, 0x06},
                {"WHEN", 'T', 8, 0, 0x06},   {"RATE", 'B', 8, 2, 0x06},  {"NOTE", 'V', 10, 0, 0x02},
                {"CODE", 'V', 4, 0, 0x00},   {"RAW", 'Q', 4, 0, 0x06},   {"FLAG", 'L', 1, 0, 0x00},
                {"BLOB", 'W', 4, 0, 0x06},   {"_NullFlags", '0', nullFlagsWidth, 0, 0x05}};
    const QByteArray when = datetime(QDate(2024, 2, 29), QTime(13, 45, 30, 250));
    // Keeps the low nullFlagsWidth bytes of the 16-bit pattern; with one byte, bits 8 to 10 are
    // lost.
    const auto flags = [&](quint16 bits) { return littleEndian<quint16>(bits).left(nullFlagsWidth); };
    t.records = {
        // Every value there; a varchar ending in a blank, one filling its
        // field, two bytes of varbinary.
        " Tanaka" + littleEndian<qint64>(123456) + littleEndian<qint32>(42) + when +
            littleEndian<quint64>(std::bit_cast<quint64>(-2.5)) + shortValue("ab ", 10) + "WXYZ" +
            shortValue(QByteArray("\x00\x01", 2), 4) + "T" + littleEndian<qint32>(kMemoBlock) +
            flags(1 << 5 | 1 << 8),
        // Null where the bits say, whatever the field's bytes hold.
        " ghost " + littleEndian<qint64>(-10000) + littleEndian<qint32>(5) + when +
            littleEndian<quint64>(std::bit_cast<quint64>(0.5)) + "0123456789" + shortValue("Q", 4) + "\x01\x02\x03\x04" +
            "F" + littleEndian<qint32>(kMemoBlock) + flags(1 << 0 | 1 << 2 | 1 << 6 | 1 << 7 | 1 << 9 | 1 << 10),
        // No null bits: zeros, an empty varchar, blanks for a date and
        // time, no memo block.
        " " + QByteArray(6, ' ') + QByteArray(8 + 4, '\0') + QByteArray(8, ' ') + QByteArray(8, '\0') +
            shortValue("", 10) + "ABCD" + "wxyz" + "?" + QByteArray(4, '\0') + flags(1 << 5),
    };
    return t;
  }

  // Memo file of 576 bytes: the block size 64 as a big-endian 16-bit value at 6, and at block 8
  // (byte 512) the BLOB entry, made of a 32-bit 0, a 32-bit length of 3 and its three bytes.
  static QByteArray memoFile() {
    QByteArray memo(kMemoBlock * 64 + 64, '\0');
    memo.replace(6, 2, bigEndian<quint16>(64));
    const QByteArray blob = bigEndian<quint32>(0) + bigEndian<quint32>(3) + QByteArray("\x00\xFF\x01", 3);
    memo.replace(kMemoBlock * 64, blob.size(), blob);
    return memo;
  }
};

TEST(DbaseDriver, VisualFoxProNullsAndVariableFields) {
  QTemporaryDir dir;
  writeFile(dir.filePath(QStringLiteral("vfp.dbf")), FoxProNulls::table().bytes());
  writeFile(dir.filePath(QStringLiteral("vfp.fpt")), FoxProNulls::memoFile());
  const Table got = readTable(dbaseConnect(dir.path()), QStringLiteral("vfp.dbf"));
  using namespace fieldtype;
  // The null flags field is hidden.
  const std::vector<std::pair<int, int>> columns{{kText, 6}, {kCurrency, 8},  {kLong, 4},    {kDate, 8},
                                                 {kDouble, 8}, {kText, 10},   {kText, 4},    {kLongBinary, 0},
                                                 {kBoolean, 1}, {kLongBinary, 0}};
  // Ten columns from eleven fields; the varbinary and blob fields report size 0.
  ASSERT_EQ(got.columns.size(), columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    SCOPED_TRACE(got.columns[i].name.toStdString());
    EXPECT_EQ(got.columns[i].type, columns[i].first);
    EXPECT_EQ(got.columns[i].size, columns[i].second);
  }
  ASSERT_EQ(got.rows.size(), 3u);
  const Value null = Value::null();
  const Value when = dateTimeValue(2024, 2, 29, QTime(13, 45, 30, 250));
  // Second row: null bits win over bytes that hold values, such as ' ghost ' and 5, and CODE's
  // short bit gives 'Q'. Third row: blank text and date, an empty varchar and '?' read as Null,
  // while zeros in currency, integer and double read as 0.
  const std::vector<std::vector<Value>> rows{
      {Value(QStringLiteral("Tanaka")), Value::currency(Currency{123456}), Value::int32(42), when, Value::dbl(-2.5),
       Value(QStringLiteral("ab ")), Value(QStringLiteral("WXYZ")), Value::bytes(QByteArray("\x00\x01", 2)),
       Value::boolean(true), Value::bytes(QByteArray("\x00\xFF\x01", 3))},
      {null, Value::currency(Currency{-10000}), null, when, Value::dbl(0.5), null, Value(QStringLiteral("Q")), null,
       Value::boolean(false), null},
      {null, Value::currency(Currency{0}), Value::int32(0), null, Value::dbl(0), null, Value(QStringLiteral("ABCD")),
       Value::bytes("wxyz"), null, null},
  };
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t i = 0; i < rows[r].size(); ++i)
      EXPECT_EQ(got.rows[r][i], rows[r][i]) << "row " << r << " " << got.columns[i].name.toStdString();
}

TEST(DbaseDriver, VisualFoxProDamagedNullFlags) {
  struct Case {
    const char* what;
    int nullFlagsWidth;
    int varcharLength;  // the last byte of the first record's NOTE
  };
  // The first case cuts the flags to one byte, too few for bits 8 to 10. The others set NOTE's
  // stored length to 10, its full width though a short value has only 9 bytes of text, and to 200.
  const Case cases[] = {
      {"null flags one byte short of the bits", 1, 3},
      {"varchar length as long as its field", 2, 10},
      {"varchar length past its field", 2, 200},
  };
  QTemporaryDir dir;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HandTable t = FoxProNulls::table(k.nullFlagsWidth);
    // NOTE starts at 1 + 6 + 8 + 4 + 8 + 8 = 35, and + 9 is its last byte, the one holding a short
    // value's length.
    t.records[0][1 + 6 + 8 + 4 + 8 + 8 + 9] = char(k.varcharLength);
    writeFile(dir.filePath(QStringLiteral("bad.dbf")), t.bytes());
    EXPECT_EQ(errorOf(dbaseConnect(dir.path()), QStringLiteral("bad.dbf")), 3274);
  }
}

TEST(DbaseDriver, DamagedAndForeignFiles) {
  QTemporaryDir dir;
  // A picture file's opening bytes under a .dbf name.
  writeFile(dir.filePath(QStringLiteral("picture.dbf")), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20));
  EXPECT_EQ(errorOf(dbaseConnect(dir.path()), QStringLiteral("picture.dbf")), 3274);
  // A missing table in an existing folder and a missing folder give different numbers.
  EXPECT_EQ(errorOf(dbaseConnect(dir.path()), QStringLiteral("absent.dbf")), 3011);
  EXPECT_EQ(errorOf(dbaseConnect(dir.path() + QStringLiteral("/none")), QStringLiteral("a.dbf")), 3044);
  // Truncated copies, memo files cut as well: a clean error or rows.
  for (const char* name : {"dbase_03.dbf", "dbase_30.dbf", "dbase_83.dbf", "dbase_8b.dbf", "sheetjs_vfp3.dbf",
                           "dbase_02.dbf", "sheetjs_d11.dbf", "dbasers_stations_with_deleted.dbf"}) {
    const QString src = testData("dbf/") + QString::fromLatin1(name);
    const QByteArray bytes = fileBytes(src);
    const QString stem = QFileInfo(src).completeBaseName();
    // Each memo file that is present is copied at half its length, and stays that way for every
    // cut below.
    for (const char* memoExt : {".dbt", ".fpt"}) {
      const QByteArray memo = fileBytes(testData("dbf/") + stem + QString::fromLatin1(memoExt));
      if (!memo.isEmpty()) writeFile(dir.filePath(stem + QString::fromLatin1(memoExt)), memo.left(memo.size() / 2));
    }
    for (qsizetype cut : cutPoints(bytes.size())) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
      writeFile(dir.filePath(stem + QStringLiteral(".dbf")), bytes.left(cut));
      const int error = errorOf(dbaseConnect(dir.path()), stem + QStringLiteral(".dbf"));
      // Every cut must give either rows or the one damaged-file number, never another error.
      EXPECT_TRUE(error == 0 || error == 3274) << error;
    }
    // Whole table, half its memo file: memos past the cut are Null.
    writeFile(dir.filePath(stem + QStringLiteral(".dbf")), bytes);
    EXPECT_EQ(errorOf(dbaseConnect(dir.path()), stem + QStringLiteral(".dbf")), 0);
  }
}

TEST(DbaseDriver, CorruptedHeadersReadOrFailCleanly) {
  // Replaced by headerLength - 1 for each table.
  constexpr int kLastHeaderByte = -1;
  struct Case {
    const char* table;
    std::vector<int> bytes;
  };
  // Version, record count, header and record lengths, language driver, the
  // first field's type, width and decimals, the end of the fields and the
  // header's last byte.
  const Case cases[] = {
      {"dbase_03.dbf", {0, 4, 7, 8, 9, 10, 11, 29, 43, 48, 49, kLastHeaderByte}},
      {"dbase_30.dbf", {0, 4, 7, 8, 9, 10, 11, 29, 43, 48, 49, kLastHeaderByte}},
      {"sheetjs_vfp3.dbf", {0, 4, 7, 8, 9, 10, 11, 29, 43, 48, 49, 480, kLastHeaderByte}},
      {"dbasers_stations_with_deleted.dbf", {4, 10, 11, 48, 160, kLastHeaderByte}},
      {"dbase_02.dbf", {0, 1, 2, 6, 7, 19, 20, 23, 232, 520}},                         // dBASE II
      {"sheetjs_d11.dbf", {0, 4, 7, 8, 9, 10, 11, 32, 100, 101, 102, 644, kLastHeaderByte}},  // dBASE 7
  };
  QTemporaryDir dir;
  for (const Case& k : cases) {
    const QByteArray bytes = fileBytes(testData("dbf/") + QString::fromLatin1(k.table));
    // Header length from bytes 8 and 9, little-endian. Only cases that use kLastHeaderByte rely on
    // it; the dBASE II case lists its offsets outright.
    const int headerLength = uchar(bytes[8]) | uchar(bytes[9]) << 8;
    for (int at : k.bytes) {
      if (at == kLastHeaderByte) at = headerLength - 1;
      // Each chosen byte is set in turn to 0x00, 0xFF and 0x7F on a fresh copy.
      for (char value : {'\x00', '\xFF', '\x7F'}) {
        SCOPED_TRACE(std::string(k.table) + " byte " + std::to_string(at) + " = " + std::to_string(uchar(value)));
        QByteArray copy = bytes;
        copy[at] = value;
        writeFile(dir.filePath(QStringLiteral("c.dbf")), copy);
        const int error = errorOf(dbaseConnect(dir.path()), QStringLiteral("c.dbf"));
        EXPECT_TRUE(error == 0 || error == 3274) << error;
      }
    }
  }
}

TEST(DbaseDriver, ExportReadsBackWithEveryType) {
  QTemporaryDir dir;
  const ConnectString c = ConnectString::parse(dbaseConnect(dir.path()));
  // The binary column is dropped on export, and both Japanese names are longer than the 10 bytes a
  // name gets.
  const std::vector<ForeignColumn> columns{
      {QStringLiteral("yes/no"), fieldtype::kBoolean, 1}, {QStringLiteral("byte"), fieldtype::kByte, 1},
      {QStringLiteral("integer"), fieldtype::kInteger, 2}, {QStringLiteral("long"), fieldtype::kLong, 4},
      {QStringLiteral("currency"), fieldtype::kCurrency, 8}, {QStringLiteral("single"), fieldtype::kSingle, 4},
      {QStringLiteral("double"), fieldtype::kDouble, 8}, {QStringLiteral("date"), fieldtype::kDate, 8},
      {QStringLiteral("binary"), fieldtype::kLongBinary, 0}, {QStringLiteral("氏名フリガナ"), fieldtype::kText, 7},
      {QStringLiteral("氏名フリガナ二"), fieldtype::kText, 20}, {QStringLiteral("memo"), fieldtype::kMemo, 0}};
  // 600 copies of one character plus CR LF: a memo longer than any fixed-width field.
  const QString longMemo = QString(600, QChar(u'長')) + QStringLiteral("\r\n終");
  const std::vector<std::vector<Value>> rows{
      {Value::boolean(true), Value::int16(255), Value::int16(-32768), Value::int32(-2147483647 - 1),
       Value::currency(Currency{-12345678}), Value::single(1.5f), Value::dbl(-2.5e-10), Value::date(Date{45293}),
       Value::bytes("\x01"), Value(QStringLiteral("あいうえ")), Value(QStringLiteral("①髙")), Value(longMemo)},
      {Value::boolean(false), Value::null(), Value::int16(7), Value::int32(2147483647), Value::currency(Currency{10000}),
       Value::null(), Value::dbl(0.1), Value::null(), Value::null(), Value::null(), Value(QStringLiteral("ab")),
       Value(QStringLiteral("短い"))},
  };
  {
    auto w = driverFor(c).createTable(c, QStringLiteral("out"), columns);
    for (const auto& r : rows) w->writeRow(r);
    // Until finish, no file named out.* exists in the folder.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("out.*")}).isEmpty());
    w->finish();
  }
  {
    // Destroyed without finish: no gone.dbf or memo file is left behind, as the listing below
    // shows.
    auto w = driverFor(c).createTable(c, QStringLiteral("gone.dbf"), columns);
    w->writeRow(rows[0]);
  }
  // Nothing to write: refused, and no file is left behind.
  try {
    // A table of long binary fields only has nothing left to write, since those fields are
    // dropped.
    driverFor(c).createTable(c, QStringLiteral("pictures"), {{QStringLiteral("p"), fieldtype::kLongBinary, 0}});
    ADD_FAILURE() << "a table of long binary fields only was made";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3051);
  }
  // Only the finished table and its memo file remain.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("out.dbf"), QStringLiteral("out.dbt")}));

  const Table back = readTable(dbaseConnect(dir.path()), QStringLiteral("out.dbf"));
  // The second Japanese name clashes once it is cut to 10 bytes, so it comes back as 氏名フリ1.
  const QStringList names{"yes/no", "byte", "integer", "long", "currency", "single", "double", "date",
                          "氏名フリガ",  // 10 bytes of code page 932
                          "氏名フリ1", "memo"};
  ASSERT_EQ(back.columns.size(), size_t(names.size()));
  for (size_t i = 0; i < back.columns.size(); ++i) EXPECT_EQ(back.columns[i].name, names[qsizetype(i)]);
  // Column 8 is the first Japanese-named text field, keeping its width of 7 bytes.
  EXPECT_EQ(back.columns[8].type, fieldtype::kText);
  EXPECT_EQ(back.columns[8].size, 7);
  ASSERT_EQ(back.rows.size(), 2u);
  for (size_t r = 0; r < rows.size(); ++r) {
    // src runs one ahead of col after passing the dropped binary column, so col 8 reads src 9.
    for (size_t col = 0, src = 0; col < back.columns.size(); ++col, ++src) {
      if (columns[src].type == fieldtype::kLongBinary) ++src;
      SCOPED_TRACE(names[qsizetype(col)].toStdString() + " row " + std::to_string(r));
      const Value& want = rows[r][src];
      const Value& got = back.rows[r][col];
      // A text cut to its field stops before a character it would split.
      if (want.isText() && columns[src].size == 7) EXPECT_EQ(got, Value(QStringLiteral("あいう")));
      else expectReadBack(want, got);
    }
  }
  // A table marked as code page 932.
  EXPECT_EQ(uchar(fileBytes(dir.filePath(QStringLiteral("out.dbf")))[29]), 0x13);
}

}  // namespace
}  // namespace qy::test
