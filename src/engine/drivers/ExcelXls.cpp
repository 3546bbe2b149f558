#include "engine/drivers/ExcelXls.h"

#include "model/ShiftJis.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <map>

namespace qy {

namespace {

quint16 u16At(const uchar* p) { return quint16(p[0] | p[1] << 8); }
quint32 u32At(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
double doubleAt(const uchar* p) {
  const quint64 bits = quint64(u32At(p)) | quint64(u32At(p + 4)) << 32;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// ---- the compound file

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kMiniStreamCutoff = 4096;
constexpr int kMiniSectorBytes = 64;
constexpr int kDirectoryEntryBytes = 128;

}  // namespace

// The bytes a workbook's records are read from.
class WorkbookStream {
 public:
  virtual ~WorkbookStream() = default;
  virtual void seek(quint32 pos) = 0;
  // Up to `n` bytes from the current position; fewer only at the end.
  virtual qint64 read(char* into, qint64 n) = 0;
};

// A whole file: a worksheet of Excel 2.x to 4.0 is its records and nothing
// else.
class PlainFileStream : public WorkbookStream {
 public:
  PlainFileStream(std::unique_ptr<QFile> file, const QString& damaged) : m_file(std::move(file)), m_damaged(damaged) {}

  void seek(quint32 pos) override {
    if (!m_file->seek(pos)) throwBadFormat(m_file->fileName(), m_damaged);
  }
  qint64 read(char* into, qint64 n) override {
    const qint64 got = m_file->read(into, n);
    if (got < 0) throwBadFormat(m_file->fileName(), m_damaged);
    return got;
  }

 private:
  std::unique_ptr<QFile> m_file;
  QString m_damaged;
};

// One stream of a compound file, read through its chain of sectors (runs
// of consecutive sectors with one read each); a stream below the cutoff
// lives in the mini stream and is read whole when it opens (it is smaller
// than 4 KB).
class CompoundStream : public WorkbookStream {
 public:
  CompoundStream(const QString& path, const QString& damaged) : m_path(path), m_damaged(damaged) {}

  void openRegular(std::unique_ptr<QFile> file, quint32 sectorBytes, std::vector<quint32> chain, quint32 size) {
    m_file = std::move(file);
    m_sectorBytes = sectorBytes;
    m_chain = std::move(chain);
    // A chain that ends early ends the stream there.
    m_size = quint32(std::min<quint64>(size, quint64(m_chain.size()) * sectorBytes));
  }
  void openSmall(QByteArray bytes) {
    m_small = std::move(bytes);
    m_size = quint32(m_small.size());
  }

  void seek(quint32 pos) override { m_pos = std::min(pos, m_size); }

  qint64 read(char* into, qint64 n) override {
    qint64 done = 0;
    while (done < n && m_pos < m_size) {
      const qint64 want = std::min<qint64>(n - done, m_size - m_pos);
      if (!m_file) {
        std::memcpy(into + done, m_small.constData() + m_pos, size_t(want));
        m_pos += quint32(want);
        done += want;
        continue;
      }
      size_t index = m_pos / m_sectorBytes;
      const quint32 within = m_pos % m_sectorBytes;
      // The run of consecutive sectors from here.
      qint64 run = m_sectorBytes - within;
      while (run < want && index + 1 < m_chain.size() && m_chain[index + 1] == m_chain[index] + 1) {
        ++index;
        run += m_sectorBytes;
      }
      const qint64 take = std::min(run, want);
      const quint32 first = m_chain[m_pos / m_sectorBytes];
      if (!m_file->seek((qint64(first) + 1) * m_sectorBytes + within) || m_file->read(into + done, take) != take)
        throwBadFormat(m_path, m_damaged);
      m_pos += quint32(take);
      done += take;
    }
    return done;
  }

 private:
  QString m_path, m_damaged;
  std::unique_ptr<QFile> m_file;
  quint32 m_sectorBytes = 512;
  std::vector<quint32> m_chain;
  QByteArray m_small;
  quint32 m_size = 0, m_pos = 0;
};

namespace {

// The header, the allocation tables and the directory of a compound file,
// enough to open one stream of its root storage by name.
class CompoundFile {
 public:
  CompoundFile(const QString& path, std::unique_ptr<QFile> file) : m_path(path), m_file(std::move(file)) {
    const QByteArray header = m_file->read(512);
    if (header.size() < 512) damaged();
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    const quint16 sectorShift = u16At(h + 0x1E);
    if (u16At(h + 0x1C) != 0xFFFE || (sectorShift != 9 && sectorShift != 12) || u16At(h + 0x20) != 6) damaged();
    m_sectorBytes = 1u << sectorShift;
    const qint64 fileSize = m_file->size();
    m_sectorCount = fileSize > m_sectorBytes ? quint32((fileSize - m_sectorBytes + m_sectorBytes - 1) / m_sectorBytes) : 0;
    const quint32 fatSectors = u32At(h + 0x2C), difatSectors = u32At(h + 0x48);
    if (fatSectors > m_sectorCount || difatSectors > m_sectorCount) damaged();

    // The sectors of the allocation table: 109 in the header, the rest in
    // a chain of DIFAT sectors.
    std::vector<quint32> fatList;
    for (quint32 i = 0; i < 109 && fatList.size() < fatSectors; ++i) fatList.push_back(u32At(h + 0x4C + 4 * i));
    quint32 difat = u32At(h + 0x44);
    const quint32 perDifat = m_sectorBytes / 4 - 1;
    for (quint32 n = 0; n < difatSectors && fatList.size() < fatSectors; ++n) {
      const QByteArray s = sector(difat);
      const auto* p = reinterpret_cast<const uchar*>(s.constData());
      for (quint32 i = 0; i < perDifat && fatList.size() < fatSectors; ++i) fatList.push_back(u32At(p + 4 * i));
      difat = u32At(p + 4 * perDifat);
    }
    if (fatList.size() < fatSectors) damaged();
    m_fat.reserve(size_t(fatSectors) * (m_sectorBytes / 4));
    for (quint32 f : fatList) {
      const QByteArray s = sector(f);
      const auto* p = reinterpret_cast<const uchar*>(s.constData());
      for (quint32 i = 0; i < m_sectorBytes / 4; ++i) m_fat.push_back(u32At(p + 4 * i));
    }

    m_directory = chainBytes(chain(u32At(h + 0x30), m_sectorCount));
    if (m_directory.size() < kDirectoryEntryBytes || entry(0)[66] != 5) damaged();
    m_miniFatStart = u32At(h + 0x3C);
    m_miniFatSectors = u32At(h + 0x40);
  }

  // The stream of the root storage with one of the names (without regard
  // to case, the first name found first); null when there is none.
  std::unique_ptr<CompoundStream> openStream(const QStringList& names, const QString& damagedText) {
    const quint32 count = quint32(m_directory.size() / kDirectoryEntryBytes);
    // The root's children are a tree through the sibling links; a link
    // seen before (a loop) is not followed again.
    std::vector<bool> seen(count, false);
    std::vector<quint32> todo{u32At(entry(0) + 76)};
    QHash<QString, quint32> found;
    while (!todo.empty()) {
      const quint32 id = todo.back();
      todo.pop_back();
      if (id >= count || seen[id]) continue;
      seen[id] = true;
      const uchar* e = entry(id);
      todo.push_back(u32At(e + 68));
      todo.push_back(u32At(e + 72));
      const quint16 nameBytes = std::min<quint16>(u16At(e + 64), 64);
      if (e[66] != 2 || nameBytes < 2) continue;
      QString name(nameBytes / 2 - 1, Qt::Uninitialized);
      for (int i = 0; i < nameBytes / 2 - 1; ++i) name[i] = QChar(u16At(e + 2 * i));
      found.insert(name.toCaseFolded(), id);
    }
    for (const QString& n : names) {
      const auto it = found.constFind(n.toCaseFolded());
      if (it == found.constEnd()) continue;
      const uchar* e = entry(*it);
      const quint32 start = u32At(e + 116), size = u32At(e + 120);  // version 3 files leave the high half undefined
      auto stream = std::make_unique<CompoundStream>(m_path, damagedText);
      if (size < kMiniStreamCutoff) {
        stream->openSmall(smallStream(start, size));
      } else {
        const quint32 sectors = quint32((quint64(size) + m_sectorBytes - 1) / m_sectorBytes);
        if (sectors > m_sectorCount) damaged();
        stream->openRegular(std::move(m_file), m_sectorBytes, chain(start, sectors), size);
      }
      return stream;
    }
    return nullptr;
  }

 private:
  [[noreturn]] void damaged() const { throwBadFormat(m_path, QStringLiteral("複合ファイルの構造が壊れています")); }

  const uchar* entry(quint32 id) const {
    return reinterpret_cast<const uchar*>(m_directory.constData()) + size_t(id) * kDirectoryEntryBytes;
  }

  QByteArray sector(quint32 n) {
    if (n >= m_sectorCount) damaged();
    QByteArray s;
    if (!m_file->seek((qint64(n) + 1) * m_sectorBytes) || (s = m_file->read(m_sectorBytes)).size() != qsizetype(m_sectorBytes))
      damaged();
    return s;
  }

  // The chain of sectors from `start`, at most `most` long (which a loop
  // in the table reaches); 3274 when it leads outside the file.
  std::vector<quint32> chain(quint32 start, quint32 most) const {
    std::vector<quint32> out;
    for (quint32 s = start; s != kEndOfChain && out.size() < most;) {
      if (s >= m_sectorCount || s >= m_fat.size()) damaged();
      out.push_back(s);
      s = m_fat[s];
    }
    return out;
  }

  QByteArray chainBytes(const std::vector<quint32>& sectors) {
    QByteArray out;
    for (quint32 s : sectors) out += sector(s);
    return out;
  }

  // A stream kept in the mini stream: 64-byte sectors chained by the mini
  // allocation table, inside the root entry's stream.
  QByteArray smallStream(quint32 start, quint32 size) {
    if (m_miniFat.empty() && m_miniFatSectors > 0) {
      const QByteArray bytes = chainBytes(chain(m_miniFatStart, std::min(m_miniFatSectors, m_sectorCount)));
      const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
      for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) m_miniFat.push_back(u32At(p + i));
      const quint32 rootSize = u32At(entry(0) + 120);
      m_miniContainer = chain(u32At(entry(0) + 116), std::min(m_sectorCount, (rootSize + m_sectorBytes - 1) / m_sectorBytes));
    }
    QByteArray out;
    quint32 s = start;
    while (quint32(out.size()) < size) {
      if (s >= m_miniFat.size()) damaged();
      const quint64 at = quint64(s) * kMiniSectorBytes;
      const size_t container = size_t(at / m_sectorBytes);
      if (container >= m_miniContainer.size()) damaged();
      const QByteArray whole = sector(m_miniContainer[container]);
      const int take = int(std::min<quint32>(kMiniSectorBytes, size - quint32(out.size())));
      out += whole.mid(qsizetype(at % m_sectorBytes), take);
      s = m_miniFat[s];
    }
    return out;
  }

  QString m_path;
  std::unique_ptr<QFile> m_file;
  quint32 m_sectorBytes = 512, m_sectorCount = 0;
  std::vector<quint32> m_fat;
  QByteArray m_directory;
  quint32 m_miniFatStart = kEndOfChain, m_miniFatSectors = 0;
  std::vector<quint32> m_miniFat, m_miniContainer;
};

// ---- BIFF records

namespace rec {
constexpr quint16 kFormula = 0x0006, kEof = 0x000A, kFilePass = 0x002F, kDateMode = 0x0022, kContinue = 0x003C,
                  kCodePage = 0x0042, kBoundSheet = 0x0085, kMulRk = 0x00BD, kRString = 0x00D6, kXf = 0x00E0,
                  kSst = 0x00FC, kLabelSst = 0x00FD, kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205,
                  kString = 0x0207, kRk = 0x027E, kFormat = 0x041E, kBof = 0x0809;
// Excel 2.x to 4.0 (BIFF2 to BIFF4) where they differ.
constexpr quint16 kBof2 = 0x0009, kBof3 = 0x0209, kBof4 = 0x0409, kInteger2 = 0x0002, kNumber2 = 0x0003,
                  kLabel2 = 0x0004, kBoolErr2 = 0x0005, kString2 = 0x0007, kFormat2 = 0x001E, kXf2 = 0x0043,
                  kIxfe2 = 0x0044, kFormula3 = 0x0206, kXf3 = 0x0243, kFormula4 = 0x0406, kXf4 = 0x0443;

bool isBof(quint16 t) { return t == kBof || t == kBof2 || t == kBof3 || t == kBof4; }
}  // namespace rec

// The records of a workbook stream, read ahead through a buffer of its own.
// A record's data stays valid until the next call.
class BiffRecords {
 public:
  BiffRecords(WorkbookStream& stream, const QString& path, const QString& damaged)
      : m_stream(stream), m_path(path), m_damaged(damaged), m_buffer(kBufferBytes) {}

  void seek(quint32 offset) {
    m_stream.seek(offset);
    m_pos = m_end = 0;
  }

  // The next record; false at the end of the stream.
  bool next() {
    if (!ensure(4)) {
      if (m_pos != m_end) fail();
      return false;
    }
    const auto* p = reinterpret_cast<const uchar*>(m_buffer.data() + m_pos);
    m_type = u16At(p);
    const quint16 length = u16At(p + 2);
    if (!ensure(4 + size_t(length))) fail();
    m_data = reinterpret_cast<const uchar*>(m_buffer.data() + m_pos + 4);
    m_size = length;
    m_pos += 4 + size_t(length);
    return true;
  }

  // Whether the record after this one is a CONTINUE (the data of this one
  // is then no longer valid).
  bool continued() { return ensure(4) && u16At(reinterpret_cast<const uchar*>(m_buffer.data() + m_pos)) == rec::kContinue; }

  // This record and the CONTINUE records after it, one piece each.
  std::vector<QByteArray> withContinues() {
    std::vector<QByteArray> pieces{piece()};
    while (continued()) {
      next();
      pieces.push_back(piece());
    }
    return pieces;
  }

  quint16 type() const { return m_type; }
  const uchar* data() const { return m_data; }
  int size() const { return m_size; }
  QByteArray piece() const { return QByteArray(reinterpret_cast<const char*>(m_data), m_size); }

  [[noreturn]] void fail() const { throwBadFormat(m_path, m_damaged); }

 private:
  // Room for the largest record a 16-bit length allows, and then some.
  static constexpr size_t kBufferBytes = 256 * 1024;

  bool ensure(size_t n) {
    if (m_end - m_pos >= n) return true;
    std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
    m_end -= m_pos;
    m_pos = 0;
    const qint64 got = m_stream.read(m_buffer.data() + m_end, qint64(m_buffer.size() - m_end));
    m_end += size_t(got);
    return m_end - m_pos >= n;
  }

  WorkbookStream& m_stream;
  QString m_path, m_damaged;
  std::vector<char> m_buffer;
  size_t m_pos = 0, m_end = 0;
  quint16 m_type = 0;
  const uchar* m_data = nullptr;
  int m_size = 0;
};

// Reads across the pieces of a record and its CONTINUE records. Characters
// of a BIFF8 string go on in the next piece after a byte of their own that
// says whether they are one byte or two; everything else runs on as is.
class PieceReader {
 public:
  explicit PieceReader(const std::vector<QByteArray>& pieces, qsizetype from = 0) : m_pieces(pieces), m_at(from) {}

  bool atEnd() {
    settle();
    return m_piece >= m_pieces.size();
  }
  bool byte(quint8& v) {
    settle();
    if (m_piece >= m_pieces.size()) return false;
    v = quint8(m_pieces[m_piece][m_at++]);
    return true;
  }
  bool u16(quint16& v) {
    quint8 a, b;
    if (!byte(a) || !byte(b)) return false;
    v = quint16(a | b << 8);
    return true;
  }
  bool u32(quint32& v) {
    quint16 a, b;
    if (!u16(a) || !u16(b)) return false;
    v = quint32(a) | quint32(b) << 16;
    return true;
  }
  bool skip(quint64 n) {
    while (n > 0) {
      settle();
      if (m_piece >= m_pieces.size()) return false;
      const quint64 step = std::min<quint64>(n, quint64(m_pieces[m_piece].size() - m_at));
      m_at += qsizetype(step);
      n -= step;
    }
    return true;
  }

  // `count` characters, one byte each (their code points) or two (UTF-16).
  bool chars(quint32 count, bool twoBytes, QString& out) {
    out.clear();
    out.reserve(qsizetype(std::min<quint32>(count, 65535)));
    while (count > 0) {
      if (m_piece >= m_pieces.size()) return false;
      if (m_at >= m_pieces[m_piece].size()) {
        // Cut by the end of a record: the next piece says the width anew.
        if (++m_piece >= m_pieces.size()) return false;
        m_at = 0;
        quint8 flags;
        if (!byte(flags)) return false;
        twoBytes = flags & 1;
        continue;
      }
      const QByteArray& p = m_pieces[m_piece];
      const auto* d = reinterpret_cast<const uchar*>(p.constData()) + m_at;
      const quint32 width = twoBytes ? 2 : 1;
      const quint32 n = std::min<quint32>(count, quint32(p.size() - m_at) / width);
      if (n == 0) return false;  // half a character before the cut
      if (twoBytes) {
        const qsizetype was = out.size();
        out.resize(was + qsizetype(n));
        QChar* to = out.data() + was;
        for (quint32 i = 0; i < n; ++i) to[i] = QChar(u16At(d + 2 * i));
      } else {
        out += QLatin1String(reinterpret_cast<const char*>(d), qsizetype(n));
      }
      m_at += qsizetype(n * width);
      count -= n;
    }
    return true;
  }

  // A BIFF8 string: a count of characters (a byte or two), flags, then
  // whatever the flags announce: rich text runs and phonetic data, skipped.
  bool string(bool shortCount, QString& out) {
    quint16 count = 0;
    quint8 flags = 0, small = 0;
    if (shortCount ? !byte(small) : !u16(count)) return false;
    if (shortCount) count = small;
    if (!byte(flags)) return false;
    quint16 runs = 0;
    quint32 phonetic = 0;
    if ((flags & 0x08) && !u16(runs)) return false;
    if ((flags & 0x04) && !u32(phonetic)) return false;
    if (!chars(count, flags & 1, out)) return false;
    return skip(quint64(runs) * 4) && skip(phonetic);
  }

 private:
  // At the end of one piece, on to the next (outside of characters, pieces
  // simply run on).
  void settle() {
    while (m_piece < m_pieces.size() && m_at >= m_pieces[m_piece].size()) {
      ++m_piece;
      m_at = 0;
    }
  }

  const std::vector<QByteArray>& m_pieces;
  size_t m_piece = 0;
  qsizetype m_at = 0;
};

// The ICU converter name for a workbook's code page (BIFF5 keeps its texts
// in it); Windows Latin 1 when the page is unknown.
QByteArray codecForCodePage(quint16 page) {
  switch (page) {
    case 367: return "US-ASCII";
    case 932: return "windows-932";
    case 10000:
    case 32768: return "macintosh";
    case 874:
    case 936:
    case 949:
    case 950:
    case 1250:
    case 1251:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258: return "windows-" + QByteArray::number(page);
    case 437:
    case 737:
    case 775:
    case 850:
    case 852:
    case 855:
    case 857:
    case 860:
    case 861:
    case 862:
    case 863:
    case 864:
    case 865:
    case 866:
    case 869: return "ibm-" + QByteArray::number(page);
    default: return "windows-1252";
  }
}

bool isDoubleByteCodec(const QByteArray& codec) {
  return codec == "windows-932" || codec == "windows-936" || codec == "windows-949" || codec == "windows-950";
}

// Excel 5 for the Macintosh in Japanese writes cell text in Shift-JIS while
// its workbook declares the Mac Roman code page, and counts the characters
// of a string where the format counts bytes. Such a string's count falls
// short of what its record holds. The bytes `count` Shift-JIS characters
// take at p (at most `room`), at least one of them double-byte; 0 when the
// bytes are no such characters.
int shiftJisCharacterBytes(const uchar* p, int room, int count) {
  int at = 0;
  bool wide = false;
  for (int i = 0; i < count; ++i) {
    if (at >= room) return 0;
    const uchar b = p[at];
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      if (at + 1 >= room) return 0;
      const uchar t = p[at + 1];
      if (t < 0x40 || t == 0x7F || t > 0xFC) return 0;
      at += 2;
      wide = true;
    } else if (b == 0x80 || b == 0xA0 || b > 0xFC) {
      return 0;
    } else {
      ++at;
    }
  }
  return wide ? at : 0;
}

// A cell value as an RK number: 30 bits of an integer or of the high half
// of a double, perhaps to be divided by 100.
double rkNumber(quint32 rk) {
  double d;
  if (rk & 2) {
    d = double(qint32(rk) >> 2);
  } else {
    const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&d, &bits, sizeof d);
  }
  return rk & 1 ? d / 100 : d;
}

}  // namespace

