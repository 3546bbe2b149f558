#include "ui/UiTest.h"

#include "ui/document/ProgramPrinter.h"
#include "ui/shell/Modal.h"
#include "ui/shell/Translations.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QStringList>
#include <QTest>

namespace qy::uitest {

std::vector<Registration>& registry() {
  static std::vector<Registration> r;
  return r;
}

}  // namespace qy::uitest

int main(int argc, char** argv) {
  // The windows' tests keep their settings, working copies and instance
  // lock in a folder of their own, never in the user's.
  // Static, so that it outlives what the program keeps there until exit
  // (the instance lock).
  static QTemporaryDir home;
  for (const char* folder : {"config", "data", "tmp", "run"}) QDir(home.path()).mkpath(QString::fromLatin1(folder));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
  // The file association is written into the data folder.
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
  qputenv("TMPDIR", QFile::encodeName(home.filePath(QStringLiteral("tmp"))));
  // A session folder is its owner's alone.
  QFile::setPermissions(home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("run"))));
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Quillory"));
  QApplication::setApplicationName(QStringLiteral("Quillory"));
  qy::installQtTranslations(app);
  // A dialog no test expected is closed rather than waited on.
  qy::ModalSeam::setUnattended(true);
  // Whatever printers the machine has, the tests' pages go to PDF files.
  qy::ProgramPrinter::printersSeam() = [] { return QStringList(); };
  // A new document's table design is left as the document came.
  qy::ModalSeam::acceptUnattended(QStringLiteral("dlgTolDesignTd"));
  QStringList args = app.arguments();
  QStringList only;
  while (args.size() > 2 && args[1] == QLatin1String("-class")) {
    only << args[2];
    args.remove(1, 2);
  }
  int failed = 0;
  for (const auto& r : qy::uitest::registry()) {
    if (!only.isEmpty() && !only.contains(QString::fromLatin1(r.name))) continue;
    auto test = r.make();
    failed += QTest::qExec(test.get(), args);
  }
  return failed == 0 ? 0 : 1;
}
