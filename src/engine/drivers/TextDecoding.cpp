#include "engine/drivers/TextDecoding.h"

#include "engine/EngineErrors.h"
#include "engine/drivers/Driver.h"

#include <unicode/ucnv.h>

#include <cstring>

namespace qy {
namespace {

constexpr qint64 kChunkBytes = 1 << 20;

}  // namespace

QByteArray icuEncodingForLabel(QString label) {
  label = label.trimmed().toLower();
  label.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
  if (label.isEmpty()) return {};
  static const struct {
    const char* label;
    const char* icu;
  } kKnown[] = {
      {"shift_jis", kCp932}, {"shift-jis", kCp932}, {"sjis", kCp932},          {"x-sjis", kCp932},
      {"windows-31j", kCp932}, {"cp932", kCp932},   {"ms932", kCp932},         {"ms_kanji", kCp932},
      {"932", kCp932},       {"utf-8", "UTF-8"},    {"utf8", "UTF-8"},         {"65001", "UTF-8"},
      {"unicode", "UTF-16LE"}, {"1200", "UTF-16LE"}, {"utf-16", "UTF-16LE"},   {"1252", "windows-1252"},
      {"euc-jp", "EUC-JP"},  {"iso-2022-jp", "ISO-2022-JP"},
  };
  for (const auto& k : kKnown)
    if (label == QLatin1String(k.label)) return k.icu;
  // Anything else ICU knows by that name.
  UErrorCode err = U_ZERO_ERROR;
  const QByteArray name = label.toLatin1();
  UConverter* c = ucnv_open(name.constData(), &err);
  if (U_FAILURE(err) || !c) return {};
  ucnv_close(c);
  return name;
}

QByteArray encodingOfBom(const QByteArray& head, int* bomLength) {
  const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
  *bomLength = 0;
  if (head.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return *bomLength = 3, "UTF-8";
  if (head.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) return *bomLength = 2, "UTF-16LE";
  if (head.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) return *bomLength = 2, "UTF-16BE";
  return {};
}

bool fileIsValidUtf8(QFile& file) {
  const qint64 start = file.pos();
  QByteArray buf;
  bool valid = true;
  int carry = 0;  // bytes of a sequence cut by the chunk end, kept for the next
  while (valid) {
    QByteArray chunk = file.read(kChunkBytes);
    if (chunk.isEmpty()) {
      valid = carry == 0;
      break;
    }
    buf = buf.right(carry) + chunk;
    carry = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(buf.constData());
    const auto* end = p + buf.size();
    while (p < end) {
      // Eight ASCII bytes at a time.
      if (end - p >= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        if (!(w & 0x8080808080808080ULL)) {
          p += 8;
          continue;
        }
      }
      if (*p < 0x80) {
        ++p;
        continue;
      }
      char32_t cp = 0;
      const int n = utf8Sequence(p, end, cp);
      if (n < 0) {
        carry = int(end - p);
        break;
      }
      if (n == 0) {
        valid = false;
        break;
      }
      p += n;
    }
  }
  file.seek(start);
  return valid;
}

namespace {

// Code page 932 as two tables made once from ICU's own mapping: single bytes,
// and lead bytes 0x81-0x9F, 0xE0-0xFC with trail bytes 0x40-0xFC.
struct Cp932Table {
  char16_t single[256];
  bool lead[256];
  char16_t pair[60][189];
};

int leadIndex(quint8 b) { return b <= 0x9F ? b - 0x81 : b - 0xE0 + 31; }

const Cp932Table& cp932Table() {
  static const Cp932Table table = [] {
    Cp932Table t{};
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open(kCp932, &err);
    // Codes without a character stop the converter; the table then holds
    // U+FFFD for them.
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    const auto decode = [&](const char* bytes, int n) -> char16_t {
      UChar out[4];
      UErrorCode e = U_ZERO_ERROR;
      ucnv_reset(c);
      const int32_t got = ucnv_toUChars(c, out, 4, bytes, n, &e);
      return U_SUCCESS(e) && got == 1 ? char16_t(out[0]) : u'\xFFFD';
    };
    for (int b = 0; b < 256; ++b) {
      t.lead[b] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
      const char one = char(b);
      t.single[b] = t.lead[b] ? u'\xFFFD' : (b < 0x80 ? char16_t(b) : decode(&one, 1));
    }
    for (int lead = 0; lead < 256; ++lead) {
      if (!t.lead[lead]) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        const char two[2] = {char(lead), char(trail)};
        t.pair[leadIndex(quint8(lead))][trail - 0x40] = decode(two, 2);
      }
    }
    ucnv_close(c);
    return t;
  }();
  return table;
}

}  // namespace

TextFileDecoder::TextFileDecoder(const QString& path, QByteArray encoding) : m_path(path) {
  openForeignFile(path, m_file);
  const QByteArray head = m_file.peek(64 * 1024);
  m_encoding = encodingOfBom(head, &m_bomLength);
  m_head = head.mid(m_bomLength);
  if (m_encoding.isEmpty()) m_encoding = encoding;
  if (m_encoding.isEmpty()) m_encoding = fileIsValidUtf8(m_file) ? QByteArray("UTF-8") : QByteArray(kCp932);
  UErrorCode err = U_ZERO_ERROR;
  m_converter = ucnv_open(m_encoding.constData(), &err);
  if (U_FAILURE(err) || !m_converter) {
    m_converter = nullptr;
    throw engineError(Err::UnreadableEncoding, QString::fromLatin1(m_encoding));
  }
  // Undecodable bytes become U+FFFD rather than stopping the read.
  ucnv_setToUCallBack(m_converter, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
  m_tableCp932 = m_encoding == kCp932;
  rewind();
}

TextFileDecoder::~TextFileDecoder() {
  if (m_converter) ucnv_close(m_converter);
}

void TextFileDecoder::rewind() {
  m_file.seek(m_bomLength);
  ucnv_resetToUnicode(m_converter);
  m_done = false;
  m_pendingLead = -1;
}

bool TextFileDecoder::readChunk(QString& out) {
  if (m_done) return false;
  m_raw.resize(kChunkBytes);
  const qint64 n = m_file.read(m_raw.data(), kChunkBytes);
  if (n < 0) throw engineError(Err::UnreadableFile, m_path);
  const bool flush = n < kChunkBytes && m_file.atEnd();
  const qsizetype before = out.size();
  if (m_tableCp932) {
    const Cp932Table& t = cp932Table();
    out.resize(before + n + 1);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data()) + before;
    const auto* p = reinterpret_cast<const quint8*>(m_raw.constData());
    const auto* end = p + n;
    if (m_pendingLead >= 0 && p < end) {
      const quint8 trail = *p;
      if (trail >= 0x40 && trail <= 0xFC) {
        *dst++ = t.pair[leadIndex(quint8(m_pendingLead))][trail - 0x40];
        ++p;
      } else {
        *dst++ = u'\xFFFD';
      }
      m_pendingLead = -1;
    }
    while (p < end) {
      const quint8 b = *p;
      if (b < 0x80) {
        *dst++ = char16_t(b);
        ++p;
      } else if (!t.lead[b]) {
        *dst++ = t.single[b];
        ++p;
      } else if (p + 1 < end) {
        const quint8 trail = p[1];
        if (trail >= 0x40 && trail <= 0xFC) {
          *dst++ = t.pair[leadIndex(b)][trail - 0x40];
          p += 2;
        } else {
          *dst++ = u'\xFFFD';  // a lead byte without its trail byte
          ++p;
        }
      } else {
        m_pendingLead = b;
        ++p;
      }
    }
    if (flush && m_pendingLead >= 0) {
      *dst++ = u'\xFFFD';
      m_pendingLead = -1;
    }
    out.resize(dst - reinterpret_cast<char16_t*>(out.data()));
    if (flush) m_done = true;
    return n > 0 || out.size() > before;
  }
  // Usually at most one UTF-16 unit per byte; the output grows when an
  // encoding gives more.
  qsizetype written = before;
  const char* src = m_raw.constData();
  const char* const srcEnd = src + n;
  for (qsizetype room = n + 16;; room *= 2) {
    out.resize(written + room);
    UChar* target = reinterpret_cast<UChar*>(out.data() + written);
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(m_converter, &target, reinterpret_cast<UChar*>(out.data() + out.size()), &src, srcEnd, nullptr,
                   flush, &err);
    written = reinterpret_cast<QChar*>(target) - out.constData();
    if (err == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(err))
      throw engineError(Err::UnconvertibleText, m_path);
    break;
  }
  out.resize(written);
  if (flush) m_done = true;
  return n > 0 || out.size() > before;
}

}  // namespace qy
