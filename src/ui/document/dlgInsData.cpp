/*
 * Runs the three steps of inserting rows from another database file into the document's main
 * table: choose the file, assign source columns to target fields, insert. useDatabase reads the
 * source's column names, either through a driver table or from a Word document's first table,
 * whose first row is the heading, and starts a fresh InsertAssignment. allocate edits a copy of
 * that assignment in dlgInsDataAlloc and keeps it only on OK. InsertAssignment maps each target
 * field to at most one source column and each source to at most one target. insert reopens the
 * source and appends the assigned columns within one history step while the table is deactivated.
 */
#include "ui/document/dlgInsData.h"

#include "engine/EngineErrors.h"
#include "engine/ForeignAppend.h"
#include "engine/drivers/WordTable.h"
#include "model/FileFilters.h"
#include "model/FieldTypes.h"
#include "model/Settings.h"
#include "ui/controls/TabStopDelegate.h"
#include "ui/controls/cCommonDlg.h"
#include "ui/document/EditHistory.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/UiText.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace qy {

namespace {

// The source list shows only free sources, so its rows do not match the source indexes; each item
// carries its index in this role.
constexpr int kSourceRole = Qt::UserRole;

// The first table of a Word document as a source: its first row names the
// columns, every cell is text (converted by the field it goes to).
class WordRowsReader : public ForeignTableReader {
 public:
  // wordTableOf drops tables without rows, so front() exists. A heading row shorter than the
  // column count gives empty text to the namer through value(), and every column is typed memo.
  explicit WordRowsReader(WordTable table) : m_table(std::move(table)) {
    FieldNamer namer;
    for (int c = 0; c < m_table.columns; ++c)
      m_columns.push_back(ForeignColumn{namer.MakeFieldName(m_table.rows.front().value(c)), fieldtype::kMemo, 0});
  }
  const std::vector<ForeignColumn>& columns() const override { return m_columns; }
  // Rows are read from m_next, starting after the heading. A cell that is missing or empty becomes
  // null rather than empty text.
  bool next(std::vector<Value>& row) override {
    if (m_next >= m_table.rows.size()) return false;
    const QStringList& cells = m_table.rows[m_next++];
    row.assign(m_columns.size(), Value::null());
    for (size_t c = 0; c < m_columns.size(); ++c)
      if (!cells.value(qsizetype(c)).isEmpty()) row[c] = Value(cells.value(qsizetype(c)));
    return true;
  }

 private:
  WordTable m_table;
  std::vector<ForeignColumn> m_columns;
  size_t m_next = 1;  // after the heading row
};

std::optional<WordTable> wordTableOf(const QString& path) {
  std::optional<WordTable> table = readFirstWordTable(path);
  // A table with no rows or no columns counts as none, so callers report it like a missing table.
  if (table && (table->rows.empty() || table->columns == 0)) table.reset();
  return table;
}

}  // namespace

// ---------------------------------------------------------------------------

InsertAssignment::InsertAssignment(const QStringList& sources, const QStringList& targets)
    : m_sources(sources), m_targets(targets), m_sourceOf(size_t(targets.size()), -1) {}

// Out-of-range indexes are ignored. The source is first taken off any other target, so it stays on
// one target only. For example, with source 2 on target 0, assign(2, 3) leaves target 0 empty and
// puts source 2 on target 3.
void InsertAssignment::assign(int source, int target) {
  if (source < 0 || source >= m_sources.size() || target < 0 || target >= m_targets.size()) return;
  for (int& s : m_sourceOf)
    if (s == source) s = -1;
  m_sourceOf[size_t(target)] = source;
}

void InsertAssignment::release(int target) {
  if (target >= 0 && target < m_targets.size()) m_sourceOf[size_t(target)] = -1;
}

void InsertAssignment::releaseAll() { std::fill(m_sourceOf.begin(), m_sourceOf.end(), -1); }

int InsertAssignment::sourceOf(int target) const {
  return target >= 0 && target < m_targets.size() ? m_sourceOf[size_t(target)] : -1;
}

// A source is free when no target holds it; the check scans the whole mapping for each source.
QList<int> InsertAssignment::freeSources() const {
  QList<int> free;
  for (int s = 0; s < m_sources.size(); ++s)
    if (std::find(m_sourceOf.begin(), m_sourceOf.end(), s) == m_sourceOf.end()) free << s;
  return free;
}

