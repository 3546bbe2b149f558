#include "ui/document/dlgInsFd.h"
#include "ui/shell/UiText.h"

#include "model/DocumentModel.h"
#include "model/FieldTypeTable.h"
#include "model/FieldTypes.h"
#include "ui/controls/NumericFieldCheck.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qy {

namespace {

// The engine type a row of the list stands for: album fields are long
// binary, as their first data field is.
int engineTypeOf(int code) { return code / 1000 == displayform::kAlbum ? fieldtype::kLongBinary : code % 1000; }

}  // namespace

// --- dlgInsFd

dlgInsFd::dlgInsFd(const DocumentModel& model, int defaultFieldLen, QWidget* parent)
    : QDialog(parent ? parent : frameWindow()), m_model(model), m_defaultLen(defaultFieldLen > 0 ? defaultFieldLen : 20) {
  setObjectName(QStringLiteral("dlgInsFd"));
  auto* grid = new QGridLayout(this);
  m_txtName = new QLineEdit(this);
  m_txtName->setObjectName(QStringLiteral("txt0"));
  auto* name = new QLabel(t(u"ﾌｨｰﾙﾄﾞ名(&N):"), this);
  name->setBuddy(m_txtName);
  m_lstType = new QListWidget(this);
  m_lstType->setObjectName(QStringLiteral("lstType"));
  auto* type = new QLabel(t(u"ﾌｨｰﾙﾄﾞ型(&T):"), this);
  type->setBuddy(m_lstType);
  m_txtLength = new QLineEdit(this);
  m_txtLength->setObjectName(QStringLiteral("txt1"));
  m_txtLength->setProperty("Tag", QStringLiteral("NUMCHK=INT:0:255"));
  auto* length = new QLabel(t(u"長さ(&L):"), this);
  length->setBuddy(m_txtLength);
  m_lblDesc = new QLabel(this);
  m_lblDesc->setObjectName(QStringLiteral("lblDesc"));
  m_lblDesc->setWordWrap(true);
  m_lblDesc->setMinimumHeight(48);
  m_cmdOption = new QPushButton(t(u"ｵﾌﾟｼｮﾝ(&O)..."), this);
  m_cmdOption->setObjectName(QStringLiteral("cmdOption"));
  grid->addWidget(name, 0, 0);
  grid->addWidget(m_txtName, 0, 1, 1, 2);
  grid->addWidget(type, 1, 0);
  grid->addWidget(m_lstType, 1, 1, 1, 2);
  grid->addWidget(length, 2, 0);
  grid->addWidget(m_txtLength, 2, 1);
  grid->addWidget(new QLabel(t(u"ﾊﾞｲﾄ"), this), 2, 2);
  grid->addWidget(m_lblDesc, 3, 0, 1, 3);
  auto* buttons = okCancel(this);
  buttons->addButton(m_cmdOption, QDialogButtonBox::ActionRole);
  grid->addWidget(buttons, 4, 0, 1, 3);
  connect(m_lstType, &QListWidget::currentRowChanged, this, [this] { typeChosen(); });
  connect(m_cmdOption, &QPushButton::clicked, this, [this] { showOptions(); });
}

void dlgInsFd::fill(int rows, int code) {
  m_lstType->blockSignals(true);
  m_lstType->clear();
  const std::vector<FieldTypeRow>& all = fieldTypeRows();
  for (int i = 0; i < rows && i < int(all.size()); ++i) {
    auto* item = new QListWidgetItem(all[size_t(i)].name, m_lstType);
    item->setData(Qt::UserRole, all[size_t(i)].code);
  }
  int row = 0;
  for (int i = 0; i < m_lstType->count(); ++i)
    if (m_lstType->item(i)->data(Qt::UserRole).toInt() == code) row = i;
  m_lstType->blockSignals(false);
  m_lstType->setCurrentRow(row);
  m_lstType->scrollToItem(m_lstType->currentItem());
}

void dlgInsFd::loadForInsert(const FieldPropertyVector& v, int form) {
  m_editing = false;
  m_v = v;
  if (!m_v.type) m_v.type = fieldtype::kText;
  m_form = form;
  m_txtName->setText(m_model.xFieldName(6));
  fill(int(fieldTypeRows().size()), m_form * 1000 + *m_v.type);
  m_txtLength->setText(QString::number(m_defaultLen));
}

void dlgInsFd::loadForEdit(const FieldPropertyVector& v, int form) {
  m_editing = true;
  m_v = v;
  m_atOpen = v;
  m_form = form;
  m_txtName->setText(v.name.value_or(QString()));
  fill(kEditableTypeRows, m_form * 1000 + v.type.value_or(fieldtype::kText));
  if (v.type.value_or(fieldtype::kText) == fieldtype::kText) m_txtLength->setText(QString::number(v.size.value_or(0)));
}

int dlgInsFd::chosenCode() const {
  const QListWidgetItem* item = m_lstType->currentItem();
  return item ? item->data(Qt::UserRole).toInt() : 9010;
}

