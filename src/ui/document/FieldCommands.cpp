/*
 * Runs the document window's field commands against its model, form and database, reaching all of
 * them through the window `m_w`. Commands that change the table open an EditHistory step, commit
 * the card's edit and let the sheet go (detach), change the table, rebuild and renumber the
 * layout, mark the model dirty, take the sheet up again (reattach) and redraw. They call
 * step.done() only when everything succeeded. Layout-only commands (design, combine, divide) skip
 * detach. The quick-insert and dialog entries both funnel into xFieldNew.
 */
#include "ui/document/FieldCommands.h"

#include "model/FieldTypes.h"
#include "model/MessageCatalogue.h"
#include "model/NewDocument.h"
#include "model/Settings.h"
#include "ui/document/EditHistory.h"
#include "ui/document/FieldControls.h"
#include "ui/document/ObjectCommands.h"
#include "ui/document/FormBuilder.h"
#include "ui/document/RecordEditor.h"
#include "ui/document/dlgInsFd.h"
#include "ui/document/dlgTolIndex.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QFontMetrics>
#include <QMenu>

namespace qy {

namespace {

// One quick insert entry: the menu caption, the engine type of the new data field and the display
// form of its card field. mnuInsFdQuick reads entry `index - 1`.
struct QuickType {
  const char16_t* caption;
  int type;
  int form;
};
// The quick insert commands, 1 to 6.
constexpr QuickType kQuick[] = {
    {u"ﾃｷｽﾄ型ﾌｨｰﾙﾄﾞ(&T)", fieldtype::kText, displayform::kWideText},
    {u"ﾒﾓ型ﾌｨｰﾙﾄﾞ(&M)", fieldtype::kMemo, displayform::kWideText},
    {u"日付/時刻型ﾌｨｰﾙﾄﾞ(&D)", fieldtype::kDate, displayform::kWideText},
    {u"Yes/No型ﾌｨｰﾙﾄﾞ(&B)", fieldtype::kBoolean, displayform::kCheck},
    {u"OLE型ﾌｨｰﾙﾄﾞ(&O)", fieldtype::kLongBinary, displayform::kOle},
    {u"ｱﾙﾊﾞﾑ型ﾌｨｰﾙﾄﾞ(&A)", fieldtype::kLongBinary, displayform::kAlbum},
};

// Types whose values read as text and may share one field.
bool combinable(int type) { return (type >= fieldtype::kBoolean && type <= fieldtype::kDate) || type == fieldtype::kText; }

// Wraps each name in a Value and returns them as one Value list, in the given order; no names
// gives an empty list. mnuFormFieldComb writes this into the kDataNames column.
Value nameList(const QStringList& names) {
  std::vector<Value> items;
  for (const QString& n : names) items.push_back(Value(n));
  return Value::list(items);
}

}  // namespace

QString FieldCommands::mainTable() const { return m_w.m_doc->mainTable(); }

// The selected field's id; 0 is taken as no selection, and the insert commands then place the new
// field after the field given by xInfo(3) instead.
int FieldCommands::placeBefore() const { return m_w.m_doc->model().selectedField(); }

// CommitEdit runs first, and ensureWritable runs only if it succeeds. On false, xTableDeActivate
// has not run, so callers return without calling reattach.
bool FieldCommands::detach(bool suppress) {
  // What was typed into the card is stored before the record source goes.
  if (!m_w.CommitEdit(false) || !m_w.ensureWritable()) return false;
  // Validation stays off until reattach(true); callers must pass the same flag to detach and
  // reattach.
  if (suppress) m_w.m_editor->setSuppressValidate(true);
  m_w.xTableDeActivate(false);
  return true;
}

void FieldCommands::reattach(bool suppress) {
  m_w.xTableActivate(1);
  if (suppress) m_w.m_editor->setSuppressValidate(false);
}

// A default length of zero or below falls back to 20: a setting of 0 gives 20, and 50 gives 50. An
// EngineError is shown here and becomes nullopt, so the caller only has to reattach.
std::optional<QStringList> FieldCommands::appendData(const FieldPropertyVector& v, int form) {
  const int textSize = m_w.store().Init(setting::kDefaultFieldLen, kDocumentId).toInt();
  try {
    return appendDataFields(*m_w.m_doc->database(), mainTable(), v, form, textSize > 0 ? textSize : 20);
  } catch (const EngineError& e) {
    ShowEngineError(e);
    return std::nullopt;
  }
}

// The data fields are appended first. The card field is then made from the names the engine
// returned, its control is built and the chain renumbered, all before reattach, so the reopened
// sheet already has the new columns. Returns 0 on any failure.
int FieldCommands::xFieldNew(const FieldPropertyVector& v, int form, int after, int before) {
  EditHistory::Step step(m_w.history(), true);
  if (!detach(false)) return 0;
  const std::optional<QStringList> made = appendData(v, form);
  if (!made) {
    reattach(false);
    return 0;
  }
  DocumentModel& model = m_w.m_doc->model();
  const int fid = newCardField(model, *made, v, form, after, before);
  m_w.FieldControlBuild(fid, BuildMode::NewField);
  // Linked already: the tab order and the table's columns follow the chain.
  m_w.xFieldPosition(fid, PositionMode::Renumber, 0, 0);
  model.setDirty();
  reattach(false);
  // The new field replaces the selection only when something was already selected; otherwise the
  // selection stays empty.
  if (!model.selection().empty()) m_w.setLayoutSelection({fid}, fid);
  m_w.FormDraw();
  step.done();
  return fid;
}

// An index outside 1..6, or a failed commit, does nothing. For example, index 4 uses kQuick[3]: a
// boolean field shown as a check box. Only text fields get a size, taken from the default-length
// setting.
void FieldCommands::mnuInsFdQuick(int index) {
  if (index < 1 || index > 6 || !m_w.CommitEdit(false)) return;
  const QuickType& q = kQuick[index - 1];
  FieldPropertyVector v;
  v.name = m_w.m_doc->model().xFieldName(6);
  v.type = q.type;
  if (q.type == fieldtype::kText) v.size = m_w.store().Init(setting::kDefaultFieldLen, kDocumentId).toInt();
  const int before = placeBefore();
  xFieldNew(v, q.form, before ? 0 : m_w.m_doc->model().xInfo(3).toInt(), before);
}

// The dialog starts from an empty vector, and only Accepted continues. Placement is the same as
// for the quick entries: before the selected field, or else after the xInfo(3) field.
void FieldCommands::mnuInsFd() {
  if (!m_w.CommitEdit(false)) return;
  dlgInsFd dialog(m_w.m_doc->model(), m_w.store().Init(setting::kDefaultFieldLen, kDocumentId).toInt());
  dialog.setWindowTitle(QString::fromUtf16(u"ﾌｨｰﾙﾄﾞの挿入"));
  dialog.loadForInsert(FieldPropertyVector{});
  if (m_w.FormShow(dialog, 1) != QDialog::Accepted) return;
  const int before = placeBefore();
  xFieldNew(dialog.vector(), dialog.displayForm(), before ? 0 : m_w.m_doc->model().xInfo(3).toInt(), before);
}

// Adds six quick actions named mnuInsFdQuick1 to mnuInsFdQuick6, then the list entry. The lambdas
// capture `this`, so this object must live as long as the window that owns the connections.
void FieldCommands::addInsertEntries(QMenu& menu) {
  for (int i = 1; i <= 6; ++i)
    menu.addAction(QString::fromUtf16(kQuick[i - 1].caption), &m_w, [this, i] { mnuInsFdQuick(i); })
        ->setObjectName(QStringLiteral("mnuInsFdQuick%1").arg(i));
  menu.addAction(QString::fromUtf16(u"一覧(&F)..."), &m_w, [this] { mnuInsFd(); })
      ->setObjectName(QStringLiteral("mnuInsFd"));
}

// Status 4 is shown while working and status 1 on every exit. The alteration and the rename in
// saved queries share one transaction. commit() is reached only for AlterResult::Done, so a
// ConversionFailed result leaves both uncommitted.
bool FieldCommands::xFieldAttributes(const QString& dataField, const FieldPropertyVector& v) {
  EditHistory::Step step(m_w.history(), true, {dataField});
  ShowStatus(4);
  if (!detach(true)) {
    ShowStatus(1);
    return false;
  }
  Database& db = *m_w.m_doc->database();
  DocumentModel& model = m_w.m_doc->model();
  // The names are compared case-sensitively, so changing "Price" to "price" counts as a rename and
  // goes through the queries and the layout.
  const bool renamed = v.name && *v.name != dataField;
  AlterResult result = AlterResult::Done;
  try {
    Transaction trans(db);
    result = alterDataField(db, mainTable(), dataField, v);
    if (result == AlterResult::Done) {
      if (renamed) renameInSavedQueries(db, model, dataField, *v.name);
      trans.commit();
    }
  } catch (const EngineError& e) {
    ShowStatus(1);
    ShowEngineError(e);
    reattach(true);
    return false;
  }
  if (result == AlterResult::ConversionFailed) {
    ShowStatus(1);
    ShowMessage(17);
    reattach(true);
    return false;
  }
  // The layout rename and the history's rename record happen only after the database has changed.
  const QString name = renamed ? *v.name : dataField;
  if (renamed) {
    renameInLayout(model, dataField, name);
    step.renamed(dataField, name);
  }
  // Only layout fields whose first data name matches (ignoring case) take the new type; a field
  // holding the name in a later position keeps its stored type.
  if (v.type) {
    FieldTable& t = model.fields();
    for (int fid : t.chain())
      if (t.dataNames(fid).value(0).compare(name, Qt::CaseInsensitive) == 0)
        t.setXField(fieldcol::kDataType, fid, Value::int16(qint16(*v.type)));
  }
  model.setDirty();
  reattach(true);
  ShowStatus(1);
  step.done();
  return true;
}

// reattach runs on both the failing and the succeeding path; the history step is completed only
// when the renumbering succeeded.
bool FieldCommands::xFieldRestruct(const QString& dataField) {
  EditHistory::Step step(m_w.history(), true, {dataField});
  ShowStatus(4);
  if (!detach(true)) {
    ShowStatus(1);
    return false;
  }
  bool ok = true;
  try {
    renumberDataField(*m_w.m_doc->database(), mainTable(), dataField);
  } catch (const EngineError& e) {
    ShowStatus(1);
    ShowEngineError(e);
    ok = false;
  }
  reattach(true);
  ShowStatus(1);
  if (ok) step.done();
  return ok;
}

// There is no detach here: no CommitEdit and no writability check, only xTableDeActivate.
// namesChanged is computed before applyFieldDesign overwrites the names. When the names change,
// the control is recreated, because its widgets depend on the data fields (one check box each);
// otherwise the control is only reapplied.
void FieldCommands::xFieldDesign(int fid, const FieldDesign& design) {
  EditHistory::Step step(m_w.history(), false);
  DocumentModel& model = m_w.m_doc->model();
  FieldTable& t = model.fields();
  // The type comes from the table for the first data name; an empty name list gives text.
  const int firstType = design.dataNames.isEmpty() ? fieldtype::kText : dataTypeOf(design.dataNames.first());
  const bool namesChanged = t.dataNames(fid) != design.dataNames;
  m_w.xTableDeActivate(false);
  applyFieldDesign(model, fid, design, firstType);
  // A yes/no group has a box per data field; every field's control shows
  // its title.
  m_w.FieldControlBuild(fid, namesChanged ? BuildMode::Recreate : BuildMode::Reapply);
  m_w.xFieldPosition(fid, PositionMode::Renumber);
  m_w.FormDraw();
  m_w.xTableActivate(1);
  step.done();
}

// Appends a text data field without making a card field. reattach runs whether or not the append
// succeeded, and the result is the first appended name, or empty on failure.
QString FieldCommands::xDataFieldNew() {
  EditHistory::Step step(m_w.history(), true);
  if (!detach(false)) return QString();
  FieldPropertyVector v;
  v.name = m_w.m_doc->model().xFieldName(6);
  v.type = fieldtype::kText;
  const std::optional<QStringList> made = appendData(v, displayform::kWideText);
  reattach(false);
  if (!made) return QString();
  step.done();
  return made->value(0);
}

// The question is asked only when indexes cover the field. Cancelling reattaches and returns false
// without touching the table.
bool FieldCommands::xDataFieldDel(const QString& dataField) {
  EditHistory::Step step(m_w.history(), true, {dataField});
  if (!detach(false)) return false;
  Database& db = *m_w.m_doc->database();
  try {
    const std::vector<IndexDef> indexes = indexesOver(db.tableDef(mainTable()), {dataField}, false);
    if (!indexes.empty() && ShowMessage(36) == kAnswerCancel) {
      reattach(false);
      return false;
    }
    deleteDataFields(db, mainTable(), indexes, {dataField});
  } catch (const EngineError& e) {
    ShowEngineError(e);
    reattach(false);
    return false;
  }
  m_w.m_doc->model().setDirty();
  reattach(false);
  step.done();
  return true;
}

bool FieldCommands::xIndexesChange(const QStringList& create, const QStringList& drop) {
  EditHistory::Step step(m_w.history(), true);
  if (!detach(false)) return false;
  setHourglass(true);
  Database& db = *m_w.m_doc->database();
  // Runs `change` for every name and keeps going after failures. Only the first failure's
  // description is kept, so each kind shows at most one message.
  const auto each = [&](const QStringList& names, int message, auto&& change) {
    QString failed;
    for (const QString& name : names) {
      try {
        change(name);
      } catch (const EngineError& e) {
        if (failed.isEmpty()) failed = e.description();
      }
    }
    if (!failed.isEmpty()) ShowMessage(message, Value(failed));
  };
  each(create, 22, [&](const QString& name) { db.createIndex(mainTable(), indexOver(name, {name})); });
  each(drop, 23, [&](const QString& name) { db.deleteIndex(mainTable(), name); });
  // The model is marked dirty and true is returned even when every index change failed, since
  // failures are only reported.
  m_w.m_doc->model().setDirty();
  reattach(false);
  setHourglass(false);
  step.done();
  return true;
}

// An error reading the table definition gives an empty list, which callers treat as "no indexes to
// ask about".
std::vector<IndexDef> FieldCommands::xFieldToIndexes(int fid, bool singleOnly) const {
  try {
    return indexesOver(m_w.m_doc->database()->tableDef(mainTable()), m_w.m_doc->model().fields().dataNames(fid),
                       singleOnly);
  } catch (const EngineError&) {
    // A table that cannot be read has no indexes to name.
    return {};
  }
}

// Only mode 3 touches the database. In that mode the data names are gathered before the history
// step so it records them, the indexes are collected per field, and one question covers them all.
// Any other mode changes the layout only and needs no detach.
bool FieldCommands::xFieldDel(const std::vector<int>& ids, int mode, bool notRedraw) {
  DocumentModel& model = m_w.m_doc->model();
  FieldTable& t = model.fields();
  QStringList touched;
  if (mode == 3)
    for (int fid : ids) touched << t.dataNames(fid);
  EditHistory::Step step(m_w.history(), mode == 3, touched);
  if (mode == 3) {
    if (!detach(false)) return false;
    std::vector<std::vector<IndexDef>> indexes;
    bool any = false;
    for (int fid : ids) {
      indexes.push_back(xFieldToIndexes(fid, false));
      any = any || !indexes.back().empty();
    }
    if (any && ShowMessage(36) == kAnswerCancel) {
      reattach(false);
      return false;
    }
    Database& db = *m_w.m_doc->database();
    try {
      Transaction trans(db);
      for (size_t i = 0; i < ids.size(); ++i) {
        try {
          deleteDataFields(db, mainTable(), indexes[i], t.dataNames(ids[i]));
        } catch (const EngineError& e) {
          // The field's title and the engine's description are shown, then the error is rethrown.
          // The outer catch then leaves the transaction uncommitted for every field, not just this
          // one.
          ShowMessage(55, Value::list({Value(t.xField(fieldcol::kTitle, ids[i]).toText()), Value(e.description())}));
          throw;
        }
      }
      trans.commit();
    } catch (const EngineError&) {
      // Shown above with the field it stopped at; nothing was deleted.
      reattach(false);
      return false;
    }
  }
  std::vector<int> keep;
  for (int fid : model.selection())
    if (std::find(ids.begin(), ids.end(), fid) == ids.end()) keep.push_back(fid);
  // The current field survives only if it is not being deleted. For example, with current field 7
  // and ids {7, 9}, current becomes 0.
  const int current = std::find(ids.begin(), ids.end(), model.selectedField()) == ids.end() ? model.selectedField() : 0;
  for (int fid : ids) {
    m_w.xFieldPosition(fid, PositionMode::TakeOut);
    m_w.m_form->removeFieldControl(fid);
  }
  model.setSelection(keep, current);
  model.setDirty();
  if (mode == 3) reattach(false);
  // notRedraw lets callers that redraw once at their end (combine, divide) skip this drawing.
  if (!notRedraw) m_w.FormDraw();
  step.done();
  return true;
}

// Text controls insert an empty string over their selection. Hyperlink, OLE and album fields are
// cleared through the window. A null control or any other form, such as check boxes, is left as it
// is.
void FieldCommands::clearFieldContent(int fid) {
  FieldControl* c = m_w.fieldControl(fid);
  if (auto* text = dynamic_cast<TextFieldControl*>(c)) {
    text->insertText(QString());
  } else if (c && c->displayForm() == displayform::kHyperlink) {
    // The link goes with the record's next store.
    m_w.setFieldLink(fid, QString(), QString(), QString());
  } else if (c && c->displayForm() == displayform::kOle) {
    // Null, with the record's next store.
    ObjectCommands(m_w).setObject(fid, std::nullopt);
  } else if (c && c->displayForm() == displayform::kAlbum) {
    // Picture, link and date Null, with the record's next store.
    m_w.clearAlbum(fid);
  }
}

// The selection is gathered in chain order. Answer 0 deletes with data (mode 3) and answer 1
// deletes frames only (mode 1); any other answer cancels.
void FieldCommands::deleteSelectedFields() {
  DocumentModel& model = m_w.m_doc->model();
  FieldTable& t = model.fields();
  std::vector<int> selected;
  const std::vector<int> chain = t.chain();
  for (int fid : chain)
    if (model.isSelected(fid)) selected.push_back(fid);
  if (selected.empty()) return;
  const Value what = selected.size() == 1
                         ? Value(QString::fromUtf16(u"ﾌｨｰﾙﾄﾞ  '") + t.xField(fieldcol::kTitle, selected[0]).toText() + u'\'')
                         : Value(QString::fromUtf16(u"これらの ") + QString::number(selected.size()) +
                                 QString::fromUtf16(u"個のﾌｨｰﾙﾄﾞ"));
  const int answer = ShowMessage(31, what);
  if (answer != 0 && answer != 1) return;
  // The field after the last selected one takes the selection, or else the
  // one before the first.
  int next = 0;
  // The next selection is worked out before the deletion changes the chain. With chain A B C D:
  // selecting B and C gives D; selecting C and D gives B; selecting B and D gives A, because only
  // fields before the first selected one are searched backwards.
  const auto last = std::find(chain.begin(), chain.end(), selected.back());
  // The search starts at the last selected field itself, which is skipped as selected.
  for (auto it = last; it != chain.end() && !next; ++it)
    if (!model.isSelected(*it)) next = *it;
  if (!next)
    for (auto it = chain.begin(); it != chain.end() && *it != selected.front(); ++it) next = *it;
  if (!xFieldDel(selected, answer == 0 ? 3 : 1)) return;
  m_w.setLayoutSelection(next ? std::vector<int>{next} : std::vector<int>{}, next);
  m_w.FormDraw();
}

void FieldCommands::mnuEditDel() {
  switch (m_w.focusKind()) {
    case FocusKind::Field:
      clearFieldContent(m_w.FieldActiveID());
      break;
    case FocusKind::FormPicture:
      deleteSelectedFields();
      break;
    case FocusKind::HeadingList:
      m_w.deleteRecordAsked();
      break;
    default:
      break;
  }
}

// Needs at least two selected fields. The commit runs only after that count check, and the type
// check runs before any history step. The first field in chain order receives all the data names
// in chain order, and the others are removed from the layout only.
void FieldCommands::mnuFormFieldComb() {
  DocumentModel& model = m_w.m_doc->model();
  FieldTable& t = model.fields();
  std::vector<int> selected;
  for (int fid : t.chain())
    if (model.isSelected(fid)) selected.push_back(fid);
  if (selected.size() < 2 || !m_w.CommitEdit(false)) return;
  for (int fid : selected)
    if (!combinable(t.xField(fieldcol::kDataType, fid).toInt())) {
      ShowMessage(48);
      return;
    }
  EditHistory::Step step(m_w.history(), false);
  const int target = selected.front();
  QStringList names;
  for (int fid : selected) names << t.dataNames(fid);
  // Updates are off while the field's names, form and size change, so half-combined states are not
  // painted.
  m_w.setUpdatesEnabled(false);
  t.setXField(fieldcol::kDataNames, target, nameList(names));
  xFieldDel(std::vector<int>(selected.begin() + 1, selected.end()), 1, true);
  t.setXField(fieldcol::kDisplayForm, target, Value::int16(displayform::kWideText));
  // One line of the field's font for each data field, and the frame.
  const QFont font = fontOf(t.xField(30, target));
  const int line = QFontMetrics(font).boundingRect(QString::fromUtf16(u"彩")).height();
  // The value written to column 28 is 8 pixels plus one text line per data name, converted to
  // twips. For example, a 16-pixel line and 3 names give 56 pixels.
  t.setXField(28, target, Value::int32(qRound(pixelsToTwips(8 + line * int(names.size()), &m_w))));
  m_w.FieldControlBuild(target, BuildMode::Recreate);
  m_w.xFieldPosition(0, PositionMode::Renumber);
  m_w.setUpdatesEnabled(true);
  m_w.setLayoutSelection({target}, target);
  m_w.FormDraw();
  m_w.xTableNavi(NaviMode::Stay);
  step.done();
}

// Falls back to text both when the table cannot be read and when it has no such field.
int FieldCommands::dataTypeOf(const QString& dataName) const {
  try {
    const TableDef table = m_w.m_doc->database()->tableDef(mainTable());  // kept while its field is read
    if (const FieldDef* def = table.field(dataName)) return def->type;
  } catch (const EngineError&) {
    // A table that cannot be read: the field shows its data as text.
  }
  return fieldtype::kText;
}

// Makes a card field for one existing data field, typed from the table, builds its control and
// moves it before `before`.
int FieldCommands::layoutFieldFor(const QString& dataName, int before) {
  DocumentModel& model = m_w.m_doc->model();
  const DatabaseField field{dataName, dataTypeOf(dataName), false};
  const int fid = AppendDatabaseField(model, field);
  m_w.FieldControlBuild(fid, BuildMode::NewField);
  m_w.xFieldPosition(fid, PositionMode::Move, before, 0);
  return fid;
}

// Falls back to the active field when nothing is selected. Fields with fewer than two names are
// kept as they are. For the others, kNext is read before the deletion, so every new field is
// placed before the same successor: names a, b, c between W and Y become W a b c Y.
void FieldCommands::mnuFormFieldDiv() {
  DocumentModel& model = m_w.m_doc->model();
  FieldTable& t = model.fields();
  std::vector<int> targets;
  for (int fid : t.chain())
    if (model.isSelected(fid)) targets.push_back(fid);
  if (targets.empty()) {
    const int active = m_w.FieldActiveID();
    if (active > 0) targets.push_back(active);
  }
  if (targets.empty() || !m_w.CommitEdit(false)) return;
  EditHistory::Step step(m_w.history(), false);
  std::vector<int> result;
  for (int fid : targets) {
    const QStringList names = t.dataNames(fid);
    if (names.size() < 2) {
      result.push_back(fid);
      continue;
    }
    const int before = t.xField(fieldcol::kNext, fid).toInt();
    xFieldDel({fid}, 1, true);
    for (const QString& name : names) result.push_back(layoutFieldFor(name, before));
  }
  // The results are reordered by the chain so that the selection follows the layout's order.
  std::vector<int> ordered;
  for (int fid : t.chain())
    if (std::find(result.begin(), result.end(), fid) != result.end()) ordered.push_back(fid);
  m_w.setLayoutSelection(ordered, ordered.empty() ? 0 : ordered.front());
  m_w.FormDraw();
  m_w.xTableNavi(NaviMode::Stay);
  step.done();
}

// Does nothing when there are no format targets; the dialog's result is not used.
void FieldCommands::mnuTolIndex() {
  std::vector<int> fids = m_w.formatTargets();
  if (fids.empty()) return;
  dlgTolIndex dialog(*this, m_w, fids);
  m_w.FormShow(dialog, 1);
}

}  // namespace qy
