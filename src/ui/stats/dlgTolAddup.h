// dlgTolAddup ("集計"): how often each value of one field occurs in the
// records of the active table sheet, as a list (value, count, share) and as
// one band in which each value of at least 4 % has its segment. Counting is
// one grouped query; the list fills in batches of 100 rows between which
// the window stays responsive, and "中止(&X)" stops it.
#pragma once

#include "model/TallyGraph.h"
#include "ui/stats/StatisticsDialog.h"

#include <memory>

class QTreeWidget;

namespace qy {

class ToolTip;
class TallyReader;

// The band, drawn while it is shown.
class TallyChartBox : public QWidget {
  Q_OBJECT
 public:
  explicit TallyChartBox(QWidget* parent);
  TallyBand band;
  bool painted = false;  // the band is drawn (after a tally)

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class dlgTolAddup : public StatisticsDialog {
  Q_OBJECT
 public:
  explicit dlgTolAddup(frmMain& form);
  ~dlgTolAddup() override;

  static constexpr int kBatch = 100;

  QPushButton* stopButton() const { return m_cmdStop; }
  QTreeWidget* list() const { return m_lvw; }
  TallyChartBox* chartBox() const { return m_chart; }
  ToolTip* toolTip() const { return m_tip.get(); }
  bool running() const { return m_running; }
  // Called after each batch of rows (tests stop the fill here).
  std::function<void()> afterBatch;

  void reject() override;

 protected:
  void start() override;

 private:
  void fill();

  QPushButton* m_cmdStop;
  TallyChartBox* m_chart;
  QTreeWidget* m_lvw;
  std::unique_ptr<TallyReader> m_result;
  std::unique_ptr<ToolTip> m_tip;
  bool m_running = false;
};

}  // namespace qy
