#include "model/ChunkFile.h"

#include <QtEndian>

namespace qy {

std::vector<FileChunk> readChunks(QByteArrayView bytes, int headerValues, int lastChunk, int dataChunk) {
  std::vector<FileChunk> out;
  ByteReader in(bytes.sliced(std::min(kChunksStart, bytes.size())));
  for (int number = 1; number <= lastChunk && in.remaining() > 0; ++number) {
    FileChunk c;
    c.header.reserve(size_t(headerValues));
    for (int i = 0; i < headerValues; ++i) c.header.push_back(readValue(in));
    c.number = number;
    const quint32 length = in.u32();
    if (length == 0) break;
    if (dataChunk == kAllChunkData || dataChunk == number) {
      const qsizetype start = in.position();
      c.data = readValue(in);
      const qsizetype used = in.position() - start;
      if (used > qsizetype(length)) throw codec_errors::pastEnd();
      in.take(qsizetype(length) - used);
    } else {
      in.take(std::min<qsizetype>(length, in.remaining()));
    }
    out.push_back(std::move(c));
  }
  return out;
}

FileChunk readChunk(QByteArrayView bytes, int headerValues, int chunk) {
  if (chunk < 1) throw codec_errors::badBounds();
  std::vector<FileChunk> chunks = readChunks(bytes, headerValues, chunk, chunk);
  // Fewer chunks than asked for: the chunk would be read from the end.
  if (chunks.size() < size_t(chunk)) throw codec_errors::pastEnd();
  return std::move(chunks.back());
}

void appendChunk(QByteArray& out, const std::vector<const Value*>& header, const Value& data) {
  for (const Value* v : header) writeValue(out, *v);
  const QByteArray encoded = encodeValue(data);
  char length[4];
  qToLittleEndian(quint32(encoded.size()), length);
  out.append(length, 4);
  out += encoded;
}

QByteArray chunkFileStart(const QByteArray& magic, const QByteArray& version) {
  return magic + version.left(3).leftJustified(3, '0');
}

}  // namespace qy
