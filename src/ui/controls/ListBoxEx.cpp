#include "ui/controls/ListBoxEx.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace qy {

// ---------------------------------------------------------------------------
// VScrollBarL

VScrollBarL::VScrollBarL(QWidget* parent) : QWidget(parent), m_bar(new QScrollBar(Qt::Vertical, this)) {
  m_bar->setRange(0, 0);
  // Qt's bar counts in 32 bits, so the value is its position: an arrow click
  // moves exactly one small change at any range.
  connect(m_bar, &QScrollBar::valueChanged, this, [this] {
    if (!m_bar->isSliderDown()) emit Change();
  });
  connect(m_bar, &QScrollBar::sliderMoved, this, [this] { emit Scroll(); });
  setFixedWidth(m_bar->sizeHint().width());
}

int VScrollBarL::Min() const { return m_bar->minimum(); }
int VScrollBarL::Max() const { return m_bar->maximum(); }
int VScrollBarL::Value() const { return m_bar->value(); }
int VScrollBarL::SmallChange() const { return m_bar->singleStep(); }
int VScrollBarL::LargeChange() const { return m_bar->pageStep(); }
void VScrollBarL::setMin(int v) { m_bar->setMinimum(v); }
void VScrollBarL::setMax(int v) { m_bar->setMaximum(v); }
void VScrollBarL::setSmallChange(int v) { m_bar->setSingleStep(std::max(1, v)); }
void VScrollBarL::setLargeChange(int v) { m_bar->setPageStep(std::max(1, v)); }

void VScrollBarL::resizeEvent(QResizeEvent*) { m_bar->setGeometry(rect()); }

void VScrollBarL::setValue(int v) {
  v = std::clamp(v, Min(), Max());
  if (v == m_bar->value()) return;
  m_bar->setValue(v);
}

// ---------------------------------------------------------------------------
// ListBoxEx

ListBoxEx::ListBoxEx(QWidget* parent) : QWidget(parent), m_scroll(new VScrollBarL(this)) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  m_scroll->hide();
  connect(m_scroll, &VScrollBarL::Change, this, [this] {
    if (!m_settingScroll) setTopIndex(m_scroll->Value() * VisibleRow());
  });
  connect(m_scroll, &VScrollBarL::Scroll, this, [this] {
    if (!m_settingScroll) setTopIndex(m_scroll->Value() * VisibleRow());
  });
}

int ListBoxEx::listWidth() const {
  // Room for the scroll bar is always kept, so that the items per row do
  // not change as the bar comes and goes.
  return std::max(0, width() - (m_itemWidth > 0 ? m_scroll->width() : (m_scroll->isVisible() ? m_scroll->width() : 0)));
}

int ListBoxEx::VisibleRow() const { return m_itemWidth <= 0 ? 1 : std::max(1, listWidth() / m_itemWidth); }

int ListBoxEx::fullRows() const { return m_itemHeight > 0 ? height() / m_itemHeight : 0; }

int ListBoxEx::VisibleCount() const {
  const int partly = m_itemHeight > 0 && height() % m_itemHeight ? 1 : 0;
  return (fullRows() + partly) * VisibleRow();
}

void ListBoxEx::setListCount(int count) {
  m_count = std::max(0, count);
  if (m_index >= m_count) m_index = m_count - 1;
  m_top = 0;
  updateScrollBar();
  update();
}

void ListBoxEx::setItemWidth(int pixels) {
  m_itemWidth = std::max(0, pixels);
  updateScrollBar();
  update();
}

void ListBoxEx::setItemHeight(int pixels) {
  m_itemHeight = std::max(1, pixels);
  updateScrollBar();
  update();
}

void ListBoxEx::setSelStyle(int style) {
  m_selStyle = style;
  update();
}

void ListBoxEx::updateScrollBar() {
  const int vr = VisibleRow();
  const int rows = (m_count + vr - 1) / vr;
  // Rows that do not fit, a partly visible one counted as not fitting.
  const int hidden = std::max(0, rows - fullRows());
  // Shown while any row does not fit whole, so that every row can be
  // reached (a partly visible last row counts as not fitting).
  const bool needed = hidden > 0;
  m_settingScroll = true;
  m_scroll->setGeometry(width() - m_scroll->width(), 0, m_scroll->width(), height());
  m_scroll->setMin(0);
  m_scroll->setMax(hidden);
  m_scroll->setSmallChange(1);
  const int page = (VisibleCount() - 1) / vr;
  m_scroll->setLargeChange(page > 1 ? page : 1);
  m_scroll->setVisible(needed);
  m_scroll->setValue(m_top / vr);
  m_settingScroll = false;
}

void ListBoxEx::setTopIndex(int index) {
  const int vr = VisibleRow();
  const int rows = (m_count + vr - 1) / vr;
  const int lastTopRow = std::max(0, rows - fullRows());
  const int row = std::clamp(index / vr, 0, lastTopRow);
  const int top = row * vr;
  m_settingScroll = true;
  m_scroll->setValue(row);
  m_settingScroll = false;
  if (top == m_top) return;
  m_top = top;
  update();
}

void ListBoxEx::setListIndex(int index) {
  if (index < -1) index = -1;
  if (index >= m_count) index = m_count - 1;
  if (index != m_index) {
    m_index = index;
    update();
  }
  if (m_index < 0) return;
  const int vr = VisibleRow();
  const int row = rowOf(m_index), topRow = m_top / vr;
  const int full = std::max(1, fullRows());
  if (row < topRow)
    setTopIndex(row * vr);
  else if (row > topRow + full - 1)
    setTopIndex((row - full + 1) * vr);
}

