// Paradox tables (.db): the "database" is a folder, each table one .db file
// in it (listed without the extension; the table part may name it with or
// without ".db").
//
// The file: a header (little-endian) with the record size (0x00), the header
// size (0x02), the file type (0x04: 0 keyed table, 2 table without key), the
// block size in KB (0x05), the record count (0x06), the block counts and the
// first block (0x0C, 0x0E), the field count (0x21), the file version (0x39)
// and, from version 5 (Paradox 4) on, the DOS code page (0x6A). The field
// types and sizes follow at 0x78 (0x58 before version 5), then the pointers
// to the table name and field names, the table name (79 bytes; 261 from
// version 12), and the field names, each ending in a NUL.
// Data blocks, numbered from 1 after the header, each begin with the next
// and previous block numbers and the offset of the last record in the block
// (negative when empty); the records follow.
//
// Values are big-endian with the sign bit flipped so that bytes sort like
// values; all zero bytes is Null. Dates count days from 1 January 1 (day 1),
// timestamps milliseconds from the same day, times milliseconds from
// midnight. Memo fields keep their first part in the record and the rest in
// the .mb file: a memo that fits in the record is read whole, a longer one
// gives its part in the record. Binary and graphic fields, and BCD numbers,
// read as Null.
//
// Text uses the code page in the header; without one (Paradox 3 files, or
// 0) code page 932.
#include "engine/drivers/Driver.h"
#include "engine/drivers/ExcelSheet.h"

#include "engine/EngineErrors.h"
#include "model/ShiftJis.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>


#include <cmath>
#include <cstring>
#include <set>

