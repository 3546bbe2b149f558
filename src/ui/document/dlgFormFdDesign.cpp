/*
 * A dialog for one field (m_fid): its title, the ordered data fields it links, the separator and
 * whether it is the heading field. load() fills the controls from the FieldTable. Each list row
 * keeps the bare data field name in Qt::UserRole and shows it with its type. The Insert, Release,
 * Properties and Counter commands act on the document at once through frmMain and its field
 * commands. Any change to the list calls changed(), which disables Cancel, and reject() then
 * refuses, so the dialog ends only through OK. accept() checks the title and calls xFieldDesign
 * only when something differs.
 */
#include "ui/document/dlgFormFdDesign.h"
#include "ui/shell/UiText.h"

#include "engine/EngineErrors.h"
#include "model/DocumentModel.h"
#include "model/FieldTypeTable.h"
#include "model/FieldTypes.h"
#include "model/Settings.h"
#include "ui/controls/CommandButtonCT.h"
#include "ui/document/FieldCommands.h"
#include "ui/document/SheetDialogs.h"
#include "ui/document/dlgInsFd.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace qy {

namespace {

// The separators offered, with the values of column 14 they stand for.
struct Separator {
  // caption is shown in the combo box; value is what gets stored.
  const char16_t* caption;
  const char16_t* value;  // nullptr: Empty
};
// An entry's index in this array is also its index in the separator combo box.
constexpr Separator kSeparators[] = {
    {u"(なし)", nullptr}, {u"[改行]", u"\r\n"}, {u"[スペース]", u" "}, {u"[カンマ]", u","}, {u"[セミコロン]", u";"}};

Value separatorValue(int index) {
  // An out-of-range index, such as -1 for a combo showing nothing, gives null, which accept()
  // treats as "separator unchanged". Entry 0 gives an empty Value.
  if (index < 0 || index >= int(std::size(kSeparators))) return Value::null();
  return kSeparators[index].value ? Value(QString::fromUtf16(kSeparators[index].value)) : Value();
}

// The entry of a stored separator; -1 for a value the list does not offer.
int separatorIndex(const Value& v) {
  // Null and array values match no entry; text must match exactly, so entry 0 matches a stored
  // empty text.
  if (v.isNull() || v.isArray()) return -1;
  const QString text = v.toText();
  for (int i = 0; i < int(std::size(kSeparators)); ++i)
    if (text == (kSeparators[i].value ? QString::fromUtf16(kSeparators[i].value) : QString())) return i;
  return -1;
}

// The display form the type list of the data field dialog shows an engine
// type with (its rows pair each type with one form).
int listedFormOf(int engineType) {
  // Each row's code packs form × 1000 + engine type, so code 3012 would give form 3 for engine
  // type 12. Only the editable rows are searched, the first match wins, and no match gives
  // kWideText.
  const std::vector<FieldTypeRow>& rows = fieldTypeRows();
  for (int i = 0; i < kEditableTypeRows && i < int(rows.size()); ++i)
    if (rows[size_t(i)].code % 1000 == engineType) return rows[size_t(i)].code / 1000;
  return displayform::kWideText;
}

}  // namespace

