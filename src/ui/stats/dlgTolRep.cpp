#include "ui/stats/dlgTolRep.h"
#include "ui/shell/UiText.h"

#include "document/Statistics.h"
#include "engine/EngineError.h"
#include "model/NumberText.h"
#include "ui/controls/ToolTip.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace qy {

HistogramBox::HistogramBox(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("picHist"));
  setMinimumSize(360, 260);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void HistogramBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  barRects = paintHistogram(p, size(), pixelsToTwips(1000, this) / 1000, chart, font());
  if (freshTip) {
    for (size_t i = 0; i < barRects.size(); ++i)
      freshTip->AddTool(t(u" 区間 : ") + generalNumber(chart.bars[i].start) + QStringLiteral("\r\n") + t(u" 値 : ") +
                            generalNumber(chart.bars[i].count) + u' ',
                        barRects[i]);
    freshTip = nullptr;
  }
}

dlgTolRep::dlgTolRep(frmMain& form)
    : StatisticsDialog(form, QStringLiteral("dlgTolRep"), t(u"統計ﾚﾎﾟｰﾄ"), t(u"分析するﾌｨｰﾙﾄﾞ(&F):"), t(u"分析開始(&I)"),
                       isAnalysedType) {
  auto* row = new QHBoxLayout;
  auto* figures = new QFormLayout;
  const char16_t* captions[] = {u"ﾃﾞｰﾀの個数 :", u"最大値 :", u"最小値 :", u"平均 :", u"合計 :", u"分散 :", u"標準偏差 :"};
  const char* names[] = {"txtCount", "txtMax", "txtMin", "txtAvg", "txtSum", "txtVarP", "txtStDevP"};
  for (size_t i = 0; i < m_boxes.size(); ++i) {
    auto* box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(names[i]));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    box->setBackgroundRole(QPalette::Button);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    box->setPalette(pal);
    box->setMinimumWidth(130);
    figures->addRow(t(captions[i]), box);
    m_boxes[i] = box;
  }
  m_histogram = new HistogramBox(this);
  row->addLayout(figures);
  row->addWidget(m_histogram, 1);
  resultLayout()->addLayout(row, 1);
}

dlgTolRep::~dlgTolRep() = default;

void dlgTolRep::reject() {
  if (closeButton()->isEnabled()) QDialog::reject();
}

void dlgTolRep::closeEvent(QCloseEvent* event) {
  if (!closeButton()->isEnabled()) return event->ignore();
  QDialog::closeEvent(event);
}

void dlgTolRep::start() {
  const QString column = chosenColumn();
  if (column.isEmpty()) return;
  closeButton()->setEnabled(false);
  ShowStatus(23);
  for (QLineEdit* box : m_boxes) box->clear();
  m_histogram->chart = HistogramChart();
  m_histogram->freshTip = nullptr;
  m_histogram->repaint();
  QApplication::processEvents();

  const std::shared_ptr<Database>& db = xForm->document().database();
  const QString where = condition();
  try {
    const StatisticsFigures figures = readStatistics(db, statisticsSql(column, xMyTD, where));
    const QStringList texts = figures.texts();
    for (size_t i = 0; i < m_boxes.size(); ++i) m_boxes[i]->setText(texts.value(qsizetype(i)));
    QApplication::processEvents();
    if (figures.countValue() > 0) {
      HistogramChart chart;
      chart.bars = readHistogram(db, column, xMyTD, where, figures);
      if (!chart.bars.empty()) {
        double largest = 0;
        for (const HistogramBar& b : chart.bars) largest = std::max(largest, b.count);
        chart.axis = histogramAxis(largest);
        m_histogram->chart = chart;
        m_tip = std::make_unique<ToolTip>();
        m_tip->Create(m_histogram);
        m_tip->setMaxWidth(640);
        m_histogram->freshTip = m_tip.get();
      }
    }
  } catch (const EngineError&) {
    // The figures cannot be had (a condition the table does not answer):
    // the boxes stay empty and nothing is charted.
  }
  ShowStatus(1);
  closeButton()->setEnabled(true);
  showFullHeight();
  m_histogram->update();
}

}  // namespace qy