namespace qy {

namespace {

quint16 le16(const char* p) { return quint16(quint8(p[0]) | (quint8(p[1]) << 8)); }
quint32 le32(const char* p) { return le16(p) | (quint32(le16(p + 2)) << 16); }

QString decodeInCodePage(QByteArrayView bytes, int codePage) {
  if (codePage == 0 || codePage == 932) return decodeShiftJis(bytes);
  const QByteArray name = "ibm-" + QByteArray::number(codePage);
  return decodeCodePage(bytes, name.constData());
}

bool allZero(const char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// A big-endian integer of n bytes with its sign bit flipped.
qint64 flippedInteger(const char* p, int n) {
  quint64 v = quint8(p[0]) ^ 0x80;
  for (int i = 1; i < n; ++i) v = (v << 8) | quint8(p[i]);
  // Sign-extend from n bytes.
  const int shift = 64 - 8 * n;
  return qint64(v << shift) >> shift;
}

// A double stored big-endian: positive values with the sign bit set,
// negative values with every bit inverted.
double flippedDouble(const char* p) {
  unsigned char b[8];
  std::memcpy(b, p, 8);
  if (b[0] & 0x80) b[0] ^= 0x80;
  else
    for (unsigned char& c : b) c = static_cast<unsigned char>(~c);
  quint64 bits = 0;
  for (unsigned char c : b) bits = (bits << 8) | c;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

constexpr qint64 kJulianDayOfYear1 = 1721425;  // Julian day of 31 December 0 (day 0)

Value dateOfDays(qint64 days, double dayFraction = 0) {
  const QDate date = QDate::fromJulianDay(kJulianDayOfYear1 + days);
  if (!date.isValid()) return Value::null();
  const Date d = Date::fromDate(date);
  return Value::date(Date{d.serial >= 0 ? d.serial + dayFraction : d.serial - dayFraction});
}

struct ParadoxField {
  quint8 type;
  int size;
  int offset;
};

class ParadoxTable : public ForeignTableReader {
 public:
  explicit ParadoxTable(const QString& path) : m_path(path), m_file(path) {
    openForeignFile(path, m_file);
    readHeader();
    m_block = m_firstBlock;
  }

  const std::vector<ForeignColumn>& columns() const override { return m_columns; }

  bool next(std::vector<Value>& row) override {
    while (m_recordInBlock >= m_recordsInBlock) {
      if (!loadBlock()) return false;
    }
    const char* rec = m_blockData.constData() + 6 + qsizetype(m_recordInBlock) * m_recordSize;
    ++m_recordInBlock;
    row.resize(m_fields.size());
    for (size_t i = 0; i < m_fields.size(); ++i) row[i] = valueOf(m_fields[i], rec + m_fields[i].offset, m_columns[i]);
    return true;
  }

  // Whether a file looks like a Paradox table (for listing a folder).
  static bool looksLikeTable(const QString& path) {
    try {
      ParadoxTable t(path);
      return true;
    } catch (const EngineError&) {
      return false;
    }
  }

 private:
  [[noreturn]] void bad(const QString& why) const { throwBadFormat(m_path, why); }

  void readHeader() {
    const qint64 fileSize = m_file.size();
    const QByteArray head = m_file.read(0x78);
    if (head.size() < 0x58) bad(QStringLiteral("Paradox のテーブルではありません (ヘッダーが短すぎます)"));
    const char* h = head.constData();
    m_recordSize = le16(h);
    const int headerSize = le16(h + 2);
    const int fileType = quint8(h[4]);
    const int blockKb = quint8(h[5]);
    const int fieldCount = le16(h + 0x21);
    const int version = quint8(h[0x39]);
    if ((fileType != 0 && fileType != 2) || blockKb < 1 || blockKb > 32 || fieldCount < 1 || fieldCount > 255 ||
        m_recordSize < 1 || headerSize < 0x58 || headerSize > fileSize || version < 3 || version > 12)
      bad(QStringLiteral("Paradox のテーブルではありません"));
    m_blockSize = blockKb * 1024;
    m_headerSize = headerSize;
    m_firstBlock = le16(h + 0x0E);
    m_blockLimit = (fileSize - headerSize) / m_blockSize;
    const bool extended = version >= 5;
    if (extended && head.size() < 0x78) bad(QStringLiteral("ヘッダーが途中で切れています"));
    m_codePage = extended ? le16(h + 0x6A) : 0;

    m_file.seek(0);
    const QByteArray header = m_file.read(headerSize);
    if (header.size() != headerSize) bad(QStringLiteral("ヘッダーが途中で切れています"));
    qsizetype pos = extended ? 0x78 : 0x58;
    if (pos + 2 * fieldCount > headerSize) bad(QStringLiteral("フィールドの定義がヘッダーに収まっていません"));
    int offset = 0;
    for (int i = 0; i < fieldCount; ++i) {
      ParadoxField f{quint8(header[pos + 2 * i]), quint8(header[pos + 2 * i + 1]), offset};
      if (f.size == 0) bad(QStringLiteral("フィールドの大きさが 0 です"));
      offset += f.size;
      m_fields.push_back(f);
    }
    if (offset != m_recordSize) bad(QStringLiteral("レコードの大きさがフィールドの合計と合いません"));
    pos += 2 * fieldCount + 4 + 4 * fieldCount;
    pos += version >= 12 ? 261 : 79;
    for (ParadoxField& f : m_fields) {
      const qsizetype end = pos < headerSize ? header.indexOf('\0', pos) : -1;
      if (end < 0) bad(QStringLiteral("フィールド名がヘッダーに収まっていません"));
      ForeignColumn c;
      c.name = decodeInCodePage(QByteArrayView(header.constData() + pos, end - pos), m_codePage);
      pos = end + 1;
      columnType(f, c);
      m_columns.push_back(c);
    }
  }

  void columnType(const ParadoxField& f, ForeignColumn& c) const {
    auto need = [&](int size) {
      if (f.size != size) bad(QStringLiteral("フィールド '%1' の大きさが型と合いません").arg(c.name));
    };
    switch (f.type) {
      case 0x01: c.type = 10; c.size = std::min(f.size, 255); return;  // A
      case 0x02: need(4); c.type = 8; c.size = 8; return;               // D
      case 0x03: need(2); c.type = 3; c.size = 2; return;               // S
      case 0x04:                                                        // I
      case 0x16: need(4); c.type = 4; c.size = 4; return;               // +
      case 0x05: need(8); c.type = 5; c.size = 8; return;               // $
      case 0x06: need(8); c.type = 7; c.size = 8; return;               // N
      case 0x09: need(1); c.type = 1; c.size = 1; return;               // L
      case 0x0C:                                                        // M
      case 0x0E:                                                        // F
        if (f.size < 10) bad(QStringLiteral("メモ フィールド '%1' が短すぎます").arg(c.name));
        c.type = 12; c.size = 0; return;
      case 0x0D: case 0x0F: case 0x10: case 0x18: c.type = 11; c.size = 0; return;  // B O G Y
      case 0x14: need(4); c.type = 8; c.size = 8; return;                           // T
      case 0x15: need(8); c.type = 8; c.size = 8; return;                           // @
      case 0x17: c.type = 7; c.size = 8; return;                                    // #
      default: bad(QStringLiteral("フィールドの型 %1 は Paradox の型ではありません").arg(f.type));
    }
  }

  Value valueOf(const ParadoxField& f, const char* p, const ForeignColumn& c) const {
    switch (f.type) {
      case 0x01: {
        int n = 0;
        while (n < f.size && p[n]) ++n;
        return n ? Value::text(decodeInCodePage(QByteArrayView(p, n), m_codePage)) : Value::null();
      }
      case 0x0C:
      case 0x0E: {
        const int inlineSize = f.size - 10;
        const quint32 length = le32(p + inlineSize + 4);
        if (length == 0) return Value::null();
        int n = int(std::min<quint32>(length, quint32(inlineSize)));
        while (n > 0 && !p[n - 1]) --n;
        return n ? Value::text(decodeInCodePage(QByteArrayView(p, n), m_codePage)) : Value::null();
      }
      default: break;
    }
    if (allZero(p, f.size) || c.type == 11) return Value::null();
    switch (f.type) {
      case 0x02: return dateOfDays(flippedInteger(p, 4));
      case 0x03: return Value::int16(qint16(flippedInteger(p, 2)));
      case 0x04:
      case 0x16: return Value::int32(qint32(flippedInteger(p, 4)));
      case 0x05: return Value::currency(Currency::fromDouble(flippedDouble(p)));
      case 0x06: return Value::dbl(flippedDouble(p));
      case 0x09: return Value::boolean((quint8(p[0]) ^ 0x80) != 0);
      case 0x14: {
        const qint64 ms = flippedInteger(p, 4);
        return Value::date(Date{double(ms) / 86400000.0});
      }
      case 0x15: {
        const double ms = flippedDouble(p);
        if (!std::isfinite(ms) || std::fabs(ms) > 1e15) return Value::null();
        const double days = std::floor(ms / 86400000.0);
        return dateOfDays(qint64(days), ms / 86400000.0 - days);
      }
      default: return Value::null();
    }
  }

  // Moves to the next block of the chain; false after the last.
  bool loadBlock() {
    if (m_block == 0) return false;
    if (m_block > m_blockLimit || ++m_blocksRead > m_blockLimit)
      bad(QStringLiteral("データ ブロック %1 がファイルの外を指しています").arg(m_block));
    if (!m_file.seek(m_headerSize + qint64(m_block - 1) * m_blockSize)) bad(QStringLiteral("データ ブロックを読めません"));
    m_blockData = m_file.read(m_blockSize);
    if (m_blockData.size() != m_blockSize) bad(QStringLiteral("データ ブロックが途中で切れています"));
    const char* b = m_blockData.constData();
    const int lastOffset = qint16(le16(b + 4));
    m_recordsInBlock = lastOffset < 0 ? 0 : lastOffset / m_recordSize + 1;
    if (lastOffset >= 0 && (lastOffset % m_recordSize != 0 || 6 + qint64(m_recordsInBlock) * m_recordSize > m_blockSize))
      bad(QStringLiteral("データ ブロックのレコード数が正しくありません"));
    m_recordInBlock = 0;
    m_block = le16(b);
    return true;
  }

  QString m_path;
  QFile m_file;
  std::vector<ParadoxField> m_fields;
  std::vector<ForeignColumn> m_columns;
  int m_recordSize = 0, m_blockSize = 0, m_headerSize = 0, m_codePage = 0;
  qint64 m_blockLimit = 0, m_blocksRead = 0;
  int m_firstBlock = 0, m_block = 0;
  QByteArray m_blockData;
  int m_recordsInBlock = 0, m_recordInBlock = 0;
};

QString tablePath(const ConnectString& c, const QString& table) {
  const QDir dir(c.database);
  QString name = table;
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".db");
  // Paradox names its files in upper case on DOS and Windows: the name is
  // matched without regard to case.
  if (!QFileInfo::exists(dir.filePath(name))) {
    for (const QString& entry : dir.entryList(QDir::Files))
      if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  }
  return dir.filePath(name);
}

class ParadoxDriver : public Driver {
 public:
  QStringList tableNames(const ConnectString& c) const override {
    const QDir dir(c.database);
    if (!dir.exists()) throw engineError(Err::InvalidPath, c.database);
    QStringList names;
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.db"), QStringLiteral("*.DB")}, QDir::Files, QDir::Name)) {
      if (names.contains(f.completeBaseName())) continue;
      if (ParadoxTable::looksLikeTable(f.filePath())) names << f.completeBaseName();
    }
    return names;
  }

  std::unique_ptr<ForeignTableReader> openTable(const ConnectString& c, const QString& table) const override {
    const QString path = tablePath(c, table);
    if (!QFileInfo::exists(path)) {
      if (!QDir(c.database).exists())
        throw engineError(Err::InvalidPath, c.database);
      throwNoTable(table);
    }
    return std::make_unique<ParadoxTable>(path);
  }
};

}  // namespace

std::unique_ptr<Driver> makeParadoxDriver() { return std::make_unique<ParadoxDriver>(); }

}  // namespace qy
