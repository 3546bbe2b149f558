#include "engine/drivers/DbaseReader.h"

#include "engine/EngineError.h"
#include "engine/drivers/Driver.h"
#include "engine/drivers/DbaseHeader.h"
#include "engine/drivers/DbaseMemo.h"
#include "engine/drivers/TextInference.h"
#include "model/FieldTypes.h"
#include "model/RegularFile.h"
#include "model/ShiftJis.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <unicode/ucnv.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace qy {
namespace {

// ICU converter names of the language driver ids in use.
const char* encodingOfLanguageDriver(int ldid) {
  switch (ldid) {
    case 0x13: case 0x7B: return "windows-932";
    case 0x01: return "IBM437";
    case 0x02: case 0x37: return "IBM850";
    case 0x03: case 0x57: case 0x58: case 0x59: return "windows-1252";
    case 0x26: case 0x65: return "IBM866";
    case 0x64: return "IBM852";
    case 0x66: return "IBM865";
    case 0x6A: return "IBM737";
    case 0x6B: return "IBM857";
    case 0x4D: case 0x7A: return "windows-936";
    case 0x4E: case 0x79: return "windows-949";
    case 0x4F: case 0x78: return "windows-950";
    case 0x7C: return "windows-874";
    case 0x7D: return "windows-1255";
    case 0x7E: return "windows-1256";
    case 0xC8: return "windows-1250";
    case 0xC9: return "windows-1251";
    case 0xCA: return "windows-1254";
    case 0xCB: return "windows-1253";
    case 0xCC: return "windows-1257";
    default: return nullptr;
  }
}

// Text of the table's code page.
class Codec {
 public:
  explicit Codec(const char* encoding) {
    if (!encoding || !qstrcmp(encoding, "windows-932")) {
      m_guess = !encoding;
      return;
    }
    if (!qstrcmp(encoding, "UTF-8")) {
      m_utf8 = true;
      return;
    }
    UErrorCode err = U_ZERO_ERROR;
    m_conv = ucnv_open(encoding, &err);
    if (U_FAILURE(err)) m_conv = nullptr;
    else m_singleByte = ucnv_getMaxCharSize(m_conv) == 1;
  }
  ~Codec() {
    if (m_conv) ucnv_close(m_conv);
  }
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  // Characters of one byte may take two in code page 932.
  bool widensInCp932() const { return m_conv && m_singleByte; }

  QString decode(QByteArrayView bytes) const {
    if (m_utf8) return QString::fromUtf8(bytes);
    if (m_conv) {
      QString out(bytes.size() * 2 + 2, Qt::Uninitialized);
      UErrorCode err = U_ZERO_ERROR;
      const int32_t n = ucnv_toUChars(m_conv, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                      bytes.data(), int32_t(bytes.size()), &err);
      if (U_FAILURE(err)) return decodeShiftJis(bytes);
      out.truncate(n);
      return out;
    }
    if (m_guess) {
      bool ascii = true;
      for (char c : bytes) ascii = ascii && uchar(c) < 0x80;
      if (!ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = utf8.decode(bytes);
        if (!utf8.hasError()) return s;
      }
    }
    return decodeShiftJis(bytes);
  }

