#include "model/CardDesignFile.h"

#include "model/ChunkFile.h"
#include "model/FileErrors.h"
#include "model/PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdio>

namespace qy {

namespace {

void fail(LayoutFailure* f, int message, Value argument) { setFailure(f, message, std::move(argument)); }
void failWith(LayoutFailure* f, const CodecError& e) { setCodecFailure(f, e); }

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

constexpr int kHeaderValues = 5;

CardDesign designOf(FileChunk&& c) {
  CardDesign d;
  CardDesignHeader& h = d.header;
  Value* fields[] = {&h.name, &h.description, &h.rights, &h.genre, &h.preview};
  for (int i = 0; i < kHeaderValues; ++i) *fields[i] = std::move(c.header[size_t(i)]);
  h.chunk = c.number;
  d.properties = std::move(c.data);
  return d;
}

std::vector<CardDesign> readDesigns(QByteArrayView bytes, int lastChunk, int dataChunk) {
  std::vector<CardDesign> out;
  for (FileChunk& c : readChunks(bytes, kHeaderValues, lastChunk, dataChunk)) out.push_back(designOf(std::move(c)));
  return out;
}

}  // namespace

std::optional<std::vector<CardDesignHeader>> ParseCardCatalog(QByteArrayView bytes, const QString& path,
                                                              LayoutFailure* failure) {
  if (!checkStart(bytes, path, failure)) return std::nullopt;
  try {
    std::vector<CardDesignHeader> headers;
    for (CardDesign& d : readDesigns(bytes, INT_MAX, kNoChunkData)) headers.push_back(std::move(d.header));
    return headers;
  } catch (const CodecError& e) {
    failWith(failure, e);
    return std::nullopt;
  }
}

std::optional<CardDesign> ParseCardDesign(QByteArrayView bytes, const QString& path, int chunk,
                                          LayoutFailure* failure) {
  if (!checkStart(bytes, path, failure)) return std::nullopt;
  try {
    return designOf(readChunk(bytes, kHeaderValues, chunk));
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
    return CardDesignFileContents{*version, readDesigns(bytes, INT_MAX, kAllChunkData)};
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
  QByteArray out = chunkFileStart(kCardDesignMagic, version);
  for (const CardDesign& d : designs) {
    const CardDesignHeader& h = d.header;
    appendChunk(out, {&h.name, &h.description, &h.rights, &h.genre, &h.preview}, d.properties);
  }
  return out;
}

bool WriteCardDesignFile(const QString& path, const std::vector<CardDesign>& designs, const QByteArray& version,
                         LayoutFailure* failure) {
  for (const CardDesign& d : designs)
    if (!CheckDesignProperties(d.properties, failure)) return false;
  return WriteLayoutBytes(path, makeCardDesignFile(designs, version), failure, kMaxCardDesignBytes);
}

QString cardTransferPath() { return QDir(privateFolder()).filePath(QStringLiteral("~Qydde.tmp")); }

QByteArray makeCardTransfer(const PropertyStore& store, int sheetId) {
  Value rows = Value::table(PropertyStore::kPropCount, 1, 0, 1);
  for (int i = 0; i < PropertyStore::kPropCount; ++i) rows.setAt(i, 1, store.Init(i, sheetId).withoutObjects());
  return encodeValue(rows);
}

bool WriteCardTransferFile(const PropertyStore& store, int sheetId, LayoutFailure* failure) {
  const QByteArray bytes = makeCardTransfer(store, sheetId);
  // Written whole under a name of its own, then put in place: the editor
  // never reads half a design, and the file is the user's alone.
  const QString scratch = createPrivateFile(QStringLiteral("~Qydde-"), QStringLiteral(".tmp"));
  QFile out(scratch);
  if (scratch.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::ExistingOnly) ||
      out.write(bytes) != bytes.size() || !out.flush()) {
    if (!scratch.isEmpty()) QFile::remove(scratch);
    fail(failure, 54, describedError(scratch.isEmpty() ? kAccess : kDiskFull));
    return false;
  }
  out.close();
  if (std::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(cardTransferPath()).constData()) != 0) {
    QFile::remove(scratch);
    fail(failure, 54, describedError(kAccess));
    return false;
  }
  return true;
}

std::optional<Value> ParseCardTransfer(QByteArrayView bytes, LayoutFailure* failure) {
  try {
    ByteReader in(bytes);
    const Value rows = readValue(in);
    if (!rows.isArray() || rows.dimensions() != 2 || rows.array().elementType != VarType::Variant)
      throw codec_errors::typeMismatch();
    if (rows.lowerBound(1) > 1 || rows.upperBound(1) < 1) throw codec_errors::badBounds();
    const int lower = rows.lowerBound(0);
    std::vector<Value> row;
    for (int i = lower; i <= rows.upperBound(0); ++i) row.push_back(rows.at(i, 1));
    Value properties = Value::list(std::move(row), lower);
    if (!CheckDesignProperties(properties, failure)) return std::nullopt;
    return properties;
  } catch (const CodecError& e) {
    failWith(failure, e);
    return std::nullopt;
  }
}

std::optional<Value> ReadCardTransferFile(LayoutFailure* failure) {
  return ParseFile(cardTransferPath(), kMaxCardDesignBytes, failure,
                   [&](QByteArrayView bytes) { return ParseCardTransfer(bytes, failure); });
}

}  // namespace qy