void dlgInsFd::typeChosen() {
  const int code = chosenCode();
  const FieldTypeRow* row = fieldTypeRow(code);
  if (!row) return;
  m_v.type = engineTypeOf(code);
  m_lblDesc->setText(row->description);
  const bool text = code % 1000 == fieldtype::kText && code / 1000 != displayform::kAlbum;
  m_txtLength->setEnabled(text);
  if (text) {
    if (!m_editing || m_atOpen.type != fieldtype::kText) m_txtLength->setText(QString::number(m_defaultLen));
    else m_txtLength->setText(QString::number(m_atOpen.size.value_or(m_defaultLen)));
  } else {
    m_txtLength->setText(row->length > 0 ? QString::number(row->length) : QString());
  }
  m_cmdOption->setEnabled(code / 1000 != displayform::kAlbum);
}

void dlgInsFd::showOptions() {
  dlgInsFdOpt options(m_v, !m_editing, this);
  if (execModal(options) == QDialog::Accepted) m_v = options.vector();
}

void dlgInsFd::accept() {
  if (!NumericFieldCheck(*this, 0)) return;
  if (m_txtName->text().isEmpty()) {
    ShowMessage(28);
    m_txtName->setFocus();
    return;
  }
  const int code = chosenCode();
  m_v.name = m_txtName->text();
  m_v.type = engineTypeOf(code);
  m_form = code / 1000;
  bool numeric = false;
  const int length = m_txtLength->text().toInt(&numeric);
  if (*m_v.type == fieldtype::kText && m_form != displayform::kAlbum && numeric) m_v.size = length;
  if (m_editing) m_v = onlyChanges(m_v, m_atOpen);
  QDialog::accept();
}

// --- dlgInsFdOpt

