#include "ui/document/dlgTolFieldFill.h"
#include "ui/shell/UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qy {

dlgTolFieldFill::dlgTolFieldFill(const QStringList& fields, const QString& preselect, qint64 shown, bool filtered,
                                 qint64 chosen, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("dlgTolFieldFill"));
  setWindowTitle(t(u"ﾌｨｰﾙﾄﾞの一括変更"));
  auto* layout = new QVBoxLayout(this);

  auto* top = new QFormLayout();
  m_cboField = new QComboBox(this);
  m_cboField->addItems(fields);
  if (const int at = m_cboField->findText(preselect); at >= 0) m_cboField->setCurrentIndex(at);
  top->addRow(t(u"ﾌｨｰﾙﾄﾞ(&F):"), m_cboField);
  layout->addLayout(top);

  auto* scope = new QGroupBox(t(u"対象"), this);
  auto* scopeRows = new QVBoxLayout(scope);
  m_optAll = new QRadioButton(
      (filtered ? t(u"見出しﾘｽﾄに表示されているﾚｺｰﾄﾞ(&S) (%1 件)") : t(u"ｼｰﾄのすべてのﾚｺｰﾄﾞ(&S) (%1 件)")).arg(shown), scope);
  m_optChosen = new QRadioButton(t(u"見出しﾘｽﾄで選択したﾚｺｰﾄﾞ(&L) (%1 件)").arg(chosen), scope);
  m_optChosen->setEnabled(chosen > 1);
  (chosen > 1 ? m_optChosen : m_optAll)->setChecked(true);
  scopeRows->addWidget(m_optAll);
  scopeRows->addWidget(m_optChosen);
  layout->addWidget(scope);

  auto* change = new QGroupBox(t(u"変更の内容"), this);
  auto* grid = new QGridLayout(change);
  m_optSet = new QRadioButton(t(u"次の値にする(&V):"), change);
  m_txtValue = new QLineEdit(change);
  m_txtValue->setAccessibleName(t(u"値"));
  m_optReplace = new QRadioButton(t(u"文字列を置換する(&R)"), change);
  m_txtFind = new QLineEdit(change);
  m_txtFind->setAccessibleName(t(u"検索する文字列"));
  m_txtReplace = new QLineEdit(change);
  m_txtReplace->setAccessibleName(t(u"置換後の文字列"));
  m_chkExact = new QCheckBox(t(u"大文字/小文字、全角/半角、ひらがな/カタカナを区別する(&M)"), change);
  m_optSet->setChecked(true);
  grid->addWidget(m_optSet, 0, 0);
  grid->addWidget(m_txtValue, 0, 1);
  grid->addWidget(new QLabel(t(u"空欄にすると値が消去されます。"), change), 1, 1);
  grid->addWidget(m_optReplace, 2, 0, 1, 2);
  auto* findLabel = new QLabel(t(u"検索する文字列(&N):"), change);
  findLabel->setBuddy(m_txtFind);
  grid->addWidget(findLabel, 3, 0);
  grid->addWidget(m_txtFind, 3, 1);
  auto* replaceLabel = new QLabel(t(u"置換後の文字列(&P):"), change);
  replaceLabel->setBuddy(m_txtReplace);
  grid->addWidget(replaceLabel, 4, 0);
  grid->addWidget(m_txtReplace, 4, 1);
  grid->addWidget(m_chkExact, 5, 0, 1, 2);
  layout->addWidget(change);

  QDialogButtonBox* buttons = okCancel(this);
  for (QAbstractButton* b : buttons->buttons())
    if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) m_ok = b;
  layout->addWidget(buttons);

  for (QRadioButton* b : {m_optSet, m_optReplace}) connect(b, &QRadioButton::toggled, this, [this] { updateStates(); });
  connect(m_txtFind, &QLineEdit::textChanged, this, [this] { updateStates(); });
  updateStates();
}

void dlgTolFieldFill::updateStates() {
  const bool replace = m_optReplace->isChecked();
  m_txtValue->setEnabled(!replace);
  m_txtFind->setEnabled(replace);
  m_txtReplace->setEnabled(replace);
  m_chkExact->setEnabled(replace);
  // A replacement needs something to find.
  m_ok->setEnabled(m_cboField->count() > 0 && (!replace || !m_txtFind->text().isEmpty()));
}

QString dlgTolFieldFill::field() const { return m_cboField->currentText(); }
bool dlgTolFieldFill::chosenOnly() const { return m_optChosen->isChecked(); }
bool dlgTolFieldFill::replacing() const { return m_optReplace->isChecked(); }
QString dlgTolFieldFill::value() const { return m_txtValue->text(); }
QString dlgTolFieldFill::sought() const { return m_txtFind->text(); }
QString dlgTolFieldFill::replacement() const { return m_txtReplace->text(); }
bool dlgTolFieldFill::exactCharacters() const { return m_chkExact->isChecked(); }

}  // namespace qy
