#include "engine/drivers/DbaseReader.h"

#include "engine/EngineError.h"
#include "engine/drivers/DbaseMemo.h"
#include "engine/drivers/DbaseShapelib.h"
#include "engine/drivers/TextInference.h"
#include "model/FieldTypes.h"
#include "model/ShiftJis.h"

#include <QDate>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <unicode/ucnv.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace qy {
namespace {

[[noreturn]] void damaged(const QString& file, const QString& why) {
  throw EngineError(3274, QStringLiteral("'%1' は読み込める dBASE ファイルではありません。%2").arg(file, why));
}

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

const char* encodingOf(DBFHandle h) {
  const char* cp = DBFGetCodePage(h);
  if (!cp || !*cp) return encodingOfLanguageDriver(h->iLanguageDriver);
  const QByteArray page = QByteArray(cp).trimmed().toUpper();
  if (page.startsWith("LDID/")) return encodingOfLanguageDriver(page.mid(5).toInt());
  if (page == "UTF-8" || page == "UTF8" || page == "65001") return "UTF-8";
  static thread_local QByteArray named;
  bool numeric = false;
  const int number = page.toInt(&numeric);
  if (numeric) {
    const bool oem = number < 1000 && number != 874 && number != 932 && number != 936 && number != 949 && number != 950;
    named = (oem ? QByteArray("IBM") : QByteArray("windows-")) + page;
  } else {
    named = page;
  }
  return named.constData();
}

QByteArrayView trimmedField(const char* p, int width) {
  int b = 0, e = width;
  while (b < e && (p[b] == ' ' || p[b] == '\0')) ++b;
  while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\0')) --e;
  return QByteArrayView(p + b, e - b);
}

double serialOfDate(const QDate& d, qint64 ms) {
  static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
  const qint64 days = d.toJulianDay() - epoch;
  const double frac = double(ms) / 86400000.0;
  return days >= 0 ? double(days) + frac : double(days) - frac;
}

struct Field {
  int index;      // shapelib's field number
  char kind;      // the dBASE type letter
  int offset, width, decimals;
  ForeignColumn column;
};

class DbaseReader final : public ForeignTableReader {
 public:
  explicit DbaseReader(const QString& path) {
    m_file = QFileInfo(path).fileName();
    const QString& file = m_file;
    QFile raw(path);
    if (!raw.open(QIODevice::ReadOnly)) throw EngineError(3024, QStringLiteral("ファイル '%1' が見つかりません。").arg(path));
    const QByteArray head = raw.read(32);
    if (head.size() < 32) damaged(file, QStringLiteral("ヘッダーが途中で切れています。"));
    const uchar version = uchar(head[0]);
    if ((version & 0x07) == 0x02) damaged(file, QStringLiteral("dBASE II 形式には対応していません。"));
    if ((version & 0x07) == 0x04) damaged(file, QStringLiteral("dBASE 7 形式には対応していません。"));
    const bool known = (version & 0x07) == 0x03 || version == 0x30 || version == 0x31 || version == 0x32 ||
                       version == 0xF5 || version == 0xFB;
    if (!known) damaged(file, QStringLiteral("見出しのバージョンが不明です。"));
    m_foxpro = version == 0x30 || version == 0x31 || version == 0x32 || version == 0xF5;

    SAHooks hooks = quietHooks();
    m_dbf.reset(DBFOpenLL(QFile::encodeName(path).constData(), "rb", &hooks));
    m_h = m_dbf.get();
    if (!m_h) damaged(file, QStringLiteral("見出しがフィールドの定義と合いません。"));
    if (m_h->nRecords < 0 || qint64(m_h->nHeaderLength) + qint64(m_h->nRecords) * m_h->nRecordLength > raw.size())
      damaged(file, QStringLiteral("ファイルが途中で切れています。"));
    m_codec = std::make_unique<Codec>(encodingOf(m_h));

    QStringList names;
    bool hasMemo = false;
    for (int i = 0; i < m_h->nFields; ++i) {
      char name[XBASE_FLDNAME_LEN_READ + 1] = {};
      int width = 0, decimals = 0;
      DBFGetFieldInfo(m_h, i, name, &width, &decimals);
      const char kind = char(std::toupper(uchar(DBFGetNativeFieldType(m_h, i))));
      if (kind == '0') continue;  // FoxPro's null flags
      Field f{i, kind, m_h->panFieldOffset[i], width, decimals, {}};
      if (f.offset < 1 || f.width < 1 || f.offset + f.width > m_h->nRecordLength)
        damaged(file, QStringLiteral("フィールドの定義がレコードに収まりません。"));
      f.column = columnOf(f);
      hasMemo = hasMemo || f.column.type == fieldtype::kMemo || kind == 'M' || kind == 'G' || kind == 'P' ||
                (kind == 'B' && !m_foxpro);
      names << m_codec->decode(QByteArrayView(name, qstrnlen(name, sizeof name)));
      m_fields.push_back(f);
    }
    if (m_fields.empty()) damaged(file, QStringLiteral("フィールドがありません。"));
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
    for (; m_record < m_h->nRecords; ++m_record) {
      const char* rec = DBFReadTuple(m_h, m_record);
      if (!rec) damaged(m_file, QStringLiteral("レコードを読み込めません。"));
      if (rec[0] == '*') continue;  // deleted
      row.resize(m_fields.size());
      for (size_t i = 0; i < m_fields.size(); ++i) row[i] = valueOf(m_fields[i], rec + m_fields[i].offset);
      ++m_record;
      return true;
    }
    return false;
  }

