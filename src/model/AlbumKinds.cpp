#include "model/AlbumKinds.h"

#include "model/DocumentPaths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace qy {

std::vector<AlbumKind> albumKindsOf(const Value& setting) {
  std::vector<AlbumKind> kinds;
  if (!setting.isArray()) return kinds;
  for (int i = std::max(1, setting.lowerBound()); i <= setting.upperBound(); ++i) {
    const Value entry = setting.at(i);
    AlbumKind k;
    if (entry.isArray()) {
      const auto part = [&](int n) { return n <= entry.upperBound() ? entry.at(n) : Value(); };
      k.description = part(1).isNull() ? QString() : part(1).toText();
      k.patterns = part(2).isNull() ? QString() : part(2).toText();
      k.thumbnails = part(3).toBool();
    }
    kinds.push_back(k);
  }
  return kinds;
}

Value albumKindsValue(const std::vector<AlbumKind>& kinds) {
  std::vector<Value> entries{Value(QString())};
  for (const AlbumKind& k : kinds)
    entries.push_back(Value::list({Value(QString()), Value(k.description), Value(k.patterns), Value::boolean(k.thumbnails)}));
  return Value::list(std::move(entries));
}

QString extensionsOfPatterns(const QString& patterns) {
  QString text = patterns;
  text.replace(u';', u' ');
  text.remove(QStringLiteral("*."));
  return text;
}

QString patternsOfExtensions(const QString& extensions) {
  QString text = extensions;
  text.replace(QStringLiteral(" "), QStringLiteral(";*."));
  return QStringLiteral("*.") + text;
}

QString extensionPatterns(const QStringList& extensions) {
  QStringList out;
  for (const QString& e : extensions)
    if (!e.trimmed().isEmpty()) out << QStringLiteral("*.") + e.trimmed();
  return out.join(u';');
}

AlbumSettings albumSettingsOf(const Value& property) {
  AlbumSettings s;
  if (!property.isArray()) return s;
  const auto text = [&](int n) {
    if (n > property.upperBound()) return QString();
    const Value v = property.at(n);
    return v.isNull() ? QString() : v.toText();
  };
  s.description = text(1);
  s.patterns = text(2);
  s.thumbnails = 3 <= property.upperBound() && property.at(3).toBool();
  s.folder = text(4);
  s.field = text(5);
  return s;
}

Value albumSettingsValue(const AlbumSettings& s) {
  return Value::list({Value(QString()), Value(s.description), Value(s.patterns), Value::boolean(s.thumbnails),
                      Value(s.folder), Value(s.field)});
}

namespace {
bool pathLess(const QString& a, const QString& b) { return a.compare(b, filePathCase()) < 0; }
}  // namespace

RegisteredPaths::RegisteredPaths(QStringList paths) : m_paths(std::move(paths)) {
  std::sort(m_paths.begin(), m_paths.end(), pathLess);
}

bool RegisteredPaths::contains(const QString& path) const {
  const auto at = std::lower_bound(m_paths.begin(), m_paths.end(), path, pathLess);
  return at != m_paths.end() && at->compare(path, filePathCase()) == 0;
}

std::optional<QDateTime> fileModified(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists()) return std::nullopt;
  const QDateTime when = info.lastModified();
  if (!when.isValid()) return std::nullopt;
  // The date column keeps whole seconds: so does the comparison with it.
  return QDateTime(when.date(), QTime(when.time().hour(), when.time().minute(), when.time().second()));
}

QString fileNamePart(const QString& path) { return path.mid(path.lastIndexOf(QDir::separator()) + 1); }

QString albumExtension(const QString& path) {
  // Of the file's own name: a dot in a folder's name makes no extension.
  const QString name = fileNamePart(path);
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

}  // namespace qy
