#include "document/WorkingCopy.h"
#include "engine/EngineErrors.h"

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "model/DocumentModel.h"
#include "model/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace qy {

namespace {
const QString kSection = QStringLiteral("Quillory");
constexpr int kRecords = 10;
QString recordKey(int n) { return QStringLiteral("Backup%1").arg(n); }
}  // namespace

QString MakeWorkingCopyName(const QString& extension) {
  const QString ext = extension.isEmpty() ? QStringLiteral("sqlite") : extension;
  const QString name = createPrivateFile(QStringLiteral("QYW"), QLatin1Char('.') + ext);
  if (!name.isEmpty()) return name;
  if (errno == ENOSPC || errno == EDQUOT) throw engineError(Err::DiskFull);
  throw engineError(Err::InvalidPath, privateFolder());
}

void removeWorkingCopy(const QString& path) {
  if (path.isEmpty()) return;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QString::fromLatin1(suffix));
}

std::optional<FileIdentity> fileIdentity(const QString& path) {
  struct stat st {};
  if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return FileIdentity{uint(st.st_uid), quint64(st.st_ino), qint64(st.st_size)};
}

QString timeStampText(const QDateTime& t) { return t.toString(Qt::ISODateWithMs); }

QDateTime workingCopyTimeStamp(const QString& path) {
  const QFileInfo main(path);
  if (!main.exists()) return {};
  QDateTime t = main.lastModified();
  const QFileInfo wal(path + QStringLiteral("-wal"));
  if (wal.exists() && wal.size() > 0 && wal.lastModified() > t) t = wal.lastModified();
  return t;
}

namespace {

QString recordText(const QString& source, const QString& copy, const QString& timeStamp,
                   const std::optional<FileIdentity>& id) {
  QString value = QLatin1Char('"') + source + QStringLiteral("\",\"") + copy + QStringLiteral("\",") + timeStamp;
  if (id) value += QStringLiteral(",%1,%2,%3").arg(id->owner).arg(id->inode).arg(id->size);
  return value;
}

// SQLite's files beside a database.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

void removeCompanions(const QString& path) {
  for (const char* suffix : kCompanions) QFile::remove(path + QLatin1String(suffix));
}

}  // namespace

CompactedSizes CompactWorkingCopy(const QString& path) {
  // Beside the working copy, in the private folder: nobody else can put a
  // file there, and the rename below stays on one file system.
  const QString compacted = path + QStringLiteral(".qycompact");
  removeWorkingCopy(compacted);  // left by a run that stopped part way
  CompactedSizes sizes;
  sizes.before = QFileInfo(path).size();
  const QFileDevice::Permissions permissions = QFile::permissions(path);
  try {
    Database::compact(path, compacted);
  } catch (const EngineError&) {
    removeWorkingCopy(compacted);
    throw;
  }
  sizes.after = QFileInfo(compacted).size();
  QFile::setPermissions(compacted, permissions);
  // The database was closed: its log, if one is left, holds nothing that
  // the compacted copy lacks, and beside the new file it would be read
  // into it.
  removeCompanions(path);
  // Renamed over the old file in one step: there is always a whole working
  // copy under its name.
  if (::rename(QFile::encodeName(compacted).constData(), QFile::encodeName(path).constData()) != 0) {
    removeWorkingCopy(compacted);
    throw engineError(Err::CannotReplaceFile, path);
  }
  return sizes;
}

bool RepairWorkingCopy(const QString& path) {
  const QFileDevice::Permissions permissions = QFile::permissions(path);
  const bool rebuilt = Database::repair(path);
  if (rebuilt) QFile::setPermissions(path, permissions);
  return rebuilt;
}

QString RecordWorkingCopy(PropertyStore& store, SettingsStore& settings) {
  for (int n = 1; n <= kRecords; ++n) {
    if (!settings.read(kSection, recordKey(n), QString()).isEmpty()) continue;
    const QString source = store.Init(prop::kSourcePath, kDocumentId).toText();
    const QString copy = store.Init(prop::kWorkingCopy, kDocumentId).toText();
    const QString value = recordText(source, copy, timeStampText(workingCopyTimeStamp(copy)), fileIdentity(copy));
    settings.write(kSection, recordKey(n), value);
    store.setCell(prop::kRecoveryKey, kDocumentId, Value(recordKey(n)));
    return recordKey(n);
  }
  return QString();
}

void ForgetWorkingCopy(PropertyStore& store, SettingsStore& settings) {
  const QString key = store.cell(prop::kRecoveryKey, kDocumentId).toText();
  if (key.isEmpty()) return;
  settings.removeKey(kSection, key);
  store.setCell(prop::kRecoveryKey, kDocumentId, Value());
}

void RenewWorkingCopyRecord(PropertyStore& store, SettingsStore& settings) {
  const QString key = store.cell(prop::kRecoveryKey, kDocumentId).toText();
  if (key.isEmpty()) return;
  for (const RecoveryRecord& r : recoveryRecords(settings)) {
    if (r.key != key) continue;
    std::optional<FileIdentity> id = fileIdentity(r.workingCopy);
    if (id && r.identity) id->size = r.identity->size;
    settings.write(kSection, key, recordText(r.sourcePath, r.workingCopy, r.timeStamp, id));
  }
}

std::vector<RecoveryRecord> recoveryRecords(const SettingsStore& settings) {
  std::vector<RecoveryRecord> out;
  for (int n = 1; n <= kRecords; ++n) {
    const QString value = settings.read(kSection, recordKey(n), QString());
    if (value.isEmpty()) continue;
    // "source","working copy",time — paths may hold commas, so split on the
    // quotes rather than on every comma.
    RecoveryRecord r;
    r.key = recordKey(n);
    const qsizetype mid = value.indexOf(QStringLiteral("\",\""));
    const qsizetype end = value.lastIndexOf(QStringLiteral("\","));
    if (value.startsWith(QLatin1Char('"')) && mid > 0 && end > mid) {
      r.sourcePath = value.mid(1, mid - 1);
      r.workingCopy = value.mid(mid + 3, end - mid - 3);
      // The time, then (from this version on) owner, inode and size.
      const QStringList rest = value.mid(end + 2).split(QLatin1Char(','));
      r.timeStamp = rest.front();
      if (rest.size() == 4) {
        bool ok[3] = {};
        const FileIdentity id{rest[1].toUInt(&ok[0]), rest[2].toULongLong(&ok[1]), rest[3].toLongLong(&ok[2])};
        if (ok[0] && ok[1] && ok[2]) r.identity = id;
      }
    }
    out.push_back(r);
  }
  return out;
}

bool isOwnWorkingCopy(const RecoveryRecord& record) {
  const auto now = fileIdentity(record.workingCopy);
  if (!record.identity || !now || now->owner != ::geteuid() || now->owner != record.identity->owner ||
      now->inode != record.identity->inode)
    return false;
  // Only the current private folder: the instance lock there tells that no
  // running program of this user has the file open.
  const QString folder = QFileInfo(record.workingCopy).absolutePath();
  return QDir::cleanPath(folder) == QDir::cleanPath(privateFolder()) && isPrivateFolder(folder);
}

}  // namespace qy