// ---- the workbook

XlsWorkbook::XlsWorkbook(const QString& path, bool cells) : m_path(path) {
  requireForeignFile(path);
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly)) throwBadFormat(path, QStringLiteral("ファイルを読めません"));
  if (file->peek(8) != QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
    m_damaged = QStringLiteral("Excel 2.x から 4.0 のワークシートとして読めません (構造が壊れています)");
    m_stream = std::make_unique<PlainFileStream>(std::move(file), m_damaged);
    readGlobals(cells, true);
    return;
  }
  m_damaged = QStringLiteral("Excel 97-2003 ブックとして読めません (構造が壊れています)");
  CompoundFile compound(path, std::move(file));
  m_stream = compound.openStream({QStringLiteral("Workbook"), QStringLiteral("Book")}, m_damaged);
  if (!m_stream) throwBadFormat(path, QStringLiteral("ブックのストリームがありません (Excel のブックではありません)"));
  readGlobals(cells, false);
}

XlsWorkbook::~XlsWorkbook() = default;

QString XlsWorkbook::byteString(const char* data, qsizetype size) const {
  const QByteArrayView bytes(data, size);
  if (m_codec == "windows-932") return decodeShiftJis(bytes);
  return decodeCodePage(bytes, m_codec.constData());
}

