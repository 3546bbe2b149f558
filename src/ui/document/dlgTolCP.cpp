#include "ui/document/dlgTolCP.h"
#include "ui/shell/UiText.h"

#include "ui/document/LanguageList.h"
#include "ui/shell/Modal.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace qy {

dlgTolCP::dlgTolCP(QWidget* parent) : QDialog(parent ? parent : frameWindow()) {
  setObjectName(QStringLiteral("dlgTolCP"));
  setWindowTitle(t(u"言語の選択"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(t(u"選択したﾌｨｰﾙﾄﾞの設定(&M):"), this);
  m_lst = new QListWidget(this);
  m_lst->setObjectName(QStringLiteral("lstCP"));
  label->setBuddy(m_lst);
  fillLanguageList(*m_lst);
  auto* note = new QLabel(t(u"選択した言語のﾌｫﾝﾄが使用されます。ﾌｫﾝﾄがｾｯﾄｱｯﾌﾟされている必要があります。"
                            u"Unicode ﾃｷｽﾄ型のﾌｨｰﾙﾄﾞ以外では反映されません。"),
                          this);
  note->setWordWrap(true);
  layout->addWidget(label);
  layout->addWidget(m_lst);
  layout->addWidget(note);
  layout->addWidget(okCancel(this));
  // The wide-character text box takes every code page here: the list is
  // always enabled.
}

void dlgTolCP::setCodePage(std::optional<int> codePage) {
  m_lst->setCurrentRow(-1);
  m_lst->clearSelection();
  if (!codePage) return;
  for (int row = 0; row < m_lst->count(); ++row)
    if (m_lst->item(row)->data(Qt::UserRole).toInt() == *codePage) m_lst->setCurrentRow(row);
}

std::optional<int> dlgTolCP::codePage() const {
  const QListWidgetItem* item = m_lst->currentItem();
  if (!item || !item->isSelected()) return std::nullopt;
  return item->data(Qt::UserRole).toInt();
}

}  // namespace qy
