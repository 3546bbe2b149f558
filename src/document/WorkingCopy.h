// Working copies: the program never edits a user's database in place. It
// works on a copy in the user's private folder (a name beginning "QYW") and
// writes it back on save. A recovery record per working copy in the
// settings ("Backup1" .. "Backup10" in section "Quillory") lets the next
// start restore the data of a run that ended abnormally. The record also
// names the file itself (owner, inode, size), so that the next start opens
// only the very file this program made, never one put under its name.
#pragma once

#include "model/PropertyStore.h"
#include "model/SettingsStore.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace qy {

// A new working copy in the private folder: "QYW" followed by a unique part,
// with the extension given (".sqlite" when none). The file is made there,
// empty and 0600, and its name is never given to another file; the database
// goes into it (Database::create, Database::copyFile), and SQLite's log and
// index beside it take its permissions. Throws EngineError when no file can
// be made (3026 disk full, 3044 otherwise).
QString MakeWorkingCopyName(const QString& extension = QStringLiteral("sqlite"));

// Removes a working copy and whatever SQLite kept beside it.
void removeWorkingCopy(const QString& path);

// The working copy's last change, counting changes still in its write-ahead
// log (so it reflects every committed edit).
QDateTime workingCopyTimeStamp(const QString& path);

// Compacts a working copy in place while no connection has it open: the
// compacted database is made beside it, takes its permissions and is
// renamed over it. Returns the sizes in bytes before and after. Throws
// EngineError, the working copy then as it was.
struct CompactedSizes {
  qint64 before = 0;
  qint64 after = 0;
};
CompactedSizes CompactWorkingCopy(const QString& path);
// Repairs a working copy (Database::repair) while no connection has it
// open; a rebuilt file keeps the working copy's permissions. Returns
// whether it was rebuilt. Throws EngineError.
bool RepairWorkingCopy(const QString& path);

// Writes the recovery record of the document's working copy into the first
// free key, and keeps the key in the document's own cell 48. With all ten
// keys in use, nothing is recorded. Returns the key, or an empty text.
QString RecordWorkingCopy(PropertyStore& store, SettingsStore& settings);
// Deletes the document's recovery record.
void ForgetWorkingCopy(PropertyStore& store, SettingsStore& settings);
// After the working copy was replaced by a new file of the same name
// (compacted or repaired): the record names the new file. The time stamp
// and size stay those recorded, so that the next start still restores the
// changes not saved before.
void RenewWorkingCopyRecord(PropertyStore& store, SettingsStore& settings);

// Which file a path names, as lstat finds it; only regular files have one.
struct FileIdentity {
  uint owner = 0;
  quint64 inode = 0;
  qint64 size = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(const QString& path);

struct RecoveryRecord {
  QString key;
  QString sourcePath;
  QString workingCopy;
  QString timeStamp;
  // The working copy as recorded; records of earlier versions have none.
  std::optional<FileIdentity> identity;
};
// The recorded working copies, in key order.
std::vector<RecoveryRecord> recoveryRecords(const SettingsStore& settings);
QString timeStampText(const QDateTime& t);

// Whether a recorded working copy is still the file this program made: a
// regular file (lstat: not a link) directly in the current private folder,
// owned by this user, with the recorded owner and inode. Records of earlier
// versions carry nothing to compare and never pass. (The size is not part
// of this: edits that reach the file change it. It counts as a change.)
bool isOwnWorkingCopy(const RecoveryRecord& record);

}  // namespace qy
