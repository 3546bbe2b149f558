// Memo files beside a dBASE table: dBASE III .dbt (512-byte blocks, a memo
// runs to its 0x1A end mark), dBASE IV and 7 .dbt (blocks of the size in
// the header, each memo starting with FF FF 08 00 and its length) and
// FoxPro .fpt (big-endian block size, each memo starting with its type and
// length). Reading never goes past the end of the file.
//
// Writing makes dBASE III memos: header block with the next free block,
// then each memo's bytes followed by 0x1A 0x1A, padded to whole blocks.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>

namespace qy {

class DbaseMemoReader {
 public:
  // The memo file of the table at `dbfPath` (same name, extension .dbt or
  // .fpt in any case); nothing when there is none.
  static std::unique_ptr<DbaseMemoReader> open(const QString& dbfPath);

  // The bytes of the memo at the block; nothing for block 0 or a block the
  // file does not hold. Each memo of a table is its own, so the memos read
  // come to no more than the file holds; a damaged table whose records point
  // at one memo again and again throws 3274 once they come to 1 GiB more.
  std::optional<QByteArray> read(quint32 block);

 private:
  enum class Kind { Dbase3, Dbase4, FoxPro };
  std::optional<QByteArray> readAt(quint32 block);

  QString m_path;
  QFile m_file;
  qint64 m_read = 0;  // bytes handed out
  Kind m_kind = Kind::Dbase3;
  quint32 m_blockSize = 512;
};

class DbaseMemoWriter {
 public:
  // Throws EngineError 3051 when the file cannot be made.
  explicit DbaseMemoWriter(const QString& path);
  // The block number the memo is written at (0 for an empty one).
  quint32 append(QByteArray bytes);
  // Writes the header; throws 3051 on failure.
  void close();

 private:
  QFile m_file;
  quint32 m_next = 1;
};

}  // namespace qy