void XlsWorkbook::readGlobals(bool cells, bool plainFile) {
  BiffRecords records(*m_stream, m_path, m_damaged);
  if (!records.next() || !rec::isBof(records.type()) || records.size() < 4) records.fail();
  const quint16 version = u16At(records.data()), kind = u16At(records.data() + 2);
  if (records.type() == rec::kBof) {
    if (kind != 0x0005) records.fail();
    if (version == 0x0600) m_biff = 8;
    else if (version == 0x0500) m_biff = 5;
    else records.fail();
  } else {
    // Excel 2.x to 4.0: a worksheet is a file of its own. The sheets of an
    // Excel 4.0 workbook are bundled in a way that is not read here.
    if (!plainFile || kind == 0x0100)
      throwBadFormat(m_path, QStringLiteral("Excel 4.0 のブック形式には対応していません (シートごとに保存し直してください)"));
    if (kind != 0x0010)
      throwBadFormat(m_path, QStringLiteral("ワークシートではありません (Excel 2.x から 4.0 のグラフやマクロのシートは読めません)"));
    m_biff = records.type() == rec::kBof2 ? 2 : records.type() == rec::kBof3 ? 3 : 4;
    m_sheets.push_back({excelSheetName(QFileInfo(m_path).completeBaseName()), 0, false});
  }
  m_codec = "windows-1252";
  // Excel 2.x to 4.0 number the formats in the order they come, the
  // built-in ones among them (in an order of their own); later versions
  // give each format its number and leave the built-in ones out.
  const bool formatsInOrder = m_biff < 5;
  QHash<int, QString> formats;
  std::vector<quint16> xfFormats;
  const auto isDate = [&](int f) { return isDateNumberFormat(formatsInOrder ? -1 : f, formats.value(f)); };
  // A byte string with a count of one byte at `at`; empty when it does not fit.
  const auto shortString = [&](int at) {
    const uchar* d = records.data();
    if (records.size() <= at || records.size() - at - 1 < d[at]) return QString();
    return byteString(reinterpret_cast<const char*>(d + at + 1), d[at]);
  };
  for (;;) {
    if (!records.next()) records.fail();  // the globals never reached their end
    const uchar* d = records.data();
    const int n = records.size();
    switch (records.type()) {
      case rec::kEof: {
        for (quint16 f : xfFormats) m_dateStyles.push_back(isDate(f));
        if (m_biff == 2)
          for (int f = 0; f < int(formats.size()); ++f) m_dateFormats.push_back(isDate(f));
        return;
      }
      case rec::kFilePass: throwBadFormat(m_path, QStringLiteral("パスワードで保護されたブックは読めません"));
      case rec::kCodePage:
        if (n >= 2) m_codec = codecForCodePage(u16At(d));
        break;
      case rec::kDateMode:
        if (n >= 2) m_1904 = u16At(d) != 0;
        break;
      case rec::kXf:
        if (m_biff >= 5 && n >= 4) xfFormats.push_back(u16At(d + 2));
        break;
      case rec::kXf2:
        if (m_biff == 2 && n >= 3) xfFormats.push_back(d[2] & 0x3F);
        break;
      case rec::kXf3:
      case rec::kXf4:
        if ((m_biff == 3 || m_biff == 4) && n >= 2) xfFormats.push_back(d[1]);
        break;
      case rec::kFormat2:
        if (m_biff <= 3) formats.insert(int(formats.size()), shortString(0));
        break;
      case rec::kFormat: {
        if (m_biff == 4) {  // its first two bytes are not used
          formats.insert(int(formats.size()), shortString(2));
          break;
        }
        if (n < 3) break;
        const quint16 id = u16At(d);
        QString code;
        if (m_biff == 8) {
          const std::vector<QByteArray> pieces = records.withContinues();
          PieceReader r(pieces, 2);
          if (!r.string(false, code)) records.fail();
        } else {
          code = shortString(2);
        }
        formats.insert(id, code);
        break;
      }
      case rec::kBoundSheet: {
        if (m_biff < 5) break;
        if (n < 8) records.fail();
        XlsSheetInfo info;
        info.offset = u32At(d);
        info.hidden = d[4] != 0;
        const quint8 type = d[5];
        if (m_biff == 8) {
          const std::vector<QByteArray> pieces{records.piece()};
          PieceReader r(pieces, 6);
          if (!r.string(true, info.name)) records.fail();
        } else {
          if (n < 7 + d[6]) records.fail();
          info.name = byteString(reinterpret_cast<const char*>(d + 7), d[6]);
        }
        // Chart sheets, macro sheets and modules hold no cells.
        if (type == 0) m_sheets.push_back(info);
        break;
      }
      case rec::kSst: {
        if (m_biff != 8 || !cells || n < 8) break;
        const quint32 unique = u32At(d + 4);
        const std::vector<QByteArray> pieces = records.withContinues();
        PieceReader r(pieces, 8);
        // The count is the file's word: the strings there are what counts.
        QString s;
        for (quint32 i = 0; i < unique && !r.atEnd(); ++i) {
          if (!r.string(false, s)) records.fail();
          m_sharedStrings << s;
        }
        break;
      }
      default: break;
    }
  }
}

