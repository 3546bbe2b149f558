// The tab side of the sheet list: the two tab strips of a document window,
// the card pane's (form and card sheets) and the table pane's (table and
// query sheets). Each tab carries its sheet's id. Tab indexes count from 1;
// 0 means "no tab" (and, as a move target, "the end").
//
// The document window implements this over its real tab bars; MemorySheetTabs
// serves the model's own tests and the command-line tool.
#pragma once

#include <QString>

#include <vector>

namespace qy {

enum class Pane { Card, Table };

// The pane that shows sheets of a kind: form and card sheets the card pane,
// table and query sheets the table pane.
inline Pane paneOfKind(int kind) { return kind == 1 || kind == 2 ? Pane::Card : Pane::Table; }

class SheetTabs {
 public:
  virtual ~SheetTabs() = default;
  virtual int count(Pane pane) const = 0;
  virtual int idAt(Pane pane, int index) const = 0;  // 0 without such a tab
  virtual QString captionAt(Pane pane, int index) const = 0;
  // Inserts before the tab at `before`; count + 1 appends. Returns the index.
  virtual int insert(Pane pane, int before, const QString& caption, int id) = 0;
  virtual void remove(Pane pane, int index) = 0;
  virtual void setCaption(Pane pane, int index, const QString& caption) = 0;
  virtual void select(Pane pane, int index) = 0;
  virtual int current(Pane pane) const = 0;  // 0 when the pane has no tab
};

class MemorySheetTabs : public SheetTabs {
 public:
  int count(Pane pane) const override { return int(tabs(pane).size()); }
  int idAt(Pane pane, int index) const override;
  QString captionAt(Pane pane, int index) const override;
  int insert(Pane pane, int before, const QString& caption, int id) override;
  void remove(Pane pane, int index) override;
  void setCaption(Pane pane, int index, const QString& caption) override;
  void select(Pane pane, int index) override;
  int current(Pane pane) const override { return m_current[pane == Pane::Card ? 0 : 1]; }

 private:
  struct Tab {
    QString caption;
    int id = 0;
  };
  std::vector<Tab>& tabs(Pane pane) { return m_tabs[pane == Pane::Card ? 0 : 1]; }
  const std::vector<Tab>& tabs(Pane pane) const { return m_tabs[pane == Pane::Card ? 0 : 1]; }
  std::vector<Tab> m_tabs[2];
  int m_current[2] = {0, 0};
};

}  // namespace qy
