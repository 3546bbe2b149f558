#include "ui/stats/dlgTolAddup.h"
#include "ui/shell/UiText.h"

#include "document/Statistics.h"
#include "engine/EngineError.h"
#include "model/SheetSort.h"
#include "render/StatisticsChart.h"
#include "ui/controls/ToolTip.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qy {

TallyChartBox::TallyChartBox(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("picGraph"));
  QFont f(t(u"ＭＳ Ｐゴシック"));
  f.setPointSizeF(14.25);
  setFont(f);
  setMinimumHeight(48);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TallyChartBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  if (painted) paintTallyBand(p, size(), band, font());
}

dlgTolAddup::dlgTolAddup(frmMain& form)
    : StatisticsDialog(form, QStringLiteral("dlgTolAddup"), t(u"集計"), t(u"集計するﾌｨｰﾙﾄﾞ(&F):"), t(u"集計開始(&I)"),
                       isSortableType) {
  m_cmdStop = new QPushButton(t(u"中止(&X)"), this);
  m_cmdStop->setObjectName(QStringLiteral("cmdStop"));
  m_cmdStop->setEnabled(false);
  buttonColumn()->addWidget(m_cmdStop);
  m_chart = new TallyChartBox(this);
  m_lvw = new QTreeWidget(this);
  m_lvw->setObjectName(QStringLiteral("lvwList"));
  m_lvw->setRootIsDecorated(false);
  m_lvw->setUniformRowHeights(true);
  m_lvw->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_lvw->setHeaderLabels({t(u"値"), t(u"件数"), t(u"割合")});
  m_lvw->header()->setSectionsClickable(false);
  m_lvw->setColumnWidth(0, 220);
  m_lvw->setMinimumHeight(200);
  resultLayout()->addWidget(m_chart);
  resultLayout()->addWidget(m_lvw, 1);
  setMinimumWidth(480);
  connect(m_cmdStop, &QPushButton::clicked, this, [this] { m_running = false; });
}

dlgTolAddup::~dlgTolAddup() = default;

void dlgTolAddup::reject() {
  m_running = false;
  QDialog::reject();
}

void dlgTolAddup::start() {
  const QString column = chosenColumn();
  if (column.isEmpty()) return;
  ShowStatus(22);
  m_chart->hide();
  try {
    m_result.reset();
    m_result = std::make_unique<TallyReader>(xForm->document().database(), tallySql(column, xMyTD, condition()));
  } catch (const EngineError& e) {
    ShowStatus(1);
    ShowEngineError(e);
    m_chart->show();
    return;
  }
  ShowStatus(1);
  m_chart->show();
  showFullHeight();
  fill();
}

void dlgTolAddup::fill() {
  m_cmdStop->setEnabled(true);
  startButton()->setEnabled(false);
  setSelectorEnabled(false);
  m_tip = std::make_unique<ToolTip>();
  m_tip->Create(m_chart);
  m_tip->setMaxWidth(640);
  m_lvw->clear();
  m_running = true;
  m_chart->band.clear();
  m_chart->painted = false;
  m_chart->update();
  try {
    while (m_running && !m_result->atEnd()) {
      QList<QTreeWidgetItem*> items;
      for (const TallyReader::Row& row : m_result->next(kBatch)) {
        auto* item = new QTreeWidgetItem({row.text.value, row.text.count, row.text.percent});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
        if (const TallySegment* s = m_chart->band.add(row.text.value, row.percent))
          m_tip->AddTool(t(u" 値 : ") + row.text.value + QStringLiteral("\r\n ") + percentOneDecimal(row.percent) +
                             QStringLiteral("% "),
                         tallySegmentRect(m_chart->size(), *s));
      }
      m_lvw->addTopLevelItems(items);
      if (afterBatch) afterBatch();
      QApplication::processEvents();
    }
  } catch (const EngineError& e) {
    ShowEngineError(e);
  }
  m_running = false;
  m_cmdStop->setEnabled(false);
  startButton()->setEnabled(true);
  setSelectorEnabled(true);
  m_chart->painted = true;
  m_chart->update();
}

}  // namespace qy