// ---- a sheet

// A worksheet's cells in the order of its rows. Cell records come in that
// order in any file Excel writes; one written out of order is read whole
// into memory first (the cells of a sheet are never more than its records).
class XlsSheetSource : public SheetSource {
 public:
  XlsSheetSource(std::unique_ptr<XlsWorkbook> book, int index)
      : m_book(std::move(book)),
        m_sheet(m_book->m_sheets[size_t(index)]),
        m_damaged(QStringLiteral("シート '%1' が壊れています").arg(m_sheet.name)),
        m_records(*m_book->m_stream, m_book->m_path, m_damaged) {}

  void rewind() override {
    if (!m_checked) {
      m_checked = true;
      if (!inRowOrder()) collect();
    }
    m_carry.clear();
    m_done = false;
    m_collectedAt = m_collected.begin();
    start();
  }

  bool nextRow(int& row, std::vector<SheetCell>& cells) override {
    if (m_sorted) {
      if (m_collectedAt == m_collected.end()) return false;
      row = m_collectedAt->first;
      cells = m_collectedAt->second;
      ++m_collectedAt;
      return true;
    }
    if (m_done) return false;
    cells.clear();
    int current = -1;
    if (!m_carry.empty()) {
      current = m_carryRow;
      place(cells);
    }
    for (;;) {
      int r = 0;
      if (!nextCells(r)) {
        m_done = true;
        row = current;
        return current >= 0;
      }
      if (current >= 0 && r != current) {
        row = current;
        m_carryRow = r;
        return true;  // the cells of row r wait in m_carry
      }
      current = r;
      place(cells);
    }
  }

