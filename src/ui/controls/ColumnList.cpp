#include "ui/controls/ColumnList.h"

#include <QEvent>
#include <QListWidget>
#include <QStyle>

namespace qy {

namespace {

// Keeps the cells a fraction of the list's width, so that `columns` of them
// fit side by side whatever the dialog's size.
class ColumnGrid : public QObject {
 public:
  ColumnGrid(QListWidget* list, int columns) : QObject(list), m_list(list), m_columns(columns) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      const int width = (m_list->viewport()->width() - 1) / m_columns;
      m_list->setGridSize(QSize(std::max(width, 1), m_list->fontMetrics().height() + 2));
    }
    return false;
  }

 private:
  QListWidget* m_list;
  int m_columns;
};

}  // namespace

QListWidget* makeColumnList(QWidget* parent, int columns, int rows) {
  auto* list = new QListWidget(parent);
  list->setFlow(QListView::TopToBottom);
  list->setWrapping(true);
  list->setResizeMode(QListView::Adjust);
  list->setUniformItemSizes(true);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->viewport()->installEventFilter(new ColumnGrid(list, columns));
  // Items flow down a column and on into the next, so the height decides
  // how many a column holds.
  list->setFixedHeight((list->fontMetrics().height() + 2) * rows + 2 * list->frameWidth() +
                       list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
  return list;
}

QListWidgetItem* addSorted(QListWidget& list, const QString& text) {
  int row = 0;
  while (row < list.count() && QString::compare(list.item(row)->text(), text, Qt::CaseInsensitive) <= 0) ++row;
  auto* item = new QListWidgetItem(text);
  list.insertItem(row, item);
  return item;
}

}  // namespace qy
