/*
 * Shows a plain-text tip for whichever numbered rectangle of a target widget lies under the
 * pointer, in a tool-tip window of its own. Create installs the object as the target's event
 * filter, and Qt's ToolTip event then calls showAt. showAt finds the topmost tool, makes the label
 * on first use and places it below the pointer. Moving off the shown tool, leaving, pressing or
 * hiding the target hides the tip again. m_shown holds the number of the tool on screen, 0 when
 * none.
 */
#include "ui/controls/ToolTip.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

namespace qy {

ToolTip::ToolTip(QObject* parent) : QObject(parent) {}

ToolTip::~ToolTip() { Destroy(); }

void ToolTip::Create(QWidget* target) {
  // Detaching first removes the filter from any earlier target and drops its tools, so numbering
  // restarts at 1 for the new target.
  Destroy();
  m_target = target;
  if (!target) return;
  // Tips show whether or not the dialog is the active window.
  target->setAttribute(Qt::WA_AlwaysShowToolTips);
  target->setMouseTracking(true);
  target->installEventFilter(this);
}

void ToolTip::Destroy() {
  if (m_target) m_target->removeEventFilter(this);
  m_target = nullptr;
  m_tools.clear();
  m_shown = 0;
  delete m_tip;
  m_tip = nullptr;
}

int ToolTip::AddTool(const QString& text, const QRect& rect) {
  // Without a target no tool is kept and 0 is returned, the same value toolAt uses for none.
  // Otherwise the number is the new count, so the third tool added gets 3.
  if (!m_target) return 0;
  m_tools.push_back({text, rect});
  return int(m_tools.size());
}

void ToolTip::setMaxWidth(int pixels) {
  m_maxWidth = pixels;
  applyLook();
}

void ToolTip::setBackColor(const QColor& c) {
  m_back = c;
  applyLook();
}

void ToolTip::setForeColor(const QColor& c) {
  m_fore = c;
  applyLook();
}

QString ToolTip::toolText(int number) const {
  return number >= 1 && number <= toolCount() ? m_tools[size_t(number - 1)].text : QString();
}

QRect ToolTip::toolRect(int number) const {
  return number >= 1 && number <= toolCount() ? m_tools[size_t(number - 1)].rect : QRect();
}

int ToolTip::toolAt(const QPoint& pos) const {
  // The last tool added lies on top where tools overlap.
  for (int i = toolCount(); i >= 1; --i)
    if (m_tools[size_t(i - 1)].rect.contains(pos)) return i;
  return 0;
}

void ToolTip::applyLook() {
  // Before the label exists the settings are only stored; showAt calls this right after making it,
  // so colours and a width set earlier take effect then.
  if (!m_tip) return;
  if (m_maxWidth > 0) m_tip->setMaximumWidth(m_maxWidth);
  QPalette pal = QToolTip::palette();
  if (m_back.isValid()) pal.setColor(QPalette::ToolTipBase, m_back), pal.setColor(QPalette::Window, m_back);
  if (m_fore.isValid()) pal.setColor(QPalette::ToolTipText, m_fore), pal.setColor(QPalette::WindowText, m_fore);
  m_tip->setPalette(pal);
}

void ToolTip::showAt(const QPoint& pos) {
  const int tool = m_target ? toolAt(pos) : 0;
  if (tool == 0) return hide();
  if (!m_tip) {
    m_tip = new QLabel(nullptr, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
    m_tip->setObjectName(QStringLiteral("ToolTip"));
    m_tip->setForegroundRole(QPalette::ToolTipText);
    m_tip->setBackgroundRole(QPalette::ToolTipBase);
    m_tip->setAutoFillBackground(true);
    m_tip->setFont(QToolTip::font());
    m_tip->setMargin(2);
    m_tip->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_tip->setTextFormat(Qt::PlainText);
    applyLook();
  }
  // Only a different tool or a hidden tip is laid out again, so a repeated tool-tip event over the
  // same tool leaves the shown tip in place.
  if (tool != m_shown || !m_tip->isVisible()) {
    QString text = toolText(tool);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_tip->setText(text);
    // Wrapping is turned on only when the one-line text would be wider than the limit, so short
    // tips keep their natural width.
    m_tip->setWordWrap(m_maxWidth > 0 && m_tip->sizeHint().width() > m_maxWidth);
    m_tip->adjustSize();
    // The tip goes 2 pixels right of and 20 below the pointer, mapped to screen coordinates.
    m_tip->move(m_target->mapToGlobal(pos) + QPoint(2, 20));
    m_tip->show();
    m_shown = tool;
  }
}

void ToolTip::hide() {
  if (m_tip) m_tip->hide();
  m_shown = 0;
}

bool ToolTip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_target) {
    switch (event->type()) {
      case QEvent::ToolTip:
        showAt(static_cast<QHelpEvent*>(event)->pos());
        // Consuming the event keeps Qt's own tool tip from showing as well.
        return true;
      case QEvent::MouseMove:
        // Moving onto another tool or off every tool ends the tip shown.
        if (m_shown && toolAt(static_cast<QMouseEvent*>(event)->position().toPoint()) != m_shown) hide();
        break;
      case QEvent::Leave:
      case QEvent::MouseButtonPress:
      case QEvent::Hide:
        hide();
        break;
      default: break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qy
