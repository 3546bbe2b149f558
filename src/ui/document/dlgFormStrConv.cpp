/*
 * Builds the character-type conversion dialog from a static table of three option groups, one
 * radio column each, and reads the choice back as a sum of codes. The first option of each group
 * has code 0 and starts checked, so a group left alone adds nothing. The target choice is kept in
 * a function-local static between dialogs. It is updated only in accept, so Cancel leaves it as it
 * was.
 */
#include "ui/document/dlgFormStrConv.h"
#include "ui/shell/UiText.h"

#include "model/StringConversion.h"
#include "ui/shell/Modal.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qy {

namespace {

struct Option {
  const char16_t* caption;
  int code;
};
struct OptionGroup {
  const char16_t* caption;
  std::vector<Option> options;
};

const std::vector<OptionGroup>& optionGroups() {
  using namespace strconv;
  // The codes come from strconv, and xConv adds the checked ones, so one choice from each group
  // combines into a single value.
  static const std::vector<OptionGroup> groups = {
      {u"英文字",
       {{u"変換しない(&N)", 0}, {u"すべて小文字にする(&L)", kLower}, {u"すべて大文字にする(&C)", kUpper},
        {u"単語の先頭文字を大文字にする(&T)", kProper}}},
      {u"かな", {{u"変換しない(&M)", 0}, {u"カタカナ(&K)", kKatakana}, {u"ひらがな(&H)", kHiragana}}},
      {u"全角/半角", {{u"変換しない(&E)", 0}, {u"半角(&S)", kNarrow}, {u"全角(&D)", kWide}}},
  };
  return groups;
}

// The records the last conversion applied to, for the next one while the
// program runs.
int& rememberedTarget() {
  // The current record is used until the first accepted dialog.
  static int target = dlgFormStrConv::kCurrentRecord;
  return target;
}

}  // namespace

dlgFormStrConv::dlgFormStrConv(QWidget* parent) : QDialog(parent ? parent : frameWindow()) {
  setObjectName(QStringLiteral("dlgFormStrConv"));
  setWindowTitle(t(u"文字種変換"));
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout();
  for (const OptionGroup& g : optionGroups()) {
    auto* box = new QGroupBox(t(g.caption), this);
    auto* column = new QVBoxLayout(box);
    std::vector<QRadioButton*> buttons;
    for (const Option& o : g.options) {
      auto* b = new QRadioButton(t(o.caption), box);
      // The code rides on the button as a dynamic property, and xConv reads it back from there.
      b->setProperty("code", o.code);
      column->addWidget(b);
      buttons.push_back(b);
    }
    buttons.front()->setChecked(true);
    groups->addWidget(box);
    m_options.push_back(std::move(buttons));
  }
  layout->addLayout(groups);
  auto* targetRow = new QHBoxLayout();
  auto* label = new QLabel(t(u"変換対象(&A):"), this);
  m_cmbTarget = new QComboBox(this);
  m_cmbTarget->addItem(t(u"ｶﾚﾝﾄ ﾚｺｰﾄﾞ"), kCurrentRecord);
  m_cmbTarget->addItem(t(u"ｶﾚﾝﾄ ｼｰﾄ全体"), kWholeSheet);
  // Any remembered value other than kWholeSheet selects the current record.
  m_cmbTarget->setCurrentIndex(rememberedTarget() == kWholeSheet ? 1 : 0);
  label->setBuddy(m_cmbTarget);
  targetRow->addWidget(label);
  targetRow->addWidget(m_cmbTarget, 1);
  layout->addLayout(targetRow);
  layout->addWidget(okCancel(this));
}

int dlgFormStrConv::xConv() const {
  int sum = 0;
  for (const auto& group : m_options)
    for (const QRadioButton* b : group)
      if (b->isChecked()) sum += b->property("code").toInt();
  return sum;
}

int dlgFormStrConv::xTarget() const { return m_cmbTarget->currentData().toInt(); }

void dlgFormStrConv::accept() {
  // The target is remembered before the base accept closes the dialog, and only on this path.
  rememberedTarget() = xTarget();
  QDialog::accept();
}

}  // namespace qy
