// The two tab strips of a document window as the document model sees them:
// tabs by 1-based index carrying sheet ids.
#pragma once

#include "model/SheetTabs.h"

class QTabBar;

namespace qy {

class SheetTabStrips : public SheetTabs {
 public:
  SheetTabStrips(QTabBar& table, QTabBar& card) : m_table(table), m_card(card) {}
  int count(Pane pane) const override;
  int idAt(Pane pane, int index) const override;
  QString captionAt(Pane pane, int index) const override;
  int insert(Pane pane, int before, const QString& caption, int id) override;
  void remove(Pane pane, int index) override;
  void setCaption(Pane pane, int index, const QString& caption) override;
  void select(Pane pane, int index) override;
  int current(Pane pane) const override;

 private:
  QTabBar& bar(Pane pane) const { return pane == Pane::Card ? m_card : m_table; }
  QTabBar& m_table;
  QTabBar& m_card;
};

}  // namespace qy