QString InsertAssignment::line(int target) const {
  const int s = sourceOf(target);
  // The tab separates the field from its source for the list's tab-stop delegate. A target with no
  // source shows "(なし)", and an out-of-range target gives an empty name.
  return m_targets.value(target) + u'\t' + (s < 0 ? t(u"(なし)") : m_sources[s]);
}

// This and sourceColumns both walk the targets in order and skip those with no source, so the two
// lists have the same length and pair up position by position.
QStringList InsertAssignment::targetFields() const {
  QStringList fields;
  for (int i = 0; i < m_targets.size(); ++i)
    if (m_sourceOf[size_t(i)] >= 0) fields << m_targets[i];
  return fields;
}

QStringList InsertAssignment::sourceColumns() const {
  QStringList columns;
  for (int s : m_sourceOf)
    if (s >= 0) columns << m_sources[s];
  return columns;
}

int InsertAssignment::count() const {
  return int(std::count_if(m_sourceOf.begin(), m_sourceOf.end(), [](int s) { return s >= 0; }));
}

// ---------------------------------------------------------------------------

dlgInsDataAlloc::dlgInsDataAlloc(const InsertAssignment& assignment, const QString& sourceTable,
                                 const QString& targetTable, QWidget* parent)
    : QDialog(parent ? parent : frameWindow()), m_a(assignment) {
  setObjectName(QStringLiteral("dlgInsDataAlloc"));
  setWindowTitle(t(u"ﾌｨｰﾙﾄﾞの割り当て"));
  m_lstSrc = new QListWidget(this);
  m_lstSrc->setObjectName(QStringLiteral("lstSrc"));
  m_lstTar = new QListWidget(this);
  m_lstTar->setObjectName(QStringLiteral("lstTar"));
  m_lstTar->setItemDelegate(new TabStopDelegate(96, m_lstTar));
  m_cmdAdd = new QPushButton(t(u"追加(&M) >>"), this);
  m_cmdRemove = new QPushButton(t(u"<< 戻す(&B)"), this);
  m_cmdClear = new QPushButton(t(u"すべて解除(&D)"), this);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(m_cmdAdd);
  middle->addWidget(m_cmdRemove);
  middle->addWidget(m_cmdClear);
  middle->addStretch();
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(sourceTable, this), 0, 0);
  grid->addWidget(new QLabel(targetTable, this), 0, 2);
  grid->addWidget(m_lstSrc, 1, 0);
  grid->addLayout(middle, 1, 1);
  grid->addWidget(m_lstTar, 1, 2);
  grid->addWidget(okCancel(this), 2, 0, 1, 3);
  grid->setColumnStretch(2, 1);
  connect(m_cmdAdd, &QPushButton::clicked, this, &dlgInsDataAlloc::addSelected);
  connect(m_cmdRemove, &QPushButton::clicked, this, &dlgInsDataAlloc::removeSelected);
  connect(m_cmdClear, &QPushButton::clicked, this, &dlgInsDataAlloc::clearAll);
  refill(0);
  resize(twipsToPixels(7200, this), twipsToPixels(4200, this));
}

// Both lists are rebuilt from the assignment, and the first free source is selected. The target
// row is clamped: 5 with three targets selects 2, and -1 selects 0.
void dlgInsDataAlloc::refill(int targetRow) {
  m_lstSrc->clear();
  for (int s : m_a.freeSources()) {
    auto* item = new QListWidgetItem(m_a.sources()[s], m_lstSrc);
    item->setData(kSourceRole, s);
  }
  if (m_lstSrc->count() > 0) m_lstSrc->setCurrentRow(0);
  m_lstTar->clear();
  for (int i = 0; i < m_a.targets().size(); ++i) m_lstTar->addItem(m_a.line(i));
  if (m_lstTar->count() > 0) m_lstTar->setCurrentRow(qBound(0, targetRow, m_lstTar->count() - 1));
}

void dlgInsDataAlloc::addSelected() {
  const QListWidgetItem* source = m_lstSrc->currentItem();
  const int target = m_lstTar->currentRow();
  if (!source || target < 0) return;
  m_a.assign(source->data(kSourceRole).toInt(), target);
  // On to the next line while that one waits for a source.
  const int next = target + 1 < m_a.targets().size() && m_a.sourceOf(target + 1) < 0 ? target + 1 : target;
  refill(next);
}

