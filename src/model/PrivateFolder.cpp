#include "model/PrivateFolder.h"

#include "model/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qy {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// No file can be made under a path that goes through a device.
const QString kNoFolder = QStringLiteral("/dev/null/quillory");

// A folder this process has just made was never open to anyone else; the
// process's mask may have taken away more than the group's and others'
// rights, which are given back to the owner here.
void settleNewFolder(const QByteArray& name) {
  const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fchmod(fd, kFolderMode);
  ::close(fd);
}

// Makes the folder when it is missing; true when it is private.
bool takeFolder(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  if (::mkdir(name.constData(), kFolderMode) == 0)
    settleNewFolder(name);
  else if (errno != EEXIST)
    return false;
  return isPrivateFolder(path);
}

}  // namespace

bool isPrivateFolder(const QString& path) {
  struct stat st {};
  if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == kFolderMode;
}

QString privateFolderIn(const QString& runtimeFolder, const QString& tempFolder) {
  if (!runtimeFolder.isEmpty() && QDir::isAbsolutePath(runtimeFolder)) {
    const QString folder = QDir::cleanPath(QDir(runtimeFolder).filePath(QStringLiteral("quillory")));
    if (takeFolder(folder)) return folder;
  }
  const QString temp = QDir::isAbsolutePath(tempFolder) ? tempFolder : QStringLiteral("/tmp");
  const QString fixed = QDir::cleanPath(QDir(temp).filePath(QStringLiteral("quillory-%1").arg(::geteuid())));
  if (takeFolder(fixed)) return fixed;
  // The usual name is someone else's or open to others: a folder of a name
  // nobody can have taken before.
  QByteArray unique = QFile::encodeName(fixed + QStringLiteral("-XXXXXX"));
  if (::mkdtemp(unique.data())) {
    settleNewFolder(unique);
    const QString folder = QFile::decodeName(unique);
    if (isPrivateFolder(folder)) return folder;
  }
  return kNoFolder;
}

QString privateFolder() {
  static QMutex mutex;
  static QString madeFor;
  static QString folder;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString temp = QDir::tempPath();
  const QString key = runtime + QChar(u'\0') + temp;
  const QMutexLocker lock(&mutex);
  // Checked at every call: a cleaner of the temporary folder may have
  // removed it, or it may have been replaced since.
  if (key != madeFor || !isPrivateFolder(folder)) {
    folder = privateFolderIn(runtime, temp);
    madeFor = key;
    // A folder of a made-up name is found by no later run: it goes when
    // this one ends, if nothing is left in it (recovery records point only
    // into folders of the usual names).
    const QString usual = QDir::cleanPath(QDir(temp).filePath(QStringLiteral("quillory-%1").arg(::geteuid())));
    if (folder.startsWith(usual + u'-')) {
      static QString madeUp;
      static bool registered = false;
      madeUp = folder;
      if (!std::exchange(registered, true))
        std::atexit([] { ::rmdir(QFile::encodeName(madeUp).constData()); });
    }
  }
  return folder;
}

QString createPrivateFile(const QString& prefix, const QString& suffix) {
  QByteArray created;
  const int fd = createUniqueFile(privateFolder(), prefix, suffix, kFileMode, created);
  if (fd < 0) return QString();
  (void)::fchmod(fd, kFileMode);  // the mask may have taken the owner's rights
  ::close(fd);
  return QFile::decodeName(created);
}

}  // namespace qy