QRect ListBoxEx::itemRect(int index) const {
  const int vr = VisibleRow();
  const int at = index - m_top;
  const int w = m_itemWidth > 0 ? m_itemWidth : listWidth();
  return QRect((at % vr) * w, (at / vr) * m_itemHeight, w, m_itemHeight);
}

int ListBoxEx::HitTest(const QPoint& at) const {
  if (at.x() < 0 || at.y() < 0 || at.y() >= height()) return -1;
  const int vr = VisibleRow();
  const int w = m_itemWidth > 0 ? m_itemWidth : listWidth();
  const int column = w > 0 ? at.x() / w : 0;
  if (column >= vr) return -1;
  const int index = m_top + (at.y() / m_itemHeight) * vr + column;
  if (index >= m_count || index - m_top >= VisibleCount()) return -1;
  return index;
}

void ListBoxEx::Refresh() { update(); }

void ListBoxEx::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QColor back = palette().color(QPalette::Base);
  p.fillRect(event->rect(), back);
  const int last = std::min(m_count, m_top + VisibleCount());
  for (int i = m_top; i < last; ++i) {
    const QRect r = itemRect(i);
    if (!r.intersects(event->rect())) continue;
    const bool selected = i == m_index;
    p.save();
    p.translate(r.topLeft());
    p.setClipRect(QRect(QPoint(0, 0), r.size()));
    if (selected && m_selStyle == kListPaints) {
      p.fillRect(QRect(QPoint(0, 0), r.size()), palette().color(QPalette::Highlight));
      p.setPen(palette().color(QPalette::HighlightedText));
    } else {
      p.setPen(palette().color(QPalette::Text));
    }
    if (m_draw) m_draw(i, p, selected ? kSelected : kNormal, r.width(), r.height());
    p.restore();
    if (selected && m_selStyle == kListPaints && hasFocus()) {
      QStyleOptionFocusRect o;
      o.initFrom(this);
      o.rect = r;
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
    }
  }
  // Nothing selected yet: the focus shows on the first item.
  if (m_index < 0 && hasFocus() && m_top == 0 && m_count > 0) {
    QStyleOptionFocusRect o;
    o.initFrom(this);
    o.rect = itemRect(0);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
  }
  emit Painted();
}

void ListBoxEx::resizeEvent(QResizeEvent*) {
  updateScrollBar();
  // The first row stays where it can be (a larger list shows rows above it
  // when the last ones fit), and the selected item stays in view.
  setTopIndex(m_top);
  if (m_index >= 0) setListIndex(m_index);
  update();
}

void ListBoxEx::moveTo(int index, bool click) {
  setListIndex(index);
  if (click) emit Click();
}

void ListBoxEx::keyPressEvent(QKeyEvent* event) {
  emit KeyDown(event);
  if (m_count == 0) return QWidget::keyPressEvent(event);
  const int vr = VisibleRow();
  const int at = std::max(0, m_index);
  const int last = m_count - 1;
  const int page = std::max(1, (VisibleCount() - 2) / vr) * vr;
  switch (event->key()) {
    case Qt::Key_PageUp:
      moveTo(at - page < 0 ? 0 : at - page, true);
      break;
    case Qt::Key_PageDown:
      moveTo(at + page > last ? last : at + page, true);
      break;
    case Qt::Key_Home:
      moveTo(0, false);
      break;
    case Qt::Key_End:
      moveTo(last, false);
      break;
    case Qt::Key_Left:
      moveTo(m_index > 0 ? m_index - 1 : at, true);
      break;
    case Qt::Key_Right:
      moveTo(m_index < last ? m_index + 1 : at, true);
      break;
    case Qt::Key_Up:
      moveTo(at >= vr ? at - vr : at, true);
      break;
    case Qt::Key_Down:
      moveTo(m_index < 0 ? 0 : (at < (last / vr) * vr ? std::min(at + vr, last) : at), true);
      break;
    default:
      return QWidget::keyPressEvent(event);
  }
}

void ListBoxEx::track(const QPoint& at) {
  const int hit = HitTest(at);
  if (hit >= 0) setListIndex(hit);
}

void ListBoxEx::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  m_tracking = true;
  track(event->position().toPoint());
  // Held above or below the list, the selection keeps moving row by row.
  auto* timer = new QTimer(this);
  timer->setInterval(60);
  connect(timer, &QTimer::timeout, this, [this, timer] {
    if (!m_tracking) {
      timer->deleteLater();
      return;
    }
    const int y = mapFromGlobal(QCursor::pos()).y();
    const int vr = VisibleRow();
    if (y < 0 && m_index >= vr)
      setListIndex(m_index - vr);
    else if (y >= height() && m_index >= 0 && m_index + vr <= m_count - 1)
      setListIndex(m_index + vr);
  });
  timer->start();
}

void ListBoxEx::mouseMoveEvent(QMouseEvent* event) {
  if (m_tracking) track(event->position().toPoint());
}

void ListBoxEx::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_tracking) return QWidget::mouseReleaseEvent(event);
  m_tracking = false;
  emit Click();
}

void ListBoxEx::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && HitTest(event->position().toPoint()) >= 0) emit DblClick();
}

void ListBoxEx::wheelEvent(QWheelEvent* event) {
  // A notch of the wheel (15 degrees) scrolls one row.
  m_wheel += event->angleDelta().y();
  const int rows = m_wheel / 120;
  if (rows != 0) {
    m_wheel -= rows * 120;
    setTopIndex(m_top - rows * VisibleRow());
  }
  event->accept();
}

void ListBoxEx::focusInEvent(QFocusEvent*) { update(); }
void ListBoxEx::focusOutEvent(QFocusEvent*) { update(); }

}  // namespace qy
