#include "document/Lifecycle.h"

#include "model/DocumentModel.h"

#include <QFileInfo>

namespace qy {

int SaveChangesQuestion(const PropertyStore& store, const QDateTime& savedStamp, bool dirty, DocumentUi& ui,
                        const std::function<void()>& flush) {
  const QString copy = store.Init(prop::kWorkingCopy, kDocumentId).toText();
  if (copy.isEmpty() || !QFileInfo::exists(copy)) return 0;
  if (flush) flush();
  const bool changed = savedStamp.isValid() && workingCopyTimeStamp(copy) != savedStamp;
  const QString source = store.Init(prop::kSourcePath, kDocumentId).toText();
  const QString layout = store.Init(prop::kLayoutPath, kDocumentId).toText();
  if (source.isEmpty()) return ui.ShowMessage(1, Value(QString()));
  if (layout.isEmpty()) {
    if (dirty) return ui.ShowMessage(2, Value(source));
    return changed ? ui.ShowMessage(1, Value(source)) : 7;
  }
  return dirty || changed ? ui.ShowMessage(1, Value(layout)) : 7;
}

std::vector<RecoveryRecord> takeRecoverableWorkingCopies(SettingsStore& settings) {
  std::vector<RecoveryRecord> restore;
  for (const RecoveryRecord& r : recoveryRecords(settings)) {
    settings.removeKey(QStringLiteral("Quillory"), r.key);
    // A file not known to be the one this program made is neither opened
    // nor removed: it may be anybody's.
    if (!isOwnWorkingCopy(r)) continue;
    // Edits still in the write-ahead log count as changes too.
    const auto now = fileIdentity(r.workingCopy);
    const bool changed =
        timeStampText(workingCopyTimeStamp(r.workingCopy)) != r.timeStamp || (now && now->size != r.identity->size);
    if (changed)
      restore.push_back(r);
    else
      removeWorkingCopy(r.workingCopy);  // nothing to restore, and no one else will remove it
  }
  return restore;
}

}  // namespace qy
