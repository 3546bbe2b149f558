#include "model/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qy {

namespace {

FileKind kindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return FileKind::Regular;
  if (S_ISDIR(st.st_mode)) return FileKind::Folder;
  return FileKind::Special;
}

FileKind failure(int error) {
  return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == ELOOP ? FileKind::Missing
                                                                                       : FileKind::Unreadable;
}

}  // namespace

FileKind openRegularFile(const QString& path, QFile& file) {
  file.close();
  if (path.isEmpty()) return FileKind::Missing;
  const QByteArray native = QFile::encodeName(path);
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failure(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return FileKind::Unreadable;
  }
  const FileKind kind = kindOf(st);
  if (kind != FileKind::Regular) {
    ::close(fd);
    return kind;
  }
  // Reads of a regular file do not block anyway; the flag goes so that
  // nothing downstream ever sees EAGAIN.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // On failure QFile may or may not have taken the descriptor: better one
  // left open than one closed twice.
  return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ? FileKind::Regular
                                                                            : FileKind::Unreadable;
}

FileKind regularFileKind(const QString& path) {
  if (path.isEmpty()) return FileKind::Missing;
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return failure(errno);
  return kindOf(st);
}

}  // namespace qy