 private:
  struct Placed {
    int column;
    SheetCell cell;
  };

  void start() {
    m_records.seek(m_sheet.offset);
    if (!m_records.next() || !rec::isBof(m_records.type())) m_records.fail();
    m_depth = 1;
    m_awaitingString = false;
    m_ixfe = -1;
  }

  void place(std::vector<SheetCell>& cells) {
    for (Placed& p : m_carry) {
      if (int(cells.size()) <= p.column) cells.resize(size_t(p.column) + 1);
      cells[size_t(p.column)] = std::move(p.cell);
    }
    m_carry.clear();
  }

  // The sheet's records up to its EOF: true when the rows of the cell
  // records never go back.
  bool inRowOrder() {
    start();
    int last = -1;
    while (m_depth > 0) {
      if (!m_records.next()) m_records.fail();
      const quint16 t = m_records.type();
      if (rec::isBof(t)) ++m_depth;
      else if (t == rec::kEof) --m_depth;
      else if (m_depth == 1 && kindOf(t) != Kind::None && m_records.size() >= 2) {
        const int r = u16At(m_records.data());
        if (r < last) return false;
        last = r;
      }
    }
    return true;
  }

  void collect() {
    start();
    int r = 0;
    while (nextCells(r)) {
      std::vector<SheetCell>& cells = m_collected[r];
      place(cells);
    }
    m_sorted = true;
  }

