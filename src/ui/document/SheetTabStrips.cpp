/*
 * Adapts two QTabBar widgets to the model's 1-based tab interface. Each call picks the table bar
 * or the card bar by pane, turns index n into the bar's n-1, and keeps the sheet id in the tab's
 * data. An index out of range is ignored, or gives 0 or an empty caption.
 */
#include "ui/document/SheetTabStrips.h"

#include <QSignalBlocker>
#include <QTabBar>

namespace qy {

int SheetTabStrips::count(Pane pane) const { return bar(pane).count(); }

int SheetTabStrips::idAt(Pane pane, int index) const {
  QTabBar& b = bar(pane);
  if (index < 1 || index > b.count()) return 0;
  return b.tabData(index - 1).toInt();
}

QString SheetTabStrips::captionAt(Pane pane, int index) const {
  QTabBar& b = bar(pane);
  return index >= 1 && index <= b.count() ? b.tabText(index - 1) : QString();
}

int SheetTabStrips::insert(Pane pane, int before, const QString& caption, int id) {
  QTabBar& b = bar(pane);
  // Building the strips is not a click: the window activates sheets itself.
  const QSignalBlocker block(&b);
  // A before value outside 1 to count, including 0, appends the tab. Before 2 inserts at bar index
  // 1, and the call returns the new tab's 1-based index, 2.
  const int at = before >= 1 && before <= b.count() ? before - 1 : b.count();
  const int i = b.insertTab(at, caption);
  b.setTabData(i, id);
  return i + 1;
}

void SheetTabStrips::remove(Pane pane, int index) {
  QTabBar& b = bar(pane);
  // Removing and selecting are silent too, so the window's tab handler does not run for changes
  // the model makes.
  const QSignalBlocker block(&b);
  if (index >= 1 && index <= b.count()) b.removeTab(index - 1);
}

void SheetTabStrips::setCaption(Pane pane, int index, const QString& caption) {
  QTabBar& b = bar(pane);
  if (index >= 1 && index <= b.count()) b.setTabText(index - 1, caption);
}

void SheetTabStrips::select(Pane pane, int index) {
  QTabBar& b = bar(pane);
  const QSignalBlocker block(&b);
  if (index >= 1 && index <= b.count()) b.setCurrentIndex(index - 1);
}

int SheetTabStrips::current(Pane pane) const {
  QTabBar& b = bar(pane);
  return b.count() ? b.currentIndex() + 1 : 0;
}

}  // namespace qy
