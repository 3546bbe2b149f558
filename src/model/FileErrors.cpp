/*
 * Works out which FileError a failed open or an unusable folder reports, and writes whole files
 * through replaceFile.
 */
#include "model/FileErrors.h"

#include "model/FileReplace.h"

#include <QDir>
#include <QFileInfo>

namespace qy {

// The number is appended to the description as text, for example "Error " and 53 give "Error 53".
Value describedError(const QString& description, int number) { return Value(description + QString::number(number)); }

FileError openError(const QString& path) {
  if (path.isEmpty()) return kBadFileName;
  const QFileInfo info(path);
  // Checks run from the outside in: a missing folder, then a missing file; anything that exists
  // but still failed is an access error.
  if (!info.dir().exists()) return kPathNotFound;
  if (!info.exists()) return kFileNotFound;
  return kAccess;  // a folder, or no permission to read
}

std::optional<FileError> folderError(const QString& folder) {
  const QFileInfo info(folder);
  // A path that exists but is a file is reported as a missing path, not as an access error.
  if (folder.isEmpty() || !info.exists() || !info.isDir()) return kPathNotFound;
  if (!info.isExecutable() || !info.isReadable()) return kAccess;
  return std::nullopt;
}

std::optional<FileError> writeWholeFile(const QString& path, const QByteArray& bytes) {
  // The callback writes the bytes to the descriptor that replaceFile opens, and replaceFile's
  // result is returned unchanged.
  return replaceFile(path, [&](int fd) { return writeBytes(fd, bytes); });
}

}  // namespace qy
