// The folder where the program keeps what belongs to the user alone: working
// copies and what SQLite keeps beside them, scratch copies and spools of
// foreign files, the instance lock and the socket of the open command.
//
// The shared temporary folder lets every local user read a file made there
// with the usual permissions, and plant a file or a link under a name that
// can be guessed before the program makes it. A folder that only its owner
// can enter closes both: "quillory" in $XDG_RUNTIME_DIR when that is set
// (the session's own folder), else "quillory-<uid>" in the temporary folder
// (TMPDIR honoured). A folder is trusted only when lstat finds a directory,
// not a link, owned by this user, with mode 0700. One that is not (another
// user made it first, or it was left open to others) is never used; a new
// folder of a unique name is made instead, and the instance lock and socket
// in it are then this process's alone.
//
// Lives in the model because the engine (scratch copies, spools of its
// drivers) needs it as much as the document core and the shell do.
#pragma once

#include <QString>

#include <sys/types.h>

namespace qy {

// The private folder, made when missing and checked again at every call.
// When no such folder can be made at all, a path under which no file can
// be created, so that nothing private ever lands somewhere else instead.
QString privateFolder();

// The same for a given session folder (may be empty) and temporary folder,
// without remembering the result.
QString privateFolderIn(const QString& runtimeFolder, const QString& tempFolder);

// Whether lstat finds a directory (not a link) owned by this user whose mode
// is exactly 0700.
bool isPrivateFolder(const QString& path);

// A new file in the private folder, `prefix`, a random part and `suffix`,
// made 0600 (whatever the process's mask), never under a name that exists
// nor through a link. Empty, with errno set, when it cannot be made.
QString createPrivateFile(const QString& prefix, const QString& suffix);

}  // namespace qy
