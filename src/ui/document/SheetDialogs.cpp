/*
 * Builds the dialogs of the sheet commands and moves data between them and the document. The
 * property dialogs read names and SQL from the window's property store and counts or table
 * definitions from the document's database; an engine error is caught, and its text is shown where
 * a count would be. The move dialog tags each list item with a 1-based tab number, or 0 for the
 * end. The card dialog holds the stored map in m_map, edits the map's field row as the list and
 * combo box change, and writes the map back only in accept; load() fills it and has to run before
 * the dialog is shown. The field picker is set up through its public fields before SelectField
 * runs it.
 */
#include "ui/document/SheetDialogs.h"
#include "ui/shell/UiText.h"

#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "model/MessageCatalogue.h"
#include "model/SqlClauses.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qy {

namespace {

// A time as the long date, a blank and the short time of the Japanese locale.
QString longDateTime(const QDateTime& when) {
  // An invalid time, such as one left unset because reading the database failed, gives an empty
  // text, so that row stays blank.
  if (!when.isValid()) return QString();
  const QLocale ja(QLocale::Japanese, QLocale::Japan);
  // The date follows the locale's long format, but the time always uses the fixed pattern H:mm:ss,
  // so five past nine and three seconds reads 9:05:03.
  const QString text = ja.toString(when.date(), QLocale::LongFormat) + u' ' + when.time().toString(QStringLiteral("H:mm:ss"));
  return text.trimmed();
}

// The number of columns of a placeholder map; 0 when it is no table.
int mapColumns(const Value& map) {
  // Anything but a two-dimensional array counts as no table. A missing or scalar property
  // therefore gives 0 columns, and the card dialog then disables its field choice.
  if (!map.isArray() || map.dimensions() != 2) return 0;
  // Columns are addressed from 1 to upperBound(1); qMax keeps a negative bound from becoming a
  // count.
  return qMax(0, map.upperBound(1));
}

// These are the row indices in the card map. Row 1 holds the connected field's title and row 2 the
// card item's name; columns start at 1.
constexpr int kFieldRow = 1, kNameRow = 2;

}  // namespace

// --- moving a sheet

dlgFormSheetMove::dlgFormSheetMove(QWidget* parent) : QDialog(parent ? parent : frameWindow()) {
  setWindowTitle(t(u"ｼｰﾄの移動"));
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(t(u"現在のｼｰﾄを移動します。"), this));
  auto* label = new QLabel(t(u"移動先(&B):"), this);
  m_list = new QListWidget(this);
  label->setBuddy(m_list);
  l->addWidget(label);
  l->addWidget(m_list);
  l->addWidget(okCancel(this));
  // A double-click both selects the item and accepts the dialog, so chosenTab reads the item that
  // was double-clicked.
  connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void dlgFormSheetMove::setSheets(const QStringList& names) {
  // Clearing first lets the same dialog be refilled without stale items.
  m_list->clear();
  for (int i = 0; i < names.size(); ++i) {
    auto* item = new QListWidgetItem(names[i], m_list);
    // Each sheet item stores its 1-based tab number, so the third name stores 3, and chosenTab can
    // return it directly as the tab to move before.
    item->setData(Qt::UserRole, i + 1);
  }
  auto* end = new QListWidgetItem(t(u"(末尾へ移動)"), m_list);
  // The closing item stores 0. chosenTab also returns 0 when nothing is current, and both cases
  // mean the end.
  end->setData(Qt::UserRole, 0);
  m_list->setCurrentRow(0);
}

int dlgFormSheetMove::chosenTab() const {
  const QListWidgetItem* item = m_list->currentItem();
  return item ? item->data(Qt::UserRole).toInt() : 0;
}

// --- table and query sheets

