/*
 * Runs the two dialogs that change the format targets' fields. The placement dialog reads the
 * targets' common format once into m_format and shows each length in the document's unit; a column
 * the targets do not share shows blank. It records which boxes the user typed into, and apply()
 * writes only those boxes and the chosen list entries back into m_format. It then passes m_format
 * to the window for every target and shows it again. The display form dialog finds the form all
 * targets share, offers kForms, and on OK gives the chosen form to the targets and has their
 * controls made anew.
 */
#include "ui/document/FieldDialogs.h"
#include "ui/shell/UiText.h"

#include "ui/document/EditHistory.h"

#include "model/DocumentModel.h"
#include "model/FieldFormats.h"
#include "model/FieldTypes.h"
#include "model/Settings.h"
#include "model/Units.h"
#include "ui/controls/LengthBox.h"
#include "ui/controls/NumericFieldCheck.h"
#include "ui/document/frmMain.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qy {

namespace {

// Format columns of the placement dialog.
constexpr int kSpacing = 16, kBreak = 17, kTitlePosition = 18, kTitleWidth = 19, kTitleHeight = 20, kWidth = 27,
              kHeight = 28;
// The rule each length box is made with and checked against; only the field's width box takes
// kFieldWidth.
const QString kLength = QStringLiteral("NUMCHK=MILL:0:512");
const QString kFieldWidth = QStringLiteral("NUMCHK=MILL:1:512");

}  // namespace

// ---------------------------------------------------------------------------
// Placement

