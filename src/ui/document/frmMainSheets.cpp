// The sheets of a document window: which table sheet feeds the heading
// list and the card, switching tabs, and the sheet commands (rename, move,
// delete, properties, the heading field).
#include "engine/Recordset.h"
#include "engine/server/ServerError.h"
#include "model/MessageCatalogue.h"
#include "model/SqlClauses.h"
#include "ui/document/CardPane.h"
#include "ui/document/ClipboardCommands.h"
#include "ui/document/FormSurface.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/RecordEditor.h"
#include "ui/document/SheetTabStrips.h"
#include "ui/document/SheetDialogs.h"
#include "ui/document/EditHistory.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/ProgressWindows.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTabBar>

namespace qy {

// Opens the records for the sheet at `tab`, or reuses the ones kept for it, hands them to the
// heading list and card, then places the current record. Mode 0 is a tab switch: it moves through
// xTableNavi and refreshes the heading list at the end. Any other mode restores the sheet's state
// directly, either its pending new record or its stored record number.
void frmMain::TableActivate(int tab, int mode) {
  qy::ShowStatus(6);
  DocumentModel& model = m_doc->model();
  PropertyStore& s = store();
  const int id = model.TblToID(tab);
  if (id <= 0) {
    qy::ShowStatus(1);
    return;
  }
  const int kind = model.kindOf(id);
  // A recordset that tableTabClicked kept when the sheet was left is reused while it is still
  // open. xTableDeActivate clears these, so after it a fresh recordset is opened here.
  std::shared_ptr<Recordset> rs = s.Init(prop::kKeptRecords, id).objectAs<Recordset>();
  auto& db = m_doc->database();
  try {
    if (!rs || !rs->isOpen()) {
      rs.reset();
      const QString sort = s.Init(prop::kSortOrder, id).toText();
      // With a sort in force, a table sheet gets a SELECT over the main table. For a sort of "[名前]
      // DESC" that is "SELECT * FROM [main] ORDER BY [名前] DESC". A query sheet instead keeps its
      // own SQL with only the ORDER BY replaced.
      if (s.Init(prop::kSortInForce, id).toBool() && !sort.isEmpty()) {
        const QString sql =
            kind == sheetkind::kTable
                ? QStringLiteral("SELECT * FROM [") + m_doc->mainTable() + QStringLiteral("] ORDER BY ") + sort
                : replaceOrderBy(s.Init(prop::kSql, id).toText(), sort);
        rs = db->openRecordset(sql, Database::kDynaset);
      } else if (kind == sheetkind::kTable) {
        try {
          rs = db->openRecordset(m_doc->mainTable(), Database::kDynaset);
        } catch (const EngineError& e) {
          // Two engine error numbers leave `rs` null and the sheet shows no records. Any other
          // error is rethrown to the outer catch and reported there.
          if (e.number() != 3066 && e.number() != 3420) throw;
        }
      } else {
        rs = db->openRecordset(s.Init(prop::kName, id).toText(), Database::kDynaset);
      }
    }
  } catch (const EngineError& e) {
    // After a reported error `rs` may be null, so the heading list is cleared below and
    // positioning is skipped.
    qy::ShowEngineError(e);
  }
  m_records = rs;
  // Cards are kept by the bookmarks of the records they show.
  m_picCrd->CardDraw(6);
  m_currentTableTab = tab;
  m_tabs->select(Pane::Table, tab);

  // The heading list shows the heading field; one that is gone is chosen
  // again.
  const QString heading = s.Init(prop::kHeadingField, kDocumentId).toText();
  // setSource fails when the stored heading field no longer exists. A replacement is chosen from
  // the main table, leaving out the fields listed in the kFieldOutChr setting, and it is stored as
  // the document's heading field.
  if (rs && !m_headingModel->setSource(rs, heading)) {
    QStringList excluded = itemsOf(s.Init(setting::kFieldOutChr, kDocumentId));
    const QString chosen = ChooseHeadingField(db->tableDef(m_doc->mainTable()), excluded);
    s.letInit(prop::kHeadingField, kDocumentId, Value(chosen));
    m_headingModel->setHeadingField(chosen);
  } else if (!rs) {
    m_headingModel->clear();
  }
  s.letInit(prop::kActivated, id, Value::int16(2));

  if (rs) {
    try {
      const Value number = s.Init(prop::kRecordNumber, id);
      // An empty or null record number means no position was remembered (xTableDeActivate with
      // forgetPosition), so the first record is shown.
      if (!number.isEmpty() && !number.isNull()) {
        const qint64 n = number.toInt();
        if (mode == 0) {
          xTableNavi(NaviMode::Absolute, QByteArray(), n);
        } else if (s.Init(prop::kWasAdding, id).toBool() && rs->updatable()) {
          rs->addNew();
          setRecordNumber(rs->recordCount() + 1);
          queueTask(TaskKind::ShowRecord, TaskCode::Front);
        } else {
          // Keys are fetched up to record n. If fewer than n arrived and more remain, moveLast
          // loads the rest. The position is then clamped to the last record: with n = 10 and 7
          // records it becomes 6 (zero-based), while the number shown stays 10. A stored 0 gives
          // position 0 and number 1.
          rs->fetchKeys(qMax<qint64>(1, n));
          if (!rs->keysComplete() && rs->recordCount() < n) rs->moveLast();
          if (rs->recordCount() > 0) rs->setAbsolutePosition(n > 0 ? qMin(n - 1, rs->recordCount() - 1) : 0);
          setRecordNumber(qMax<qint64>(1, n));
          selectCurrentInList();
          queueTask(TaskKind::ShowRecord, TaskCode::Front);
        }
      } else {
        xTableNavi(NaviMode::First);
      }
    } catch (const EngineError& e) {
      // One engine error number is passed over silently while positioning; any other is reported.
      if (e.number() != 3021) qy::ShowEngineError(e);
    }
  }
  if (mode == 0) refreshHeadingList();
  qy::ShowStatus(1);
}

void frmMain::xTableActivate(int mode) { TableActivate(m_currentTableTab, mode); }

// Releases the current records before a sheet's table or query is changed. A pending new record is
// cancelled but remembered, and forgetPosition clears the record number so the next activation
// starts at the first record. The kept recordsets of all table and query sheets are dropped so
// that none survives the change.
void frmMain::xTableDeActivate(bool forgetPosition) {
  PropertyStore& s = store();
  const int id = m_doc->model().TblToID(m_currentTableTab);
  if (id > 0) {
    const bool adding = m_records && m_records->isOpen() && m_records->editMode() == EditMode::Add;
    s.letInit(prop::kWasAdding, id, Value::boolean(adding));
    if (adding) m_records->cancelUpdate();
    if (forgetPosition) s.letInit(prop::kRecordNumber, id, Value());
  }
  m_headingModel->clear();
  m_records.reset();
  for (int sheet : m_doc->model().sheetList()) {
    const int kind = m_doc->model().kindOf(sheet);
    if (kind == sheetkind::kTable || kind == sheetkind::kQuery) s.letInit(prop::kKeptRecords, sheet, Value());
  }
}


// Highlights the heading-list row of the current record and scrolls to it. Without a current row
// the selection is cleared.
void frmMain::selectCurrentInList() {
  const int row = m_headingModel->currentRow();
  if (row < 0) {
    m_dblTbl->clearSelection();
    return;
  }
  const QModelIndex index = m_headingModel->index(row, 0);
  // Records chosen with Ctrl or Shift stay chosen while the card moves
  // among them.
  QItemSelectionModel* chosen = m_dblTbl->selectionModel();
  // If the row is already chosen or several rows are, only the current index moves (NoUpdate).
  // Otherwise setCurrentIndex replaces the selection with this one row.
  if (chosen->isSelected(index) || chosen->selectedIndexes().size() > 1)
    chosen->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  else
    m_dblTbl->setCurrentIndex(index);
  m_dblTbl->scrollTo(index);
}

void frmMain::applyHeadingFilter() {
  // The timer is stopped so a pending timed run does not filter again. Text equal to the current
  // filter changes nothing.
  m_filterTimer.stop();
  const QString text = m_txtFilter->text();
  if (text == m_headingModel->filter()) return;
  {
    Hourglass busy;
    m_headingModel->setFilter(text);
  }
  selectCurrentInList();
}

void frmMain::refreshHeadingList() {
  m_headingModel->refresh();
  selectCurrentInList();
  m_dblTbl->viewport()->update();
}

void frmMain::headingClicked(const QModelIndex& index) {
  if (!m_records || !index.isValid()) return;
  const QByteArray bookmark = m_headingModel->bookmarkAt(index.row());
  // Rows without a bookmark are ignored.
  if (bookmark.isEmpty()) return;
  xTableNavi(NaviMode::Bookmark, bookmark);
}

bool frmMain::CommitEdit(bool refresh) {
  QWidget* had = QApplication::focusWidget();
  // Moving the focus to the client area and processing events lets the field being edited hand its
  // text to the editor before commit stores the record.
  if (had != m_picClient && m_picClient->isVisible()) {
    m_picClient->setFocus();
    QCoreApplication::processEvents();
  }
  const bool stored = m_editor->commit();
  if (!stored) {
    // The record could not be stored and the user stays on it: the field
    // that had the focus gets it back, and nothing else happens.
    if (had && had != m_picClient && had->isVisible()) had->setFocus();
    return false;
  }
  // With refresh, the records are requeried and the card returns to the same place. The position
  // is zero-based and navigation is one-based, so position 4 is record 5.
  if (refresh && m_records && m_records->isOpen()) {
    qy::ShowStatus(6);
    const qint64 p = m_records->absolutePosition();
    m_picCrd->CardDraw(6);
    try {
      try {
        m_records->requery();
      } catch (const EngineError& e) {
        // Refreshing is how a server's lost connection is taken up again.
        if (!isConnectionLost(e)) throw;
        m_records->reconnect();
        m_records->requery();
      }
      m_headingModel->reset();
      QCoreApplication::processEvents();
      xTableNavi(NaviMode::Absolute, QByteArray(), p + 1);
    } catch (const EngineError& e) {
      qy::ShowEngineError(e);
    }
    qy::ShowStatus(1);
  }
  // The heading list is refreshed even without refresh, and the focus goes back to the field that
  // had it.
  refreshHeadingList();
  if (had && had != m_picClient && had->isVisible()) had->setFocus();
  return true;
}

// Changes a query sheet's name, SQL or both. It returns std::nullopt when it fails or the user
// declines, and true when it succeeds. The records are released first and reactivated with mode 1
// on every path after that, so no recordset holds the query while it changes.
std::optional<bool> frmMain::QueryUpdate(int id, const std::optional<QString>& name, const std::optional<QString>& sql) {
  if (!ensureWritable()) return std::nullopt;
  PropertyStore& s = store();
  auto& db = m_doc->database();
  const QString current = s.Init(prop::kName, id).toText();
  xTableDeActivate(true);
  qint64 count = -1;
  try {
    if (sql) {
      qy::ShowStatus(5);
      // The new SQL is run first as a snapshot. moveLast makes recordCount count every record, not
      // only those read so far.
      auto test = db->openRecordset(*sql, Database::kSnapshot);
      if (!test->isEOF()) test->moveLast();
      count = test->recordCount();
      test->close();
      qy::ShowStatus(1);
      // An empty result asks the user only when the SQL changes without a rename. Answer 0
      // abandons the change and leaves the query untouched.
      if (count == 0 && !name && qy::ShowMessage(24) == 0) {
        xTableActivate(1);
        return std::nullopt;
      }
    }
    QString finalName = current;
    if (name) {
      // The rename comes before the SQL so that setQuerySql addresses the query by its final name.
      db->renameQuery(current, *name);
      finalName = *name;
      s.letInit(prop::kName, id, Value(finalName));
    }
    if (sql) {
      const QString flat = oneLineSql(*sql);
      db->setQuerySql(finalName, flat);
      // The store gets the one-line form of the SQL, the same text the database holds.
      s.letInit(prop::kSql, id, Value(flat));
    }
  } catch (const EngineError& e) {
    qy::ShowStatus(1);
    qy::ShowEngineError(e);
    xTableActivate(1);
    return std::nullopt;
  }
  m_doc->model().setDirty();
  xTableActivate(1);
  if (sql) qy::ShowStatus(7, Value(QString::number(count)));
  return true;
}

void frmMain::tableTabClicked(int index) {
  if (index == m_currentTableTab) return;
  // The record being edited is stored before its sheet is left; when it
  // cannot be, the tab stays where it was.
  if (!CommitEdit(false)) {
    m_tabs->select(Pane::Table, m_currentTableTab);
    return;
  }
  const int id = m_doc->model().TblToID(m_currentTableTab);
  // The records of the sheet being left are kept with it, so returning to its tab reuses them
  // without reopening.
  if (id > 0 && m_records) store().setInit(prop::kKeptRecords, id, Value::object(m_records));
  TableActivate(index, 0);
}

void frmMain::cardTabClicked(int index) {
  // A record on the form sheet is stored even when its own tab is clicked again, because this
  // check comes before the same-tab test. If the record cannot be stored, the tab stays where it
  // was.
  if (m_shownCardSheet == kFormSheetId && !CommitEdit(false)) {
    m_tabs->select(Pane::Card, m_currentCardTab);
    return;
  }
  if (index == m_currentCardTab) return;
  qy::ShowStatus(6);
  const int id = m_doc->model().FrmToID(index);
  const bool form = m_doc->model().kindOf(id) == sheetkind::kForm;
  showCardPaneSheet(id);
  if (!form) m_picCrd->setFocus();
  layoutPanes();
  // Navigating with Stay shows the current record on the newly shown sheet.
  xTableNavi(NaviMode::Stay);
  m_currentCardTab = index;
  m_tabs->select(Pane::Card, index);
  m_shownCardSheet = id;
  qy::ShowStatus(1);
}

void frmMain::showCardPaneSheet(int id) {
  // Anything that is not a card sheet shows the form surface, and the card pane is given sheet 0.
  const bool form = m_doc->model().kindOf(id) != sheetkind::kCard;
  m_picCrd->setSheet(form ? 0 : id);
  m_picCrd->setVisible(!form);
  m_surface->setVisible(form);
}

void frmMain::sheetRename() {
  const int id = commandSheetId();
  if (id <= 0 || !ensureWritable()) return;
  PropertyStore& s = store();
  dlgSubName box;
  box.xTitle = QString::fromUtf16(u"名前の変更");
  box.xPrompt = QString::fromUtf16(u"ｼｰﾄの名前(&N)");
  box.xText = s.Init(prop::kName, id).toText();
  box.load();
  FormShow(box, 1);
  // Cancelling or keeping the same name does nothing.
  if (box.xCmd != 1 || box.xText == s.Init(prop::kName, id).toText()) return;
  const QString oldName = s.Init(prop::kName, id).toText();
  const QString newName = box.xText;
  const int kind = m_doc->model().kindOf(id);
  const Pane pane = paneOfKind(kind);
  // Form and card sheets exist only in the document's properties, so their rename is just the name
  // and the tab caption.
  if (kind == sheetkind::kForm || kind == sheetkind::kCard) {
    s.letInit(prop::kName, id, Value(newName));
    m_tabs->setCaption(pane, m_doc->model().tabOf(id), newName);
    m_doc->model().setDirty();
    return;
  }
  if (kind == sheetkind::kTable) {
    // The records are released so no recordset holds the table while it is renamed. Every path
    // after this reactivates the sheet with mode 1.
    xTableDeActivate(true);
    try {
      m_doc->database()->renameTable(oldName, newName);
      s.letInit(prop::kName, id, Value(newName));
      if (oldName == m_doc->mainTable()) {
        m_doc->setMainTable(newName);
        // The steps name the table as it was.
        m_history->clear();
      }
    } catch (const EngineError& e) {
      qy::ShowEngineError(e);
      xTableActivate(1);
      return;
    }
    xTableActivate(1);
  } else if (!QueryUpdate(id, newName, std::nullopt)) {
    return;
  }
  m_tabs->setCaption(pane, m_doc->model().tabOf(id), newName);
  // Query sheets whose SQL names the old sheet are rewritten to use the new one.
  correctQueriesAfterRename(oldName, newName);
  m_doc->model().setDirty();
}

void frmMain::correctQueriesAfterRename(const QString& oldName, const QString& newName) {
  PropertyStore& s = store();
  // Each query sheet whose stored SQL renameInQuerySheets changed is written back to the database.
  // A failure is reported and the remaining sheets are still updated.
  for (int sheet : renameInQuerySheets(s, oldName, newName)) {
    try {
      m_doc->database()->setQuerySql(s.Init(prop::kName, sheet).toText(), s.Init(prop::kSql, sheet).toText());
    } catch (const EngineError& e) {
      qy::ShowEngineError(e);
    }
  }
}

void frmMain::sheetMove() {
  const int id = commandSheetId();
  if (id <= 0) return;
  const int kind = m_doc->model().kindOf(id);
  const Pane pane = paneOfKind(kind);
  dlgFormSheetMove dialog;
  QStringList names;
  // Tabs are numbered from 1, so the names are read from tab 1 through the tab count.
  for (int i = 1; i <= m_tabs->count(pane); ++i) names << m_tabs->captionAt(pane, i);
  dialog.setSheets(names);
  if (FormShow(dialog, 1) != QDialog::Accepted) return;
  const int from = m_doc->model().tabOf(id);
  const int to = dialog.chosenTab();
  m_doc->model().MoveSheet(kind, from, to);
  m_doc->model().setDirty();
  if (pane == Pane::Table)
    m_currentTableTab = m_doc->model().tabOf(id);
  else
    m_currentCardTab = m_doc->model().tabOf(id);
}

void frmMain::sheetDelete() {
  const int id = commandSheetId();
  if (id <= 0 || !ensureWritable()) return;
  const int kind = m_doc->model().kindOf(id);
  // Only query and card sheets can be deleted; table and form sheets are ignored.
  if (kind != sheetkind::kQuery && kind != sheetkind::kCard) return;
  if (qy::ShowMessage(34, store().Init(prop::kName, id)) == kAnswerCancel) return;
  if (kind == sheetkind::kQuery) {
    const QString name = store().Init(prop::kName, id).toText();
    xTableDeActivate(true);
    try {
      // A query already missing from the database lets the sheet go without error.
      if (m_doc->database()->hasQuery(name)) m_doc->database()->deleteQuery(name);
    } catch (const EngineError& e) {
      // The sheet stays while its query does: a sheet gone without it would
      // leave the query behind in the database with nothing to reach it.
      qy::ShowEngineError(e);
      // On failure the table pane is reactivated on its current tab, or tab 1 if there is none.
      TableActivate(qMax(1, m_tabs->current(Pane::Table)), 0);
      return;
    }
    m_doc->model().DeleteSheet(id);
    m_doc->model().setDirty();
    TableActivate(qMax(1, m_tabs->current(Pane::Table)), 0);
  } else {
    endCardEditor(id);
    m_doc->model().DeleteSheet(id);
    m_doc->model().setDirty();
    // Resetting the current card tab keeps cardTabClicked from treating the tab it is given as the
    // one already shown.
    m_currentCardTab = 0;
    cardTabClicked(qMax(1, m_tabs->current(Pane::Card)));
  }
}

void frmMain::sheetProperties(int tab) {
  const int id = commandSheetId();
  if (id <= 0) return;
  const int kind = m_doc->model().kindOf(id);
  if (kind == sheetkind::kTable || kind == sheetkind::kQuery) {
    dlgFormPropQuery dialog(*this, id);
    // For a query sheet, the dialog comes back while QueryUpdate fails. Unchanged SQL, or any
    // table sheet, ends the loop.
    while (true) {
      if (FormShow(dialog, 1) != QDialog::Accepted) return;
      const QString sql = dialog.xSQL();
      if (kind != sheetkind::kQuery || sql == store().Init(prop::kSql, id).toText()) return;
      if (QueryUpdate(id, std::nullopt, sql)) return;
    }
  }
  if (kind == sheetkind::kForm) {
    dlgFormPropForm dialog(*this, id);
    FormShow(dialog, 1);
    return;
  }
  if (kind == sheetkind::kCard) {
    dlgFormPropCard dialog(*this, id);
    dialog.xTab = tab;
    dialog.load();
    FormShow(dialog, 1);
    // Any close other than xCmd 2 marks the document changed. The cards are redrawn only when this
    // sheet is the one shown.
    if (dialog.xCmd != 2) {
      m_doc->model().setDirty();
      // The connections changed: every card is drawn again.
      if (shownCardSheet() == id) {
        m_picCrd->CardDraw(6);
        m_picCrd->CardDraw(1);
      }
    }
  }
}

void frmMain::changeHeadingField() {
  PropertyStore& s = store();
  const QString current = s.Init(prop::kHeadingField, kDocumentId).toText();
  dlgSubFdSel picker(m_doc->model());
  picker.Title = QString::fromUtf16(u"見出しﾌｨｰﾙﾄﾞの選択");
  picker.Prompt = QString::fromUtf16(u"見出しﾌｨｰﾙﾄﾞを選択してください。見出しﾌｨｰﾙﾄﾞは一覧表の見出しになります。");
  picker.Mode = 1;
  // The picker starts on the field of the current heading. The stored heading is the first data
  // name of the field chosen, and a field without one changes nothing.
  picker.Default = Value::int32(m_doc->model().fields().xFieldToID(current, 2));
  const Value chosen = picker.SelectField(*this);
  if (chosen.isEmpty()) return;
  const QString first = m_doc->model().fields().dataNames(chosen.toInt()).value(0);
  if (first.isEmpty()) return;
  s.letInit(prop::kHeadingField, kDocumentId, Value(first));
  m_doc->model().setDirty();
  // The records are released without forgetting the position and reactivated with mode 1. This
  // rebuilds the heading list on the new field while keeping the current record.
  xTableDeActivate(false);
  xTableActivate(1);
}

void frmMain::headingListPopup(const QPoint& at) {
  m_dblTbl->setFocus();
  QMenu menu(this);
  // The focus moves to the list before the clipboard states are read. Delete needs a current row,
  // and the bulk field change needs at least one row in the list.
  const ClipboardCommands::EditStates states = ClipboardCommands(*this).states(true);
  menu.addAction(QString::fromUtf16(u"切り取り(&T)"), this, [this] { ClipboardCommands(*this).cut(); })
      ->setEnabled(states.cut);
  menu.addAction(QString::fromUtf16(u"ｺﾋﾟｰ(&C)"), this, [this] { ClipboardCommands(*this).copyRecord(); })
      ->setEnabled(states.copy);
  menu.addAction(QString::fromUtf16(u"追加貼り付け(&P)"), this, [this] { ClipboardCommands(*this).pasteRecords(); })
      ->setEnabled(states.paste);
  menu.addAction(QString::fromUtf16(u"削除 - ﾚｺｰﾄﾞ(&D)"), this, &frmMain::deleteRecordAsked)
      ->setEnabled(m_dblTbl->currentIndex().isValid());
  menu.addAction(QString::fromUtf16(u"ﾌｨｰﾙﾄﾞの一括変更(&B)..."), this, &frmMain::mnuTolFieldFill)
      ->setEnabled(m_headingModel->rowCount() > 0);
  menu.addSeparator();
  menu.addAction(QString::fromUtf16(u"見出しﾌｨｰﾙﾄﾞの変更(&M)..."), this, &frmMain::changeHeadingField);
  menu.addSeparator();
  QMenu* sheet = menu.addMenu(QString::fromUtf16(u"ｼｰﾄ(&H)"));
  sheet->addAction(QString::fromUtf16(u"ﾌﾟﾛﾊﾟﾃｨ(&I)..."), this, [this] { sheetProperties(); });
  sheet->addAction(QString::fromUtf16(u"名前の変更(&R)..."), this, &frmMain::sheetRename);
  sheet->addAction(QString::fromUtf16(u"移動(&M)..."), this, &frmMain::sheetMove);
  menu.exec(m_dblTbl->viewport()->mapToGlobal(at));
}

void frmMain::tabPopup(QTabBar* bar, const QPoint& at) {
  bar->setFocus();
  const bool table = bar == m_tabTbl;
  const int id = commandSheetId();
  const int kind = m_doc->model().kindOf(id);
  QMenu menu(this);
  if (table)
    menu.addAction(QString::fromUtf16(u"ｸｴﾘｰの作成(&N)..."), this, &frmMain::mnuInsQuery)
        ->setObjectName(QStringLiteral("mnuPopTblQuery"));
  else
    menu.addAction(QString::fromUtf16(u"ｶｰﾄﾞの挿入(&I)..."), this, &frmMain::mnuInsCard)
        ->setObjectName(QStringLiteral("mnuPopCrdInsert"));
  menu.addAction(QString::fromUtf16(u"ﾌﾟﾛﾊﾟﾃｨ(&E)..."), this, [this] { sheetProperties(); });
  // Delete is disabled for table and form sheets, the kinds sheetDelete ignores.
  menu.addAction(QString::fromUtf16(u"削除(&D)"), this, &frmMain::sheetDelete)
      ->setEnabled(kind != sheetkind::kTable && kind != sheetkind::kForm);
  menu.addAction(QString::fromUtf16(u"名前の変更(&R)..."), this, &frmMain::sheetRename);
  menu.addAction(QString::fromUtf16(u"移動(&M)..."), this, &frmMain::sheetMove);
  menu.exec(bar->mapToGlobal(at));
}

}  // namespace qy
