#include "render/FileBytes.h"

#include "model/FileErrors.h"
#include "model/RegularFile.h"

#include <QFile>
#include <QFileInfo>

namespace qy {

namespace {

void reportError(const MessageReporter& report, const FileError& e) {
  if (report) report(54, describedError(e));
}

}  // namespace

bool BytesToFile(const QString& path, const QByteArray& bytes, const MessageReporter& report) {
  if (const std::optional<FileError> e = writeWholeFile(path, bytes)) {
    reportError(report, *e);
    return false;
  }
  return true;
}

std::optional<QByteArray> BytesFromFile(const QString& path, const MessageReporter& report) {
  QFile file;
  const FileKind kind = openRegularFile(path, file);
  if (kind != FileKind::Regular) {
    // A FIFO would never end the read, nor /dev/zero: only files are read.
    reportError(report, kind == FileKind::Missing ? openError(path) : kAccess);
    return std::nullopt;
  }
  if (file.size() > kMaxWholeFileBytes) {
    reportError(report, kOutOfMemory);
    return std::nullopt;
  }
  QByteArray bytes = file.read(kMaxWholeFileBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    reportError(report, kDeviceNotReady);
    return std::nullopt;
  }
  if (bytes.size() > kMaxWholeFileBytes) {  // it grew while it was read
    reportError(report, kOutOfMemory);
    return std::nullopt;
  }
  return bytes;
}

}  // namespace qy
