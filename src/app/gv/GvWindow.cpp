/*
 * A widget that draws its one QImage scaled to fit and centred, and puts the file's name in the
 * window title.
 */
#include "GvWindow.h"

#include <QFileInfo>
#include <QPainter>

namespace qy::gv {

GvWindow::GvWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle(title(QString()));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::darkGray);
  setPalette(p);
  resize(640, 480);
}

// An empty path gives the base title alone.
QString GvWindow::title(const QString& path) {
  const QString base = QStringLiteral("画像ﾋﾞｭｰｱ");
  return path.isEmpty() ? base : base + QStringLiteral(" - ") + QFileInfo(path).fileName();
}

void GvWindow::setPicture(const QImage& image, const QString& path) {
  m_image = image;
  setWindowTitle(title(path));
  update();
}

void GvWindow::paintEvent(QPaintEvent*) {
  if (m_image.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // An 800×600 picture in a 640×480 window fills it; a 400×800 picture becomes 240×480, drawn at
  // x=(640−240)/2=200.
  const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  painter.drawImage(target, m_image);
}

}  // namespace qy::gv
