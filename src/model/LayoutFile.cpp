#include "model/LayoutFile.h"

#include "model/DocumentModel.h"
#include "model/FieldTable.h"
#include "model/FileErrors.h"
#include "model/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <unordered_set>

namespace qy {

namespace {

void fail(LayoutFailure* f, int message, Value argument) { setFailure(f, message, std::move(argument)); }

constexpr int kFormColumns = FieldTable::kColumns;

// The array v widened (first dimension) to at least `columns`, keeping every
// cell; v itself when it is wide enough or not a two-dimensional array.
Value widened(const Value& v, int columns, int keepFrom = 0) {
  if (!v.isArray() || v.dimensions() != 2 || v.type() != VarType::Variant) return v;
  const ValueArray& a = v.array();
  if (a.bounds[0].count >= columns && keepFrom == 0) return v;
  ValueArray out;
  out.bounds = {ArrayBound{std::max(columns, a.bounds[0].count), a.bounds[0].lower}, a.bounds[1]};
  out.items.resize(size_t(out.bounds[0].count) * size_t(out.bounds[1].count));
  for (qint32 j = 0; j < a.bounds[1].count; ++j)
    for (qint32 i = keepFrom; i < a.bounds[0].count; ++i)
      out.items[size_t(j) * size_t(out.bounds[0].count) + size_t(i)] =
          a.items[size_t(j) * size_t(a.bounds[0].count) + size_t(i)];
  return Value::array(std::move(out));
}

}  // namespace

void setFailure(LayoutFailure* failure, int message, Value argument) {
  if (failure) *failure = LayoutFailure{message, std::move(argument)};
}

void setCodecFailure(LayoutFailure* failure, const CodecError& e) {
  setFailure(failure, 54, describedError(e.description, e.number));
}

QString LayoutFailure::describe() const {
  if (argument.isArray()) {
    QStringList parts;
    for (const Value& v : argument.array().items) parts << v.toText();
    return parts.join(QLatin1String(": "));
  }
  return argument.toText();
}

std::optional<LayoutContents> ParseLayout(QByteArrayView bytes, const QString& path, LayoutFailure* failure) {
  if (bytes.size() < 6 || bytes.first(3) != kLayoutMagic) {
    fail(failure, 3, Value(path));
    return std::nullopt;
  }
  LayoutContents c;
  c.version = bytes.sliced(3, 3).toByteArray();
  ByteReader in(bytes.sliced(6));
  try {
    for (Value& h : c.header) h = readValue(in);
    c.table = readValue(in);
  } catch (const CodecError& e) {
    setCodecFailure(failure, e);
    return std::nullopt;
  }
  return c;
}

QByteArray SerializeLayout(const LayoutContents& c) {
  QByteArray out = kLayoutMagic + c.version.left(3).leftJustified(3, '0');
  for (const Value& h : c.header) writeValue(out, h);
  writeValue(out, c.table);
  return out;
}

QByteArray SerializeLayout(const PropertyStore& store, const QByteArray& version) {
  LayoutContents c;
  c.version = version;
  for (int i = 0; i < 3; ++i) c.header[i] = store.cell(7 + i, kDocumentId).withoutObjects();
  c.table = store.toTable().withoutObjects();
  return SerializeLayout(c);
}

bool WriteLayoutBytes(const QString& path, const QByteArray& bytes, LayoutFailure* failure, qint64 maxBytes) {
  // A file the reader would refuse is not written: the old one stays.
  if (bytes.size() > maxBytes) {
    fail(failure, 54, describedError(kOutOfMemory));
    return false;
  }
  if (const std::optional<FileError> e = writeWholeFile(path, bytes)) {
    fail(failure, 54, describedError(*e));
    return false;
  }
  return true;
}

bool WriteLayout(const PropertyStore& store, LayoutFailure* failure, const QByteArray& version) {
  return WriteLayoutBytes(store.Init(prop::kLayoutPath, kDocumentId).toText(), SerializeLayout(store, version),
                          failure);
}

bool WithFileBytes(const QString& path, qint64 maxBytes, LayoutFailure* failure,
                   const std::function<bool(QByteArrayView)>& use) {
  QFile file;
  const FileKind kind = openRegularFile(path, file);
  if (kind != FileKind::Regular) {
    // A folder, a FIFO or a device is none of our files whatever its name.
    const FileError e = kind == FileKind::Missing ? openError(path) : kAccess;
    fail(failure, 6, Value::list({Value(path), Value(errorText(e))}));
    return false;
  }
  const qint64 size = file.size();
  if (size > maxBytes) {
    fail(failure, 54, describedError(kOutOfMemory));
    return false;
  }
  // Map the file rather than copy it; read it where mapping is not possible.
  QByteArray copy;
  QByteArrayView bytes;
  if (uchar* map = size > 0 ? file.map(0, size) : nullptr) {
    bytes = QByteArrayView(reinterpret_cast<const char*>(map), size);
  } else {
    copy = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
      fail(failure, 5, Value(errorText(kDeviceNotReady)));
      return false;
    }
    if (copy.size() > maxBytes) {  // grew since its size was taken
      fail(failure, 54, describedError(kOutOfMemory));
      return false;
    }
    bytes = copy;
  }
  return use(bytes);  // which copies what it keeps before the map goes
}

