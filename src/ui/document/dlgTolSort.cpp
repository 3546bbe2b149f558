#include "ui/document/dlgTolSort.h"
#include "ui/shell/UiText.h"

#include "model/FieldTable.h"
#include "ui/controls/TabStopDelegate.h"
#include "ui/document/frmMain.h"
#include "ui/shell/Modal.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qy {

namespace {

constexpr int kFieldRole = Qt::UserRole;           // the card field's id
constexpr int kDescendingRole = Qt::UserRole + 1;  // an entry's order

}  // namespace

dlgTolSort::dlgTolSort(frmMain& form) : QDialog(frameWindow()), xForm(&form) {
  setObjectName(QStringLiteral("dlgTolSort"));
  setWindowTitle(t(u"並べ替え"));
  auto* grid = new QGridLayout(this);
  m_lstField = new QListWidget(this);
  m_lstField->setObjectName(QStringLiteral("lstField"));
  m_lstSort = new QListWidget(this);
  m_lstSort->setObjectName(QStringLiteral("lstSort"));
  m_lstSort->setItemDelegate(new TabStopDelegate(80, m_lstSort));
  auto* fieldLabel = new QLabel(t(u"ﾌｨｰﾙﾄﾞのﾘｽﾄ(&F)："), this);
  fieldLabel->setBuddy(m_lstField);
  auto* sortLabel = new QLabel(t(u"並べ替えるﾌｨｰﾙﾄﾞ(&S)："), this);
  sortLabel->setBuddy(m_lstSort);
  m_cmdAdd = new QPushButton(t(u"追加(&M) >>"), this);
  m_cmdRemove = new QPushButton(t(u"<< 戻す(&B)"), this);
  m_cmdClear = new QPushButton(t(u"すべて削除(&D)"), this);
  m_optAsc = new QRadioButton(t(u"昇順(&A)"), this);
  m_optDesc = new QRadioButton(t(u"降順(&D)"), this);
  m_optAsc->setChecked(true);
  auto* middle = new QVBoxLayout;
  middle->addWidget(m_cmdAdd);
  middle->addWidget(m_cmdRemove);
  middle->addWidget(m_cmdClear);
  middle->addStretch();
  middle->addWidget(m_optAsc);
  middle->addWidget(m_optDesc);
  grid->addWidget(fieldLabel, 0, 0);
  grid->addWidget(sortLabel, 0, 2);
  grid->addWidget(m_lstField, 1, 0);
  grid->addLayout(middle, 1, 1);
  grid->addWidget(m_lstSort, 1, 2);
  grid->addWidget(okCancel(this), 2, 0, 1, 3);

  connect(m_lstField, &QListWidget::itemSelectionChanged, this, [this] {
    if (!m_lstField->selectedItems().isEmpty()) m_lstSort->clearSelection();
    updateButtons();
  });
  connect(m_lstSort, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> chosen = m_lstSort->selectedItems();
    if (!chosen.isEmpty()) {
      m_lstField->clearSelection();
      // The order buttons show the entry's order.
      (chosen.first()->data(kDescendingRole).toBool() ? m_optDesc : m_optAsc)->setChecked(true);
    }
    updateButtons();
  });
  connect(m_lstField, &QListWidget::itemDoubleClicked, this, [this] { addChosenField(); });
  connect(m_lstSort, &QListWidget::itemDoubleClicked, this, [this] { removeChosenEntry(); });
  connect(m_cmdAdd, &QPushButton::clicked, this, [this] { addChosenField(); });
  connect(m_cmdRemove, &QPushButton::clicked, this, [this] { removeChosenEntry(); });
  connect(m_cmdClear, &QPushButton::clicked, this, [this] {
    m_lstSort->clear();
    updateButtons();
  });
  connect(m_optAsc, &QRadioButton::clicked, this, [this] { orderChosen(); });
  connect(m_optDesc, &QRadioButton::clicked, this, [this] { orderChosen(); });
  updateButtons();
}

void dlgTolSort::load(int sheetId) {
  const DocumentModel& model = xForm->document().model();
  const FieldTable& fields = model.fields();
  m_lstField->clear();
  m_lstSort->clear();
  for (int fid : fields.chain()) {
    if (!isSortableType(fields.xField(fieldcol::kDataType, fid).toInt())) continue;
    auto* item = new QListWidgetItem(fields.xField(fieldcol::kTitle, fid).toText(), m_lstField);
    item->setData(kFieldRole, fid);
  }
  Value from;
  if (xfEditOnly)
    from = xSortFDs;
  else if (sheetId > 0 && model.store().Init(prop::kSortInForce, sheetId).toBool())
    from = model.store().Init(prop::kSortFields, sheetId);
  // Each row names a data field; it is shown by the card field that shows
  // it, and left out when no card field does any more.
  for (const SortEntry& e : sortEntriesOf(from))
    if (const int fid = fields.xFieldToID(e.field, 2); fid > 0) addEntry(fid, e.descending);
  m_optAsc->setChecked(true);
  updateButtons();
}

std::vector<SortEntry> dlgTolSort::entries() const {
  const FieldTable& fields = xForm->document().model().fields();
  std::vector<SortEntry> out;
  for (int i = 0; i < m_lstSort->count(); ++i) {
    const QListWidgetItem* item = m_lstSort->item(i);
    const QString field = fields.dataNames(item->data(kFieldRole).toInt()).value(0);
    if (!field.isEmpty()) out.push_back({field, item->data(kDescendingRole).toBool()});
  }
  return out;
}

void dlgTolSort::addEntry(int fid, bool descending) {
  auto* item = new QListWidgetItem(m_lstSort);
  item->setData(kFieldRole, fid);
  item->setData(kDescendingRole, descending);
  showEntry(item);
}

void dlgTolSort::showEntry(QListWidgetItem* item) const {
  const int fid = item->data(kFieldRole).toInt();
  item->setText(xForm->document().model().fields().xField(fieldcol::kTitle, fid).toText() + u'\t' +
                (item->data(kDescendingRole).toBool() ? t(u"降順") : t(u"昇順")));
}

void dlgTolSort::addChosenField() {
  const QList<QListWidgetItem*> chosen = m_lstField->selectedItems();
  if (chosen.isEmpty()) return;
  // The same field may come more than once; the order is the one chosen now.
  addEntry(chosen.first()->data(kFieldRole).toInt(), m_optDesc->isChecked());
  updateButtons();
}

void dlgTolSort::removeChosenEntry() {
  const QList<QListWidgetItem*> chosen = m_lstSort->selectedItems();
  if (chosen.isEmpty()) return;
  delete chosen.first();
  updateButtons();
}

void dlgTolSort::orderChosen() {
  const QList<QListWidgetItem*> chosen = m_lstSort->selectedItems();
  if (chosen.isEmpty()) return;
  chosen.first()->setData(kDescendingRole, m_optDesc->isChecked());
  showEntry(chosen.first());
}

void dlgTolSort::updateButtons() {
  m_cmdAdd->setEnabled(!m_lstField->selectedItems().isEmpty());
  m_cmdRemove->setEnabled(m_lstSort->count() > 0);
}

void dlgTolSort::accept() {
  const std::vector<SortEntry> chosen = entries();
  xSortSQL = sortText(chosen);
  xSortFDs = sortFieldsValue(chosen);
  xCmd = 1;
  QDialog::accept();
}

void dlgTolSort::reject() {
  xCmd = 2;
  QDialog::reject();
}

}  // namespace qy
