#include "platform/FileAssociation.h"

#include "model/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace qy {

namespace {

const char* const kMimeType = "application/x-quillory-layout";
const char* const kEntryName = "quillory.desktop";

QByteArray resource(const QString& name) {
  QFile f(QStringLiteral(":/packaging/") + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(bytes);
  return f.commit();
}

// Runs a desktop tool with its arguments (never through a shell); its
// output, or nothing when it is missing or fails.
std::optional<QByteArray> runTool(const QString& tool, const QStringList& arguments) {
  const QString exe = QStandardPaths::findExecutable(tool);
  if (exe.isEmpty()) return std::nullopt;
  QProcess p;
  p.start(exe, arguments);
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished(1000);
    return std::nullopt;
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return p.readAllStandardOutput();
}

QString dataFolder(const QString& dataHome) {
  return dataHome.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) : dataHome;
}
QString entryPath(const QString& home) {
  return QDir(home).filePath(QStringLiteral("applications/") + QString::fromLatin1(kEntryName));
}
QString mimePath(const QString& home) { return QDir(home).filePath(QStringLiteral("mime/packages/quillory.xml")); }

// The desktop's caches of entries and types, brought up to date with `home`.
void updateDesktopCaches(const QString& home) {
  runTool(QStringLiteral("update-mime-database"), {QDir(home).filePath(QStringLiteral("mime"))});
  runTool(QStringLiteral("update-desktop-database"), {QDir(home).filePath(QStringLiteral("applications"))});
}

// Drops our entry from the default applications for layout files in a
// mimeapps.list; other applications named there and every other line stay.
void forgetDefaultApplication(const QString& listPath) {
  QFile in(listPath);
  if (!in.open(QIODevice::ReadOnly)) return;
  const QByteArrayList lines = in.readAll().split('\n');
  in.close();
  const QByteArray key = QByteArray(kMimeType) + '=';
  QByteArrayList out;
  bool inDefaults = false, changed = false;
  for (const QByteArray& line : lines) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.startsWith('[')) inDefaults = trimmed == "[Default Applications]";
    if (inDefaults && trimmed.startsWith(key)) {
      QByteArrayList apps = trimmed.mid(key.size()).split(';');
      const qsizetype before = apps.size();
      apps.removeAll(QByteArray(kEntryName));
      apps.removeAll(QByteArray());
      if (apps.size() != before) {
        changed = true;
        if (!apps.isEmpty()) out << key + apps.join(';') + ';';
        continue;
      }
    }
    out << line;
  }
  if (changed) writeFile(listPath, out.join('\n'));
}

// A path as one argument of a desktop entry's Exec line.
QString quotedExecArgument(const QString& path) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  bool needs = false;
  for (QChar c : path) needs = needs || reserved.contains(c);
  if (!needs) return path;
  QString out = QStringLiteral("\"");
  for (QChar c : path) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
    out += c;
  }
  return out + u'"';
}

}  // namespace

QByteArray desktopEntryFor(const QString& programPath) {
  QByteArray entry = resource(QStringLiteral("quillory.desktop"));
  QByteArrayList lines = entry.split('\n');
  for (QByteArray& line : lines)
    if (line.startsWith("Exec="))
      line = "Exec=" + quotedExecArgument(programPath).toUtf8().replace('%', "%%") + " /DDE %f";
  return lines.join('\n');
}

void RegisterFileType(const QString& programPath, SettingsStore& settings, const QString& dataHome) {
  const QString home = dataFolder(dataHome);
  writeFile(entryPath(home), desktopEntryFor(programPath));
  writeFile(mimePath(home), resource(QStringLiteral("quillory-mime.xml")));
  updateDesktopCaches(home);
  runTool(QStringLiteral("xdg-mime"),
          {QStringLiteral("default"), QString::fromLatin1(kEntryName), QString::fromLatin1(kMimeType)});
  settings.write(QStringLiteral("Quillory"), QStringLiteral("InstalledDirectory"), QFileInfo(programPath).absolutePath());
  settings.write(QStringLiteral("Quillory"), QStringLiteral("InstalledVersion"), QStringLiteral("33.77"));
}

bool isFileTypeRegistered(const QString& dataHome) {
  const QString home = dataFolder(dataHome);
  return QFileInfo(entryPath(home)).isFile() && QFileInfo(mimePath(home)).isFile();
}

void UnregisterFileType(const QString& dataHome, const QString& configHome) {
  const QString home = dataFolder(dataHome);
  QFile::remove(entryPath(home));
  QFile::remove(mimePath(home));
  updateDesktopCaches(home);
  const QString config =
      configHome.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) : configHome;
  forgetDefaultApplication(QDir(config).filePath(QStringLiteral("mimeapps.list")));
}

}  // namespace qy