void dlgInsDataAlloc::removeSelected() {
  const int target = m_lstTar->currentRow();
  if (target < 0) return;
  m_a.release(target);
  refill(target);
}

void dlgInsDataAlloc::clearAll() {
  m_a.releaseAll();
  // The row is read before refill clears the list; -1 is clamped to the first row.
  refill(m_lstTar->currentRow());
}

// ---------------------------------------------------------------------------

dlgInsData::dlgInsData(frmMain& window) : QDialog(frameWindow()), m_w(window) {
  setObjectName(QStringLiteral("dlgInsData"));
  setWindowTitle(t(u"ﾃﾞｰﾀﾍﾞｰｽの挿入"));
  m_cmdDatabase = new QPushButton(t(u"ﾃﾞｰﾀﾍﾞｰｽ指定(&G)..."), this);
  m_cmdAlloc = new QPushButton(t(u"項目割り当て(&A)..."), this);
  m_cmdInsert = new QPushButton(t(u"挿入(&I)"), this);
  // Assigning and inserting wait until useDatabase has accepted a file.
  m_cmdAlloc->setEnabled(false);
  m_cmdInsert->setEnabled(false);
  m_lblFile = new QLabel(this);
  m_lblFile->setObjectName(QStringLiteral("lblFile"));
  m_lblAlloc = new QLabel(this);
  m_lblAlloc->setObjectName(QStringLiteral("lblAlloc"));
  auto* cancel = new QPushButton(cancelCaption(), this);
  auto* grid = new QGridLayout(this);
  int row = 0;
  for (QPushButton* step : {m_cmdDatabase, m_cmdAlloc, m_cmdInsert}) {
    // The steps sit on rows 0, 2 and 4, labelled "1." to "3."; the file and assignment labels fill
    // rows 1 and 3 under their steps, and Cancel goes on row 6.
    grid->addWidget(new QLabel(QStringLiteral("%1.").arg(row / 2 + 1), this), row, 0, Qt::AlignTop);
    grid->addWidget(step, row, 1);
    row += 2;
  }
  grid->addWidget(m_lblFile, 1, 1);
  grid->addWidget(m_lblAlloc, 3, 1);
  grid->addWidget(cancel, row, 1, Qt::AlignRight);
  connect(m_cmdDatabase, &QPushButton::clicked, this, &dlgInsData::chooseDatabase);
  connect(m_cmdAlloc, &QPushButton::clicked, this, &dlgInsData::allocate);
  connect(m_cmdInsert, &QPushButton::clicked, this, &dlgInsData::insert);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void dlgInsData::chooseDatabase() {
  cCommonDlg dialog;
  dialog.setForm(frameWindow());
  dialog.DialogTitle = t(u"ﾃﾞｰﾀﾍﾞｰｽの指定");
  dialog.CancelError = true;
  dialog.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_LONGNAMES;
  dialog.setFilter(insertDataFilter());
  dialog.FilterIndex = 1;
  dialog.InitDir = m_w.store().Init(setting::kDirMain, kDocumentId).toText();
  dialog.ShowOpen();
  if (dialog.CancelButton || dialog.FileName.isEmpty()) return;
  // The folder is remembered before the file is checked, so the next dialog opens there even if
  // this file is refused.
  m_w.store().letInit(setting::kDirMain, kDocumentId, Value(QFileInfo(dialog.FileName).absolutePath()));
  useDatabase(dialog.FileName);
}

bool dlgInsData::useDatabase(const QString& path) {
  // Message 4 reports a path that is not a file.
  if (!QFileInfo(path).isFile()) {
    qy::ShowMessage(4, Value(path));
    return false;
  }
  const int code = formatCodeOf(path);
  ForeignParts parts = foreignParts(path, code, false);
  std::vector<ForeignColumn> columns;
  try {
    if (code == format::kWord) {
      const std::optional<WordTable> table = wordTableOf(path);
      if (!table) {
        qy::ShowMessage(29, Value(path));
        return false;
      }
      // A Word table takes the file's base name as its table name, which the labels and engine
      // errors use.
      parts.table = QFileInfo(path).completeBaseName();
      columns = WordRowsReader(*table).columns();
    } else {
      const ConnectString c = parts.connectString();
      const QStringList tables = Database::foreignTableNames(c);
      // Neither a table list nor a table named by the path leaves nothing to read; message 29
      // reports it.
      if (tables.isEmpty() && parts.table.isEmpty()) {
        qy::ShowMessage(29, Value(path));
        return false;
      }
      if (parts.table.isEmpty()) {
        // The user picks the table when the path names none; cancelling that choice returns false
        // without a message.
        const auto chosen = SelectTable(tables, m_w);
        if (!chosen) return false;
        parts.table = *chosen;
      }
      columns = driverFor(c).openTable(c, parts.table)->columns();
    }
  } catch (const EngineError& e) {
    ShowEngineError(e);
    return false;
  }
  // A table without columns has nothing to give.
  if (columns.empty()) return false;
  QStringList sources, targets;
  for (const ForeignColumn& c : columns) sources << c.name;
  try {
    // The targets are the main table's fields in definition order, so the assignment's rows follow
    // that order.
    for (const FieldDef& f : m_w.document().database()->tableDef(m_w.document().mainTable()).fields) targets << f.name;
  } catch (const EngineError& e) {
    ShowEngineError(e);
    return false;
  }
  // The dialog's state is replaced only after every step succeeded, so a refused file keeps the
  // previous file and assignment.
  m_path = path;
  m_format = code;
  m_parts = parts;
  m_table = parts.table;
  // A new file starts with nothing assigned, so inserting stays disabled until an assignment is
  // accepted.
  m_a = InsertAssignment(sources, targets);
  m_lblFile->setText(t(u"ﾃﾞｰﾀﾌｧｲﾙ : ") + QFileInfo(path).fileName() + QStringLiteral(" - ") + m_table);
  m_lblAlloc->clear();
  m_cmdAlloc->setEnabled(true);
  m_cmdInsert->setEnabled(false);
  return true;
}

void dlgInsData::allocate() {
  dlgInsDataAlloc dialog(m_a, m_table, m_w.document().mainTable(), this);
  // The allocation dialog edits its own copy, so Cancel leaves m_a as it was.
  if (ShowCentered(dialog, 1) == QDialog::Accepted) setAssignment(dialog.assignment());
}

void dlgInsData::setAssignment(const InsertAssignment& a) {
  m_a = a;
  m_lblAlloc->setText(QString::number(m_a.count()) + t(u" ﾌｨｰﾙﾄﾞが割り当てられました。"));
  // Nothing assigned would only make a statement the engine cannot read.
  m_cmdInsert->setEnabled(m_a.count() > 0);
}

std::unique_ptr<ForeignTableReader> dlgInsData::openSource() const {
  if (m_format == format::kWord) {
    std::optional<WordTable> table = wordTableOf(m_path);
    // The Word file is read again at insert time; if it no longer has a table, the engine error is
    // reported by insert.
    if (!table) throw engineError(Err::TableOrQueryNotFound, m_table);
    return std::make_unique<WordRowsReader>(std::move(*table));
  }
  const ConnectString c = m_parts.connectString();
  return driverFor(c).openTable(c, m_table);
}

bool dlgInsData::insert() {
  // Nothing assigned, an edit that cannot be committed, or a document that is not writable stops
  // the insert before anything changes.
  if (m_a.count() == 0 || !m_w.CommitEdit(false) || !m_w.ensureWritable()) return false;
  Database& db = *m_w.document().database();
  const QString table = m_w.document().mainTable();
  qy::ShowStatus(17);
  // The table is deactivated while rows are appended and reactivated on both the failure and the
  // success path.
  m_w.xTableDeActivate(false);
  EditHistory::Step step(m_w.history(), false);
  std::vector<qint64> added;
  try {
    auto reader = openSource();
    // added collects the ids of the appended rows, which are then recorded in the history step.
    appendForeignRows(db, table, m_a.targetFields(), *reader, m_a.sourceColumns(), &added);
  } catch (const EngineError& e) {
    // On failure, the table is reactivated before the message is shown, and the dialog stays open.
    m_w.xTableActivate(1);
    ShowEngineError(e);
    return false;
  }
  step.recordsAdded(table, added);
  step.done();
  m_w.xTableActivate(1);
  accept();
  return true;
}

void mnuInsDatabase(frmMain& window) {
  // The same checks run before the dialog opens, so it is never shown for a document that cannot
  // take rows.
  if (!window.CommitEdit(false) || !window.ensureWritable()) return;
  dlgInsData dialog(window);
  window.FormShow(dialog, 1);
}

}  // namespace qy
