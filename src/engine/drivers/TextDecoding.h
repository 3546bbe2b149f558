// Reading foreign text files (CSV, HTML) a chunk at a time as UTF-16, from
// whatever encoding they were saved in: a byte order mark decides first
// (UTF-8, UTF-16 LE or BE), then an encoding the caller names, then the bytes
// themselves: valid UTF-8 is UTF-8, anything else is read as code page 932
// (Shift-JIS with the NEC and IBM extensions), the encoding Japanese Windows
// programs wrote.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <string_view>

struct UConverter;

namespace qy {

// Encoding names are ICU converter names ("UTF-8", "windows-932", ...).
inline constexpr const char* kCp932 = "windows-932";

// The ICU name for a charset label as pages and connect strings give it
// ("Shift_JIS", "x-sjis", "utf-8", "932", "65001", ...); empty when unknown.
QByteArray icuEncodingForLabel(QString label);

// True when the whole file (from its current position) is valid UTF-8.
// Reads the file through and seeks back.
bool fileIsValidUtf8(QFile& file);

// The UTF-8 sequence of two or more bytes starting at p (end exclusive): its
// length, with its code point in `cp`; 0 when it is no well-formed sequence
// (overlong, a surrogate, beyond U+10FFFF), minus its length when the end
// cuts it off.
inline int utf8Sequence(const unsigned char* p, const unsigned char* end, char32_t& cp) {
  const unsigned char c = p[0];
  int n = 0;
  char32_t lowest = 0;
  if (c >= 0xC2 && c <= 0xDF) n = 2, lowest = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, lowest = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, lowest = 0x10000;
  else return 0;
  if (end - p < n) return -n;  // maybe completed by the next chunk
  cp = c & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Well-formed UTF-8 decoded in one pass into `out`; false at the first byte
// that is not (an overlong form, a surrogate, a value beyond U+10FFFF, a
// sequence cut off). Inline: it decodes every text cell of a large sheet.
inline bool decodeUtf8(std::string_view s, QString& out) {
  const size_t n = s.size();
  out = QString(qsizetype(n), Qt::Uninitialized);  // never more UTF-16 units than UTF-8 bytes
  char16_t* o = reinterpret_cast<char16_t*>(out.data());
  char16_t* const begin = o;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + n;
  while (p < end) {
    if (*p < 0x80) {
      *o++ = char16_t(*p++);
      continue;
    }
    char32_t cp = 0;
    const int length = utf8Sequence(p, end, cp);
    if (length <= 0) return false;
    if (cp < 0x10000) {
      *o++ = char16_t(cp);
    } else {
      *o++ = QChar::highSurrogate(cp);
      *o++ = QChar::lowSurrogate(cp);
    }
    p += length;
  }
  out.resize(o - begin);
  return true;
}

// The encoding of a byte order mark at the start of the bytes and its length
// (0 when there is none).
QByteArray encodingOfBom(const QByteArray& head, int* bomLength);

class TextFileDecoder {
 public:
  // Opens the file; throws EngineError 3024 when it is not there, 3051 when
  // it is no regular file or cannot be opened.
  // `encoding` empty: detect as described above.
  explicit TextFileDecoder(const QString& path, QByteArray encoding = {});
  ~TextFileDecoder();
  TextFileDecoder(const TextFileDecoder&) = delete;
  TextFileDecoder& operator=(const TextFileDecoder&) = delete;

  const QByteArray& encoding() const { return m_encoding; }
  // The first bytes of the file after any byte order mark (for sniffing).
  const QByteArray& head() const { return m_head; }
  // Appends the next decoded chunk to `out`; false at the end of the file.
  bool readChunk(QString& out);
  // Back to the start (for a second pass).
  void rewind();

 private:
  QString m_path;
  QFile m_file;
  QByteArray m_encoding;
  QByteArray m_head;
  int m_bomLength = 0;
  UConverter* m_converter = nullptr;
  QByteArray m_raw;
  bool m_done = false;
  // Code page 932 is decoded through a table, far faster than the general
  // converter; a lead byte at the end of a chunk waits for its trail byte.
  bool m_tableCp932 = false;
  int m_pendingLead = -1;
};

}  // namespace qy
