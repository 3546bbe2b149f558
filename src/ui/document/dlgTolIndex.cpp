#include "ui/document/dlgTolIndex.h"
#include "ui/shell/UiText.h"

#include "document/FieldDefinitions.h"
#include "model/FieldTypes.h"
#include "ui/document/FieldCommands.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qy {

namespace {

QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

constexpr int kExisting = -1;

}  // namespace

// --- dlgTolIndex

dlgTolIndex::dlgTolIndex(FieldCommands& commands, frmMain& form, std::vector<int> fids)
    : QDialog(frameWindow()), m_commands(commands), m_w(form), m_fids(std::move(fids)) {
  setObjectName(QStringLiteral("dlgTolIndex"));
  setWindowTitle(t(u"ｲﾝﾃﾞｯｸｽの設定"));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(t(u"ｲﾝﾃﾞｯｸｽをつけると、ﾌｨｰﾙﾄﾞのｿｰﾄや検索が高速になります。ただし、大量にｲﾝﾃﾞｯｸｽを設定すると、"
                            u"管理のためﾃﾞｰﾀ更新が遅くなります。1,000件以上のﾃﾞｰﾀﾍﾞｰｽに効果的です。"),
                          this);
  text->setWordWrap(true);
  layout->addWidget(text);
  m_chk = new QCheckBox(t(u"選択したﾌｨｰﾙﾄﾞにｲﾝﾃﾞｯｸｽをつける(&I)"), this);
  layout->addWidget(m_chk);
  QDialogButtonBox* buttons = okCancel(this);
  m_cmdList = buttons->addButton(t(u"ｲﾝﾃﾞｯｸｽ一覧(&T)..."), QDialogButtonBox::ActionRole);
  layout->addWidget(buttons);
  connect(m_chk, &QCheckBox::clicked, this, [this] {
    // Once the person chose, the box holds a choice of two.
    m_chk->setTristate(false);
    m_changed = true;
  });
  connect(m_cmdList, &QPushButton::clicked, this, [this] {
    dlgTolIndexTable list(m_w, this);
    execModal(list);
    showState();
  });
  showState();
}

void dlgTolIndex::showState() {
  int indexed = 0;
  for (int fid : m_fids)
    if (!m_commands.xFieldToIndexes(fid, true).empty()) ++indexed;
  const bool some = indexed > 0 && indexed < int(m_fids.size());
  m_chk->setTristate(some);
  m_chk->setCheckState(some ? Qt::PartiallyChecked : indexed > 0 ? Qt::Checked : Qt::Unchecked);
  m_changed = false;
}

void dlgTolIndex::accept() {
  if (!m_changed) {
    QDialog::accept();
    return;
  }
  const FieldTable& t = m_w.document().model().fields();
  const bool on = m_chk->checkState() == Qt::Checked;
  QStringList create, drop;
  for (int fid : m_fids) {
    const std::vector<IndexDef> single = m_commands.xFieldToIndexes(fid, true);
    if (on && single.empty()) create << t.dataNames(fid);
    if (!on)
      for (const IndexDef& index : single)
        if (!drop.contains(index.name)) drop << index.name;
  }
  if (!m_commands.xIndexesChange(create, drop)) return;
  QDialog::accept();
}

// --- dlgTolIndexTable

