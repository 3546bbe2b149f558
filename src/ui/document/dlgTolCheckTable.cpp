#include "ui/document/dlgTolCheckTable.h"
#include "ui/shell/UiText.h"

#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "model/FieldTable.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace qy {

namespace {

// A yes/no value as the box shows it: true, or a number other than 0.
bool ticked(const Value& v) {
  switch (v.type()) {
    case VarType::Boolean:
      return v.asBool();
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
      return v.toDouble() != 0;
    default:
      return false;
  }
}

// To the first record; false when the set has none.
bool toFirst(Recordset& rs) {
  try {
    rs.moveFirst();
  } catch (const EngineError& e) {
    if (e.number() != 3021) throw;
    return false;
  }
  return !rs.isEOF();
}

}  // namespace

dlgTolCheckTable::dlgTolCheckTable(frmMain& w, int activeFid, qint64 position, std::shared_ptr<Recordset> records)
    : QDialog(frameWindow()), m_w(w), m_rs(std::move(records)) {
  setObjectName(QStringLiteral("dlgTolCheckTable"));
  setWindowTitle(t(u"一覧ﾁｪｯｸ"));
  auto* grid = new QGridLayout(this);
  auto* fieldLabel = new QLabel(t(u"ﾁｪｯｸするﾌｨｰﾙﾄﾞ(&F):"), this);
  m_cmbField = new QComboBox(this);
  fieldLabel->setBuddy(m_cmbField);
  auto* listLabel = new QLabel(t(u"一覧(&F):"), this);
  m_lst = new QListWidget(this);
  m_lst->setObjectName(QStringLiteral("lstCheck"));
  listLabel->setBuddy(m_lst);
  m_cmdAll = new QPushButton(t(u"すべてﾁｪｯｸ(&C)"), this);
  m_cmdNone = new QPushButton(t(u"すべて解除(&U)"), this);
  grid->addWidget(fieldLabel, 0, 0, 1, 2);
  grid->addWidget(m_cmbField, 1, 0, 1, 2);
  grid->addWidget(listLabel, 2, 0, 1, 2);
  grid->addWidget(m_lst, 3, 0, 1, 2);
  grid->addWidget(m_cmdAll, 4, 0);
  grid->addWidget(m_cmdNone, 4, 1);
  grid->addWidget(okCancel(this), 5, 0, 1, 2);

  // Every data field of every check-box field, in layout order; a field of
  // several data fields names each with the field's title in brackets.
  const FieldTable& f = m_w.document().model().fields();
  const QStringList activeNames = activeFid > 0 ? f.dataNames(activeFid) : QStringList();
  int chosen = 0;
  for (int fid : f.chain()) {
    if (f.xField(fieldcol::kDisplayForm, fid).toInt() != displayform::kCheck) continue;
    const QString title = f.xField(fieldcol::kTitle, fid).toText();
    const QStringList names = f.dataNames(fid);
    for (const QString& name : names) {
      if (fid == activeFid && name == activeNames.value(0)) chosen = m_cmbField->count();
      m_cmbField->addItem(names.size() == 1 ? title : name + u'(' + title + u')', name);
    }
  }
  m_cmbField->setCurrentIndex(m_cmbField->count() > 0 ? chosen : -1);
  const bool any = m_cmbField->count() > 0;
  m_lst->setEnabled(any);
  m_cmdAll->setEnabled(any);
  m_cmdNone->setEnabled(any);

  fill();
  if (position >= 0 && position < m_lst->count()) m_lst->setCurrentRow(int(position));
  connect(m_cmbField, &QComboBox::currentIndexChanged, this, [this] { fill(); });
  connect(m_lst, &QListWidget::itemChanged, this, &dlgTolCheckTable::itemChanged);
  connect(m_cmdAll, &QPushButton::clicked, this, [this] { storeAll(true); });
  connect(m_cmdNone, &QPushButton::clicked, this, [this] { storeAll(false); });
}

void dlgTolCheckTable::fill() {
  m_filling = true;
  m_lst->setUpdatesEnabled(false);
  const int row = m_lst->currentRow();
  m_lst->clear();
  const QString heading = m_w.store().Init(prop::kHeadingField, kDocumentId).toText();
  const QString field = m_cmbField->currentData().toString();
  try {
    const int headingColumn = heading.isEmpty() ? -1 : m_rs->findField(heading);
    const int checkColumn = field.isEmpty() ? -1 : m_rs->findField(field);
    for (bool more = toFirst(*m_rs); more; m_rs->moveNext(), more = !m_rs->isEOF()) {
      const Value text = headingColumn >= 0 ? m_rs->value(headingColumn) : Value();
      auto* item = new QListWidgetItem(text.isNull() ? QString() : text.toText(), m_lst);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(checkColumn >= 0 && ticked(m_rs->value(checkColumn)) ? Qt::Checked : Qt::Unchecked);
    }
  } catch (const EngineError& e) {
    ShowEngineError(e);
  }
  if (row >= 0 && row < m_lst->count()) m_lst->setCurrentRow(row);
  m_lst->setUpdatesEnabled(true);
  m_filling = false;
}

void dlgTolCheckTable::store(bool on) {
  m_rs->edit();
  try {
    m_rs->setValue(m_cmbField->currentData().toString(), Value::boolean(on));
    m_rs->update();
  } catch (const EngineError&) {
    m_rs->cancelUpdate();
    throw;
  }
}

void dlgTolCheckTable::itemChanged(QListWidgetItem* item) {
  if (m_filling || m_cmbField->currentIndex() < 0) return;
  const int row = m_lst->row(item);
  try {
    if (!toFirst(*m_rs)) return;
    if (row > 0) m_rs->move(row);
    store(item->checkState() == Qt::Checked);
  } catch (const EngineError& e) {
    ShowEngineError(e);
    // The line shows what the record holds.
    fill();
  }
}

void dlgTolCheckTable::storeAll(bool on) {
  if (m_cmbField->currentIndex() < 0) return;
  try {
    for (bool more = toFirst(*m_rs); more; m_rs->moveNext(), more = !m_rs->isEOF()) store(on);
  } catch (const EngineError& e) {
    ShowEngineError(e);
  }
  fill();
}

}  // namespace qy
