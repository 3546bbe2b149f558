#include "platform/FileAssociation.h"

#include "support/MemorySettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qy;

TEST(FileAssociation, EntryStartsTheProgramWithTheOpenSwitch) {
  EXPECT_TRUE(desktopEntryFor(QStringLiteral("/usr/bin/quillory")).contains("\nExec=/usr/bin/quillory /DDE %f"));
  // A path with blanks or shell characters stays one argument.
  const QByteArray odd = desktopEntryFor(QStringLiteral("/opt/My Apps/$q/quillory"));
  EXPECT_TRUE(odd.contains("\nExec=\"/opt/My Apps/\\$q/quillory\" /DDE %f")) << odd.constData();
  EXPECT_TRUE(odd.contains("MimeType=application/x-quillory-layout;"));
}

TEST(FileAssociation, RegisteringWritesTheEntryTheTypeAndTheInstallation) {
  QTemporaryDir dir;
  // The desktop's tools write the default into the configuration folder:
  // the test's own, never the user's.
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
  test::MemorySettings settings;
  RegisterFileType(QStringLiteral("/usr/local/bin/quillory"), settings, dir.path());
  if (oldConfig.isEmpty())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", oldConfig);
  QFile entry(dir.filePath(QStringLiteral("applications/quillory.desktop")));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  EXPECT_TRUE(entry.readAll().contains("Exec=/usr/local/bin/quillory /DDE %f"));
  QFile mime(dir.filePath(QStringLiteral("mime/packages/quillory.xml")));
  ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
  EXPECT_TRUE(mime.readAll().contains("<glob pattern=\"*.qyp\"/>"));
  EXPECT_EQ(settings.read(QStringLiteral("Quillory"), QStringLiteral("InstalledDirectory"), QString()),
            QStringLiteral("/usr/local/bin"));
  EXPECT_EQ(settings.read(QStringLiteral("Quillory"), QStringLiteral("InstalledVersion"), QString()),
            QStringLiteral("33.77"));
}

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

TEST(FileAssociation, RemovingTakesOurFilesAndOurDefaultAwayAndKeepsTheRest) {
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("data"));
  const QString config = dir.filePath(QStringLiteral("config"));
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
  test::MemorySettings settings;
  EXPECT_FALSE(isFileTypeRegistered(data));
  RegisterFileType(QStringLiteral("/usr/local/bin/quillory"), settings, data);
  EXPECT_TRUE(isFileTypeRegistered(data));
  // Another program's entry beside ours, defaults of other types, and a
  // default for layout files shared with another program.
  writeAll(QDir(data).filePath(QStringLiteral("applications/other.desktop")), "[Desktop Entry]\n");
  const QString list = QDir(config).filePath(QStringLiteral("mimeapps.list"));
  writeAll(list,
           "[Default Applications]\n"
           "text/plain=editor.desktop\n"
           "application/x-quillory-layout=quillory.desktop;viewer.desktop;\n"
           "\n"
           "[Added Associations]\n"
           "application/x-quillory-layout=quillory.desktop;\n");
  UnregisterFileType(data, config);
  if (oldConfig.isEmpty())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", oldConfig);
  EXPECT_FALSE(isFileTypeRegistered(data));
  EXPECT_FALSE(QFile::exists(QDir(data).filePath(QStringLiteral("applications/quillory.desktop"))));
  EXPECT_FALSE(QFile::exists(QDir(data).filePath(QStringLiteral("mime/packages/quillory.xml"))));
  EXPECT_TRUE(QFile::exists(QDir(data).filePath(QStringLiteral("applications/other.desktop"))));
  EXPECT_EQ(readAll(list),
            QByteArray("[Default Applications]\n"
                       "text/plain=editor.desktop\n"
                       "application/x-quillory-layout=viewer.desktop;\n"
                       "\n"
                       "[Added Associations]\n"
                       "application/x-quillory-layout=quillory.desktop;\n"));

  // Our default alone goes with its line; a second removal changes nothing.
  writeAll(list, "[Default Applications]\napplication/x-quillory-layout=quillory.desktop\ntext/plain=editor.desktop\n");
  UnregisterFileType(data, config);
  EXPECT_EQ(readAll(list), QByteArray("[Default Applications]\ntext/plain=editor.desktop\n"));
  UnregisterFileType(data, config);
  EXPECT_EQ(readAll(list), QByteArray("[Default Applications]\ntext/plain=editor.desktop\n"));
}
