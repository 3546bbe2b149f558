// A list of short items (file extensions) shown in a fixed number of
// columns, filled top to bottom and then across, kept in alphabetical order
// without regard to case.
#pragma once

#include <QString>

class QListWidget;
class QListWidgetItem;
class QWidget;

namespace qy {

// `rows` items a column; more make a further column, with a scroll bar
// across when they do not fit.
QListWidget* makeColumnList(QWidget* parent, int columns, int rows);

// Adds `text` at its place in the order and returns its item.
QListWidgetItem* addSorted(QListWidget& list, const QString& text);

}  // namespace qy
