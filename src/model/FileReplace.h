// Replacing a user's file: the one way this program writes over a file the
// user owns (a saved database, a layout file).
//
// The new contents go whole into a new file beside the old one (in the
// folder of the real file when the path is a symbolic link, which stays a
// link), are synced to disk, take the old file's permissions and, where the
// system allows it, its owner and group, and are renamed over the old file;
// then the folder is synced so that the new name survives a power cut. The
// old file is never deleted first: until the rename it is there as it was,
// and after it the new one is there complete. A failure removes the new file
// and leaves the old one untouched.
#pragma once

#include "model/FileErrors.h"

#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <optional>

namespace qy {

// The file a path stands for, through any symbolic links (a link that
// points nowhere stands for the file it would create), as an absolute path.
QString realFilePath(const QString& path);

// Whether the file may not be written: the system refuses it, or none of
// its write permissions is set (a read-only file is kept even for the
// administrator, who could write it anyway).
bool isReadOnlyFile(const QString& path);

// Writes new contents in place of `path` as described above. `write` fills
// the new file through its descriptor (open for reading and writing, at its
// start) and answers whether it succeeded. Refuses a read-only file, a
// folder and anything that is not a plain file. Returns the error, if any.
std::optional<FileError> replaceFile(const QString& path, const std::function<bool(int fd)>& write);

// Writes all of the bytes at the descriptor's position.
bool writeBytes(int fd, QByteArrayView bytes);
// Writes the bytes of the file `source` at the descriptor's position, by
// the kernel where it can.
bool appendFileBytes(const QString& source, int fd);
// Copies the bytes of one file into `destination`: a file there (never
// through a link) is emptied first and keeps its permissions; a new one is
// made 0600, for such copies hold the user's data.
bool copyFileBytes(const QString& source, const QString& destination);

// Makes a new file in `folder` named `prefix`, a random part and `suffix`,
// never taking an existing name (nor following a link planted under one),
// and opens it for reading and writing. Returns the descriptor, or -1 with
// errno set; `created` gets the file's name.
int createUniqueFile(const QString& folder, const QString& prefix, const QString& suffix, mode_t mode,
                     QByteArray& created);

}  // namespace qy
