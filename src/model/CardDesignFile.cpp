#include "model/CardDesignFile.h"

#include "model/FileErrors.h"

#include <QtEndian>

#include <climits>

namespace qy {

namespace {

constexpr qsizetype kChunksStart = 6;
// readChunks: the data of no chunk, or of every chunk.
constexpr int kNoData = 0;
constexpr int kAllData = -1;

void fail(LayoutFailure* f, int message, Value argument) {
  if (f) *f = LayoutFailure{message, std::move(argument)};
}

void failWith(LayoutFailure* f, const CodecError& e) { fail(f, 54, describedError(e.description, e.number)); }

// The magic and the version. A foreign file is message 3; a card-design file
// of a version this program does not know is refused without a message.
std::optional<QByteArray> checkStart(QByteArrayView bytes, const QString& path, LayoutFailure* failure) {
  if (bytes.size() < 3 || bytes.first(3) != kCardDesignMagic) {
    fail(failure, 3, Value(path));
    return std::nullopt;
  }
  const QByteArray version = bytes.sliced(3, std::min<qsizetype>(3, bytes.size() - 3)).toByteArray();
  if (version != "000" && version != "100") {
    fail(failure, 0, Value());
    return std::nullopt;
  }
  return version;
}

// Reads the chunks from offset 6 up to chunk `lastChunk` or the end of the
// file: every header, and the data of chunk `dataChunk` (or of every chunk,
// or of none). A header whose length is 0 ends the list and is not one of
// its designs. A chunk whose data is only skipped may run past the end of
// the file (its header is still listed: the end is reached); data that is
// read must lie within its chunk. Throws CodecError.
//
// One reader serves the whole file, so its limit on the number of values
// holds for the file, not for each chunk; and every chunk takes at least
// fourteen bytes, so their number is bounded by the file's size.
std::vector<CardDesign> readChunks(QByteArrayView bytes, int lastChunk, int dataChunk) {
  std::vector<CardDesign> out;
  ByteReader in(bytes.sliced(kChunksStart));
  for (int chunk = 1; chunk <= lastChunk && in.remaining() > 0; ++chunk) {
    CardDesign d;
    CardDesignHeader& h = d.header;
    for (Value* v : {&h.name, &h.description, &h.rights, &h.genre, &h.preview}) *v = readValue(in);
    h.chunk = chunk;
    const quint32 length = in.u32();
    if (length == 0) break;
    if (dataChunk == kAllData || dataChunk == chunk) {
      const qsizetype start = in.position();
      d.properties = readValue(in);
      const qsizetype used = in.position() - start;
      if (used > qsizetype(length)) throw codec_errors::pastEnd();
      in.take(qsizetype(length) - used);
    } else {
      in.take(std::min<qsizetype>(length, in.remaining()));
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace

std::optional<std::vector<CardDesignHeader>> ParseCardCatalog(QByteArrayView bytes, const QString& path,
                                                              LayoutFailure* failure) {
  if (!checkStart(bytes, path, failure)) return std::nullopt;
  try {
    std::vector<CardDesignHeader> headers;
    for (CardDesign& d : readChunks(bytes, INT_MAX, kNoData)) headers.push_back(std::move(d.header));
    return headers;
  } catch (const CodecError& e) {
    failWith(failure, e);
    return std::nullopt;
  }
}

std::optional<CardDesign> ParseCardDesign(QByteArrayView bytes, const QString& path, int chunk,
                                          LayoutFailure* failure) {
  if (!checkStart(bytes, path, failure)) return std::nullopt;
  if (chunk < 1) {
    failWith(failure, codec_errors::badBounds());
    return std::nullopt;
  }
  try {
    std::vector<CardDesign> designs = readChunks(bytes, chunk, chunk);
    // Fewer chunks than asked for: the design would be read from the end.
    if (designs.size() < size_t(chunk)) throw codec_errors::pastEnd();
    return std::move(designs.back());
  } catch (const CodecError& e) {
    failWith(failure, e);
    return std::nullopt;
  }
}

std::optional<CardDesignFileContents> ParseCardDesignFile(QByteArrayView bytes, const QString& path,
                                                          LayoutFailure* failure) {
  std::optional<QByteArray> version = checkStart(bytes, path, failure);
  if (!version) return std::nullopt;
  try {
    return CardDesignFileContents{*version, readChunks(bytes, INT_MAX, kAllData)};
  } catch (const CodecError& e) {
    failWith(failure, e);
    return std::nullopt;
  }
}

std::optional<std::vector<CardDesignHeader>> ReadCatalog(const QString& path, LayoutFailure* failure) {
  return ParseFile(path, kMaxCardDesignBytes, failure,
                   [&](QByteArrayView bytes) { return ParseCardCatalog(bytes, path, failure); });
}

std::optional<CardDesignFileContents> LoadCardDesignFile(const QString& path, LayoutFailure* failure) {
  return ParseFile(path, kMaxCardDesignBytes, failure,
                   [&](QByteArrayView bytes) { return ParseCardDesignFile(bytes, path, failure); });
}

bool CheckDesignProperties(const Value& properties, LayoutFailure* failure) {
  if (!properties.isArray() || properties.dimensions() != 1) {
    failWith(failure, codec_errors::typeMismatch());
    return false;
  }
  const int lower = properties.lowerBound(), upper = properties.upperBound();
  if (upper >= lower && (lower < 0 || upper >= PropertyStore::kPropCount)) {
    failWith(failure, codec_errors::badBounds());
    return false;
  }
  return true;
}

bool ApplyCardDesign(PropertyStore& store, int sheetId, const Value& properties, LayoutFailure* failure) {
  // Checked before anything is set, so that a damaged design leaves the
  // sheet as it was.
  if (!CheckDesignProperties(properties, failure)) return false;
  if (!store.validId(sheetId)) {
    failWith(failure, codec_errors::badBounds());
    return false;
  }
  const int lower = properties.lowerBound(), upper = properties.upperBound();
  constexpr int kLinkObject = 12;
  for (int i = lower; i <= upper; ++i) {
    if ((i >= 1 && i <= 4) || i == kLinkObject) continue;
    store.letInit(i, sheetId, properties.at(i));
  }
  return true;
}

std::optional<QString> LoadDesign(PropertyStore& store, int sheetId, const QString& path, int chunk,
                                  LayoutFailure* failure) {
  return ParseFile(path, kMaxCardDesignBytes, failure, [&](QByteArrayView bytes) -> std::optional<QString> {
    const std::optional<CardDesign> design = ParseCardDesign(bytes, path, chunk, failure);
    if (!design || !ApplyCardDesign(store, sheetId, design->properties, failure)) return std::nullopt;
    return design->header.name.toText();
  });
}

QByteArray makeCardDesignFile(const std::vector<CardDesign>& designs, const QByteArray& version) {
  QByteArray out = kCardDesignMagic + version.left(3).leftJustified(3, '0');
  for (const CardDesign& d : designs) {
    const CardDesignHeader& h = d.header;
    for (const Value* v : {&h.name, &h.description, &h.rights, &h.genre, &h.preview}) writeValue(out, *v);
    const QByteArray data = encodeValue(d.properties);
    char length[4];
    qToLittleEndian(quint32(data.size()), length);
    out.append(length, 4);
    out += data;
  }
  return out;
}

bool WriteCardDesignFile(const QString& path, const std::vector<CardDesign>& designs, const QByteArray& version,
                         LayoutFailure* failure) {
  for (const CardDesign& d : designs)
    if (!CheckDesignProperties(d.properties, failure)) return false;
  return WriteLayoutBytes(path, makeCardDesignFile(designs, version), failure, kMaxCardDesignBytes);
}

}  // namespace qy