  enum class Kind { None, Number, Integer, Rk, MulRk, LabelSst, Label, BoolErr, Formula };

  // The kind of cell a record holds in this version of the format.
  Kind kindOf(quint16 t) const {
    switch (m_book->m_biff) {
      case 2:
        switch (t) {
          case rec::kInteger2: return Kind::Integer;
          case rec::kNumber2: return Kind::Number;
          case rec::kLabel2: return Kind::Label;
          case rec::kBoolErr2: return Kind::BoolErr;
          case rec::kFormula: return Kind::Formula;
          default: return Kind::None;
        }
      case 3:
      case 4:
        switch (t) {
          case rec::kNumber: return Kind::Number;
          case rec::kRk: return Kind::Rk;
          case rec::kLabel: return Kind::Label;
          case rec::kBoolErr: return Kind::BoolErr;
          case rec::kFormula3:
          case rec::kFormula4: return Kind::Formula;
          default: return Kind::None;
        }
      default:
        switch (t) {
          case rec::kNumber: return Kind::Number;
          case rec::kRk: return Kind::Rk;
          case rec::kMulRk: return Kind::MulRk;
          case rec::kLabelSst: return Kind::LabelSst;
          case rec::kLabel:
          case rec::kRString: return Kind::Label;
          case rec::kBoolErr: return Kind::BoolErr;
          case rec::kFormula: return Kind::Formula;
          default: return Kind::None;
        }
    }
  }

