/*
 * A push button whose whole face the program paints as an image: a caption, a colour swatch or
 * nothing, laid out beside either a caller's picture or a drawn drop-down arrow. Each setter
 * stores its value and calls drawFace, and resize and show events redraw too, so the icon always
 * matches the latest size and properties. The caption is shown only inside the image, so its
 * access key is wired to a separate QShortcut. A click drops down the optional menu after emitting
 * menuAboutToDrop.
 */
#include "ui/controls/CommandButtonCT.h"

#include "render/ColourResolve.h"

#include <QMenu>
#include <QPainter>
#include <QShortcut>

namespace qy {

namespace {

// The drop-down arrow: a downward triangle in a 10 x 16 pixel picture.
void drawArrow(QPainter& p, int top, const QColor& colour) {
  // The triangle spans x 2 to 8 at its base, with its tip at x 5, three pixels lower; top shifts
  // it vertically.
  const QPointF points[] = {{2, top + 6.0}, {8, top + 6.0}, {5, top + 9.0}};
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(points, 3);
}

QImage arrowPicture(int mode, const QPalette& palette) {
  QImage picture(10, 16, QImage::Format_ARGB32_Premultiplied);
  picture.fill(palette.color(QPalette::Button));
  QPainter p(&picture);
  const QColor text = palette.color(QPalette::ButtonText);
  // Drawn at offsets -2 and +2, the two triangles stack four pixels apart, one above the other.
  if (mode == CommandButtonCT::kTwoArrows) {
    drawArrow(p, -2, text);
    drawArrow(p, 2, text);
  } else {
    drawArrow(p, 0, text);
  }
  if (mode == CommandButtonCT::kArrowWithSeparator) {
    // An etched line at the arrow's left.
    p.setPen(palette.color(QPalette::Dark));
    p.drawLine(0, 2, 0, 14);
    p.setPen(palette.color(QPalette::Light));
    p.drawLine(1, 2, 1, 14);
  }
  return picture;
}

}  // namespace

CommandButtonCT::CommandButtonCT(const QString& caption, QWidget* parent) : QPushButton(parent), m_caption(caption) {
  // The accessible name drops the ampersand that marks the access key.
  setAccessibleName(QString(caption).remove(u'&'));
  connect(this, &QPushButton::clicked, this, &CommandButtonCT::clickedNow);
  setCaption(caption);
}

void CommandButtonCT::setCaption(const QString& caption) {
  m_caption = caption;
  // The face carries no text of the button's own, so the caption's access
  // key is a shortcut of its own.
  delete m_accessKey;
  m_accessKey = nullptr;
  const QKeySequence key = QKeySequence::mnemonic(caption);
  if (!key.isEmpty()) {
    m_accessKey = new QShortcut(key, this);
    connect(m_accessKey, &QShortcut::activated, this, [this] {
      // A hidden or disabled button ignores its key.
      if (isEnabled() && isVisible()) animateClick();
    });
  }
  drawFace();
}

void CommandButtonCT::setPicture(const QImage& picture) {
  m_picture = picture;
  drawFace();
}

void CommandButtonCT::setPictureMode(int mode) {
  m_pictureMode = mode;
  drawFace();
}

void CommandButtonCT::setPicturePosition(int position) {
  m_picturePosition = position;
  drawFace();
}

void CommandButtonCT::setStyle(int style) {
  m_style = style;
  drawFace();
}

void CommandButtonCT::setColor(quint32 color) {
  m_color = color;
  drawFace();
}

void CommandButtonCT::setPopupMenu(QMenu* menu) { m_menu = menu; }

void CommandButtonCT::setGraphical(bool graphical) {
  m_graphical = graphical;
  drawFace();
}

void CommandButtonCT::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  drawFace();
}

void CommandButtonCT::showEvent(QShowEvent* event) {
  drawFace();
  QPushButton::showEvent(event);
}

QImage CommandButtonCT::face() {
  // A hidden button hears of a new size only when it is shown.
  if (m_face.size() != QSize(width() - 4, height() - 5)) drawFace();
  return m_face;
}

void CommandButtonCT::drawFace() {
  // A non-graphical button shows only placeholder text and no icon.
  if (!m_graphical) {
    setIcon(QIcon());
    setText(QStringLiteral("[Wrong Style]"));
    return;
  }
  setText(QString());
  // The face is inset 4 pixels across and 5 down from the button's size; a button too small for
  // that gets no new face.
  const int W = width() - 4, H = height() - 5;
  if (W <= 0 || H <= 0) return;
  QImage face(W, H, QImage::Format_ARGB32_Premultiplied);
  face.fill(palette().color(QPalette::Button));
  QPainter p(&face);
  p.setFont(font());

  const QImage picture = m_pictureMode == kPicture ? m_picture : arrowPicture(m_pictureMode, palette());
  const int pw = picture.isNull() ? 0 : picture.width(), ph = picture.isNull() ? 0 : picture.height();
  const QString shown = QString(m_caption).remove(u'&');
  int tw = 0, th = 0;
  if (m_style == 0) {
    const QSize measured = p.fontMetrics().size(Qt::TextSingleLine, shown);
    tw = measured.width();
    th = measured.height();
  } else if (m_style == 1) {
    // A swatch fills the width left after the picture, less 5 pixels, and is 7 pixels shorter than
    // the button.
    tw = W - pw - 5;
    th = height() - 7;
  }
  // g centres picture and text as a group, m centres the text in the whole face, and r centres it
  // in the space beside the picture. For example, with W 100, pw 10 and tw 40: g is 24, m is 30
  // and r is 25.
  const int g = (W - pw - tw - 1) / 2, m = (W - tw) / 2, r = (W - pw - tw) / 2;
  int pictureX = 0, textX = 0;
  // With those numbers, position 1 puts the picture at 24 and the text at 35; position 4 puts the
  // text at 24 and the picture at 65; position 6 puts the picture at 90 and the text at 25. Any
  // other value draws both at 0.
  switch (m_picturePosition) {
    case 1: pictureX = g, textX = g + pw + 1; break;
    case 2: pictureX = 0, textX = m; break;
    case 3: pictureX = 0, textX = pw + r; break;
    case 4: pictureX = g + tw + 1, textX = g; break;
    case 5: pictureX = W - pw, textX = m; break;
    case 6: pictureX = W - pw, textX = r; break;
    default: break;
  }
  const int textY = (H - th) / 2, pictureY = (H - ph) / 2;
  if (m_style == 0) {
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(QRect(textX, textY, tw, th), Qt::TextSingleLine, shown);
  } else if (m_style == 1 && tw > 0 && th > 0) {
    p.setPen(Qt::black);
    p.setBrush(resolvedColour(m_color, palette()));
    p.drawRect(QRect(textX, textY, tw - 1, th - 1));
  }
  if (!picture.isNull()) p.drawImage(pictureX, pictureY, picture);
  p.end();
  m_face = face;
  // The icon is the only visible content, because drawFace cleared the button's own text.
  setIcon(QIcon(QPixmap::fromImage(face)));
  setIconSize(face.size());
}

void CommandButtonCT::clickedNow() {
  if (!m_menu) return;
  // The signal is emitted first, so handlers can change the menu's entries before it appears.
  emit menuAboutToDrop(m_menu);
  // Below the button's lower-left corner; popup() returns at once, so a
  // test can pick an entry of the open menu.
  m_menu->popup(mapToGlobal(rect().bottomLeft()));
}

}  // namespace qy