std::optional<LayoutContents> LoadLayoutFile(const QString& path, LayoutFailure* failure) {
  return ParseFile(path, kMaxLayoutBytes, failure,
                   [&](QByteArrayView bytes) { return ParseLayout(bytes, path, failure); });
}

bool ReadLayout(PropertyStore& store, LayoutFailure* failure, const std::function<bool()>& openDatabase,
                QByteArray* versionRead) {
  const QString path = store.Init(prop::kSourcePath, kDocumentId).toText();
  std::optional<LayoutContents> contents = LoadLayoutFile(path, failure);
  if (!contents) return false;

  if (!ReplaceStoreTable(store, contents->table, contents->version, failure)) return false;
  store.letInit(prop::kLayoutPath, kDocumentId, Value(path));
  if (versionRead) *versionRead = contents->version;

  const bool opened = openDatabase ? openDatabase() : true;
  WidenStyleDefaults(store);
  return opened;
}

bool ReplaceStoreTable(PropertyStore& store, const Value& table, const QByteArray& version, LayoutFailure* failure) {
  PropertyStore read = store;
  if (!read.replaceTable(table)) {
    setCodecFailure(failure, codec_errors::typeMismatch());
    return false;
  }
  UpgradeLayout(read, version);
  store = std::move(read);
  return true;
}

void UpgradeLayout(PropertyStore& store, const QByteArray& version) {
  if (version == "000" || version == "100") {
    BuildSheetList(store);
    SetBorderColumns(store);
  } else if (version == "101") {
    SetBorderColumns(store);
  }
}

void BuildSheetList(PropertyStore& store) {
  store.letInit(prop::kFirstSheet, kDocumentId, Value::int16(kFormSheetId));
  int previous = kFormSheetId;
  for (int id = kMainTableSheetId; id <= store.InitBound(); ++id) {
    if (store.Init(prop::kKind, id).toInt() == sheetkind::kDeleted) continue;
    store.letInit(prop::kNextSheet, previous, Value::int16(qint16(id)));
    previous = id;
  }
  store.letInit(prop::kNextSheet, previous, Value::int16(0));
}

void SetBorderColumns(PropertyStore& store) {
  const auto setBorder = [](Value& table, int column) {
    table.setAt(fieldcol::kBorderColour, column, Value::int32(0x808080));
    table.setAt(fieldcol::kSpecialEffect, column, Value::int32(7));
    table.setAt(fieldcol::kConversionMode, column, Value::int16(-1));
  };
  // Every field of the stored field table, walking its chain.
  // Only arrays of values are tables; anything else in a damaged file is
  // left as it is.
  Value fields = widened(store.Init(prop::kFieldTable, kFormSheetId), kFormColumns);
  if (fields.isArray() && fields.dimensions() == 2 && fields.type() == VarType::Variant) {
    std::unordered_set<int> seen;
    for (int f = store.Init(prop::kFirstField, kFormSheetId).toInt();
         f > 0 && f <= fields.upperBound(1) && seen.insert(f).second; f = fields.at(fieldcol::kNext, f).toInt())
      setBorder(fields, f);
    store.letInit(prop::kFieldTable, kFormSheetId, fields);
  }
  // Every display form of the style defaults.
  Value defaults = widened(store.Init(prop::kStyleDefaults, kFormSheetId), kFormColumns);
  if (defaults.isArray() && defaults.dimensions() == 2 && defaults.type() == VarType::Variant) {
    for (int form = std::max(1, defaults.lowerBound(1)); form <= defaults.upperBound(1); ++form)
      setBorder(defaults, form);
    store.letInit(prop::kStyleDefaults, kFormSheetId, defaults);
  }
}

void WidenStyleDefaults(PropertyStore& store) {
  const Value defaults = store.Init(prop::kStyleDefaults, kFormSheetId);
  if (!defaults.isArray() || defaults.dimensions() != 2 || defaults.lowerBound(0) != 0) return;
  // Column 0 starts empty; every other column is kept, beyond 64 too, so that
  // reading a file twice never loses what the first read widened.
  store.letInit(prop::kStyleDefaults, kFormSheetId, widened(defaults, 129, 1));
}

}  // namespace qy