dlgFieldPlacement::dlgFieldPlacement(frmMain& window)
    : QDialog(&window),
      m_w(window),
      m_unit(window.store().Init(setting::kDefaultUnit, kDocumentId).toInt()),
      m_targets(window.formatTargets()) {
  setWindowTitle(t(u"ﾌｨｰﾙﾄﾞの配置"));
  // Kept for the dialog's life: each apply() updates this copy, not a fresh read, so blank columns
  // stay null until typed into.
  m_format = window.xFieldPropertyCommon();

  auto* spacing = new QGroupBox(t(u"間隔"), this);
  auto* spacingForm = new QFormLayout(spacing);
  // Rows appear before, after, left, right, but each box is stored under its element of column 16,
  // so m_spacing is indexed by element, not by row.
  const std::pair<const char16_t*, int> sides[] = {{u"前(&B):", 1}, {u"後(&A):", 3}, {u"左(&L):", 0}, {u"右(&R):", 2}};
  for (const auto& [caption, element] : sides) {
    m_spacing[size_t(element)] = lengthBox(spacing, kLength);
    spacingForm->addRow(t(caption), m_spacing[size_t(element)]);
  }
  auto* field = new QGroupBox(t(u"ﾌｨｰﾙﾄﾞ"), this);
  auto* fieldForm = new QFormLayout(field);
  m_width = lengthBox(field, kFieldWidth);
  m_height = lengthBox(field, kLength);
  fieldForm->addRow(t(u"幅(&D):"), m_width);
  fieldForm->addRow(t(u"高さ(&E):"), m_height);
  auto* title = new QGroupBox(t(u"ﾗﾍﾞﾙ"), this);
  auto* titleForm = new QFormLayout(title);
  m_titlePosition = new QComboBox(title);
  m_titlePosition->addItems({t(u"(なし)"), t(u"左"), t(u"上")});
  m_titleWidth = lengthBox(title, kLength);
  m_titleHeight = lengthBox(title, kLength);
  titleForm->addRow(t(u"位置(&P):"), m_titlePosition);
  titleForm->addRow(t(u"幅(&W):"), m_titleWidth);
  titleForm->addRow(t(u"高さ(&H):"), m_titleHeight);
  m_separator = new QComboBox(this);
  m_separator->addItems({t(u"なし"), t(u"改行"), t(u"改段")});
  auto* separatorForm = new QFormLayout;
  separatorForm->addRow(t(u"区切り(&V):"), m_separator);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(t(u"OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(t(u"ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
  m_apply = buttons->addButton(t(u"更新(&A)"), QDialogButtonBox::ApplyRole);
  connect(ok, &QPushButton::clicked, this, [this] {
    // Placement and style defaults share one history step. When apply() refuses a box, the dialog
    // stays open and step.done() is not reached. xDefField also merges the format into the style
    // defaults that new fields receive.
    EditHistory::Step step(m_w.history(), false);
    if (!apply()) return;
    m_w.xDefField(m_format, m_targets);
    step.done();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Applies without closing; xFieldPropertyArray opens its own history step.
  connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });

  auto* grid = new QGridLayout(this);
  grid->addWidget(spacing, 0, 0, 2, 1);
  grid->addWidget(field, 0, 1);
  grid->addWidget(title, 1, 1);
  grid->addLayout(separatorForm, 2, 0, 1, 2);
  grid->addWidget(buttons, 3, 0, 1, 2);

  showTexts();
  // Connected after the first showTexts, which already calls followTitlePosition itself.
  connect(m_titlePosition, &QComboBox::currentIndexChanged, this, [this] { followTitlePosition(); });
}

QLineEdit* dlgFieldPlacement::lengthBox(QWidget* parent, const QString& rule) {
  QLineEdit* box = makeLengthBox(parent, rule);
  // textEdited fires only on the user's typing, not on setText, so the texts showTexts puts in
  // never count as changes; a box is listed once however often it is edited.
  connect(box, &QLineEdit::textEdited, this, [this, box] {
    if (std::find(m_changed.begin(), m_changed.end(), box) == m_changed.end()) m_changed.push_back(box);
  });
  return box;
}

void dlgFieldPlacement::showTexts() {
  // A column the targets do not share shows nothing.
  const auto show = [this](QLineEdit* box, const Value& v) { box->setText(v.isNull() ? QString() : TwipsToUnitText(v.toInt(), m_unit)); };
  const Value spacing = m_format.at(kSpacing);
  for (int element = 0; element < 4; ++element)
    show(m_spacing[size_t(element)], spacing.isArray() ? spacing.at(element) : Value::null());
  show(m_width, m_format.at(kWidth));
  show(m_height, m_format.at(kHeight));
  show(m_titleWidth, m_format.at(kTitleWidth));
  show(m_titleHeight, m_format.at(kTitleHeight));
  const Value position = m_format.at(kTitlePosition), separator = m_format.at(kBreak);
  // Index -1 shows no entry, which apply() then leaves alone.
  m_titlePosition->setCurrentIndex(position.isNull() ? -1 : position.toInt());
  m_separator->setCurrentIndex(separator.isNull() ? -1 : separator.toInt());
  // Cleared last, so the texts just shown are not taken as edits.
  m_changed.clear();
  followTitlePosition();
}

void dlgFieldPlacement::followTitlePosition() {
  // The title's width counts beside the field, its height above it.
  const int position = m_titlePosition->currentIndex();
  const auto enable = [this](QLineEdit* box, bool on) {
    box->setEnabled(on);
    QPalette p = box->palette();
    // A disabled box takes the button colour as its base so it reads as unavailable.
    p.setColor(QPalette::Base, palette().color(on ? QPalette::Base : QPalette::Button));
    box->setPalette(p);
  };
  // Index 1 puts the title beside the field and 2 above it; 0 or -1 disables both boxes.
  enable(m_titleWidth, position == 1);
  enable(m_titleHeight, position == 2);
}

bool dlgFieldPlacement::apply() {
  // Nothing is written unless every box passes the numeric check.
  if (!NumericFieldCheck(*this, m_unit)) return false;
  const auto changed = [this](QLineEdit* box) { return std::find(m_changed.begin(), m_changed.end(), box) != m_changed.end(); };
  // The unit text is converted to twips and narrowed to 16 bits.
  const auto twips = [this](QLineEdit* box) { return Value::int16(qint16(UnitToTwips(box->text(), m_unit))); };
  Value spacing = m_format.at(kSpacing);
  // Targets without a common spacing start from four nulls. If only the left box is typed, just
  // element 0 is set and the others stay null.
  if (!spacing.isArray()) spacing = Value::list({Value::null(), Value::null(), Value::null(), Value::null()});
  for (int element = 0; element < 4; ++element)
    if (changed(m_spacing[size_t(element)])) spacing.setAt(element, twips(m_spacing[size_t(element)]));
  m_format.setAt(kSpacing, spacing);
  const std::pair<QLineEdit*, int> boxes[] = {
      {m_width, kWidth}, {m_height, kHeight}, {m_titleWidth, kTitleWidth}, {m_titleHeight, kTitleHeight}};
  for (const auto& [box, column] : boxes)
    if (changed(box)) m_format.setAt(column, twips(box));
  // Left unchanged when the list shows nothing, that is, the targets differ and the user chose no
  // entry.
  if (m_titlePosition->currentIndex() >= 0)
    m_format.setAt(kTitlePosition, Value::int16(qint16(m_titlePosition->currentIndex())));
  if (m_separator->currentIndex() >= 0) m_format.setAt(kBreak, Value::int16(qint16(m_separator->currentIndex())));
  m_w.xFieldPropertyArray(m_format, m_targets);
  // Shows m_format again and empties m_changed, so a later apply writes only what was typed since
  // this one.
  showTexts();
  return true;
}

// ---------------------------------------------------------------------------
// Display form

const std::array<int, 7> dlgFieldDisplayForm::kForms = {
    displayform::kWideText, displayform::kTextLine, displayform::kOle,  displayform::kPicture,
    displayform::kCheck,    displayform::kHyperlink, displayform::kNone};

dlgFieldDisplayForm::dlgFieldDisplayForm(frmMain& window) : QDialog(&window), m_w(window), m_targets(window.formatTargets()) {
  setWindowTitle(t(u"表示形式の変更"));
  const FieldTable& fields = window.document().model().fields();
  for (int fid : m_targets) {
    const int form = fields.xField(fieldcol::kDisplayForm, fid).toInt();
    // The first target sets the form; a later one that differs gives -1 and ends the loop.
    // Example: forms 1, 1, 3 give 1, 1, -1.
    m_shared = fid == m_targets.front() || form == m_shared ? form : -1;
    if (m_shared < 0) break;
  }
  // Differing targets, or no targets at all, end as 0, and the label then shows no name.
  m_shared = std::max(0, m_shared);
  m_current = new QLabel(t(u"現在の表示形式 : ") + (m_shared ? displayFormName(m_shared) : QString()), this);
  m_list = new QListWidget(this);
  for (int form : kForms) {
    auto* item = new QListWidgetItem(displayFormName(form), m_list);
    item->setData(Qt::UserRole, form);
    // Forms 1 and 2 are one entry.
    const int shared = m_shared == displayform::kTextMulti ? displayform::kTextLine : m_shared;
    if (form == shared) m_list->setCurrentItem(item);
  }
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(t(u"OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(t(u"ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
  const auto choose = [this] {
    // Nothing happens without a selected entry; a double-click chooses the same way as OK.
    if (!m_list->currentItem()) return;
    apply();
    accept();
  };
  connect(ok, &QPushButton::clicked, this, choose);
  connect(m_list, &QListWidget::itemDoubleClicked, this, choose);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_current);
  l->addWidget(m_list);
  l->addWidget(buttons);
}

void dlgFieldDisplayForm::apply() {
  if (!m_list->currentItem()) return;
  const int chosen = m_list->currentItem()->data(Qt::UserRole).toInt();
  FieldTable& fields = m_w.document().model().fields();
  EditHistory::Step step(m_w.history(), false);
  bool changed = false;
  for (int fid : m_targets) {
    // Targets already in the chosen form are skipped until one is changed; after that every later
    // target is rewritten. Example: forms 1 then 3 with 1 chosen rewrite only the second. Targets
    // that all share the check form are rebuilt even when the check form is chosen again.
    if (!changed && fields.xField(fieldcol::kDisplayForm, fid).toInt() == chosen && m_shared != displayform::kCheck)
      continue;
    fields.setXField(fieldcol::kDisplayForm, fid, Value::int16(qint16(chosen)));
    m_w.FieldControlBuild(fid, BuildMode::Recreate);
    changed = true;
  }
  // No target changed: no layout, no dirty mark, and the step is not completed.
  if (!changed) return;
  // The table is deactivated around the renumber, which redoes the tab order and the table's field
  // order.
  m_w.xTableDeActivate(false);
  if (!m_targets.empty()) m_w.xFieldPosition(m_targets.front(), PositionMode::Renumber);
  m_w.xTableActivate(1);
  // The boxes made anew are laid out where their fields stand.
  m_w.FormDraw();
  // Needed here because a Renumber does not mark the document dirty.
  m_w.document().model().setDirty();
  step.done();
}

}  // namespace qy
