// The helper's window: the picture shown fitted into the window, keeping its
// proportions, with the file's name in the title.
#pragma once

#include <QImage>
#include <QWidget>

namespace qy::gv {

class GvWindow : public QWidget {
 public:
  explicit GvWindow(QWidget* parent = nullptr);
  void setPicture(const QImage& image, const QString& path);
  const QImage& picture() const { return m_image; }

  static QString title(const QString& path);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_image;
};

}  // namespace qy::gv