 private:
  UConverter* m_conv = nullptr;
  bool m_utf8 = false, m_guess = false, m_singleByte = false;
};

// The first line of the .cpg file beside the table (same name, extension in
// any case), where some programs name the code page.
QByteArray codePageFile(const QString& dbfPath) {
  const QFileInfo info(dbfPath);
  const QDir dir = info.dir();
  const QString base = info.completeBaseName();
  for (const QString& e : dir.entryList(QDir::Files)) {
    const QFileInfo f(e);
    if (f.suffix().compare(QLatin1String("cpg"), Qt::CaseInsensitive) != 0 ||
        f.completeBaseName().compare(base, Qt::CaseInsensitive) != 0)
      continue;
    QFile cpg;
    if (openRegularFile(dir.filePath(e), cpg) != FileKind::Regular) continue;
    const QByteArray text = cpg.read(4096);
    const qsizetype end = text.indexOf('\n') < 0 ? text.size() : text.indexOf('\n');
    QByteArray line = text.left(end);
    if (line.indexOf('\r') >= 0) line.truncate(line.indexOf('\r'));
    if (!line.isEmpty()) return line;
  }
  return {};
}

// ICU name of a code page number.
QByteArray encodingOfNumber(int number) {
  const bool oem = number < 1000 && number != 874 && number != 932 && number != 936 && number != 949 && number != 950;
  return (oem ? QByteArray("IBM") : QByteArray("windows-")) + QByteArray::number(number);
}

// dBASE 7 names its language driver: "DB" and the code page and country
// ("DB437US0", "DB866RU0"), or "DBWIN" and the country for the Windows ANSI
// code page ("DBWINUS0", "DBWINWE0").
QByteArray encodingOfDriverName(const QByteArray& name) {
  if (name.startsWith("DBWINUS") || name.startsWith("DBWINWE")) return "windows-1252";
  if (name.size() >= 5 && name.startsWith("DB")) {
    bool numeric = false;
    const int number = name.mid(2, 3).toInt(&numeric);
    if (numeric && number >= 437) return encodingOfNumber(number);
  }
  return {};
}

// The code page of the table: a .cpg file wins, then dBASE 7's driver name,
// then the language driver byte. Empty when none of them names one.
QByteArray encodingOf(const QString& path, const DbaseLayout& t) {
  const QByteArray cp = codePageFile(path);
  if (cp.isEmpty()) {
    const QByteArray named = encodingOfDriverName(t.languageDriverName);
    if (!named.isEmpty()) return named;
    return encodingOfLanguageDriver(t.languageDriver);
  }
  const QByteArray page = cp.trimmed().toUpper();
  if (page.startsWith("LDID/")) return encodingOfLanguageDriver(page.mid(5).toInt());
  if (page == "UTF-8" || page == "UTF8" || page == "65001") return "UTF-8";
  bool numeric = false;
  const int number = page.toInt(&numeric);
  return numeric ? encodingOfNumber(number) : page;
}

QByteArrayView trimmedField(const char* p, int width) {
  int b = 0, e = width;
  while (b < e && (p[b] == ' ' || p[b] == '\0')) ++b;
  while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\0')) --e;
  return QByteArrayView(p + b, e - b);
}

// Julian day numbers: the day before 1 January of year 1, and the days from
// it to 31 December 9999, the last a date can be.
constexpr qint64 kJulianDayZero = 1721425;
constexpr qint64 kLastDay = 3652059;

double serialOfDate(const QDate& d, qint64 ms) {
  static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
  const qint64 days = d.toJulianDay() - epoch;
  const double frac = double(ms) / 86400000.0;
  return days >= 0 ? double(days) + frac : double(days) - frac;
}

// dBASE 7 keeps its binary numbers so that their bytes sort as the numbers
// do: big-endian, with the sign bit flipped (a negative double has all its
// bits flipped). Bytes all zero are an empty field.
Value sortableLong(const char* p) {
  const quint32 bits = qFromBigEndian<quint32>(p);
  if (bits == 0) return Value::null();
  return Value::int32(qint32(bits ^ 0x80000000u));
}

Value sortableDouble(const char* p) {
  constexpr quint64 kSign = quint64(1) << 63;
  quint64 bits = qFromBigEndian<quint64>(p);
  if (bits == 0) return Value::null();
  bits = (bits & kSign) ? bits & ~kSign : ~bits;
  double d;
  std::memcpy(&d, &bits, 8);
  return std::isfinite(d) ? Value::dbl(d) : Value::null();
}

// A dBASE 7 timestamp: a big-endian double of milliseconds, counted so that
// 1 January of year 1 is day 1 (its midnight is 86,400,000).
Value timestampOf(const char* p) {
  constexpr qint64 kMsPerDay = 86400000;
  const quint64 bits = qFromBigEndian<quint64>(p);
  double ms;
  std::memcpy(&ms, &bits, 8);
  if (!(ms >= kMsPerDay && ms < double((kLastDay + 1) * kMsPerDay))) return Value::null();
  const qint64 whole = std::llround(ms);
  return Value::date(Date{serialOfDate(QDate::fromJulianDay(whole / kMsPerDay + kJulianDayZero), whole % kMsPerDay)});
}

// The records of the table, read many at a time rather than one by one.
class RecordBlocks {
 public:
  explicit RecordBlocks(QFile& file, const DbaseLayout& t)
      : m_file(file), m_start(t.dataStart), m_length(t.recordLength), m_count(t.recordCount),
        m_perBlock(std::max<qint64>(1, kBlockBytes / t.recordLength)) {}