  bool datedXf(int xf) const {
    return xf >= 0 && size_t(xf) < m_book->m_dateStyles.size() && m_book->m_dateStyles[size_t(xf)];
  }

  // Whether a BIFF2 cell shows a date: its three bytes of attributes name
  // its number format and its XF (63: the one of the IXFE record before).
  bool datedBiff2(const uchar* attributes) const {
    const int format = attributes[1] & 0x3F;
    if (size_t(format) < m_book->m_dateFormats.size() && m_book->m_dateFormats[size_t(format)]) return true;
    const int xf = (attributes[0] & 0x3F) == 63 ? m_ixfe : attributes[0] & 0x3F;
    return format == 0 && datedXf(xf);
  }

  SheetCell number(double d, bool dated) const {
    return dated ? SheetCell::ofDate(spreadsheetSerialToJet(d, m_book->m_1904)) : SheetCell::ofNumber(d);
  }

  void put(int column, SheetCell cell) {
    if (column >= kMaxColumns) m_records.fail();
    m_carry.push_back({column, std::move(cell)});
  }

  // The text at `d` of the current record of `n` bytes: a byte string with
  // a count of one byte (BIFF2) or two, or a BIFF8 string.
  QString text(const uchar* d, int n) {
    QString s;
    if (m_book->m_biff == 8) {
      const qsizetype from = d - m_records.data();
      const std::vector<QByteArray> pieces = m_records.withContinues();
      PieceReader r(pieces, from);
      if (!r.string(false, s)) m_records.fail();
      return s;
    }
    const int countBytes = m_book->m_biff == 2 ? 1 : 2;
    const uchar* end = m_records.data() + n;
    if (end - d < countBytes) m_records.fail();
    const int length = countBytes == 1 ? d[0] : u16At(d);
    const uchar* bytes = d + countBytes;
    const int room = int(end - bytes);
    if (room < length) m_records.fail();
    // What follows the text: nothing, or the rich text runs of an RSTRING
    // (a count byte, two bytes each).
    const bool runs = m_records.type() == rec::kRString;
    const auto fills = [&](int used) { return runs ? room > used && room - used == 1 + 2 * bytes[used] : room == used; };
    if (!fills(length) && !isDoubleByteCodec(m_book->m_codec)) {
      const int used = shiftJisCharacterBytes(bytes, room, length);
      if (used > 0 && fills(used)) return decodeShiftJis(QByteArrayView(reinterpret_cast<const char*>(bytes), used));
    }
    return m_book->byteString(reinterpret_cast<const char*>(bytes), length);
  }