dlgFormPropQuery::dlgFormPropQuery(frmMain& window, int id) : QDialog(frameWindow()) {
  setWindowTitle(t(u"ﾌﾟﾛﾊﾟﾃｨ"));
  PropertyStore& s = window.store();
  Document& doc = window.document();
  // A query sheet counts its own recordset by name and gets the condition tab. A table sheet
  // counts the document's main table and shows that table's dates.
  const bool query = doc.model().kindOf(id) == sheetkind::kQuery;
  const QString name = s.Init(prop::kName, id).toText();
  m_sql = s.Init(prop::kSql, id).toText();
  QDateTime created, updated;
  // A failure after the count is set, in close or tableDef, keeps the count, and only the dates
  // are left blank.
  try {
    auto& db = doc.database();
    auto rs = db->openRecordset(query ? name : doc.mainTable(), Database::kSnapshot);
    // The recordset is moved to its end before recordCount is read; an empty one, already at EOF,
    // is left where it is.
    if (!rs->isEOF()) rs->moveLast();
    // The count is grouped by the Japanese locale, so 12345 reads 12,345, followed by the record
    // unit.
    m_count = QLocale(QLocale::Japanese).toString(rs->recordCount()) + t(u" ﾚｺｰﾄﾞ");
    rs->close();
    if (!query) {
      const TableDef def = db->tableDef(doc.mainTable());
      created = def.created;
      updated = def.updated;
    }
  } catch (const EngineError& e) {
    // The sheet's other properties are still worth seeing; the count says
    // why it is missing rather than showing a number that is not true.
    if (m_count.isEmpty()) m_count = e.messageText();
  }

  m_tabs = new QTabWidget(this);
  auto* general = new QWidget(m_tabs);
  auto* form = new QFormLayout(general);
  form->addRow(t(u"名前:"), new QLabel(name, general));
  form->addRow(t(u"種類:"), new QLabel(query ? t(u"ｸｴﾘｰ ｼｰﾄ(選択ｸｴﾘｰ)") : t(u"ﾃｰﾌﾞﾙ ｼｰﾄ"), general));
  form->addRow(t(u"ﾚｺｰﾄﾞ数:"), new QLabel(m_count, general));
  form->addRow(t(u"作成日時:"), new QLabel(longDateTime(created), general));
  form->addRow(t(u"更新日時:"), new QLabel(longDateTime(updated), general));
  m_tabs->addTab(general, t(u"全般"));
  if (query) {
    // The SQL is split so that only the WHERE and ORDER BY clauses can be edited; xSQL later
    // rebuilds the statement from m_sql.
    const SqlClauses c = splitSqlClauses(m_sql);
    auto* condition = new QWidget(m_tabs);
    auto* l = new QVBoxLayout(condition);
    l->addWidget(new QLabel(t(u"抽出条件(&W):"), condition));
    // The edit boxes exist only for queries; xSQL takes a null m_where to mean a table sheet.
    m_where = new QPlainTextEdit(c.where, condition);
    l->addWidget(m_where);
    l->addWidget(new QLabel(t(u"並べ替え(&O):"), condition));
    m_order = new QPlainTextEdit(c.orderBy, condition);
    l->addWidget(m_order);
    m_tabs->addTab(condition, t(u"条件"));
  }
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_tabs);
  l->addWidget(okCancel(this));
}

QString dlgFormPropQuery::recordCountText() const { return m_count; }

QString dlgFormPropQuery::xSQL() const {
  // A table sheet has no condition tab, so its SQL comes back unchanged.
  if (!m_where) return m_sql;
  SqlClauses c = splitSqlClauses(m_sql);
  // Both clauses are trimmed before joining, so a box holding only blanks gives an empty clause.
  c.where = m_where->toPlainText().trimmed();
  c.orderBy = m_order->toPlainText().trimmed();
  return joinSqlClauses(c);
}

// --- the form sheet

dlgFormPropForm::dlgFormPropForm(frmMain& window, int id) : QDialog(frameWindow()) {
  setWindowTitle(t(u"ﾌﾟﾛﾊﾟﾃｨ"));
  PropertyStore& s = window.store();
  Document& doc = window.document();
  const int fields = doc.model().xInfo(4).toInt();
  QString dataFields;
  const QString version = doc.database()->version();
  try {
    dataFields = QString::number(doc.database()->tableDef(doc.mainTable()).fields.size());
  } catch (const EngineError& e) {
    dataFields = e.messageText();  // shown in place of a count that is not known
  }
  // With 12 form fields and 10 table columns, the text reads 12, the field unit, then 10 and the
  // data-field unit in parentheses.
  m_fields = QString::number(fields) + t(u" ﾌｨｰﾙﾄﾞ (") + dataFields + t(u" ﾃﾞｰﾀﾌｨｰﾙﾄﾞ)");
  // Known version strings are matched exactly to a longer display text. An unknown version, such
  // as 4.0, is shown as the bare string.
  static const std::pair<const char*, const char16_t*> kVersions[] = {
      {"1.0", u"1.0 (Access 1.0互換)"}, {"1.1", u"1.1 (Access 1.1互換)"}, {"2.0", u"2.0 (Access 2.0互換)"},
      {"3.0", u"3.0 (Access95/97 互換)"}, {"3.5", u"3.5 (Access97 互換)"}};
  m_version = version;
  for (const auto& [v, text] : kVersions)
    if (version == QLatin1String(v)) m_version = t(text);
  auto* form = new QFormLayout;
  form->addRow(t(u"名前:"), new QLabel(s.Init(prop::kName, id).toText(), this));
  form->addRow(t(u"種類:"), new QLabel(t(u"ﾌｫｰﾑ ｼｰﾄ"), this));
  form->addRow(t(u"ﾌｨｰﾙﾄﾞ数:"), new QLabel(m_fields, this));
  form->addRow(t(u"ﾃﾞｰﾀﾍﾞｰｽ:"),
               new QLabel(QFileInfo(s.Init(prop::kSourcePath, kDocumentId).toText()).fileName(), this));
  form->addRow(t(u"ﾊﾞｰｼﾞｮﾝ:"), new QLabel(m_version, this));
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  auto* box = new QDialogButtonBox(this);
  // The dialog only shows values, so its one button accepts, and that button is made the default
  // so Enter closes the dialog.
  box->addButton(okCaption(), QDialogButtonBox::AcceptRole)->setDefault(true);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  l->addWidget(box);
}

