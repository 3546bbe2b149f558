// quillory: the desktop program.
#include "ui/shell/Native.h"
#include "ui/shell/Translations.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Quillory"));
  QApplication::setApplicationName(QStringLiteral("Quillory"));
  QApplication::setApplicationDisplayName(QStringLiteral("Quillory"));
  qy::installQtTranslations(app);
  // An empty theme, or only the fallback hicolor theme, is replaced so that themed icons are
  // found.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
    QIcon::setThemeName(QStringLiteral("Adwaita"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/quillory.svg")));
  QStringList arguments = app.arguments();
  // Drops the program's own name, so qy::Main gets only the user's arguments.
  arguments.removeFirst();
  // When qy::Main returns false, the program exits with 0 without starting the event loop.
  if (!qy::Main(arguments)) return 0;
  return app.exec();
}
