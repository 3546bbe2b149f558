// CommandButtonCT: a push button whose face the program draws itself: a
// caption, a colour swatch or a picture, with a drop-down arrow beside it,
// and optionally a menu dropped down below the button when it is clicked
// (the menu buttons of the dialogs, the border-colour button of the field
// format dialog).
//
// The face is drawn into a picture the button shows in place of its text;
// the caption's access key still reaches the button.
#pragma once

#include <QImage>
#include <QPushButton>

class QMenu;
class QShortcut;

namespace qy {

class CommandButtonCT : public QPushButton {
  Q_OBJECT
 public:
  // PictureMode: the picture itself, or one of the drawn arrows.
  static constexpr int kPicture = 99, kArrow = 1, kArrowWithSeparator = 2, kTwoArrows = 3;

  explicit CommandButtonCT(const QString& caption, QWidget* parent = nullptr);

  QString Caption() const { return m_caption; }
  void setCaption(const QString& caption);
  QImage Picture() const { return m_picture; }
  void setPicture(const QImage& picture);
  int PictureMode() const { return m_pictureMode; }
  void setPictureMode(int mode);
  // 1 to 6: where the picture stands beside the text block.
  int PicturePosition() const { return m_picturePosition; }
  void setPicturePosition(int position);
  // 0 the caption, 1 a swatch of Color, anything else the picture alone.
  int Style() const { return m_style; }
  void setStyle(int style);
  quint32 Color() const { return m_color; }
  void setColor(quint32 color);
  // The menu dropped down below the button on a click (not owned).
  QMenu* PopupMenu() const { return m_menu; }
  void setPopupMenu(QMenu* menu);
  // A button the program does not draw (of standard style) only says so.
  void setGraphical(bool graphical);

  // The face for the button's present size.
  QImage face();

 signals:
  // Before the menu drops down: its entries may be changed here.
  void menuAboutToDrop(QMenu* menu);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void drawFace();
  void clickedNow();

  QString m_caption;
  QImage m_picture;
  int m_pictureMode = kPicture;
  int m_picturePosition = 2;
  int m_style = 0;
  quint32 m_color = 0xFFFFFF;
  QMenu* m_menu = nullptr;
  bool m_graphical = true;
  QImage m_face;
  QShortcut* m_accessKey = nullptr;
};

}  // namespace qy