// The dialog's parent is the window, and load() fills the controls once they are all built.
dlgFormFdDesign::dlgFormFdDesign(frmMain& window, int fid) : QDialog(&window), m_w(window), m_fid(fid) {
  setObjectName(QStringLiteral("dlgFormFdDesign"));
  setWindowTitle(t(u"ﾌｨｰﾙﾄﾞのﾌﾟﾛﾊﾟﾃｨ"));
  auto* grid = new QGridLayout(this);

  m_title = new QLineEdit(this);
  m_title->setObjectName(QStringLiteral("txtTitle"));
  auto* titleLabel = new QLabel(t(u"ﾀｲﾄﾙ(&T):"), this);
  titleLabel->setBuddy(m_title);
  grid->addWidget(titleLabel, 0, 0);
  grid->addWidget(m_title, 0, 1, 1, 2);

  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("lstDataFields"));
  auto* listLabel = new QLabel(t(u"ﾃﾞｰﾀ ﾌｨｰﾙﾄﾞ(&F):"), this);
  listLabel->setBuddy(m_list);
  grid->addWidget(listLabel, 1, 0, 1, 2);
  grid->addWidget(m_list, 2, 0, 1, 2);

  auto* buttons = new QVBoxLayout;
  m_insert = new CommandButtonCT(t(u"挿入(&I)"), this);
  m_insert->setObjectName(QStringLiteral("cmdInsert"));
  m_insert->setPicturePosition(4);
  m_insert->setPictureMode(CommandButtonCT::kArrow);
  m_insert->setMinimumSize(130, 26);
  m_insertMenu = new QMenu(this);
  m_insertMenu->addAction(t(u"新しいﾃﾞｰﾀ ﾌｨｰﾙﾄﾞ(&N)"), this, &dlgFormFdDesign::insertNew);
  m_insertMenu->addAction(t(u"既存のﾃﾞｰﾀ ﾌｨｰﾙﾄﾞ(&S)..."), this, &dlgFormFdDesign::insertExisting);
  // The insert button opens a menu offering a new data field or an existing one.
  m_insert->setPopupMenu(m_insertMenu);
  buttons->addWidget(m_insert);
  const auto button = [this, buttons](const char16_t* caption, const char* name) {
    auto* b = new QPushButton(t(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    // Not default on Enter, so Enter reaches the button box.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  m_up = button(u"上へ(&U)", "cmdUp");
  m_down = button(u"下へ(&D)", "cmdDown");
  m_release = button(u"解除(&R)", "cmdRelease");
  m_properties = button(u"ﾌﾟﾛﾊﾟﾃｨ(&R)", "cmdProperty");
  m_counter = button(u"ｶｳﾝﾀの連続化(&C)", "cmdCounter");
  buttons->addStretch();
  grid->addLayout(buttons, 2, 2);

  m_separator = new QComboBox(this);
  m_separator->setObjectName(QStringLiteral("cmbSeparator"));
  for (const Separator& s : kSeparators) m_separator->addItem(t(s.caption));
  auto* separatorLabel = new QLabel(t(u"区切り文字(&V):"), this);
  separatorLabel->setBuddy(m_separator);
  grid->addWidget(separatorLabel, 3, 0);
  grid->addWidget(m_separator, 3, 1);

  m_heading = new QCheckBox(t(u"見出しﾌｨｰﾙﾄﾞにする(&M)"), this);
  m_heading->setObjectName(QStringLiteral("chkHeading"));
  grid->addWidget(m_heading, 4, 0, 1, 3);

  QDialogButtonBox* box = okCancel(this);
  for (QAbstractButton* b : box->buttons())
    if (box->buttonRole(b) == QDialogButtonBox::RejectRole) m_cancel = qobject_cast<QPushButton*>(b);
  grid->addWidget(box, 5, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  connect(m_up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
  connect(m_down, &QPushButton::clicked, this, [this] { moveSelected(1); });
  connect(m_release, &QPushButton::clicked, this, &dlgFormFdDesign::release);
  connect(m_properties, &QPushButton::clicked, this, &dlgFormFdDesign::showDataFieldProperties);
  connect(m_counter, &QPushButton::clicked, this, &dlgFormFdDesign::renumberCounter);
  // Every change of current row re-runs the button checks.
  connect(m_list, &QListWidget::currentRowChanged, this, [this] { followSelection(); });
  load();
}

void dlgFormFdDesign::load() {
  const FieldTable& fields = m_w.document().model().fields();
  m_title->setText(fields.xField(fieldcol::kTitle, m_fid).toText());
  const QStringList names = fields.dataNames(m_fid);
  for (const QString& name : names) addEntry(name);
  // The first row becomes current; the signal this emits calls followSelection.
  if (m_list->count() > 0) m_list->setCurrentRow(0);
  // A stored separator the list does not offer gives -1, which leaves the combo box with nothing
  // selected.
  m_separator->setCurrentIndex(separatorIndex(fields.xField(fieldcol::kSeparator, m_fid)));
  // The heading field is given elsewhere; here it can only be taken on.
  const QString heading = m_w.store().Init(prop::kHeadingField, kDocumentId).toText();
  // Checked when the first data name matches the heading field, ignoring case; it is then disabled
  // so it cannot be unchecked here.
  const bool isHeading = !heading.isEmpty() && names.value(0).compare(heading, Qt::CaseInsensitive) == 0;
  m_heading->setChecked(isHeading);
  m_heading->setEnabled(!isHeading);
  // Called directly as well, since an empty list emits no row change.
  followSelection();
}

std::optional<FieldDef> dlgFormFdDesign::dataField(const QString& name) const {
  try {
    // The main table's definition is read again on every call; an unknown name or an engine error
    // gives nullopt.
    const TableDef table = m_w.document().database()->tableDef(m_w.document().mainTable());
    if (const FieldDef* def = table.field(name)) return *def;
  } catch (const EngineError&) {
    // A table that cannot be read defines nothing.
  }
  return std::nullopt;
}

QString dlgFormFdDesign::entryText(const QString& name) const {
  const std::optional<FieldDef> def = dataField(name);
  const int form = m_w.document().model().fields().xField(fieldcol::kDisplayForm, m_fid).toInt();
  // Shows the name, a tab, and the type name for this field's display form × 1000 + the engine
  // type; without a definition, only the name and the tab.
  return name + u'\t' + (def ? typeCodeName(form * 1000 + def->type) : QString());
}

void dlgFormFdDesign::addEntry(const QString& name) {
  auto* item = new QListWidgetItem(entryText(name), m_list);
  // The bare name goes in UserRole because the visible text also carries the type.
  item->setData(Qt::UserRole, name);
}

QString dlgFormFdDesign::selectedName() const {
  const QListWidgetItem* item = m_list->currentItem();
  return item ? item->data(Qt::UserRole).toString() : QString();
}

QStringList dlgFormFdDesign::dataNames() const {
  QStringList out;
  for (int i = 0; i < m_list->count(); ++i) out << m_list->item(i)->data(Qt::UserRole).toString();
  return out;
}

void dlgFormFdDesign::followSelection() {
  const int row = m_list->currentRow();
  const bool any = row >= 0;
  const std::optional<FieldDef> def = any ? dataField(selectedName()) : std::nullopt;
  // Up is off on the first row and Down on the last.
  m_up->setEnabled(any && row > 0);
  m_down->setEnabled(any && row < m_list->count() - 1);
  m_release->setEnabled(any);
  m_properties->setEnabled(def.has_value());
  // Made again, any other field would lose its values.
  m_counter->setEnabled(def && def->isCounter());
}

void dlgFormFdDesign::changed() {
  // From here on reject() ignores Cancel.
  m_cancel->setEnabled(false);
  followSelection();
}

void dlgFormFdDesign::insertNew() {
  // An empty name means no field was created, and nothing changes.
  const QString name = m_w.fieldCommands().xDataFieldNew();
  if (name.isEmpty()) return;
  addEntry(name);
  m_list->setCurrentRow(m_list->count() - 1);
  changed();
}

void dlgFormFdDesign::insertExisting() {
  dlgSubFdSel picker(m_w.document().model());
  picker.Prompt = t(u"ﾘﾝｸ先に加えるﾃﾞｰﾀ ﾌｨｰﾙﾄﾞを選択してください。");
  picker.Mode = 2;
  // The picker offers text-type fields only.
  picker.fTextTypeOnly = true;
  const Value chosen = picker.SelectField(m_w);
  if (chosen.isEmpty()) return;
  const QString name = chosen.toText();
  // A data field shown twice would be written twice from one text.
  const int already = int(dataNames().indexOf(name));
  // A data field already listed is only selected; nothing changes.
  if (already >= 0) {
    m_list->setCurrentRow(already);
    return;
  }
  addEntry(name);
  m_list->setCurrentRow(m_list->count() - 1);
  changed();
}

void dlgFormFdDesign::moveSelected(int by) {
  const int row = m_list->currentRow();
  const int to = row + by;
  if (row < 0 || to < 0 || to >= m_list->count()) return;
  // Taking the item out and putting it back keeps the item itself, with its UserRole name.
  QListWidgetItem* item = m_list->takeItem(row);
  m_list->insertItem(to, item);
  m_list->setCurrentRow(to);
  changed();
}

void dlgFormFdDesign::release() {
  const QString name = selectedName();
  if (name.isEmpty()) return;
  const int answer = ShowMessage(32, Value(u'\'' + name + u'\''));
  // Answer 0 deletes the data field through xDataFieldDel and answer 1 only unlinks it; any other
  // answer stops. If the deletion fails, the row stays.
  if (answer != 0 && answer != 1) return;
  if (answer == 0 && !m_w.fieldCommands().xDataFieldDel(name)) return;
  delete m_list->takeItem(m_list->currentRow());
  changed();
}

void dlgFormFdDesign::showDataFieldProperties() {
  const QString name = selectedName();
  const std::optional<FieldDef> def = dataField(name);
  if (!def) return;
  // The properties dialog is seeded with the default field length setting and the form listed for
  // the field's engine type.
  dlgInsFd dialog(m_w.document().model(), m_w.store().Init(setting::kDefaultFieldLen, kDocumentId).toInt(), this);
  dialog.setWindowTitle(t(u"ﾃﾞｰﾀ ﾌｨｰﾙﾄﾞのﾌﾟﾛﾊﾟﾃｨ"));
  dialog.loadForEdit(readFieldProperties(*def), listedFormOf(def->type));
  if (m_w.FormShow(dialog, 1) != QDialog::Accepted) return;
  const FieldPropertyVector v = dialog.vector();
  // An empty vector means nothing was changed; if applying the attributes fails, the row is left
  // as it was.
  if (v == FieldPropertyVector{} || !m_w.xFieldAttributes(name, v)) return;
  // A renamed field is shown and stored under its new name.
  const QString now = v.name.value_or(name);
  QListWidgetItem* item = m_list->currentItem();
  item->setData(Qt::UserRole, now);
  item->setText(entryText(now));
  changed();
}

void dlgFormFdDesign::renumberCounter() {
  const QString name = selectedName();
  const std::optional<FieldDef> def = dataField(name);
  // Only counter fields are renumbered; if xFieldRestruct fails, Cancel stays available.
  if (!def || !def->isCounter() || !m_w.xFieldRestruct(name)) return;
  changed();
}

FieldDesign dlgFormFdDesign::design() const {
  FieldDesign d;
  d.title = m_title->text();
  d.dataNames = dataNames();
  d.separator = separatorValue(m_separator->currentIndex());
  d.heading = m_heading->isChecked();
  return d;
}

bool dlgFormFdDesign::titleAcceptable() {
  const FieldTable& fields = m_w.document().model().fields();
  const QString title = m_title->text();
  // An unchanged title passes without any checks.
  if (title == fields.xField(fieldcol::kTitle, m_fid).toText()) return true;
  // Other fields find this one by its title: it must be one they can name.
  if (title.isEmpty()) {
    ShowMessage(28);
  } else {
    try {
      // checkName throws for a name the engine rejects. A title already used by another field in
      // the chain, ignoring case, throws FieldDefinedTwice.
      Database::checkName(title);
      for (int fid : fields.chain())
        if (fid != m_fid && fields.xField(fieldcol::kTitle, fid).toText().compare(title, Qt::CaseInsensitive) == 0)
          throw engineError(Err::FieldDefinedTwice, title);
      return true;
    } catch (const EngineError& e) {
      ShowEngineError(e);
    }
  }
  // On failure the title gets focus, with all of it selected, and the dialog stays open.
  m_title->setFocus();
  m_title->selectAll();
  return false;
}

void dlgFormFdDesign::accept() {
  if (!titleAcceptable()) return;
  const FieldDesign d = design();
  const DocumentModel& model = m_w.document().model();
  const FieldTable& fields = model.fields();
  const QString heading = model.store().Init(prop::kHeadingField, kDocumentId).toText();
  // Nothing is written when the title, the names in their order and the separator match, and the
  // heading is not newly asked for. A null separator counts as unchanged.
  const bool same = d.title == fields.xField(fieldcol::kTitle, m_fid).toText() &&
                    d.dataNames == fields.dataNames(m_fid) &&
                    (d.separator.isNull() || d.separator.toText() == fields.xField(fieldcol::kSeparator, m_fid).toText()) &&
                    !(d.heading && !d.dataNames.isEmpty() && d.dataNames.first() != heading);
  // The dialog is accepted whether or not anything was written.
  if (!same) m_w.xFieldDesign(m_fid, d);
  QDialog::accept();
}

void dlgFormFdDesign::reject() {
  // Once changed() has run, Cancel and Escape both end here and leave the dialog open.
  if (!m_cancel->isEnabled()) return;
  QDialog::reject();
}

}  // namespace qy