// --- card sheets

dlgFormPropCard::dlgFormPropCard(frmMain& window, int id) : QDialog(frameWindow()), m_window(window), m_id(id) {
  setWindowTitle(t(u"ﾌﾟﾛﾊﾟﾃｨ"));
  m_tabs = new QTabWidget(this);
  auto* general = new QWidget(m_tabs);
  auto* form = new QFormLayout(general);
  form->addRow(t(u"名前:"), new QLabel(window.store().Init(prop::kName, id).toText(), general));
  form->addRow(t(u"種類:"), new QLabel(t(u"ｶｰﾄﾞ ｼｰﾄ"), general));
  // load() fills the connection label with the map's column count.
  m_count = new QLabel(general);
  form->addRow(t(u"接続:"), m_count);
  m_tabs->addTab(general, t(u"全般"));
  // This local widget named connect hides QObject::connect for the rest of the constructor, which
  // is why the hookups below are qualified.
  auto* connect = new QWidget(m_tabs);
  auto* cl = new QVBoxLayout(connect);
  cl->addWidget(new QLabel(t(u"ﾌｨｰﾙﾄﾞに対応するｶｰﾄﾞの項目を指定してください。"), connect));
  cl->addWidget(new QLabel(t(u"項目名 "), connect));
  m_lstConnect = new QListWidget(connect);
  m_lstConnect->setObjectName(QStringLiteral("lstConnect"));
  cl->addWidget(m_lstConnect);
  cl->addWidget(new QLabel(t(u"接続先ﾌｨｰﾙﾄﾞ名 "), connect));
  m_cmbConnect = new QComboBox(connect);
  m_cmbConnect->setObjectName(QStringLiteral("cmbConnect"));
  cl->addWidget(m_cmbConnect);
  m_tabs->addTab(connect, t(u"接続設定"));
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_tabs);
  l->addWidget(okCancel(this));
  // Selecting a line shows its field in the combo box. activated fires only on a user's choice,
  // not on the index changes that lineSelected makes.
  QObject::connect(m_lstConnect, &QListWidget::currentRowChanged, this, &dlgFormPropCard::lineSelected);
  QObject::connect(m_cmbConnect, &QComboBox::activated, this, &dlgFormPropCard::fieldChosen);
}

QString dlgFormPropCard::lineText(int column) const {
  const QString title = m_map.at(kFieldRow, column).toText();
  // A line is the card item's name, a tab and the connected field's title, or the none marker when
  // no field is connected; name Addr with field Address reads Addr, a tab, Address.
  return m_map.at(kNameRow, column).toText() + u'\t' + (title.isEmpty() ? t(u"(なし)") : title);
}

void dlgFormPropCard::load() {
  // m_map holds property 9 of the sheet. The dialog edits m_map and writes it to the store only in
  // accept.
  m_map = m_window.store().Init(9, m_id);
  const int columns = mapColumns(m_map);
  m_count->setText(QString::number(columns) + t(u" 項目"));
  DocumentModel& model = m_window.document().model();
  const FieldTable& fields = model.fields();
  m_cmbConnect->clear();
  // The none entry carries -1, the same value that unconnected list lines carry, so lineSelected
  // can find it.
  m_cmbConnect->addItem(t(u"(なし)"), -1);
  for (int fid : fields.chain()) {
    const int form = fields.xField(fieldcol::kDisplayForm, fid).toInt();
    // Fields whose display form is 3, 4 or 6 are left out; every other field in chain order is
    // listed, each carrying its id.
    if (form == 3 || form == 4 || form == 6) continue;
    m_cmbConnect->addItem(fields.xField(fieldcol::kTitle, fid).toText(), fid);
  }
  // With no columns there is nothing to connect, so the combo is disabled.
  m_cmbConnect->setEnabled(columns > 0);
  m_lstConnect->clear();
  for (int c = 1; c <= columns; ++c) {
    const int fid = fields.xFieldToID(m_map.at(kFieldRow, c).toText(), 1);
    // A title that no longer resolves to an id (0) is blanked in the map. The stale connection
    // then shows as none and is written back empty if the dialog is accepted.
    if (fid == 0) m_map.setAt(kFieldRow, c, Value(QString()));
    auto* item = new QListWidgetItem(lineText(c), m_lstConnect);
    item->setData(Qt::UserRole, fid == 0 ? -1 : fid);
  }
  if (columns > 0) m_lstConnect->setCurrentRow(0);
  // xTab picks the opening tab, clamped to the two tabs that exist, so 5 opens the second tab.
  m_tabs->setCurrentIndex(qBound(0, xTab, 1));
}

