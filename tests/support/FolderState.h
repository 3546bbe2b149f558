// What a folder holds, to show that something left it alone: every entry's
// name, bytes and time of last change (to the nanosecond).
#pragma once

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>

#include <sys/stat.h>

#include <ostream>

namespace qy::test {

inline QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct EntryState {
  QByteArray bytes;
  qint64 modified = 0;
  bool operator==(const EntryState&) const = default;
};

struct FolderState {
  QMap<QString, EntryState> entries;
  bool operator==(const FolderState&) const = default;
};

inline FolderState folderState(const QString& folder) {
  FolderState state;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    EntryState e;
    e.bytes = fileBytes(dir.filePath(name));
    struct stat st {};
    if (::lstat(QFile::encodeName(dir.filePath(name)).constData(), &st) == 0)
      e.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state.entries.insert(name, e);
  }
  return state;
}

// Names, sizes and times, for a readable failure.
inline void PrintTo(const FolderState& s, std::ostream* os) {
  for (auto it = s.entries.begin(); it != s.entries.end(); ++it)
    *os << it.key().toStdString() << " (" << it->bytes.size() << " bytes, " << it->modified << ") ";
}

}  // namespace qy::test