dlgTolIndexTable::dlgTolIndexTable(frmMain& form, QWidget* parent) : QDialog(parent ? parent : frameWindow()), m_w(form) {
  setObjectName(QStringLiteral("dlgTolIndexTable"));
  setWindowTitle(t(u"ｲﾝﾃﾞｯｸｽ一覧"));
  auto* grid = new QGridLayout(this);
  m_lstIndex = new QListWidget(this);
  m_lstIndex->setObjectName(QStringLiteral("lstIndex"));
  m_txtDetail = new QPlainTextEdit(this);
  m_txtDetail->setReadOnly(true);
  // A tab stop at 40 dialog units: about 60 pixels of the dialog's font.
  m_txtDetail->setTabStopDistance(fontMetrics().averageCharWidth() * 40 / 4);
  m_cmbField = new QComboBox(this);
  m_cmdAdd = new QPushButton(t(u"追加(&A)"), this);
  m_cmdDelete = new QPushButton(t(u"削除(&D)"), this);
  m_cmdUpdate = new QPushButton(t(u"更新(&R)"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  m_cmdCancel = new QPushButton(t(u"ｷｬﾝｾﾙ"), this);
  m_cmdCancel->setEnabled(false);
  auto* fieldLabel = new QLabel(t(u"追加するｲﾝﾃﾞｯｸｽ(&F):"), this);
  fieldLabel->setBuddy(m_cmbField);
  grid->addWidget(m_lstIndex, 0, 0, 3, 1);
  grid->addWidget(m_txtDetail, 0, 1, 1, 2);
  grid->addWidget(m_cmdDelete, 1, 1);
  grid->addWidget(m_cmdUpdate, 1, 2);
  grid->addWidget(fieldLabel, 3, 0);
  grid->addWidget(m_cmbField, 4, 0);
  grid->addWidget(m_cmdAdd, 4, 1);
  grid->addWidget(ok, 5, 1);
  grid->addWidget(m_cmdCancel, 5, 2);

  const FieldTable& f = m_w.document().model().fields();
  for (int fid : f.chain()) {
    const int form = f.xField(fieldcol::kDisplayForm, fid).toInt();
    if (form == displayform::kOle || form == displayform::kAlbum || form == displayform::kPicture) continue;
    m_cmbField->addItem(f.xField(fieldcol::kTitle, fid).toText(), fid);
  }
  connect(m_lstIndex, &QListWidget::currentRowChanged, this, [this] { showDetail(); });
  connect(m_cmdAdd, &QPushButton::clicked, this, [this] {
    if (m_cmbField->currentIndex() < 0) return;
    auto* item = new QListWidgetItem(m_cmbField->currentText(), m_lstIndex);
    item->setData(Qt::UserRole, m_cmbField->currentData());
    m_lstIndex->setCurrentItem(item);
    m_cmdCancel->setEnabled(true);
  });
  connect(m_cmdDelete, &QPushButton::clicked, this, [this] {
    QListWidgetItem* item = m_lstIndex->currentItem();
    if (!item) return;
    if (item->data(Qt::UserRole).toInt() == kExisting) m_toDelete << item->text();
    delete item;
    m_cmdCancel->setEnabled(true);
  });
  connect(m_cmdUpdate, &QPushButton::clicked, this, [this] { applyChanges(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  refill();
}

void dlgTolIndexTable::refill() {
  m_lstIndex->clear();
  try {
    for (const IndexDef& index : m_w.document().database()->tableDef(m_w.document().mainTable()).indexes) {
      auto* item = new QListWidgetItem(index.name, m_lstIndex);
      item->setData(Qt::UserRole, kExisting);
    }
  } catch (const EngineError& e) {
    ShowEngineError(e);
  }
  if (m_lstIndex->count() > 0) m_lstIndex->setCurrentRow(0);
  showDetail();
}

void dlgTolIndexTable::showDetail() {
  const QListWidgetItem* item = m_lstIndex->currentItem();
  if (!item) {
    m_txtDetail->clear();
    return;
  }
  if (item->data(Qt::UserRole).toInt() != kExisting) {
    m_txtDetail->setPlainText(t(u"新規ｲﾝﾃﾞｯｸｽです。まだ追加されていません。") + QStringLiteral("\n\n") +
                              t(u"[更新]をｸﾘｯｸすると最新の情報を確認できます。"));
    return;
  }
  try {
    for (const IndexDef& index : m_w.document().database()->tableDef(m_w.document().mainTable()).indexes) {
      if (index.name != item->text()) continue;
      m_txtDetail->setPlainText(QStringList{t(u"名前 : \t") + index.name, QStringLiteral("Primary : \t") + boolText(index.primary),
                                            t(u"重複不可 : \t") + boolText(index.unique),
                                            t(u"外部ｷｰ : \t") + boolText(index.foreign), QString(),
                                            t(u"ﾌｨｰﾙﾄﾞ : \t") + index.fields.join(u' ')}
                                    .join(u'\n'));
    }
  } catch (const EngineError& e) {
    ShowEngineError(e);
  }
}

void dlgTolIndexTable::applyChanges() {
  const FieldTable& f = m_w.document().model().fields();
  QStringList create;
  for (int i = 0; i < m_lstIndex->count(); ++i) {
    const int fid = m_lstIndex->item(i)->data(Qt::UserRole).toInt();
    if (fid != kExisting) create << f.dataNames(fid);
  }
  if (!m_w.fieldCommands().xIndexesChange(create, m_toDelete)) return;
  m_toDelete.clear();
  refill();
  m_cmdCancel->setEnabled(false);
}

void dlgTolIndexTable::accept() {
  applyChanges();
  QDialog::accept();
}

}  // namespace qy
