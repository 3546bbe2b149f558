/*
 * Works out where a layout file's database lives, how paths compare and whether a source is a
 * database server. companionDatabaseCandidates builds an ordered list of paths, and
 * findCompanionDatabase returns the first one that is an existing regular file.
 */
#include "model/DocumentPaths.h"

#include <QDir>
#include <QFileInfo>

namespace qy {

QStringList companionDatabaseCandidates(const QString& layoutPath, const QString& recordedDatabase) {
  QStringList out;
  if (!layoutPath.isEmpty()) {
    const QFileInfo layout(layoutPath);
    // completeBaseName drops only the last suffix. For example, "/a/x.v2.qyd" gives
    // "/a/x.v2.sqlite".
    out << layout.dir().filePath(layout.completeBaseName() + QStringLiteral(".sqlite"));
    // Layout "/a/x.qyd" with recorded "/b/y.sqlite" gives the candidates "/a/x.sqlite",
    // "/a/y.sqlite" and "/b/y.sqlite", in that order.
    if (!recordedDatabase.isEmpty()) out << layout.dir().filePath(QFileInfo(recordedDatabase).fileName());
  }
  if (!recordedDatabase.isEmpty()) out << recordedDatabase;
  return out;
}

QString findCompanionDatabase(const QString& layoutPath, const QString& recordedDatabase) {
  for (const QString& candidate : companionDatabaseCandidates(layoutPath, recordedDatabase))
    if (QFileInfo(candidate).isFile()) return candidate;
  return QString();
}

Qt::CaseSensitivity filePathCase() {
#ifdef Q_OS_WIN
  return Qt::CaseInsensitive;
#else
  return Qt::CaseSensitive;
#endif
}

bool isServerSource(const QString& source) {
  return source.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
         source.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

}  // namespace qy
