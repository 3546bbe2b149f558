#include "document/WorkingCopy.h"

#include "model/DocumentModel.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace qy {

namespace {
const QString kSection = QStringLiteral("Quillory");
constexpr int kRecords = 10;
QString recordKey(int n) { return QStringLiteral("Backup%1").arg(n); }
}  // namespace

QString MakeWorkingCopyName(const QString& extension) {
  const QString ext = extension.isEmpty() ? QStringLiteral("sqlite") : extension;
  for (;;) {
    // The platform's unique name; the file itself is deleted at once and only
    // the name is used, with the extension asked for.
    QTemporaryFile probe(QDir(QDir::tempPath()).filePath(QStringLiteral("QYWXXXXXX")));
    if (!probe.open()) continue;
    const QFileInfo info(probe.fileName());
    probe.close();
    probe.remove();
    const QString name = info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + ext);
    if (!QFileInfo::exists(name) && !QFileInfo::exists(name + QStringLiteral("-wal"))) return name;
  }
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

QString RecordWorkingCopy(PropertyStore& store, SettingsStore& settings) {
  for (int n = 1; n <= kRecords; ++n) {
    if (!settings.read(kSection, recordKey(n), QString()).isEmpty()) continue;
    const QString source = store.Init(prop::kSourcePath, kDocumentId).toText();
    const QString copy = store.Init(prop::kWorkingCopy, kDocumentId).toText();
    const QString value = QLatin1Char('"') + source + QStringLiteral("\",\"") + copy + QStringLiteral("\",") +
                          timeStampText(workingCopyTimeStamp(copy));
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
      r.timeStamp = value.mid(end + 2);
    }
    out.push_back(r);
  }
  return out;
}

}  // namespace qy
