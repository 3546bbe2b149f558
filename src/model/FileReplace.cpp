#include "model/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qy {

namespace {

FileError errorOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return kPathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case ENAMETOOLONG: return kBadFileName;
    default: return kAccess;
  }
}

// A name for the new file that no other file has, made when the file is
// created (O_EXCL). It starts with a dot and names the file it replaces, so
// that what a power cut in the middle of a save leaves is recognisable.
int createBeside(const QString& folder, const QString& name, mode_t mode, QByteArray& created) {
  QString stem = name.left(32);
  if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
  return createUniqueFile(folder, QStringLiteral(".%1.").arg(stem), QStringLiteral(".qytmp"), mode, created);
}

// Makes the folder's entries (the renamed file) durable. Some file systems
// cannot sync a folder; the rename has happened all the same.
void syncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

int createUniqueFile(const QString& folder, const QString& prefix, const QString& suffix, mode_t mode,
                     QByteArray& created) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString unique = QString::number(QRandomGenerator::global()->generate64(), 36);
    created = QFile::encodeName(QDir(folder).filePath(prefix + unique + suffix));
    const int fd = ::open(created.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

QString realFilePath(const QString& path) {
  QString p = QFileInfo(path).absoluteFilePath();
  // A link may point at another link; a loop ends where the system would
  // give up too.
  for (int hops = 0; hops < 40; ++hops) {
    const QFileInfo info(p);
    if (!info.isSymLink()) break;
    const QString target = info.symLinkTarget();
    if (target.isEmpty()) break;
    p = target;
  }
  return QDir::cleanPath(p);
}

bool isReadOnlyFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (::stat(name.constData(), &st) != 0) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(name.constData(), W_OK) != 0;
}

bool writeBytes(int fd, QByteArrayView bytes) {
  const char* p = bytes.data();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

bool appendFileBytes(const QString& source, int fd) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  qint64 left = in.size();
#ifdef __linux__
  while (left > 0) {
    const ssize_t n = ::copy_file_range(in.handle(), nullptr, fd, nullptr, size_t(left), 0);
    if (n <= 0) break;
    left -= n;
  }
#endif
  // Where the kernel cannot copy between the two files, in blocks.
  if (left > 0 && !in.seek(in.size() - left)) return false;
  while (left > 0) {
    const QByteArray block = in.read(qMin<qint64>(left, 1 << 20));
    if (block.isEmpty() || !writeBytes(fd, block)) return false;
    left -= block.size();
  }
  return true;
}

bool copyFileBytes(const QString& source, const QString& destination) {
  const QByteArray name = QFile::encodeName(destination);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = appendFileBytes(source, fd);
  return ::close(fd) == 0 && ok;
}

std::optional<FileError> replaceFile(const QString& path, const std::function<bool(int fd)>& write) {
  if (path.isEmpty()) return kBadFileName;
  const QString real = realFilePath(path);
  const QFileInfo info(real);
  const QByteArray target = QFile::encodeName(real);
  const QByteArray folder = QFile::encodeName(info.absolutePath());

  struct stat old {};
  const bool exists = ::stat(target.constData(), &old) == 0;
  if (exists && (!S_ISREG(old.st_mode) || isReadOnlyFile(real))) return kAccess;

  // An existing file's contents stay private while they are written; its
  // permissions are given once they are complete. A new file gets the
  // usual ones (the process's mask applies).
  QByteArray temp;
  const int fd = createBeside(info.absolutePath(), info.fileName(), exists ? 0600 : 0666, temp);
  if (fd < 0) return errorOf(errno);
  const auto abandon = [&](int error) -> std::optional<FileError> {
    ::unlink(temp.constData());
    return errorOf(error);
  };
  const auto fail = [&](int error) {
    ::close(fd);
    return abandon(error);
  };

  errno = 0;
  if (!write(fd)) return fail(errno ? errno : ENOSPC);
  if (exists) {
    // The owner first: changing it may clear the set-id bits the mode then
    // restores. Only the administrator may give a file away; anyone may
    // give it one of their own groups.
    struct stat made {};
    if (::fstat(fd, &made) != 0) return fail(errno);
    if ((old.st_uid != made.st_uid || old.st_gid != made.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
      (void)::fchown(fd, uid_t(-1), old.st_gid);
    // File systems without permissions of their own (a memory stick's)
    // report the same made-up ones for every file and refuse to change
    // them; elsewhere a file whose permissions cannot be kept is not saved.
    if ((made.st_mode & 07777) != (old.st_mode & 07777) && ::fchmod(fd, old.st_mode & 07777) != 0)
      return fail(errno);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) return abandon(errno);
  if (::rename(temp.constData(), target.constData()) != 0) return abandon(errno);
  syncFolder(folder);
  return std::nullopt;
}

}  // namespace qy
