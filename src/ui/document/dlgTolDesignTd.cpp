#include "ui/document/dlgTolDesignTd.h"

#include "model/FieldTable.h"
#include "model/FieldTypes.h"
#include "model/Settings.h"
#include "ui/controls/TabStopDelegate.h"
#include "ui/document/dlgFormFdDesign.h"
#include "ui/document/dlgInsFd.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/UiText.h"

#include <QGridLayout>
#include <QListWidget>
#include <QVBoxLayout>

namespace qy {

namespace {
constexpr int kFieldRole = Qt::UserRole;  // the card field's id; 0 on the end line
}

dlgTolDesignTd::dlgTolDesignTd(frmMain& window) : QDialog(frameWindow()), m_w(window) {
  setObjectName(QStringLiteral("dlgTolDesignTd"));
  setWindowTitle(t(u"ﾃｰﾌﾞﾙのﾃﾞｻﾞｲﾝ"));
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("lstField"));
  m_list->setItemDelegate(new TabStopDelegate(112, m_list));
  m_cmdInsert = new QPushButton(t(u"挿入(&I)..."), this);
  m_cmdDelete = new QPushButton(t(u"削除(&D)"), this);
  m_cmdProperties = new QPushButton(t(u"ﾌﾟﾛﾊﾟﾃｨ(&R)"), this);
  m_cmdDeleteAll = new QPushButton(t(u"すべて削除(&A)"), this);
  auto* done = new QPushButton(t(u"完了"), this);
  done->setDefault(true);
  auto* cancel = new QPushButton(cancelCaption(), this);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {done, cancel, m_cmdInsert, m_cmdDelete, m_cmdProperties, m_cmdDeleteAll}) buttons->addWidget(b);
  buttons->insertSpacing(2, 12);
  buttons->addStretch();
  auto* grid = new QGridLayout(this);
  grid->addWidget(m_list, 0, 0);
  grid->addLayout(buttons, 0, 1);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_cmdInsert, &QPushButton::clicked, this, &dlgTolDesignTd::insertField);
  connect(m_cmdDelete, &QPushButton::clicked, this, &dlgTolDesignTd::deleteField);
  connect(m_cmdProperties, &QPushButton::clicked, this, &dlgTolDesignTd::showProperties);
  connect(m_cmdDeleteAll, &QPushButton::clicked, this, &dlgTolDesignTd::deleteAll);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    m_list->setCurrentItem(item);
    showProperties();
  });
  fill();
  resize(twipsToPixels(6600, this), twipsToPixels(4800, this));
}

QString dlgTolDesignTd::lineOf(int fid) const {
  const FieldTable& t = m_w.document().model().fields();
  const int code = t.xField(fieldcol::kDisplayForm, fid).toInt() * 1000 + t.xField(fieldcol::kDataType, fid).toInt();
  return typeCodeName(code) + u'\t' + t.xField(fieldcol::kTitle, fid).toText();
}

void dlgTolDesignTd::fill() {
  m_list->clear();
  for (int fid : m_w.document().model().fields().chain()) {
    auto* item = new QListWidgetItem(lineOf(fid), m_list);
    item->setData(kFieldRole, fid);
  }
  (new QListWidgetItem(QString(), m_list))->setData(kFieldRole, 0);
  m_list->setCurrentRow(m_list->count() - 1);
}

int dlgTolDesignTd::selectedField() const {
  const QListWidgetItem* item = m_list->currentItem();
  return item ? item->data(kFieldRole).toInt() : 0;
}

void dlgTolDesignTd::insertField() {
  dlgInsFd dialog(m_w.document().model(), m_w.store().Init(setting::kDefaultFieldLen, kDocumentId).toInt(), this);
  dialog.setWindowTitle(t(u"ﾌｨｰﾙﾄﾞの挿入"));
  dialog.loadForInsert(FieldPropertyVector{});
  if (ShowCentered(dialog, 1) != QDialog::Accepted) return;
  const int row = qMax(0, m_list->currentRow());
  const int before = selectedField();
  const int fid = m_w.xFieldNew(dialog.vector(), dialog.displayForm(),
                                before ? 0 : m_w.document().model().xInfo(3).toInt(), before);
  if (fid <= 0) return;
  auto* item = new QListWidgetItem(lineOf(fid));
  item->setData(kFieldRole, fid);
  m_list->insertItem(row, item);
  m_list->setCurrentRow(row);
}

void dlgTolDesignTd::deleteField() {
  const int row = m_list->currentRow();
  const int fid = selectedField();
  if (fid <= 0 || !m_w.xFieldDel({fid}, 3, true)) return;
  delete m_list->takeItem(row);
  m_list->setCurrentRow(row);
}

void dlgTolDesignTd::showProperties() {
  const int fid = selectedField();
  if (fid <= 0) return;
  dlgFormFdDesign dialog(m_w, fid);
  ShowCentered(dialog, 1);
  if (QListWidgetItem* item = m_list->currentItem()) item->setText(lineOf(fid));
}

void dlgTolDesignTd::deleteAll() {
  if (qy::ShowMessage(35, Value(t(u"ﾌｨｰﾙﾄﾞ"))) != kAnswerOk) return;
  std::vector<int> fields = m_w.document().model().fields().chain();
  if (fields.empty()) return;
  const int last = fields.back();
  fields.pop_back();
  if (fields.empty() || m_w.xFieldDel(fields, 3, true)) {
    // A table keeps one field at least: the data of the last card field
    // stay in the table when they are all it has left, out of sight.
    const int left = int(m_w.document().mainTableFieldNames().size());
    const bool onlyData = int(m_w.document().model().fields().dataNames(last).size()) >= left;
    m_w.xFieldDel({last}, onlyData ? 1 : 3, true);
  }
  fill();
}

}  // namespace qy