  // The cells of the next cell record (in m_carry) and their row; false at
  // the end of the sheet.
  bool nextCells(int& row) {
    if (m_depth == 0) return false;
    const bool biff2 = m_book->m_biff == 2;
    // Row, column, then the XF index (BIFF2: three bytes of attributes).
    const int header = biff2 ? 7 : 6;
    for (;;) {
      if (!m_records.next()) m_records.fail();  // the stream ended inside the sheet
      const quint16 t = m_records.type();
      if (rec::isBof(t)) {
        ++m_depth;
        continue;
      }
      if (t == rec::kEof) {
        if (--m_depth == 0) {
          if (m_awaitingString) return flushFormula(row);
          return false;
        }
        continue;
      }
      if (m_depth != 1) continue;
      const uchar* d = m_records.data();
      const int n = m_records.size();
      if (t == (biff2 ? rec::kString2 : rec::kString)) {
        if (!m_awaitingString) continue;
        m_awaitingString = false;
        row = m_formulaRow;
        put(m_formulaColumn, SheetCell::ofText(text(d, n)));
        return true;
      }
      if (biff2 && t == rec::kIxfe2) {
        if (n >= 2) m_ixfe = u16At(d);
        continue;
      }
      const Kind kind = kindOf(t);
      if (kind == Kind::None) continue;
      if (n < header) m_records.fail();
      if (m_awaitingString) {
        // A string formula without its STRING record: it shows nothing.
        m_awaitingString = false;
      }
      row = u16At(d);
      const int column = u16At(d + 2);
      const bool dated = biff2 ? datedBiff2(d + 4) : datedXf(u16At(d + 4));
      m_ixfe = -1;
      const uchar* v = d + header;
      const auto need = [&](int bytes) {
        if (n < header + bytes) m_records.fail();
      };
      switch (kind) {
        case Kind::Number:
          need(8);
          put(column, number(doubleAt(v), dated));
          return true;
        case Kind::Integer:
          need(2);
          put(column, number(u16At(v), dated));
          return true;
        case Kind::Rk:
          need(4);
          put(column, number(rkNumber(u32At(v)), dated));
          return true;
        case Kind::MulRk: {
          const int count = (n - 6) / 6;
          for (int i = 0; i < count; ++i)
            put(column + i, number(rkNumber(u32At(d + 6 + 6 * i)), datedXf(u16At(d + 4 + 6 * i))));
          return true;
        }
        case Kind::LabelSst: {
          need(4);
          const quint32 index = u32At(v);
          if (index >= quint32(m_book->m_sharedStrings.size()))
            throwBadFormat(m_book->m_path, QStringLiteral("共有文字列の番号 %1 が範囲外です").arg(index));
          put(column, SheetCell::ofText(m_book->m_sharedStrings[qsizetype(index)]));
          return true;
        }
        case Kind::Label: put(column, SheetCell::ofText(text(v, n))); return true;
        case Kind::BoolErr:
          need(2);
          // An error (#N/A, #DIV/0! ...) has no value.
          put(column, v[1] ? SheetCell() : SheetCell::ofBoolean(v[0] != 0));
          return true;
        case Kind::Formula: {
          need(8);
          if (v[6] != 0xFF || v[7] != 0xFF) {
            put(column, number(doubleAt(v), dated));
            return true;
          }
          switch (v[0]) {
            case 0:  // the text follows in a STRING record
              m_awaitingString = true;
              m_formulaRow = row;
              m_formulaColumn = column;
              continue;
            case 1: put(column, SheetCell::ofBoolean(v[2] != 0)); return true;
            case 3: put(column, SheetCell::ofText(QString())); return true;
            default: put(column, SheetCell()); return true;
          }
        }
        case Kind::None: break;
      }
    }
  }

  bool flushFormula(int& row) {
    m_awaitingString = false;
    row = m_formulaRow;
    put(m_formulaColumn, SheetCell());
    return true;
  }

  static constexpr int kMaxColumns = 1 << 14;

  std::unique_ptr<XlsWorkbook> m_book;
  XlsSheetInfo m_sheet;
  QString m_damaged;
  BiffRecords m_records;
  int m_depth = 0;
  bool m_checked = false, m_sorted = false, m_done = false;
  std::vector<Placed> m_carry;  // the cells of the record read last
  int m_carryRow = 0;
  bool m_awaitingString = false;
  int m_formulaRow = 0, m_formulaColumn = 0;
  int m_ixfe = -1;  // BIFF2: the XF index of the next cell, from an IXFE record
  std::map<int, std::vector<SheetCell>> m_collected;
  std::map<int, std::vector<SheetCell>>::const_iterator m_collectedAt;
};

std::unique_ptr<SheetSource> XlsWorkbook::openSheet(std::unique_ptr<XlsWorkbook> book, int index) {
  return std::make_unique<XlsSheetSource>(std::move(book), index);
}

}  // namespace qy
