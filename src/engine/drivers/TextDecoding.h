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

// The encoding of a byte order mark at the start of the bytes and its length
// (0 when there is none).
QByteArray encodingOfBom(const QByteArray& head, int* bomLength);

class TextFileDecoder {
 public:
  // Opens the file; throws EngineError 3024 when it cannot be opened.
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
