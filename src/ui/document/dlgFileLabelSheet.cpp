/*
 * Lists the label presets with their paper and label sizes, draws the current one's sheet in a
 * sample widget and reports the choice through xCmd and chosen(). chosen() is the one source every
 * other method reads: showChosen, the sample transform and the painting all follow the list's
 * current, selected row. applyLabelSheet writes a preset into a card sheet's properties inside one
 * history step and redraws the card pane when that sheet is shown; chooseLabelSheet runs the
 * dialog and then applies its choice.
 */
#include "ui/document/dlgFileLabelSheet.h"

#include "model/DocumentModel.h"
#include "ui/document/CardPane.h"
#include "ui/document/EditHistory.h"
#include "ui/document/frmMain.h"
#include "ui/shell/Modal.h"
#include "ui/shell/UiText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qy {

namespace {

// Millimetres as the list shows them: at most two decimals, no trailing zeros.
QString mm(double v) {
  // Examples: 12.50 gives "12.5", 10.00 gives "10", 0 gives "0"; the zero loop stops at the dot,
  // so 100 keeps its zeros.
  QString s = QString::number(v, 'f', 2);
  while (s.endsWith(u'0')) s.chop(1);
  if (s.endsWith(u'.')) s.chop(1);
  return s;
}

QString sizeText(double width, double height) { return mm(width) + t(u" × ") + mm(height) + QStringLiteral(" mm"); }

constexpr int kSampleWidth = 240, kSampleHeight = 320, kSampleMargin = 12;

}  // namespace

dlgFileLabelSheet::dlgFileLabelSheet(const std::vector<LabelPreset>& presets, const PropertyStore& store, int sheetId,
                                     QWidget* parent)
    : QDialog(parent ? parent : frameWindow()), m_presets(presets) {
  setObjectName(QStringLiteral("dlgFileLabelSheet"));
  setWindowTitle(t(u"ﾗﾍﾞﾙ用紙"));
  auto* top = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  top->addLayout(row);

  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("lstSheets"));
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setAllColumnsShowFocus(true);
  m_list->setHeaderLabels({t(u"ﾗﾍﾞﾙ用紙"), t(u"用紙"), t(u"ﾗﾍﾞﾙｻｲｽﾞ"), t(u"列 × 行")});
  m_list->setAccessibleName(t(u"ﾗﾍﾞﾙ用紙"));
  QList<QTreeWidgetItem*> items;
  int current = -1;
  for (size_t i = 0; i < presets.size(); ++i) {
    const LabelPreset& p = presets[i];
    auto* item = new QTreeWidgetItem(QStringList{p.name, p.paper, sizeText(p.width, p.height),
                                                 QStringLiteral("%1 × %2").arg(p.columns).arg(p.rows)});
    // Each row keeps its index into m_presets, which is how chosen() maps a row back to a preset.
    item->setData(0, Qt::UserRole, int(i));
    items << item;
    // The first preset that matches the sheet's stored layout becomes current; with none, no row
    // is current and OK starts disabled.
    if (current < 0 && cardSheetHasPreset(store, sheetId, p)) current = int(i);
  }
  m_list->addTopLevelItems(items);
  for (int c = 0; c < m_list->columnCount(); ++c) m_list->resizeColumnToContents(c);
  m_list->setMinimumWidth(m_list->header()->length() + 24);
  m_list->setMinimumHeight(kSampleHeight);
  row->addWidget(m_list, 1);

  auto* right = new QVBoxLayout;
  m_sample = new QWidget(this);
  m_sample->setObjectName(QStringLiteral("picSample"));
  m_sample->setFixedSize(kSampleWidth, kSampleHeight);
  m_sample->installEventFilter(this);
  right->addWidget(m_sample);
  m_paper = new QLabel(this);
  m_paper->setObjectName(QStringLiteral("lblPaper"));
  m_paper->setWordWrap(true);
  m_paper->setFixedWidth(kSampleWidth);
  right->addWidget(m_paper);
  right->addStretch();
  row->addLayout(right);

  QDialogButtonBox* buttons = okCancel(this);
  top->addWidget(buttons);
  // The OK button is found by its role so that showChosen can enable it only while a preset is
  // chosen.
  for (QAbstractButton* b : buttons->buttons())
    if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) m_ok = static_cast<QPushButton*>(b);

  connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { showChosen(); });
  connect(m_list, &QTreeWidget::itemActivated, this, [this] {
    if (chosen()) accept();
  });
  if (current >= 0) m_list->setCurrentItem(m_list->topLevelItem(current));
  // Called even with no current row, so the OK button and paper text start in step with the list.
  showChosen();
}

const LabelPreset* dlgFileLabelSheet::chosen() const {
  const QTreeWidgetItem* item = m_list->currentItem();
  // A current row that is not selected counts as no choice.
  if (!item || !item->isSelected()) return nullptr;
  const int i = item->data(0, Qt::UserRole).toInt();
  return i >= 0 && size_t(i) < m_presets.size() ? &m_presets[size_t(i)] : nullptr;
}