dlgInsFdOpt::dlgInsFdOpt(const FieldPropertyVector& v, bool inserting, QWidget* parent)
    : QDialog(parent ? parent : frameWindow()), m_v(v) {
  setObjectName(QStringLiteral("dlgInsFdOpt"));
  setWindowTitle(t(u"ｵﾌﾟｼｮﾝ設定"));
  auto* layout = new QVBoxLayout(this);
  m_pages = new QTabWidget(this);
  layout->addWidget(m_pages);
  layout->addWidget(okCancel(this));

  // The value a new record gets.
  auto* automatic = new QWidget;
  auto* a = new QVBoxLayout(automatic);
  auto* aDesc = new QLabel(t(u"新しいﾚｺｰﾄﾞを追加したときに、自動的に入力される値を設定できます。"));
  aDesc->setWordWrap(true);
  a->addWidget(aDesc);
  auto* current = new QGroupBox(t(u"現在の設定"));
  auto* c = new QVBoxLayout(current);
  m_txtCurrent = new QLineEdit;
  m_txtCurrent->setObjectName(QStringLiteral("txt1"));
  m_txtCurrent->setReadOnly(true);
  c->addWidget(m_txtCurrent);
  a->addWidget(current);
  m_fraNew = new QGroupBox(t(u"新しい設定"));
  auto* n = new QGridLayout(m_fraNew);
  m_optNone = new QRadioButton(t(u"なし(&N)"));
  m_optDate = new QRadioButton(t(u"日付/時刻(&D)"));
  m_cmbDate = new QComboBox;
  m_cmbDate->setObjectName(QStringLiteral("cmbDate"));
  const QDateTime now = QDateTime::currentDateTime();
  m_cmbDate->addItem(now.date().toString(QStringLiteral("yyyy/MM/dd")), QStringLiteral("=Date()"));
  m_cmbDate->addItem(now.toString(QStringLiteral("yyyy/MM/dd H:mm:ss")), QStringLiteral("=Now()"));
  m_cmbDate->addItem(QString::number(now.date().year()), QStringLiteral("=Year(Now)"));
  m_cmbDate->setCurrentIndex(0);
  m_optUnique = new QRadioButton(t(u"ﾚｺｰﾄﾞに固有な番号(&U)"));
  m_fraNumbering = new QGroupBox(t(u"番号の割り当てかた"));
  auto* numbering = new QVBoxLayout(m_fraNumbering);
  m_optSeq = new QRadioButton(t(u"連続した番号(&S)"));
  m_optRandom = new QRadioButton(t(u"ﾗﾝﾀﾞﾑな番号(&R)"));
  m_optSeq->setChecked(true);
  numbering->addWidget(m_optSeq);
  numbering->addWidget(m_optRandom);
  m_optOther = new QRadioButton(t(u"その他の値(&C)"));
  m_txtDefault = new QLineEdit;
  m_txtDefault->setObjectName(QStringLiteral("txt0"));
  n->addWidget(m_optNone, 0, 0);
  n->addWidget(m_optDate, 1, 0);
  n->addWidget(m_cmbDate, 1, 1);
  n->addWidget(m_optUnique, 2, 0);
  n->addWidget(m_fraNumbering, 3, 0, 1, 2);
  n->addWidget(m_optOther, 4, 0);
  n->addWidget(m_txtDefault, 4, 1);
  a->addWidget(m_fraNew);
  m_pages->addTab(automatic, t(u"自動入力"));

  // What may be typed.
  auto* rule = new QWidget;
  auto* r = new QGridLayout(rule);
  auto* rDesc = new QLabel(t(u"入力される値の範囲を制限できます。条件に合わない入力は取り消されます。"));
  rDesc->setWordWrap(true);
  r->addWidget(rDesc, 0, 0, 1, 2);
  m_txtRule = new QLineEdit;
  m_txtRule->setObjectName(QStringLiteral("txt2"));
  r->addWidget(new QLabel(t(u"入力規則(&V):")), 1, 0);
  r->addWidget(m_txtRule, 1, 1);
  m_chkRuleText = new QCheckBox(t(u"ｴﾗｰﾒｯｾｰｼﾞ(&M):"));
  m_txtRuleText = new QLineEdit;
  m_txtRuleText->setObjectName(QStringLiteral("txt3"));
  r->addWidget(m_chkRuleText, 2, 0);
  r->addWidget(m_txtRuleText, 2, 1);
  m_chkRequired = new QCheckBox(t(u"空欄を許可しない(&N)"));
  m_chkZeroLength = new QCheckBox(t(u"長さ 0 の文字列を許可しない(&Z)"));
  m_chkZeroLength->setEnabled(false);
  r->addWidget(m_chkRequired, 3, 0, 1, 2);
  r->addWidget(m_chkZeroLength, 4, 0, 1, 2);
  m_pages->addTab(rule, t(u"入力規則"));

  // What follows other actions.
  auto* linked = new QWidget;
  auto* l = new QVBoxLayout(linked);
  auto* lDesc = new QLabel(t(u"特定のｱｸｼｮﾝを実行したときに、連動して値が変更されるようにします。印刷履歴を自動的にﾁｪｯｸすることができます。"));
  lDesc->setWordWrap(true);
  l->addWidget(lDesc);
  m_chkPrintCheck = new QCheckBox(t(u"印刷時に値を True に変更(&P)"));
  l->addWidget(m_chkPrintCheck);
  l->addStretch();
  m_pages->addTab(linked, t(u"連動"));

  // From the vector.
  const bool counter = v.attributes.value_or(0) & fieldattr::kCounter;
  const QString def = v.defaultValue.value_or(QString());
  if (counter)
    m_optUnique->setChecked(true);
  else if (v.defaultValue && def.isEmpty())
    m_optNone->setChecked(true);
  else if (!def.isEmpty()) {
    m_optOther->setChecked(true);
    m_txtDefault->setText(def);
  }
  m_txtCurrent->setText(counter ? t(u"(ｶｳﾝﾀ)") : def);
  m_txtRule->setText(v.validationRule.value_or(QString()));
  const QString ruleText = v.validationText.value_or(QString());
  m_chkRuleText->setChecked(!ruleText.isEmpty());
  m_txtRuleText->setText(ruleText);
  m_txtRuleText->setReadOnly(ruleText.isEmpty());
  m_chkRequired->setChecked(v.required.value_or(false));
  m_chkPrintCheck->setChecked(v.printCheck.value_or(false));
  m_chkZeroLength->setChecked(!v.allowZeroLength.value_or(true));
  const bool offerUnique = inserting && v.type.value_or(0) == fieldtype::kLong;
  m_optUnique->setEnabled(offerUnique);
  m_fraNumbering->setEnabled(offerUnique);
  // A counter stays a counter: its numbers are the engine's.
  if (!inserting && counter) m_fraNew->setEnabled(false);

  connect(m_cmbDate, &QComboBox::activated, this, [this] { m_optDate->setChecked(true); });
  connect(m_optSeq, &QRadioButton::clicked, this, [this] { m_optUnique->setChecked(true); });
  connect(m_optRandom, &QRadioButton::clicked, this, [this] { m_optUnique->setChecked(true); });
  connect(m_txtDefault, &QLineEdit::textEdited, this, [this] { m_optOther->setChecked(true); });
  connect(m_chkRuleText, &QCheckBox::toggled, this, [this](bool on) { m_txtRuleText->setReadOnly(!on); });
}

void dlgInsFdOpt::accept() {
  qint32 attributes = m_v.attributes.value_or(0) & ~(fieldattr::kCounter | fieldattr::kUpdatable);
  std::optional<QString> def = m_v.defaultValue;
  if (m_optNone->isChecked()) {
    def = QString();
  } else if (m_optDate->isChecked()) {
    def = m_cmbDate->currentData().toString();
  } else if (m_optUnique->isChecked()) {
    if (m_optRandom->isChecked())
      def = QStringLiteral("=GenUniqueId()");
    else
      attributes |= fieldattr::kCounter;
  } else if (m_optOther->isChecked()) {
    def = m_txtDefault->text();
  }
  m_v.defaultValue = def;
  m_v.attributes = attributes;
  m_v.validationRule = m_txtRule->text();
  m_v.validationText = m_chkRuleText->isChecked() ? m_txtRuleText->text() : QString();
  if (m_chkRequired->isEnabled()) m_v.required = m_chkRequired->isChecked();
  m_v.printCheck = m_chkPrintCheck->isChecked();
  QDialog::accept();
}

}  // namespace qy
