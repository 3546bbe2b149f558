// Files that come from outside are read only when they are regular files: a
// FIFO would block the open (or the first read) for good, and a device such
// as /dev/zero never ends. The file is opened without blocking and its kind
// taken from the open descriptor, so that nothing can be put in its place
// between the look and the open.
#pragma once

#include <QFile>
#include <QString>

namespace qy {

enum class FileKind {
  Regular,     // opened
  Missing,     // no such file, or a folder on its path is missing
  Folder,      // a folder
  Special,     // a FIFO, a device, a socket
  Unreadable,  // no permission, or any other failure to open
};

// Opens the file for reading into `file` (which then has no file name of its
// own: keep the path for messages) when it is a regular file, following
// links; otherwise leaves `file` closed and says what the path is.
FileKind openRegularFile(const QString& path, QFile& file);

// What the path is, without opening it (links followed).
FileKind regularFileKind(const QString& path);

}  // namespace qy
