// Files of chunks: the card-design files (".qyc") and the template files
// (".qyt") share one layout and differ in their magic and in how many
// tagged values head each chunk.
//
//   offset 0  the magic, three ASCII letters
//   offset 3  the version, three ASCII digits
//   offset 6  one chunk after another, up to the end of the file:
//               the header: a fixed number of tagged values
//               a 32-bit little-endian byte count L
//               L bytes: one tagged value, the chunk's data
//             a chunk whose L is 0 ends the list (and is none of its
//             chunks).
//
// Chunks are numbered from 1 in file order.
#pragma once

#include "model/Value.h"
#include "model/ValueCodec.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace qy {

inline constexpr qsizetype kChunksStart = 6;

struct FileChunk {
  std::vector<Value> header;
  Value data;       // Empty unless it was read
  int number = 0;   // from 1, in file order
};

// readChunks: the data of no chunk, or of every chunk.
inline constexpr int kNoChunkData = 0;
inline constexpr int kAllChunkData = -1;

// Reads the chunks of a file of at least kChunksStart bytes, from offset 6
// up to chunk `lastChunk` or the end of the file: every header, and the data
// of chunk `dataChunk` (or of every chunk, or of none). A chunk whose data is
// only skipped may run past the end of the file (its header is still listed:
// the end is reached); data that is read must lie within its chunk. Throws
// CodecError.
//
// One reader serves the whole file, so its limit on the number of values
// holds for the file, not for each chunk; and every chunk takes at least
// 2 * headerValues + 4 bytes, so their number is bounded by the file's size.
std::vector<FileChunk> readChunks(QByteArrayView bytes, int headerValues, int lastChunk, int dataChunk);

// Chunk `chunk` (from 1) with its data. Throws CodecError: 9 for a chunk
// number below 1, 62 when the file has fewer chunks.
FileChunk readChunk(QByteArrayView bytes, int headerValues, int chunk);

// Appends a chunk: its header values, the length of the data and the data
// (object references written as Empty).
void appendChunk(QByteArray& out, const std::vector<const Value*>& header, const Value& data);

// The start of such a file: the magic and the version, cut or padded to
// three digits.
QByteArray chunkFileStart(const QByteArray& magic, const QByteArray& version);

}  // namespace qy