  // The bytes of record `r` (< the record count); nullptr when the file can
  // no longer be read.
  const char* at(qint64 r) {
    if (r < m_first || r >= m_first + m_held) {
      const qint64 n = std::min(m_perBlock, m_count - r);
      m_buffer.resize(n * m_length);
      m_held = 0;
      if (!m_file.seek(m_start + r * m_length) || m_file.read(m_buffer.data(), m_buffer.size()) != m_buffer.size())
        return nullptr;
      m_first = r;
      m_held = n;
    }
    return m_buffer.constData() + (r - m_first) * m_length;
  }

 private:
  static constexpr qint64 kBlockBytes = 1 << 20;
  QFile& m_file;
  const qint64 m_start, m_length, m_count, m_perBlock;
  QByteArray m_buffer;
  qint64 m_first = 0, m_held = 0;
};

struct Field : DbaseField {
  ForeignColumn column;
};

class DbaseReader final : public ForeignTableReader {
 public:
  explicit DbaseReader(const QString& path) : m_name(QFileInfo(path).fileName()) {
    openForeignFile(path, m_file);
    const DbaseLayout table = readDbaseLayout(m_file, m_name);
    m_foxpro = table.flavour == DbaseFlavour::FoxPro;
    m_dbase7 = table.flavour == DbaseFlavour::Dbase7;
    m_count = table.recordCount;
    m_nullFlagsOffset = table.nullFlagsOffset;
    m_records = std::make_unique<RecordBlocks>(m_file, table);
    const QByteArray encoding = encodingOf(path, table);
    m_codec = std::make_unique<Codec>(encoding.isEmpty() ? nullptr : encoding.constData());

    QStringList names;
    bool hasMemo = false;
    for (const DbaseField& d : table.fields) {
      if (d.kind == '0') continue;  // FoxPro's null flags
      if (m_fields.size() == size_t(kMaxFields)) break;  // a table has no more fields
      Field f{d, {}};
      f.column = columnOf(f);
      hasMemo = hasMemo || f.column.type == fieldtype::kMemo || f.kind == 'M' || f.kind == 'G' || f.kind == 'P' ||
                (f.kind == 'B' && !m_foxpro) || (f.kind == 'W' && m_foxpro);
      names << m_codec->decode(d.name);
      m_fields.push_back(f);
    }
    if (m_fields.empty()) dbaseDamaged(m_name, QStringLiteral("フィールドがありません。"));
    names = uniqueColumnNames(names);
    for (size_t i = 0; i < m_fields.size(); ++i) {
      m_fields[i].column.name = names[qsizetype(i)];
      m_columns.push_back(m_fields[i].column);
    }
    if (hasMemo) m_memo = DbaseMemoReader::open(path);
    if (m_codec->widensInCp932()) measureTexts();
  }

  const std::vector<ForeignColumn>& columns() const override { return m_columns; }

  bool next(std::vector<Value>& row) override {
    for (; m_record < m_count; ++m_record) {
      const char* rec = record(m_record);
      if (rec[0] == '*') continue;  // deleted
      row.resize(m_fields.size());
      for (size_t i = 0; i < m_fields.size(); ++i)
        row[i] = flagged(rec, m_fields[i].nullBit) ? Value::null() : valueOf(m_fields[i], rec);
      ++m_record;
      return true;
    }
    return false;
  }

 private:
  const char* record(qint64 r) {
    m_reading = r;
    const char* rec = m_records->at(r);
    if (!rec) dbaseDamaged(m_name, QStringLiteral("%1 件目のレコードを読み込めません。").arg(r + 1));
    return rec;
  }

