// quillory-gv: the image viewer helper. With "--conversation SOCKET" it is
// started by the program, which makes thumbnails through it of pictures it
// cannot decode itself (docs/viewer-protocol.md); with a file name it shows
// that picture in a window of its own.
#include "GvConversation.h"
#include "GvPicture.h"
#include "GvWindow.h"
#include "platform/ViewerChannel.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char* argv[]) {
  // Said before a display is needed.
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: quillory-gv FILE\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quillory-gv"));
  qy::gv::initPictureReaders(argv[0]);
  const QStringList arguments = QApplication::arguments().mid(1);

  qy::gv::GvWindow window;
  if (arguments.size() == 2 && arguments.at(0) == QLatin1String(qy::viewer::kConversationSwitch)) {
    qy::gv::GvConversation conversation(window);
    if (!conversation.connectTo(arguments.at(1))) return 1;
    window.showMinimized();
    return app.exec();
  }
  if (arguments.size() != 1) {
    std::fprintf(stderr, "usage: quillory-gv FILE\n");
    return 2;
  }
  const QString path = arguments.at(0);
  const QImage picture = qy::gv::readPicture(path);
  if (picture.isNull()) {
    QMessageBox::warning(nullptr, qy::gv::GvWindow::title(QString()),
                         QStringLiteral("%1 を開くことができません。").arg(QFileInfo(path).fileName()));
    return 1;
  }
  window.setPicture(picture, path);
  window.show();
  return app.exec();
}
