/*
 * Keeps the recent-document list in memory, persists it through SettingsStore under numbered keys,
 * and turns an entry into its shortened menu caption; add() and load() are the only ways entries
 * change.
 */
#include "model/RecentFiles.h"

#include "model/DocumentPaths.h"

#include <QDir>
#include <QFileInfo>

namespace qy {

namespace {
const QString kSection = QStringLiteral("Quillory");
QString fileKey(int n) { return QStringLiteral("File%1").arg(n); }
}  // namespace

void RecentFiles::add(const QString& given) {
  // Kept absolute: the list outlives the folder the program runs in. (A
  // table on a server is named by its URI.)
  const QString path = given.isEmpty() || isServerSource(given) ? given : QFileInfo(given).absoluteFilePath();
  // Walks backwards so that removeAt does not skip the entry that slides into place, and drops
  // every copy, compared with the platform's file-name case rule.
  for (qsizetype i = m_entries.size() - 1; i >= 0; --i)
    if (m_entries[i].compare(path, filePathCase()) == 0) m_entries.removeAt(i);
  m_entries.prepend(path);
  while (m_entries.size() > kKept) m_entries.removeLast();
}

void RecentFiles::load(const SettingsStore& settings) {
  m_entries.clear();
  // Only the first four keys are read back, although save() writes up to ten.
  for (int n = 1; n <= kShown; ++n) {
    const QString path = settings.read(kSection, fileKey(n), QString());
    if (path.isEmpty()) break;
    m_entries << path;
  }
}

void RecentFiles::save(SettingsStore& settings) const {
  for (int n = 1; n <= std::min<int>(kKept, int(m_entries.size())); ++n)
    settings.write(kSection, fileKey(n), m_entries[n - 1]);
}

QString recentDisplayForm(const QString& path, const QString& baseFolder) {
  const QChar sep = QDir::separator();
  QString text = path;
  if (!baseFolder.isEmpty()) {
    QString base = QDir::toNativeSeparators(baseFolder);
    if (!base.endsWith(sep)) base += sep;
    text.remove(base, filePathCase());
  }
  // "#" marks a separator already shortened; it is put back at the end.
  const QString marker = QStringLiteral("#...") + sep;
  // Each pass swaps the first folder name and both its separators for "#.../", leaving one
  // separator fewer; for example "a/b/c" becomes "a#.../c", then "a/.../c" once the '#' is put
  // back.
  while (text.size() >= 50 && text.count(sep) >= 2) {
    const qsizetype first = text.indexOf(sep);
    const qsizetype second = text.indexOf(sep, first + 1);
    text.replace(first, second - first + 1, marker);
  }
  text.replace(u'#', sep);
  return text;
}

QString recentMenuCaption(int n, const QString& path, const QString& baseFolder) {
  return QLatin1Char('&') + QString::number(n) + QLatin1Char(' ') + recentDisplayForm(path, baseFolder);
}

}  // namespace qy
