#include "model/TemplateFile.h"

#include "model/ChunkFile.h"
#include "model/DocumentModel.h"
#include "model/FileErrors.h"
#include "model/RegularFile.h"
#include "model/Wildcard.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QFileInfo>

#include <climits>
#include <cmath>
#include <deque>

namespace qy {

namespace {

constexpr int kHeaderValues = 6;

TemplateHeader headerOf(const FileChunk& c) {
  const auto text = [&](int i) { return c.header[size_t(i)].toText(); };
  // Value 5 (index 4) is reserved and not read.
  return TemplateHeader{text(0), text(1), text(2), text(3), text(5), c.number};
}

// Only the magic is checked: the version is not read. A file too short to
// hold both is none of ours.
bool checkStart(QByteArrayView bytes, const QString& path, LayoutFailure* failure) {
  if (bytes.size() < kChunksStart || bytes.first(3) != kTemplateMagic) {
    setFailure(failure, 3, Value(path));
    return false;
  }
  return true;
}

// A template whose file cannot be read is reported as any other error of
// opening it: message 54 with the file error.
void asFileError(LayoutFailure* failure, const QString& path) {
  if (!failure) return;
  if (failure->message == 6) {
    const FileKind kind = regularFileKind(path);
    setFailure(failure, 54, describedError(kind == FileKind::Missing ? openError(path) : kAccess));
  } else if (failure->message == 5) {
    setFailure(failure, 54, describedError(kDeviceNotReady));
  }
}

template <typename Parse>
auto parseTemplateFile(const QString& path, LayoutFailure* failure, Parse parse) {
  auto out = ParseFile(path, kMaxTemplateBytes, failure, parse);
  if (!out) asFileError(failure, path);
  return out;
}

}  // namespace

QStringList FindFiles(const QString& folder, const QString& patterns, const std::function<bool()>& cancelled) {
  QStringList matchers;
  for (const QString& p : patterns.split(QLatin1Char(';'))) {
    const QString trimmed = p.trimmed();
    if (!trimmed.isEmpty()) matchers << trimmed.toUpper();
  }
  QStringList found;
  std::deque<QString> folders{QDir(folder).absolutePath()};
  while (!folders.empty()) {
    if (cancelled && cancelled()) break;
    const QString current = folders.front();
    folders.pop_front();
    QDirIterator it(current, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
      it.next();
      const QFileInfo info = it.fileInfo();
      if (info.isDir()) {
        // A link to a folder could lead back up the tree. (A folder that
        // cannot be read lists nothing.)
        if (!info.isSymLink()) folders.push_back(info.filePath());
        continue;
      }
      const QString path = info.filePath();
      const QString upper = path.toUpper();
      for (const QString& m : matchers)
        if (wildcardMatch(upper, m)) {
          found << path;
          break;
        }
    }
  }
  return found;
}

std::optional<std::vector<TemplateHeader>> ParseTemplateHeaders(QByteArrayView bytes, const QString& path,
                                                                LayoutFailure* failure) {
  if (!checkStart(bytes, path, failure)) return std::nullopt;
  try {
    std::vector<TemplateHeader> headers;
    for (const FileChunk& c : readChunks(bytes, kHeaderValues, INT_MAX, kNoChunkData)) headers.push_back(headerOf(c));
    return headers;
  } catch (const CodecError& e) {
    setCodecFailure(failure, e);
    return std::nullopt;
  }
}

std::optional<std::vector<TemplateHeader>> ReadTemplateHeaders(const QString& path, LayoutFailure* failure) {
  return parseTemplateFile(path, failure,
                           [&](QByteArrayView bytes) { return ParseTemplateHeaders(bytes, path, failure); });
}

std::optional<TemplateChunk> ParseTemplateChunk(QByteArrayView bytes, const QString& path, int chunk,
                                                LayoutFailure* failure) {
  if (!checkStart(bytes, path, failure)) return std::nullopt;
  try {
    const FileChunk c = readChunk(bytes, kHeaderValues, chunk);
    const Value& data = c.data;
    if (!data.isArray() || data.dimensions() != 1 || data.type() != VarType::Variant ||
        data.upperBound() - data.lowerBound() != 1)
      throw codec_errors::typeMismatch();
    const Value database = data.at(data.lowerBound() + 1);
    if (!database.isArray() || database.type() != VarType::Byte) throw codec_errors::typeMismatch();
    return TemplateChunk{headerOf(c), data.at(data.lowerBound()), database.byteArray()};
  } catch (const CodecError& e) {
    setCodecFailure(failure, e);
    return std::nullopt;
  }
}

std::optional<TemplateChunk> LoadTemplateChunk(const QString& path, int chunk, LayoutFailure* failure) {
  return parseTemplateFile(path, failure,
                           [&](QByteArrayView bytes) { return ParseTemplateChunk(bytes, path, chunk, failure); });
}

QByteArray templateLayoutVersion(const Value& modelVersion) {
  bool ok = false;
  const double version = modelVersion.toDouble(&ok);
  // A damaged value upgrades nothing.
  if (!ok || !std::isfinite(version) || std::fabs(version) > 1e6) return QByteArray();
  return QByteArray::number(qint64(std::llround(version * 100)));
}

bool ApplyTemplateTable(PropertyStore& store, const Value& table, LayoutFailure* failure) {
  const QByteArray version = templateLayoutVersion(table.isArray() && table.dimensions() == 2
                                                       ? table.at(prop::kModelVersion, kDocumentId)
                                                       : Value());
  if (!ReplaceStoreTable(store, table, version, failure)) return false;
  WidenStyleDefaults(store);
  store.letInit(prop::kLayoutPath, kDocumentId, Value(QString()));
  store.letInit(prop::kSourcePath, kDocumentId, Value(QString()));
  // A recovery key kept in the template names no record of this run.
  store.setCell(prop::kRecoveryKey, kDocumentId, Value());
  return true;
}

QByteArray makeTemplateFile(const std::vector<TemplateChunk>& chunks, const QByteArray& version) {
  QByteArray out = chunkFileStart(kTemplateMagic, version);
  for (const TemplateChunk& c : chunks) {
    const TemplateHeader& h = c.header;
    const Value name(h.name), description(h.description), authorship(h.authorship), category(h.category),
        reserved, content(h.content);
    appendChunk(out, {&name, &description, &authorship, &category, &reserved, &content},
                Value::list({c.table.withoutObjects(), Value::bytes(c.database)}));
  }
  return out;
}

bool WriteTemplateFile(const QString& path, const std::vector<TemplateChunk>& chunks, LayoutFailure* failure) {
  return WriteLayoutBytes(path, makeTemplateFile(chunks), failure, kMaxTemplateBytes);
}

QStringList programDataFolders() {
  const QString program = QCoreApplication::applicationDirPath();
  return {program, QDir::cleanPath(program + QStringLiteral("/../share/quillory"))};
}

QStringList programDataFiles(const QString& patterns) {
  QStringList files;
  QSet<QString> seen;
  for (const QString& folder : programDataFolders()) {
    if (!QFileInfo(folder).isDir()) continue;
    for (const QString& path : FindFiles(folder, patterns)) {
      const QString real = QFileInfo(path).canonicalFilePath();
      if (seen.contains(real)) continue;
      seen.insert(real);
      files << path;
    }
  }
  return files;
}

}  // namespace qy
