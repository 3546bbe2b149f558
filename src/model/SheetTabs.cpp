/*
 * Keeps one tab vector per pane and each pane's current index, both 1-based. Indexes out of range
 * read as 0 or the empty text, and edits to them are ignored.
 */
#include "model/SheetTabs.h"

#include <algorithm>

namespace qy {

int MemorySheetTabs::idAt(Pane pane, int index) const {
  return index >= 1 && index <= count(pane) ? tabs(pane)[size_t(index - 1)].id : 0;
}

QString MemorySheetTabs::captionAt(Pane pane, int index) const {
  return index >= 1 && index <= count(pane) ? tabs(pane)[size_t(index - 1)].caption : QString();
}

int MemorySheetTabs::insert(Pane pane, int before, const QString& caption, int id) {
  auto& t = tabs(pane);
  // Example: with 3 tabs, before 9 appends at 4, while before 0 or less inserts at 1.
  const int at = std::clamp(before, 1, int(t.size()) + 1);
  t.insert(t.begin() + (at - 1), Tab{caption, id});
  int& cur = m_current[pane == Pane::Card ? 0 : 1];
  // The current index follows its tab. While the pane is empty, current stays 0 because `at` is at
  // least 1, so the first insert selects nothing.
  if (cur >= at) ++cur;
  return at;
}

void MemorySheetTabs::remove(Pane pane, int index) {
  auto& t = tabs(pane);
  if (index < 1 || index > int(t.size())) return;
  t.erase(t.begin() + (index - 1));
  int& cur = m_current[pane == Pane::Card ? 0 : 1];
  // Example: with tabs 1..3 and current 3, removing 3 makes current 2. Removing the current tab
  // from the middle leaves current on its successor.
  if (cur > index || cur > int(t.size())) --cur;
  // If current fell to 0 while tabs remain, the first tab becomes current.
  if (cur == 0 && !t.empty()) cur = 1;
}

void MemorySheetTabs::setCaption(Pane pane, int index, const QString& caption) {
  if (index >= 1 && index <= count(pane)) tabs(pane)[size_t(index - 1)].caption = caption;
}

void MemorySheetTabs::select(Pane pane, int index) {
  if (index >= 1 && index <= count(pane)) m_current[pane == Pane::Card ? 0 : 1] = index;
}

}  // namespace qy
