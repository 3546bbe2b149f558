#include "platform/FileAssociation.h"

#include "support/MemorySettings.h"

#include <QDir>
#include <QFile>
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
