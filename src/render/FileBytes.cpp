#include "render/FileBytes.h"

#include "model/FileErrors.h"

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
  QFile file(path);
  if (path.isEmpty() || QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
    reportError(report, openError(path));
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    reportError(report, kDeviceNotReady);
    return std::nullopt;
  }
  return bytes;
}

}  // namespace qy
