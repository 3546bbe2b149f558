#include "ui/document/dlgSubTdSel.h"

#include "model/MessageCatalogue.h"
#include "ui/shell/Modal.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qy {

dlgSubTdSel::dlgSubTdSel(QWidget* parent) : QDialog(parent ? parent : frameWindow()) {
  setWindowTitle(QString::fromUtf16(u"ﾃｰﾌﾞﾙの選択"));
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(QString::fromUtf16(u"開くﾃﾞｰﾀを選択してください。"), this));
  m_list = new QListWidget(this);
  l->addWidget(m_list);
  auto* box = new QDialogButtonBox(this);
  box->addButton(okCaption(), QDialogButtonBox::AcceptRole)->setDefault(true);
  box->addButton(cancelCaption(), QDialogButtonBox::RejectRole);
  l->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  resize(twipsToPixels(4800, this), twipsToPixels(4000, this));
}

void dlgSubTdSel::setTables(const QStringList& tables) {
  m_list->clear();
  m_list->addItems(tables);
  if (!tables.isEmpty()) m_list->setCurrentRow(0);
}

QString dlgSubTdSel::chosen() const {
  const QListWidgetItem* item = m_list->currentItem();
  return item ? item->text() : QString();
}

}  // namespace qy
