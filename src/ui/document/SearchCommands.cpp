#include "ui/document/SearchCommands.h"

#include "document/RecordSearch.h"
#include "engine/Recordset.h"
#include "ui/document/EditHistory.h"
#include "ui/document/FieldControls.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/dlgEditSearch.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QApplication>

#include <limits>

namespace qy {

SearchCommands::SearchCommands(frmMain& window) : m_w(window) {}

SearchCommands::~SearchCommands() {
  // The dialogs act on this window only.
  delete m_find.data();
  delete m_replace.data();
}

void SearchCommands::mnuEditFind() {
  if (!m_find) m_find = new dlgEditSearch(m_w, false);
  m_find->opened();
  m_w.FormShow(*m_find, 0);
  m_find->activateWindow();
}

void SearchCommands::mnuEditReplace() {
  if (!m_replace) m_replace = new dlgEditSearch(m_w, true);
  m_replace->opened();
  m_w.FormShow(*m_replace, 0);
  m_replace->activateWindow();
}

int SearchCommands::activeField() const {
  QString tag;
  for (QWidget* w = m_w.focusWidget(); w && w != &m_w && tag.isEmpty(); w = w->parentWidget())
    tag = w->property("Tag").toString();
  return m_w.document().model().FieldActiveID(tag);
}

std::vector<int> SearchCommands::fieldSet(int active) const {
  const std::vector<int>& selected = m_w.document().model().selection();
  return selected.empty() ? std::vector<int>{active} : selected;
}

qint64 SearchCommands::startIndex(SearchDirection direction, bool first, bool fromCursor) {
  Recordset& rs = *m_w.records();
  if (fromCursor && !first && !m_bookmark.isEmpty()) {
    try {
      return rs.indexOfBookmark(m_bookmark);
    } catch (const EngineError&) {
      // The record is gone: the search goes on from the current one.
    }
  }
  if (first && direction == SearchDirection::All) return 0;
  if (rs.editMode() != EditMode::Add && !rs.isBOF() && !rs.isEOF()) return rs.indexOfBookmark(rs.bookmark());
  // On a new record: nothing follows it, the last record precedes it.
  if (direction != SearchDirection::Up) return -1;
  rs.fetchKeys(std::numeric_limits<qint64>::max() / 2);
  return rs.keyCount() - 1;
}

bool SearchCommands::commitEdit() {
  // Storing moves the window's focus; a dialog that has the keyboard keeps
  // it, and the window's focus stays with the field it was in.
  const QPointer<QWidget> field = m_w.focusWidget();
  const bool elsewhere = !QApplication::focusWidget() || !m_w.isAncestorOf(QApplication::focusWidget());
  const bool stored = m_w.CommitEdit(false);
  if (elsewhere && field && field->isVisible()) field->setFocus();
  return stored;
}

void SearchCommands::clearHighlight() {
  if (auto* c = dynamic_cast<TextFieldControl*>(m_w.fieldControl(m_highlighted))) c->caretToStart();
  m_highlighted = 0;
}

int SearchCommands::xRecordSearch(const QString& text, SearchDirection direction, int mode, bool whole, bool first) {
  const int active = activeField();
  const std::shared_ptr<Recordset> records = m_w.records();
  if (active <= 0 || !records || !records->isOpen()) return 0;
  const std::vector<SearchField> fields = searchFields(m_w.document().model().fields(), fieldSet(active));
  if (first) {
    m_field = 0;
    m_from = 0;
  }
  SearchHit hit;
  {
    Hourglass busy;
    try {
      const qint64 start = startIndex(direction, first, true);
      if (start >= 0)
        hit = findText(*records, fields, TextMatch(expandSearchCodes(text), mode, whole), start,
                       direction == SearchDirection::Up, m_field, m_from);
    } catch (const EngineError& e) {
      ShowEngineError(e);
      return 0;
    }
  }
  if (!hit.found()) {
    clearHighlight();
    m_field = 0;
    m_from = 0;
    ShowMessage(30);
    return 0;
  }
  const int fid = fields[hit.field].fid;
  m_bookmark = records->bookmarkAt(hit.index);
  m_hitStart = hit.start;
  m_wholeHit = whole;
  if (whole) {
    m_field = hit.field + 1;
    m_from = 0;
  } else {
    m_field = hit.field;
    m_from = hit.start + hit.length;
  }
  // The card shows the record, and the match selected in its field.
  if (!m_w.xTableNavi(NaviMode::Bookmark, m_bookmark)) return 0;
  m_w.runPendingTasks();
  m_w.FieldScroll(fid, false);
  if (m_highlighted != fid) clearHighlight();
  if (auto* c = dynamic_cast<TextFieldControl*>(m_w.fieldControl(fid))) {
    const SearchField& f = fields[hit.field];
    c->selectInText(xRecordTextRead(*m_w.records(), f.dataNames, f.separator), hit.start, hit.length);
    m_highlighted = fid;
  }
  return fid;
}

bool SearchCommands::xRecordReplace(const QString& text, const QString& replacement, int mode, int fid) {
  if (fid <= 0) {
    ShowMessage(45);
    return false;
  }
  auto* c = dynamic_cast<TextFieldControl*>(m_w.fieldControl(fid));
  if (!c || !TextMatch(expandSearchCodes(text), mode, true).find(c->selectedText()).found()) return false;
  const QString with = expandSearchCodes(replacement);
  c->insertText(with);
  // Written into the record at once, as the field's edit.
  m_w.document().model().fields().setXField(fieldcol::kChanged, fid, Value::boolean(true));
  if (!commitEdit()) return false;
  // The next search begins after the replacement.
  if (fid == m_highlighted && !m_wholeHit) m_from = m_hitStart + with.size();
  return true;
}

void SearchCommands::xRecordReplaceAll(const QString& text, const QString& replacement, SearchDirection direction,
                                       int mode, bool whole, bool first) {
  const int active = activeField();
  if (active <= 0 || !m_w.records()) return;
  // The record being edited is stored first: its values are the ones
  // replaced.
  if (!commitEdit() || !m_w.ensureWritable()) return;
  const std::shared_ptr<Recordset> records = m_w.records();
  if (!records || !records->isOpen()) return;
  const std::vector<SearchField> fields = searchFields(m_w.document().model().fields(), fieldSet(active));
  ReplaceCount count;
  {
    Hourglass busy;
    // The values it changes are kept, so that Ctrl+Z brings them back.
    EditHistory::Step step(m_w.history(), true, replaceableDataFields(fields));
    try {
      const qint64 start = startIndex(direction, first, false);
      if (start >= 0)
        count = replaceText(*records, fields, TextMatch(expandSearchCodes(text), mode, whole),
                            expandSearchCodes(replacement), start, direction == SearchDirection::Up);
    } catch (const EngineError& e) {
      ShowEngineError(e);
      return;
    }
    if (count.replaced > 0) step.done();
  }
  if (count.skipped > 0) ShowMessage(20, Value(QString::fromUtf16(u"置換")));
  if (count.replaced > 0)
    ShowMessage(40, Value(QString::number(count.replaced)));
  else
    ShowMessage(30);
  // The card and the heading list show the new values.
  m_w.xTableNavi(NaviMode::Stay);
  m_w.headingModel()->refresh();
}

}  // namespace qy
