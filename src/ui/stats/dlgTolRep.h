// dlgTolRep ("統計ﾚﾎﾟｰﾄ"): the number of values, maximum, minimum, mean,
// sum, population variance and standard deviation of one numeric field of
// the records of the active table sheet, and a histogram of the values in
// at most ten equal intervals. Both come from aggregate queries.
#pragma once

#include "render/StatisticsChart.h"
#include "ui/stats/StatisticsDialog.h"

#include <array>
#include <memory>

class QLineEdit;

namespace qy {

class ToolTip;

// The histogram, white while there is nothing to draw.
class HistogramBox : public QWidget {
  Q_OBJECT
 public:
  explicit HistogramBox(QWidget* parent);
  HistogramChart chart;
  // Tools are added for the bars in the first painting after this is set.
  ToolTip* freshTip = nullptr;
  std::vector<QRect> barRects;  // of the last painting, in pixels

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class dlgTolRep : public StatisticsDialog {
  Q_OBJECT
 public:
  explicit dlgTolRep(frmMain& form);
  ~dlgTolRep() override;

  // ﾃﾞｰﾀの個数, 最大値, 最小値, 平均, 合計, 分散, 標準偏差.
  const std::array<QLineEdit*, 7>& figureBoxes() const { return m_boxes; }
  HistogramBox* histogramBox() const { return m_histogram; }
  ToolTip* toolTip() const { return m_tip.get(); }

  void reject() override;

 protected:
  void start() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  std::array<QLineEdit*, 7> m_boxes{};
  HistogramBox* m_histogram;
  std::unique_ptr<ToolTip> m_tip;
};

}  // namespace qy
