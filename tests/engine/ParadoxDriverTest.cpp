// There are no Paradox samples in the test data, so the tables here are
// written byte by byte by the test, following the documented layout.
#include "OfficeDriverTestSupport.h"

#include "model/ShiftJis.h"

#include <QDate>

#include <cstring>

namespace qy {


namespace {
using namespace qy::testing;

// One column of a generated table: its type letter, its width in bytes within each record, and its
// name in UTF-8, which paradoxTable writes out in Shift JIS.
struct Field {
  char type;  // Paradox letter
  int size;
  QByteArray name;
};

// Gives the byte written for a type letter in the header's field list; any letter not in the
// switch gives 0x7F.
quint8 typeCode(char t) {
  switch (t) {
    case 'A': return 0x01;
    case 'D': return 0x02;
    case 'S': return 0x03;
    case 'I': return 0x04;
    case '$': return 0x05;
    case 'N': return 0x06;
    case 'L': return 0x09;
    case 'M': return 0x0C;
    case '@': return 0x15;
    case '+': return 0x16;
  }
  return 0x7F;
}

// Writes v big-endian in n bytes and flips the top bit of the first byte; any higher bytes of v
// are dropped. With n = 2, the value 3 gives 80 03 and -3 gives 7F FD.
QByteArray flippedInt(qint64 v, int n) {
  QByteArray b(n, 0);
  for (int i = n - 1; i >= 0; --i, v >>= 8) b[i] = char(v & 0xFF);
  b[0] = char(quint8(b[0]) ^ 0x80);
  return b;
}

// Writes the IEEE bits big-endian. A value that is zero or more has only its sign bit flipped, and
// a negative value has every bit inverted. So 1.0 (3F F0 00 …) becomes BF F0 00 …, and -1.0 (BF F0
// 00 …) becomes 40 0F FF …. Compared as unsigned bytes, the results fall in numeric order.
QByteArray flippedDouble(double d) {
  quint64 bits;
  std::memcpy(&bits, &d, 8);
  QByteArray b(8, 0);
  for (int i = 7; i >= 0; --i, bits >>= 8) b[i] = char(bits & 0xFF);
  if (d >= 0) b[0] = char(quint8(b[0]) ^ 0x80);
  else
    for (char& c : b) c = char(~c);
  return b;
}

// The day count used for 'D' fields and, after multiplying by 86400000 ms, for '@' stamps: the
// Julian day number less 1721425.
qint64 paradoxDays(const QDate& d) { return d.toJulianDay() - 1721425; }

// Little-endian 16-bit store; only the low 16 bits of v are kept, and at + 1 must lie inside b.
void put16(QByteArray& b, int at, int v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char((v >> 8) & 0xFF);
}

// A table of the given fields; records are split over blocks holding at
// most `perBlock` records each, chained in file order.
QByteArray paradoxTable(const std::vector<Field>& fields, const std::vector<QByteArray>& records, int perBlock,
                        int codePage = 932) {
  const int headerSize = 2048, blockSize = 2048;
  // The record width is the sum of the field widths, which is 79 for kFields.
  int recordSize = 0;
  for (const Field& f : fields) recordSize += f.size;
  QByteArray h(headerSize, 0);
  put16(h, 0x00, recordSize);
  put16(h, 0x02, headerSize);
  h[0x04] = 2;  // table without a key
  h[0x05] = 2;  // 2 KB blocks
  // Ceiling division: 26 records at 10 per block give 3 blocks, and the last holds 6. No records
  // give no blocks, and the first-block number is then 0.
  const int blocks = records.empty() ? 0 : int((records.size() + perBlock - 1) / perBlock);
  put16(h, 0x06, int(records.size()));
  put16(h, 0x0C, blocks);
  put16(h, 0x0E, blocks ? 1 : 0);
  put16(h, 0x10, blocks);
  put16(h, 0x21, int(fields.size()));
  h[0x39] = 10;  // Paradox 5
  // Code page 932 by default, which matches the Shift JIS encoding of the names and text written
  // below.
  put16(h, 0x6A, codePage);
  // The field list starts at 0x78 and takes two bytes per field: the type code, then the width.
  int pos = 0x78;
  for (const Field& f : fields) {
    h[pos++] = char(typeCode(f.type));
    h[pos++] = char(f.size);
  }
  // Leaves 4 bytes, plus 4 bytes per field, at zero before the table name.
  pos += 4 + 4 * int(fields.size());
  const QByteArray tableName = "TEST.DB";
  h.replace(pos, tableName.size(), tableName);
  // The field names start 79 bytes after the start of the table name.
  pos += 79;
  for (const Field& f : fields) {
    // Each name is written in Shift JIS, and the zero-filled header leaves one zero byte after it.
    const QByteArray name = encodeShiftJisLossy(QString::fromUtf8(f.name));
    h.replace(pos, name.size(), name);
    pos += int(name.size()) + 1;
  }
  QByteArray out = h;
  for (int b = 0; b < blocks; ++b) {
    QByteArray block(blockSize, 0);
    const int first = b * perBlock;
    const int count = std::min<int>(perBlock, int(records.size()) - first);
    // The block header holds the 1-based number of the next block (0 for the last) and the
    // previous block's number, which is b because block b is number b + 1, so the first block gets
    // 0. It also holds the offset of the last record: for 6 records of 79 bytes that is 5 * 79 =
    // 395.
    put16(block, 0, b + 1 < blocks ? b + 2 : 0);
    put16(block, 2, b);
    put16(block, 4, (count - 1) * recordSize);
    for (int r = 0; r < count; ++r) {
      // Each record must already be exactly recordSize bytes long; a mismatch is reported, but the
      // block is still filled.
      EXPECT_EQ(records[first + r].size(), recordSize);
      block.replace(6 + r * recordSize, recordSize, records[first + r]);
    }
    out += block;
  }
  return out;
}

// Shift JIS text cut or zero-padded to exactly size bytes.
QByteArray alpha(const QString& s, int size) {
  QByteArray b = encodeShiftJisLossy(s);
  b.resize(size, '\0');
  return b;
}

// A memo cell holds the first size - 10 bytes of the text inline, then a 10-byte tail whose bytes
// 4 and 5 hold the full text length; the rest of the tail stays zero. For 26 letters in 20 bytes,
// 10 letters are inline and the stored length is 26.
QByteArray memo(const QString& s, int size) {
  const QByteArray text = encodeShiftJisLossy(s);
  QByteArray b = text.left(size - 10);
  b.resize(size - 10, '\0');
  QByteArray ptr(10, 0);
  put16(ptr, 4, int(text.size()));
  return b + ptr;
}

// Ten fields, one for each letter typeCode knows, 79 bytes per record in all. The first name is
// not ASCII, so reading it back checks the Shift JIS names.
const std::vector<Field> kFields = {{'A', 20, "名前"}, {'S', 2, "Small"}, {'I', 4, "Long"}, {'N', 8, "Number"},
                                    {'$', 8, "Money"}, {'D', 4, "Day"},  {'L', 1, "Flag"}, {'@', 8, "Stamp"},
                                    {'M', 20, "Note"}, {'+', 4, "Id"}};

// Record i: an odd i gives negative numbers, a false flag (0x80) and Money -0.5, while an even i
// gives positive values, a true flag (0x81) and 1234.5. Day is 2024-01-(1 + i), Stamp is that day
// at 13:30, and Id is i + 1. For i = 3 this gives -3, -300000 and -3.75.
QByteArray record(int i) {
  const bool neg = i % 2;
  const QDate day(2024, 1, 1 + i);
  const double ms = double(paradoxDays(day)) * 86400000.0 + 13.5 * 3600000.0;
  return alpha(QStringLiteral("山田%1").arg(i), 20) + flippedInt(neg ? -i : i, 2) + flippedInt(neg ? -100000 * i : 100000 * i, 4) +
         flippedDouble(neg ? -1.25 * i : 1.25 * i) + flippedDouble(neg ? -0.5 : 1234.5) + flippedInt(paradoxDays(day), 4) +
         QByteArray(1, char(neg ? 0x80 : 0x81)) + flippedDouble(ms) + memo(QStringLiteral("メモ%1").arg(i), 20) +
         flippedInt(i + 1, 4);
}

// Each test writes its tables into its own temporary folder, which the connect string names as the
// database.
class ParadoxDriverTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString connect() const { return QStringLiteral("Paradox 5.X;DATABASE=%1/;").arg(dir.path()); }
};

TEST_F(ParadoxDriverTest, ReadsEveryFieldTypeAcrossChainedBlocks) {
  std::vector<QByteArray> records;
  for (int i = 1; i <= 25; ++i) records.push_back(record(i));
  // Row 26: every field Null (all zero bytes).
  records.push_back(QByteArray(records[0].size(), '\0'));
  // 26 records at 10 per block span three chained blocks, so row 12 comes from the second block.
  writeFile(dir.filePath("PEOPLE.DB"), paradoxTable(kFields, records, 10));
  // This file is not a Paradox table, and the table list must leave it out.
  writeFile(dir.filePath("thumbs.db"), "SQLite format 3");

  EXPECT_EQ(tablesOf(connect()), QStringList{"PEOPLE"});
  // The table reads by its file name here; later tests read it without the extension.
  const TableContents t = readTable(connect(), "PEOPLE.DB");
  using namespace fieldtype;
  // Both the 4-byte day and the 8-byte stamp come back as 8-byte kDate, and the memo reports size
  // 0.
  const std::vector<ForeignColumn> expected = {
      {"名前", kText, 20}, {"Small", kInteger, 2}, {"Long", kLong, 4},  {"Number", kDouble, 8}, {"Money", kCurrency, 8},
      {"Day", kDate, 8},   {"Flag", kBoolean, 1},  {"Stamp", kDate, 8}, {"Note", kMemo, 0},     {"Id", kLong, 4}};
  EXPECT_EQ(t.columns, expected);
  ASSERT_EQ(t.rows.size(), 26u);
  const auto& r3 = t.rows[2];  // i = 3: negative values
  EXPECT_EQ(r3[0].toText(), "山田3");
  EXPECT_EQ(r3[1].toInt(), -3);
  EXPECT_EQ(r3[2].toInt(), -300000);
  EXPECT_DOUBLE_EQ(r3[3].toDouble(), -3.75);
  EXPECT_EQ(r3[4].asCurrency(), Currency::fromDouble(-0.5));
  EXPECT_EQ(r3[5].asDate().toDateTime(), QDateTime(QDate(2024, 1, 4), QTime(0, 0)));
  EXPECT_FALSE(r3[6].toBool());
  EXPECT_EQ(r3[7].asDate().toDateTime(), QDateTime(QDate(2024, 1, 4), QTime(13, 30)));
  EXPECT_EQ(r3[8].toText(), "メモ3");
  EXPECT_EQ(r3[9].toInt(), 4);
  const auto& r12 = t.rows[11];  // second block
  EXPECT_EQ(r12[2].toInt(), 1200000);
  EXPECT_DOUBLE_EQ(r12[3].toDouble(), 15.0);
  EXPECT_TRUE(r12[6].toBool());
  // The all-zero row reads as Null in every field, the zero flag byte included.
  for (const Value& v : t.rows[25]) EXPECT_TRUE(v.isNull());
}

TEST_F(ParadoxDriverTest, MemoLongerThanTheRecordGivesItsFirstPart) {
  QByteArray rec = memo(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 20);
  writeFile(dir.filePath("M.DB"), paradoxTable({{'M', 20, "Note"}}, {rec}, 10));
  // The stored length says 26, but only 10 bytes are inline, and the read gives those 10.
  EXPECT_EQ(readTable(connect(), "M").rows.at(0).at(0).toText(), "ABCDEFGHIJ");
}

TEST_F(ParadoxDriverTest, DamagedTablesAreRefused) {
  std::vector<QByteArray> records;
  for (int i = 1; i <= 12; ++i) records.push_back(record(i));
  // 12 records make two blocks, so the good file is 2048 + 2 * 2048 = 6144 bytes; the offsets
  // below point into that layout.
  const QByteArray good = paradoxTable(kFields, records, 10);
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  auto patched = [&](int at, QByteArray with) {
    QByteArray b = good;
    b.replace(at, with.size(), with);
    return b;
  };
  // Each patch overwrites little-endian values: a record size of 5 instead of 79; a header size of
  // 32767; a first-block next pointer of 64 when there are 2 blocks; a second-block next pointer
  // back to block 1; a last-record offset of 2032, where a 79-byte record would end past the 2042
  // bytes after the block header; and a first type code of 0x7E.
  const std::vector<Case> cases = {
      {"empty", QByteArray()},
      {"header only half", good.left(60)},
      {"cut inside the field names", good.left(0x78 + 10)},
      {"cut inside the second block", good.left(2048 * 2 + 100)},
      {"cut after the first block", good.left(2048 * 2)},
      {"record size not the fields' sum", patched(0, QByteArray("\x05\x00", 2))},
      {"header larger than the file", patched(2, QByteArray("\xff\x7f", 2))},
      {"block chain pointing past the end", patched(2048, QByteArray("\x40\x00", 2))},
      {"block chain looping", patched(2048 + 2048, QByteArray("\x01\x00", 2))},
      {"last record offset beyond the block", patched(2048 + 4, QByteArray("\xf0\x07", 2))},
      {"unknown field type", patched(0x78, QByteArray("\x7e", 1))},
      {"text file", QByteArray("name,value\n1,2\n")},
  };
  // Each case rewrites the same file, is named in the trace, and must end in error 3274.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dir.filePath("BAD.DB"), c.bytes);
    try {
      readTable(connect(), "BAD");
      ADD_FAILURE() << "read without an error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), 3274);
    }
  }
}

// A table that is not in an existing folder gives 3011, and a folder that does not exist gives
// 3044.
TEST_F(ParadoxDriverTest, MissingTableAndFolder) {
  try {
    readTable(connect(), "NONE");
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3011);
  }
  try {
    readTable(QStringLiteral("Paradox 5.X;DATABASE=%1/nowhere/;").arg(dir.path()), "NONE");
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3044);
  }
}

}  // namespace
}  // namespace qy
