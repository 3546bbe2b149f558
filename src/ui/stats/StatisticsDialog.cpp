#include "ui/stats/StatisticsDialog.h"

#include "model/FieldTable.h"
#include "model/TallyGraph.h"
#include "ui/document/frmMain.h"
#include "ui/shell/Modal.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qy {

StatisticsDialog::StatisticsDialog(frmMain& form, const QString& objectName, const QString& caption,
                                   const QString& fieldCaption, const QString& startCaption,
                                   std::function<bool(int type)> listed)
    : QDialog(frameWindow()), xForm(&form), m_listed(std::move(listed)) {
  setObjectName(objectName);
  setWindowTitle(caption);
  auto* top = new QGridLayout;
  auto* label = new QLabel(fieldCaption, this);
  m_cboField = new QComboBox(this);
  m_cboField->setObjectName(QStringLiteral("cboField"));
  m_cboField->setMinimumWidth(200);
  label->setBuddy(m_cboField);
  m_cmdStart = new QPushButton(startCaption, this);
  m_cmdStart->setObjectName(QStringLiteral("cmdStart"));
  m_cmdStart->setDefault(true);
  m_cmdStart->setAutoDefault(true);
  m_cmdClose = new QPushButton(QString::fromUtf16(u"閉じる"), this);
  m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
  m_buttons = new QVBoxLayout;
  m_buttons->addWidget(m_cmdStart);
  m_buttons->addWidget(m_cmdClose);
  top->addWidget(label, 0, 0);
  top->addWidget(m_cboField, 1, 0, Qt::AlignTop);
  top->addLayout(m_buttons, 0, 1, 3, 1);
  top->setColumnStretch(0, 1);
  top->setRowStretch(2, 1);

  m_lower = new QWidget(this);
  m_lowerLayout = new QVBoxLayout(m_lower);
  m_lowerLayout->setContentsMargins(0, 0, 0, 0);
  auto* line = new QFrame(m_lower);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  m_lowerLayout->addWidget(line);

  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(m_lower, 1);

  connect(m_cmdStart, &QPushButton::clicked, this, [this] { start(); });
  connect(m_cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

void StatisticsDialog::load() {
  const FieldTable& fields = xForm->document().model().fields();
  m_cboField->clear();
  for (int fid : fields.chain()) {
    if (!m_listed(fields.xField(fieldcol::kDataType, fid).toInt()) || fields.dataNames(fid).isEmpty()) continue;
    m_cboField->addItem(fields.xField(fieldcol::kTitle, fid).toText(), fid);
  }
  const int at = m_cboField->findData(xFID);
  m_cboField->setCurrentIndex(at >= 0 ? at : (m_cboField->count() > 0 ? 0 : -1));
  // The designed height is kept for the first result; until then only the
  // selector and the buttons show.
  m_lower->show();
  m_fullHeight = sizeHint().height();
  m_lower->hide();
  adjustSize();
}

QString StatisticsDialog::chosenColumn() const {
  if (m_cboField->currentIndex() < 0) return QString();
  return xForm->document().model().fields().dataNames(m_cboField->currentData().toInt()).value(0);
}

QString StatisticsDialog::condition() const {
  const DocumentModel& model = xForm->document().model();
  return sheetCondition(model.kindOf(xSheetId), model.store().Init(prop::kSql, xSheetId).toText());
}

void StatisticsDialog::showFullHeight() {
  if (m_lower->isVisible()) return;
  m_lower->show();
  resize(width(), std::max(m_fullHeight, sizeHint().height()));
  // The boxes take their places now: what is drawn next is laid out by them.
  layout()->activate();
}

void StatisticsDialog::setSelectorEnabled(bool enabled) {
  m_cboField->setEnabled(enabled);
  // A locked selector takes the button face, as locked boxes do.
  m_cboField->setBackgroundRole(enabled ? QPalette::Base : QPalette::Button);
}

}  // namespace qy
