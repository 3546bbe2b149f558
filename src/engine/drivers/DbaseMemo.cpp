/*
 * Finds and reads the memo file that sits beside a dBASE table, and writes dBASE III memo files.
 * DbaseMemoReader::open locates the .dbt or .fpt file and reads its header to choose the format
 * and block size. read then turns a record's block number into bytes through readAt and keeps a
 * running total of bytes handed out. DbaseMemoWriter starts the file with a blank header block and
 * appends each memo at the next free block; close must run last to store that block number at
 * offset 0.
 */
#include "engine/drivers/DbaseMemo.h"

#include "engine/EngineErrors.h"
#include "model/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

namespace qy {
namespace {
// The dBASE III block size, also used as the chunk size when scanning for an end mark.
constexpr quint32 kDbase3Block = 512;
// A memo whose stated length passes this yields nothing; a scanned memo stops growing once it
// reaches this size.
constexpr qint64 kMaxMemoBytes = 64 * 1024 * 1024;
constexpr qint64 kMaxRepeatedMemoBytes = qint64(1) << 30;
}  // namespace

std::unique_ptr<DbaseMemoReader> DbaseMemoReader::open(const QString& dbfPath) {
  const QFileInfo info(dbfPath);
  const QDir dir = info.dir();
  const QString base = info.completeBaseName();
  QString found;
  for (const QString& e : dir.entryList(QDir::Files)) {
    const QFileInfo f(e);
    const QString ext = f.suffix().toLower();
    if (f.completeBaseName().compare(base, Qt::CaseInsensitive) == 0 &&
        (ext == QLatin1String("dbt") || ext == QLatin1String("fpt"))) {
      // The exact spelling wins over another case.
      if (found.isEmpty() || f.completeBaseName() == base) found = dir.filePath(e);
    }
  }
  if (found.isEmpty()) return nullptr;
  auto m = std::unique_ptr<DbaseMemoReader>(new DbaseMemoReader);
  if (openRegularFile(found, m->m_file) != FileKind::Regular) return nullptr;
  m->m_path = found;
  // Only the first block is read, and fewer than 8 bytes means there is no usable header.
  const QByteArray head = m->m_file.read(512);
  if (head.size() < 8) return nullptr;
  const auto* h = reinterpret_cast<const uchar*>(head.constData());
  if (QFileInfo(found).suffix().toLower() == QLatin1String("fpt")) {
    m->m_kind = Kind::FoxPro;
    // The FoxPro block size is big-endian at bytes 6–7, and 0 there is taken as 64.
    m->m_blockSize = qFromBigEndian<quint16>(h + 6);
    if (m->m_blockSize == 0) m->m_blockSize = 64;
  } else {
    // dBASE IV keeps its block size at 20; dBASE III leaves it 0 there.
    const quint16 size = head.size() >= 22 ? qFromLittleEndian<quint16>(h + 20) : 0;
    // A value of 512 at offset 20 gives Dbase4 with 512-byte blocks, while 0 or anything under 64
    // gives Dbase3 with kDbase3Block.
    m->m_kind = size >= 64 ? Kind::Dbase4 : Kind::Dbase3;
    m->m_blockSize = size >= 64 ? size : kDbase3Block;
  }
  return m;
}

std::optional<QByteArray> DbaseMemoReader::read(quint32 block) {
  std::optional<QByteArray> memo = readAt(block);
  if (memo) {
    m_read += memo->size();
    // For a 1 MiB file, the total may reach 1 GiB plus 1 MiB before this throws.
    if (m_read > m_file.size() + kMaxRepeatedMemoBytes)
      throw engineError(Err::MemoReused, m_path);
  }
  return memo;
}

std::optional<QByteArray> DbaseMemoReader::readAt(quint32 block) {
  if (block == 0) return std::nullopt;
  // Block 0 is the header, and block 3 of 512 bytes starts at byte 1536.
  const qint64 at = qint64(block) * m_blockSize;
  if (at >= m_file.size() || !m_file.seek(at)) return std::nullopt;
  const QByteArray head = m_file.read(8);
  if (head.size() < 8) return std::nullopt;
  const auto* h = reinterpret_cast<const uchar*>(head.constData());
  qint64 length = -1;
  if (m_kind == Kind::FoxPro) {
    length = qFromBigEndian<quint32>(h + 4);
  } else if (h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
    // The stored length counts the 8-byte header, so a stored 20 gives 12 memo bytes.
    length = qint64(qFromLittleEndian<quint32>(h + 4)) - 8;
  }
  if (length >= 0) {
    // The length is checked against the bytes after the header, so a length running past the end
    // yields nothing rather than a short read.
    const qint64 available = m_file.size() - m_file.pos();
    if (length > available || length > kMaxMemoBytes) return std::nullopt;
    return m_file.read(length);
  }
  // dBASE III: the memo runs to its end mark.
  m_file.seek(at);
  QByteArray out;
  // The limit is checked before each 512-byte chunk, so the result can pass it by less than one
  // chunk.
  while (out.size() < kMaxMemoBytes) {
    const QByteArray part = m_file.read(kDbase3Block);
    if (part.isEmpty()) break;
    const qsizetype end = part.indexOf('\x1A');
    if (end >= 0) {
      out += part.left(end);
      break;
    }
    out += part;
  }
  return out;
}

DbaseMemoWriter::DbaseMemoWriter(const QString& path) : m_file(path) {
  // The zeroed first block reserves the header, which is why m_next starts at block 1.
  if (!m_file.open(QIODevice::WriteOnly) || m_file.write(QByteArray(kDbase3Block, '\0')) != kDbase3Block)
    throw engineError(Err::CannotCreateMemoFile, path);
}

quint32 DbaseMemoWriter::append(QByteArray bytes) {
  bytes.replace('\x1A', ' ');  // would end the memo early
  // Nothing is written for an empty memo, and block 0 reads back as no memo.
  if (bytes.isEmpty()) return 0;
  const quint32 block = m_next;
  bytes += "\x1A\x1A";
  // For example, 600 bytes plus the two end marks make 602, which pads to 1024, so m_next advances
  // by 2.
  const qsizetype padded = (bytes.size() + kDbase3Block - 1) / kDbase3Block * kDbase3Block;
  bytes.append(padded - bytes.size(), '\0');
  if (m_file.write(bytes) != bytes.size())
    throw engineError(Err::CannotWriteMemoFile, m_file.fileName());
  m_next += quint32(padded / kDbase3Block);
  return block;
}

void DbaseMemoWriter::close() {
  uchar next[4];
  // The next free block is stored little-endian at offset 0; without close, the header stays zero.
  qToLittleEndian<quint32>(m_next, next);
  if (!m_file.seek(0) || m_file.write(reinterpret_cast<const char*>(next), 4) != 4 || !m_file.flush())
    throw engineError(Err::CannotWriteMemoFile, m_file.fileName());
  m_file.close();
}

}  // namespace qy
