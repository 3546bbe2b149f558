// ListBoxEx: a virtual list drawn by its owner. The items hold no data: the
// list knows only how many there are, and asks its owner to draw item i
// whenever it comes into view, so a list of a hundred thousand pictures
// costs no more than the ones on the screen. With an item width the items
// are laid out as a grid, row by row; a vertical scroll bar (VScrollBarL)
// along the right edge scrolls whole rows.
//
// Sizes are pixels of the list. The list keeps the keyboard and mouse rules
// of a list box: arrows, Page Up/Down, Home and End move the selection,
// a press selects and dragging (also above or below the list) follows the
// pointer.
#pragma once

#include <QWidget>

#include <functional>

class QScrollBar;

namespace qy {

// A vertical scroll bar of 32-bit positions. The value moves by exactly
// SmallChange per arrow click and LargeChange per click on the track;
// setting Value raises Change, dragging the thumb raises Scroll.
class VScrollBarL : public QWidget {
  Q_OBJECT
 public:
  explicit VScrollBarL(QWidget* parent = nullptr);
  int Min() const;
  int Max() const;
  int Value() const;
  int SmallChange() const;
  int LargeChange() const;
  void setMin(int v);
  void setMax(int v);
  void setValue(int v);
  void setSmallChange(int v);
  void setLargeChange(int v);
  QScrollBar* bar() const { return m_bar; }

 signals:
  void Change();
  void Scroll();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QScrollBar* m_bar;
};

class ListBoxEx : public QWidget {
  Q_OBJECT
 public:
  // How an item is drawn: 2 selected, 1 normal.
  enum Style { kNormal = 1, kSelected = 2 };
  // Who paints the selection: 1 the list (highlight colour), 2 the owner.
  enum SelectionStyle { kListPaints = 1, kOwnerPaints = 2 };
  using DrawItem = std::function<void(int index, QPainter& painter, int style, int width, int height)>;

  explicit ListBoxEx(QWidget* parent = nullptr);

  void setDrawItem(DrawItem draw) { m_draw = std::move(draw); }

  int ListCount() const { return m_count; }
  void setListCount(int count);
  int ListIndex() const { return m_index; }
  // Clamped (below -1 gives -1, past the end the last item); the item is
  // scrolled into view.
  void setListIndex(int index);
  int TopIndex() const { return m_top; }
  // Always the first item of a row.
  void setTopIndex(int index);
  // 0: one item per row over the whole width.
  int ItemWidth() const { return m_itemWidth; }
  void setItemWidth(int pixels);
  int ItemHeight() const { return m_itemHeight; }
  void setItemHeight(int pixels);
  int SelStyle() const { return m_selStyle; }
  void setSelStyle(int style);
  // Items per row, and items visible (a partly visible row counted).
  int VisibleRow() const;
  int VisibleCount() const;
  // The item under a point of the list, -1 for none.
  int HitTest(const QPoint& at) const;
  // Draws every visible item again.
  void Refresh();
  VScrollBarL* scrollBar() const { return m_scroll; }
  // Where item `index` is drawn while it is visible.
  QRect itemRect(int index) const;

 signals:
  void Click();
  void DblClick();
  // Raised before the list acts on the key.
  void KeyDown(QKeyEvent* event);
  // The visible items were drawn (after DrawItem for each of them).
  void Painted();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int listWidth() const;
  int fullRows() const;
  int rowOf(int index) const { return index / VisibleRow(); }
  void updateScrollBar();
  // Follows the pointer while the button is held, also above or below.
  void track(const QPoint& at);
  void moveTo(int index, bool click);

  DrawItem m_draw;
  VScrollBarL* m_scroll;
  int m_count = 0;
  int m_index = -1;
  int m_top = 0;
  int m_itemWidth = 0;
  int m_itemHeight = 12;
  int m_selStyle = kListPaints;
  bool m_tracking = false;
  bool m_settingScroll = false;
  int m_wheel = 0;  // eighths of a degree not yet scrolled
};

}  // namespace qy