 private:
  ForeignColumn columnOf(const Field& f) const {
    using namespace fieldtype;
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
      default: return {{}, kText, std::min(f.width, kMaxTextSize)};
    }
  }

  // Texts of a single-byte code page may need twice their width in code
  // page 932: one pass over the table finds the sizes they need.
  void measureTexts() {
    std::vector<qsizetype> longest(m_fields.size(), 0);
    for (int r = 0; r < m_h->nRecords; ++r) {
      const char* rec = DBFReadTuple(m_h, r);
      if (!rec) damaged(m_file, QStringLiteral("レコードを読み込めません。"));
      for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].column.type != fieldtype::kText) continue;
        const QString s = m_codec->decode(trimmedField(rec + m_fields[i].offset, m_fields[i].width));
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

  Value valueOf(const Field& f, const char* p) {
    using namespace fieldtype;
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
        const qint32 day = qFromLittleEndian<qint32>(p);
        const qint32 ms = qFromLittleEndian<qint32>(p + 4);
        if (day <= 0 || ms < 0 || ms >= 86400000) return Value::null();
        return Value::date(Date{serialOfDate(QDate::fromJulianDay(day), ms)});
      }
      case 'I':
        if (f.width < 4) return Value::null();
        return Value::int32(qFromLittleEndian<qint32>(p));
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
      default: {
        const QByteArrayView t = trimmedField(p, f.width);
        if (t.isEmpty()) return Value::null();
        // Leading blanks of a text are its own; only the padding goes.
        QByteArrayView kept(p, t.data() + t.size() - p);
        return Value(m_codec->decode(kept));
      }
    }
  }

  QString m_file;
  DbfPtr m_dbf;
  DBFHandle m_h = nullptr;
  bool m_foxpro = false;
  std::unique_ptr<Codec> m_codec;
  std::unique_ptr<DbaseMemoReader> m_memo;
  std::vector<Field> m_fields;
  std::vector<ForeignColumn> m_columns;
  int m_record = 0;
};

}  // namespace

std::unique_ptr<ForeignTableReader> openDbaseTable(const QString& path) { return std::make_unique<DbaseReader>(path); }

}  // namespace qy
