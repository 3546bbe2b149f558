// Working copies: the program never edits a user's database in place. It
// works on a copy in the temporary folder (a name beginning "QYW") and
// writes it back on save. A recovery record per working copy in the
// settings ("Backup1" .. "Backup10" in section "Quillory") lets the next
// start restore the data of a run that ended abnormally.
#pragma once

#include "model/PropertyStore.h"
#include "model/SettingsStore.h"

#include <QDateTime>
#include <QString>

namespace qy {

// A free name in the temporary folder: "QYW" followed by a unique part, with
// the extension given (".sqlite" when none).
QString MakeWorkingCopyName(const QString& extension = QStringLiteral("sqlite"));

// The working copy's last change, counting changes still in its write-ahead
// log (so it reflects every committed edit).
QDateTime workingCopyTimeStamp(const QString& path);

// Writes the recovery record of the document's working copy into the first
// free key, and keeps the key in the document's own cell 48. With all ten
// keys in use, nothing is recorded. Returns the key, or an empty text.
QString RecordWorkingCopy(PropertyStore& store, SettingsStore& settings);
// Deletes the document's recovery record.
void ForgetWorkingCopy(PropertyStore& store, SettingsStore& settings);

struct RecoveryRecord {
  QString key;
  QString sourcePath;
  QString workingCopy;
  QString timeStamp;
};
// The recorded working copies, in key order.
std::vector<RecoveryRecord> recoveryRecords(const SettingsStore& settings);
QString timeStampText(const QDateTime& t);

}  // namespace qy
