#include "ui/document/frmFloatList.h"

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/Recordset.h"
#include "model/QueryConditions.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

namespace qy {

namespace {

// Rows the list shows before it scrolls.
constexpr int kVisibleRows = 8;

}  // namespace

FloatTarget FloatTarget::of(QLineEdit* box) {
  FloatTarget t;
  t.widget = box;
  t.selectedText = [box] { return box->selectedText(); };
  t.wholeText = [box] { return box->text(); };
  t.selectAll = [box] { box->selectAll(); };
  t.replaceSelection = [box](const QString& v) { box->insert(v); };
  return t;
}

frmFloatList::frmFloatList(QWidget* parent) : QDialog(parent ? parent : frameWindow(), Qt::Popup) {
  setObjectName(QStringLiteral("frmFloatList"));
  auto* layout = new QVBoxLayout(this);
  // The list fills the window but for a narrow margin all round.
  const int margin = twipsToPixels(45, this);
  layout->setContentsMargins(margin, margin, margin, margin);
  m_lst = new QListWidget(this);
  m_lst->setObjectName(QStringLiteral("lstFloat"));
  m_lst->setUniformItemSizes(true);
  layout->addWidget(m_lst);
  m_lst->installEventFilter(this);
  connect(m_lst, &QListWidget::itemClicked, this, [this] { SelectItem(); });
}

bool frmFloatList::fill(bool lineBreaks, const QString& preselect) {
  m_lst->clear();
  if (!DB || MyFields.isEmpty()) return false;
  try {
    auto rs = DB->openRecordset(choiceListSql(MyTable, MyFields, lineBreaks), Database::kSnapshot);
    for (; !rs->isEOF(); rs->moveNext()) {
      const Value v = rs->value(QStringLiteral("選択肢"));
      if (!v.isNull()) m_lst->addItem(v.toText());
    }
  } catch (const EngineError& e) {
    qy::ShowEngineError(e);
    return false;
  }
  if (m_lst->count() == 0) return false;
  const QList<QListWidgetItem*> same = m_lst->findItems(preselect, Qt::MatchExactly);
  m_lst->setCurrentItem(same.isEmpty() ? m_lst->item(0) : same.first());
  if (same.isEmpty()) m_lst->clearSelection();
  return true;
}

void frmFloatList::place() {
  QWidget* target = Focus.widget;
  if (!target) return;
  const QRect r(target->mapToGlobal(QPoint(0, 0)), target->size());
  const int margin = twipsToPixels(45, this);
  const int rowHeight = qMax(m_lst->sizeHintForRow(0), fontMetrics().height());
  const int height = rowHeight * qMin(kVisibleRows, qMax(1, m_lst->count())) + 2 * m_lst->frameWidth() + 2 * margin;
  const QScreen* screen = target->screen();
  const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
  // Below the box, or above it when it would run off the screen.
  const int top = r.bottom() + 1 + height > avail.bottom() ? r.top() - height : r.bottom() + 1;
  setGeometry(r.left(), top, r.width(), height);
}

bool frmFloatList::ShowList() {
  m_modal = false;
  if (!fill(true, Focus.selectedText ? Focus.selectedText() : QString())) return false;
  place();
  // Focused as a pop-up opens, so that the box keeps its selection.
  m_lst->setFocus();
  show();
  return true;
}

bool frmFloatList::ShowListModal() {
  m_modal = true;
  if (!fill(false, Focus.wholeText ? Focus.wholeText() : QString())) return false;
  place();
  m_lst->setFocus();
  return execModal(*this) == QDialog::Accepted;
}

void frmFloatList::ShowListToggle() {
  if (isVisible())
    reject();
  else
    ShowList();
}

void frmFloatList::SelectItem() {
  QListWidgetItem* item = m_lst->currentItem();
  if (!item) return;
  const QString value = item->text();
  if (m_modal && Focus.selectAll) Focus.selectAll();
  if (Focus.replaceSelection) Focus.replaceSelection(value);
  accept();
}

void frmFloatList::done(int result) {
  QDialog::done(result);
  if (Focus.widget) Focus.widget->setFocus();
}

bool frmFloatList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_lst && event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        SelectItem();
        return true;
      case Qt::Key_Escape:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        reject();
        return true;
      default:
        break;
    }
  }
  // The focus gone elsewhere (not into a pop-up of its own) closes it.
  if (watched == m_lst && event->type() == QEvent::FocusOut && isVisible() &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && !isAncestorOf(QApplication::focusWidget()))
    reject();
  return QDialog::eventFilter(watched, event);
}

}  // namespace qy