  ForeignColumn columnOf(const Field& f) const {
    using namespace fieldtype;
    if (m_dbase7) {
      switch (f.kind) {
        case 'I': case '+': return {{}, kLong, 4};
        case 'O': return {{}, kDouble, 8};
        case '@': return {{}, kDate, 8};
        default: break;
      }
    }
    switch (f.kind) {
      case 'C': case 'V':
        return f.width > kMaxTextSize ? ForeignColumn{{}, kMemo, 0} : ForeignColumn{{}, kText, f.width};
      case 'N': case 'F':
        return f.decimals == 0 && f.width < 10 ? ForeignColumn{{}, kLong, 4} : ForeignColumn{{}, kDouble, 8};
      case 'L': return {{}, kBoolean, 1};
      case 'D': case 'T': return {{}, kDate, 8};
      case 'M': return {{}, kMemo, 0};
      case 'I': return {{}, kLong, 4};
      case 'Y': return {{}, kCurrency, 8};
      case 'B': return m_foxpro ? ForeignColumn{{}, kDouble, 8} : ForeignColumn{{}, kLongBinary, 0};
      case 'G': case 'P': return {{}, kLongBinary, 0};
      case 'Q': case 'W':
        if (m_foxpro) return {{}, kLongBinary, 0};
        break;
      default: break;
    }
    return {{}, kText, std::min(f.width, kMaxTextSize)};
  }

