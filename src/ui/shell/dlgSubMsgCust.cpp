/*
 * Builds the program's message box by hand from its public properties. A caller sets Title,
 * Prompt, Buttons, Default, Cancel and MsgIcon, calls load(), then runs the dialog. load() places
 * an optional style icon, the wrapped prompt and a centred row of buttons, with all metrics in
 * twips converted to pixels for this widget, and then fixes the window's size. Every way of ending
 * goes through press() or reject(), which leave the chosen button's index in xCmd.
 */
#include "ui/shell/dlgSubMsgCust.h"

#include "model/MessageCatalogue.h"
#include "ui/shell/Modal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace qy {

namespace {

// Metrics of the box in twips: the buttons' padding, least width, gap and
// distance below the text; the margins around the text.
constexpr int kButtonPadding = 400;
constexpr int kButtonMinWidth = 1200;
constexpr int kButtonGap = 100;
constexpr int kButtonsBelowText = 300;
constexpr int kMargin = 240;
constexpr int kIconSize = 480;
constexpr int kTextWidth = 5400;
constexpr int kButtonHeight = 360;

// Stop and Critical share the critical icon. Any other key, including Information or an unknown
// word, gets the information icon.
QStyle::StandardPixmap iconFor(const QString& key) {
  if (key == QLatin1String("Question")) return QStyle::SP_MessageBoxQuestion;
  if (key == QLatin1String("Exclamation")) return QStyle::SP_MessageBoxWarning;
  if (key == QLatin1String("Stop") || key == QLatin1String("Critical")) return QStyle::SP_MessageBoxCritical;
  return QStyle::SP_MessageBoxInformation;
}

}  // namespace

// With no parent, the frame window becomes the owner. Title starts as the application title, and
// load() puts it on the window.
dlgSubMsgCust::dlgSubMsgCust(QWidget* parent) : QDialog(parent ? parent : frameWindow()) {
  setWindowTitle(customBoxDesignCaption());
  Title = kApplicationTitle;
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  m_icon = new QLabel(this);
  m_prompt = new QLabel(this);
  m_prompt->setWordWrap(true);
  // Plain text makes a prompt containing "<" or "&" show literally, not as markup or a mnemonic.
  m_prompt->setTextFormat(Qt::PlainText);
  m_prompt->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void dlgSubMsgCust::load() {
  setWindowTitle(Title);
  const auto px = [this](double twips) { return twipsToPixels(twips, this); };
  int textLeft = px(kMargin);
  if (MsgIcon.isEmpty()) {
    m_icon->hide();
  } else {
    const int size = px(kIconSize);
    m_icon->setPixmap(style()->standardIcon(iconFor(MsgIcon)).pixmap(size, size));
    m_icon->setGeometry(px(kMargin), px(kMargin), size, size);
    m_icon->show();
    textLeft += size + px(kMargin);
  }
  // The text wraps at a fixed width; with no icon it takes the icon's room.
  m_prompt->setText(Prompt);
  // At 15 twips per pixel, kTextWidth is 360 px. With no icon, the prompt also gets 32 + 16 px,
  // giving 408 px.
  const int textWidth = px(kTextWidth) + (MsgIcon.isEmpty() ? px(kIconSize) + px(kMargin) : 0);
  // Keeping at least one line's height gives an empty prompt the same space as a one-line prompt.
  const int textHeight = qMax(m_prompt->heightForWidth(textWidth), m_prompt->fontMetrics().height());
  m_prompt->setGeometry(textLeft, px(kMargin), textWidth, textHeight);

  // load() may run more than once, so the previous buttons are deleted before the new ones are
  // made.
  qDeleteAll(m_buttons);
  m_buttons.clear();
  int rowWidth = 0;
  for (int i = 0; i < Buttons.size(); ++i) {
    auto* b = new QPushButton(Buttons[i], this);
    // The width is the caption without its "&" marker plus padding, and never less than the
    // minimum (80 px at 15 twips per pixel).
    const int w = qMax(b->fontMetrics().horizontalAdvance(QString(Buttons[i]).remove(u'&')) + px(kButtonPadding),
                       px(kButtonMinWidth));
    b->resize(w, qMax(px(kButtonHeight), b->sizeHint().height()));
    // With auto-default off, Return reaches keyPressEvent, which decides which button it presses.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, i] { press(i); });
    rowWidth += (i ? px(kButtonGap) : 0) + w;
    m_buttons << b;
  }
  const int contentRight = qMax(textLeft + textWidth, m_icon->isVisible() ? m_icon->geometry().right() : 0);
  // The box is as wide as the icon and text with a right margin, or as the button row with a
  // margin on each side, whichever is larger. The row is then centred in that width.
  const int width = qMax(contentRight + px(kMargin), rowWidth + 2 * px(kMargin));
  int top = px(kMargin) + qMax(textHeight, m_icon->isVisible() ? m_icon->height() : 0) + px(kButtonsBelowText);
  int x = (width - rowWidth) / 2;
  int buttonHeight = 0;
  for (QPushButton* b : m_buttons) {
    b->move(x, top);
    x += b->width() + px(kButtonGap);
    buttonHeight = qMax(buttonHeight, b->height());
  }
  if (Default >= 0 && Default < m_buttons.size()) {
    m_buttons[Default]->setDefault(true);
    m_buttons[Default]->setFocus();
  }
  setFixedSize(width, top + buttonHeight + px(kMargin));
  // Only these four keys beep, so Stop and an empty icon stay silent.
  if (MsgIcon == QLatin1String("Question") || MsgIcon == QLatin1String("Exclamation") ||
      MsgIcon == QLatin1String("Information") || MsgIcon == QLatin1String("Critical"))
    QApplication::beep();
}

void dlgSubMsgCust::press(int index) {
  m_pressed = true;
  xCmd = index;
  // Only the button whose index equals Cancel ends the dialog as rejected. m_pressed keeps a later
  // reject() from overwriting the recorded index.
  done(index == Cancel ? QDialog::Rejected : QDialog::Accepted);
}

// Esc and the window's close box count as the cancel button.
void dlgSubMsgCust::reject() {
  if (!m_pressed) xCmd = Cancel;
  QDialog::reject();
}

void dlgSubMsgCust::keyPressEvent(QKeyEvent* event) {
  // Return or Enter presses the focused button. When no button has focus, as when the prompt text
  // does, it presses the Default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    for (int i = 0; i < m_buttons.size(); ++i)
      if (m_buttons[i]->hasFocus()) {
        press(i);
        return;
      }
    press(Default);
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace qy