void dlgFormPropCard::lineSelected(int row) {
  // A row of -1 arrives when the list is cleared or emptied.
  if (row < 0) return;
  const int fid = m_lstConnect->item(row)->data(Qt::UserRole).toInt();
  const int index = m_cmbConnect->findData(fid);
  const QSignalBlocker block(m_cmbConnect);
  // An id the combo lacks, such as one filtered out by display form, shows the none entry. Signals
  // are blocked so that this display is not taken as a choice.
  m_cmbConnect->setCurrentIndex(index < 0 ? 0 : index);
}

void dlgFormPropCard::fieldChosen(int index) {
  const int row = m_lstConnect->currentRow();
  if (row < 0 || index < 0) return;
  const int fid = m_cmbConnect->itemData(index).toInt();
  // List rows start at 0 and map columns at 1, so row 0 edits column 1.
  const int column = row + 1;
  // Choosing none stores an empty title. Otherwise the field's title as shown in the combo is
  // stored, which is the text load resolves back to an id.
  m_map.setAt(kFieldRow, column, Value(fid < 0 ? QString() : m_cmbConnect->itemText(index)));
  m_lstConnect->item(row)->setText(lineText(column));
  m_lstConnect->item(row)->setData(Qt::UserRole, fid);
}

void dlgFormPropCard::accept() {
  // A map with no columns is not written, so the stored value stays untouched.
  if (mapColumns(m_map) > 0) m_window.store().letInit(9, m_id, m_map);
  // xCmd tells the caller how the dialog closed: 1 when accepted, 2 when cancelled. xTab is reset
  // so the next load opens the first tab.
  xCmd = 1;
  xTab = 0;
  QDialog::accept();
}

void dlgFormPropCard::reject() {
  xCmd = 2;
  xTab = 0;
  QDialog::reject();
}

// --- the field picker

dlgSubFdSel::dlgSubFdSel(DocumentModel& model, QWidget* parent)
    : QDialog(parent ? parent : frameWindow()), m_model(model) {
  // These are the default texts; a caller may overwrite them before SelectField.
  Title = t(u"ﾌｨｰﾙﾄﾞの選択");
  Prompt = t(u"ﾌｨｰﾙﾄﾞを選択してください。");
  auto* l = new QVBoxLayout(this);
  m_prompt = new QLabel(this);
  m_prompt->setWordWrap(true);
  l->addWidget(m_prompt);
  m_list = new QListWidget(this);
  l->addWidget(m_list);
  l->addWidget(okCancel(this));
  connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

Value dlgSubFdSel::SelectField(frmMain& window) {
  // Title and Prompt are applied on every call, so changes made after construction take effect.
  setWindowTitle(Title);
  m_prompt->setText(Prompt);
  m_list->clear();
  // Mode 1 lists the model's fields by title with their ids. Any other mode lists the main table's
  // columns by name.
  if (Mode == 1) {
    const FieldTable& fields = m_model.fields();
    for (int fid : fields.chain()) {
      auto* item = new QListWidgetItem(fields.xField(fieldcol::kTitle, fid).toText(), m_list);
      item->setData(Qt::UserRole, fid);
    }
  } else {
    try {
      for (const FieldDef& f : window.document().database()->tableDef(window.document().mainTable()).fields) {
        // With fTextTypeOnly set, only columns of type 1 to 8 or type 10 are listed.
        if (fTextTypeOnly && !((f.type >= 1 && f.type <= 8) || f.type == 10)) continue;
        auto* item = new QListWidgetItem(f.name, m_list);
        item->setData(Qt::UserRole, f.name);
      }
    } catch (const EngineError& e) {
      // A database failure is shown and gives Empty, the same result as a cancel.
      ShowEngineError(e);
      return Value();
    }
  }
  int selected = 0;
  for (int i = 0; i < m_list->count(); ++i)
    if (!Default.isEmpty() && m_list->item(i)->data(Qt::UserRole).toString() == Default.toText()) selected = i;
  m_list->setCurrentRow(selected);
  // An empty list has no current item, so it returns Empty even when the dialog is accepted.
  if (window.FormShow(*this, 1) != QDialog::Accepted || !m_list->currentItem()) return Value();
  const QVariant data = m_list->currentItem()->data(Qt::UserRole);
  // Mode 1 answers the field id as a 32-bit integer; any other mode answers the column name.
  return Mode == 1 ? Value::int32(data.toInt()) : Value(data.toString());
}

}  // namespace qy