  // Texts of a single-byte code page may need twice their width in code
  // page 932: one pass over the table finds the sizes they need.
  void measureTexts() {
    std::vector<qsizetype> longest(m_fields.size(), 0);
    for (qint64 r = 0; r < m_count; ++r) {
      const char* rec = record(r);
      if (rec[0] == '*') continue;  // deleted: never read
      for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].column.type != fieldtype::kText || flagged(rec, m_fields[i].nullBit)) continue;
        const QString s = m_codec->decode(textBytes(m_fields[i], rec));
        longest[i] = std::max(longest[i], shiftJisLength(s));
      }
    }
    for (size_t i = 0; i < m_fields.size(); ++i) {
      ForeignColumn& c = m_fields[i].column;
      if (c.type != fieldtype::kText) continue;
      if (longest[i] > kMaxTextSize) c.type = fieldtype::kMemo, c.size = 0;
      else c.size = int(std::max<qsizetype>({1, longest[i], c.size}));
      m_columns[i].type = c.type;
      m_columns[i].size = c.size;
    }
  }

  Value memoOf(const Field& f, const char* p) {
    quint32 block = 0;
    if (f.width == 4) {
      block = qFromLittleEndian<quint32>(p);
    } else {
      const QByteArrayView t = trimmedField(p, f.width);
      if (std::from_chars(t.data(), t.data() + t.size(), block).ec != std::errc()) return Value::null();
    }
    if (!m_memo) return Value::null();
    const auto bytes = m_memo->read(block);
    if (!bytes || bytes->isEmpty()) return Value::null();
    if (f.column.type == fieldtype::kLongBinary) return Value::bytes(*bytes);
    const QString text = m_codec->decode(*bytes);
    return text.isEmpty() ? Value::null() : Value(text);
  }

  // Whether `bit` of the record's null flags is set (never for -1).
  bool flagged(const char* rec, int bit) const {
    return bit >= 0 && (uchar(rec[m_nullFlagsOffset + bit / 8]) >> (bit % 8) & 1);
  }

  // The bytes a field holds: its whole width, but for a varchar or
  // varbinary flagged as shorter only the count its last byte gives.
  QByteArrayView heldBytes(const Field& f, const char* rec) const {
    const char* p = rec + f.offset;
    if (!flagged(rec, f.shortBit)) return QByteArrayView(p, f.width);
    const int length = uchar(p[f.width - 1]);
    if (length >= f.width)
      dbaseDamaged(m_name, QStringLiteral("%1 件目のレコードのフィールド '%2' の長さ (%3 バイト) がフィールドの幅 (%4 バイト) に収まりません。")
                               .arg(m_reading + 1)
                               .arg(f.column.name)
                               .arg(length)
                               .arg(f.width));
    return QByteArrayView(p, length);
  }

  // The bytes of a text: a varchar's as it holds them, any other field's
  // without the padding after them (blanks it starts with are its own).
  QByteArrayView textBytes(const Field& f, const char* rec) const {
    if (f.shortBit >= 0) return heldBytes(f, rec);
    const char* p = rec + f.offset;
    int end = f.width;
    while (end > 0 && (p[end - 1] == ' ' || p[end - 1] == '\0')) --end;
    return QByteArrayView(p, end);
  }

  Value textOf(const Field& f, const char* rec) const {
    const QByteArrayView t = textBytes(f, rec);
    return t.isEmpty() ? Value::null() : Value(m_codec->decode(t));
  }

  Value valueOf(const Field& f, const char* rec) {
    using namespace fieldtype;
    const char* p = rec + f.offset;
    switch (f.kind) {
      case 'N': case 'F': {
        QByteArrayView t = trimmedField(p, f.width);
        if (!t.isEmpty() && t[0] == '+') t = t.sliced(1);
        double d = 0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
        if (t.isEmpty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(d))
          return Value::null();
        if (f.column.type == kLong) return Value::int32(qint32(d));
        return Value::dbl(d);
      }
      case 'L': {
        const char c = char(std::toupper(uchar(p[0])));
        if (c == 'T' || c == 'Y') return Value::boolean(true);
        if (c == 'F' || c == 'N') return Value::boolean(false);
        return Value::null();
      }
      case 'D': {
        const QByteArrayView t = trimmedField(p, f.width);
        if (t.size() != 8) return Value::null();
        int ymd[3] = {0, 0, 0};
        for (int k = 0; k < 8; ++k) {
          if (t[k] < '0' || t[k] > '9') return Value::null();
          ymd[k < 4 ? 0 : k < 6 ? 1 : 2] = ymd[k < 4 ? 0 : k < 6 ? 1 : 2] * 10 + (t[k] - '0');
        }
        const QDate d(ymd[0], ymd[1], ymd[2]);
        return d.isValid() ? Value::date(Date{serialOfDate(d, 0)}) : Value::null();
      }
      case 'T': {
        if (f.width < 8) return Value::null();
        // Julian day number and milliseconds since midnight; days past
        // 9999-12-31 (blanks, for one) are not a date.
        const qint32 day = qFromLittleEndian<qint32>(p);
        const qint32 ms = qFromLittleEndian<qint32>(p + 4);
        if (day <= 0 || day > kJulianDayZero + kLastDay || ms < 0 || ms >= 86400000) return Value::null();
        return Value::date(Date{serialOfDate(QDate::fromJulianDay(day), ms)});
      }
      case 'I':
        if (f.width < 4) return Value::null();
        if (m_dbase7) return sortableLong(p);
        return Value::int32(qFromLittleEndian<qint32>(p));
      case '+':
        if (!m_dbase7) return textOf(f, rec);
        return f.width < 4 ? Value::null() : sortableLong(p);
      case 'O':
        if (!m_dbase7) return textOf(f, rec);
        return f.width < 8 ? Value::null() : sortableDouble(p);
      case '@':
        if (!m_dbase7) return textOf(f, rec);
        return f.width < 8 ? Value::null() : timestampOf(p);
      case 'Y':
        if (f.width < 8) return Value::null();
        return Value::currency(Currency{qFromLittleEndian<qint64>(p)});
      case 'B':
        if (m_foxpro) {
          if (f.width < 8) return Value::null();
          double d;
          const quint64 bits = qFromLittleEndian<quint64>(p);
          std::memcpy(&d, &bits, 8);
          return std::isfinite(d) ? Value::dbl(d) : Value::null();
        }
        return memoOf(f, p);
      case 'M': case 'G': case 'P': return memoOf(f, p);
      case 'W':
        if (!m_foxpro) return textOf(f, rec);
        return memoOf(f, p);
      case 'Q': {
        if (!m_foxpro) return textOf(f, rec);
        const QByteArrayView b = heldBytes(f, rec);
        return b.isEmpty() ? Value::null() : Value::bytes(b.toByteArray());
      }
      default: return textOf(f, rec);
    }
  }

  QFile m_file;
  QString m_name;
  bool m_foxpro = false, m_dbase7 = false;
  qint64 m_count = 0, m_record = 0;
  qint64 m_reading = 0;  // the record whose fields are being read
  int m_nullFlagsOffset = -1;
  std::unique_ptr<RecordBlocks> m_records;
  std::unique_ptr<Codec> m_codec;
  std::unique_ptr<DbaseMemoReader> m_memo;
  std::vector<Field> m_fields;
  std::vector<ForeignColumn> m_columns;
};

}  // namespace

std::unique_ptr<ForeignTableReader> openDbaseTable(const QString& path) { return std::make_unique<DbaseReader>(path); }

}  // namespace qy