bool dlgFileLabelSheet::choose(const QString& name) {
  const LabelPreset* p = findLabelPreset(m_presets, name);
  if (!p) return false;
  // The row number equals the preset's index because rows are added in preset order and the list
  // is never sorted.
  QTreeWidgetItem* item = m_list->topLevelItem(int(p - m_presets.data()));
  m_list->setCurrentItem(item);
  m_list->scrollToItem(item);
  return true;
}

void dlgFileLabelSheet::showChosen() {
  const LabelPreset* p = chosen();
  m_ok->setEnabled(p != nullptr);
  m_paper->setText(p ? p->paper + u' ' + u'(' + sizeText(p->paperSize.width(), p->paperSize.height()) + u')' +
                           t(u"  ") + QString::number(p->perPage()) + t(u"面")
                     : QString());
  m_sample->update();
}

QTransform dlgFileLabelSheet::toSample() const {
  const LabelPreset* p = chosen();
  if (!p) return QTransform();
  const double roomW = m_sample->width() - 2 * kSampleMargin, roomH = m_sample->height() - 2 * kSampleMargin;
  // Uniform scale to fit the paper inside the margin, then centred. Example: paper 210 × 297 mm in
  // 216 × 296 px of room gives scale min(1.029, 0.997) = 0.997, offsets about 15.4 and 12 px.
  const double scale = std::min(roomW / p->paperSize.width(), roomH / p->paperSize.height());
  return QTransform(scale, 0, 0, scale, (m_sample->width() - p->paperSize.width() * scale) / 2,
                    (m_sample->height() - p->paperSize.height() * scale) / 2);
}

QRectF dlgFileLabelSheet::sampleLabel(int label) const {
  const LabelPreset* p = chosen();
  if (!p || label < 1 || label > p->perPage()) return QRectF();
  // Labels run across each row. Example: with 2 columns, label 5 gives row 2, column 0.
  const int r = (label - 1) / p->columns, c = (label - 1) % p->columns;
  return toSample().mapRect(QRectF(p->left + c * p->pitchX, p->top + r * p->pitchY, p->width, p->height));
}

bool dlgFileLabelSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_sample && event->type() == QEvent::Paint) {
    paintSample();
    // Returning true keeps the sample widget from painting over this drawing.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void dlgFileLabelSheet::paintSample() {
  QPainter painter(m_sample);
  painter.fillRect(m_sample->rect(), Qt::gray);
  const LabelPreset* p = chosen();
  if (!p) return;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(toSample().mapRect(QRectF(QPointF(), p->paperSize)), Qt::white);
  // The labels in millimetres of the paper, rounded as they are cut.
  const double scale = toSample().m11();
  QColor tint = palette().color(QPalette::Highlight);
  painter.setPen(QPen(tint, 1));
  // The pen took its colour before the alpha change, so outlines stay opaque while fills are
  // faint.
  tint.setAlpha(48);
  painter.setBrush(tint);
  for (int label = 1; label <= p->perPage(); ++label)
    painter.drawRoundedRect(sampleLabel(label), p->radius * scale, p->radius * scale);
}

void dlgFileLabelSheet::done(int result) {
  // 1 needs both OK and a chosen preset, which lets callers dereference chosen() when xCmd is 1.
  xCmd = result == QDialog::Accepted && chosen() ? 1 : 2;
  QDialog::done(result);
}

// ---------------------------------------------------------------------------

bool applyLabelSheet(frmMain& window, int sheetId, const LabelPreset& preset) {
  DocumentModel& model = window.document().model();
  if (model.kindOf(sheetId) != sheetkind::kCard) return false;
  EditHistory::Step step(window.history(), false);
  // step.done() and the dirty mark are reached only when the preset was applied; on false the
  // function returns first.
  if (!applyLabelPreset(model.store(), sheetId, preset)) return false;
  step.done();
  model.setDirty();
  // The card takes its new size in the pane.
  if (window.shownCardSheet() == sheetId) {
    // The pane is redrawn around the relayout only when this card sheet is the one on show.
    window.cardPane()->CardDraw(6);
    window.layoutCardArea();
    window.cardPane()->CardDraw(1);
  }
  return true;
}

bool chooseLabelSheet(frmMain& window, int sheetId, QWidget* parent) {
  if (window.document().model().kindOf(sheetId) != sheetkind::kCard) return false;
  dlgFileLabelSheet dialog(programLabelPresets(), window.store(), sheetId, parent);
  // Over the window: its edit is stored first, as for its other dialogs.
  const int result = parent ? execModal(dialog) : window.FormShow(dialog, 1);
  // Since xCmd is 1 only with a preset chosen, chosen() below is never null.
  if (result != QDialog::Accepted || dialog.xCmd != 1) return false;
  return applyLabelSheet(window, sheetId, *dialog.chosen());
}

}  // namespace qy
