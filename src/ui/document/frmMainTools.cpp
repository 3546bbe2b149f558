// The data tools of the document window: character conversion of field
// values, the fields' language, the check list and the database utility.
#include "ui/document/frmMain.h"
#include "ui/shell/UiText.h"

#include "document/RecordSearch.h"
#include "engine/EngineError.h"
#include "engine/Recordset.h"
#include "model/FieldFormats.h"
#include "model/StringConversion.h"
#include "ui/document/EditHistory.h"
#include "ui/document/CardPane.h"
#include "ui/document/FormBuilder.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/dlgFormStrConv.h"
#include "ui/document/dlgTolCP.h"
#include "ui/document/dlgTolCheckTable.h"
#include "ui/document/dlgTolFieldFill.h"
#include "ui/document/dlgTolUtility.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/ProgressWindows.h"
#include "ui/shell/dlgOpt.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QListView>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qy {

namespace {

// After records changed through a clone of the sheet's record set: the
// current record and the heading list are read again.
void showChangedRecords(frmMain& w) {
  if (const std::shared_ptr<Recordset> rs = w.records();
      rs && rs->isOpen() && rs->editMode() == EditMode::None && rs->absolutePosition() >= 0) {
    try {
      // Moving drops the values the set read before.
      rs->setAbsolutePosition(rs->absolutePosition());
    } catch (const EngineError& e) {
      ShowEngineError(e);
    }
  }
  if (w.headingModel()) w.headingModel()->refresh();
  w.xTableNavi(NaviMode::Stay);
}

// Converts the chosen columns of records, counting what it wrote and what
// did not fit.
class CharacterConversion {
 public:
  CharacterConversion(int conversion, std::vector<int> columns) : m_conversion(conversion), m_columns(std::move(columns)) {}

  // The record the set stands on. A value that no longer fits its field
  // keeps its old value; any other refusal of the engine is thrown, the
  // record as it was.
  void record(Recordset& rs) {
    rs.edit();
    try {
      bool changed = false;
      for (int i : m_columns) {
        const Value v = rs.value(i);
        if (v.isNull() || v.isEmpty()) continue;
        const QString text = v.toText();
        const QString converted = strConv(text, m_conversion);
        if (converted == text) continue;
        try {
          rs.setValue(i, Value(converted));
          changed = true;
        } catch (const EngineError& e) {
          if (e.number() != 3163) throw;
          skipped = true;
        }
      }
      if (changed) {
        rs.update();
        ++written;
      } else {
        rs.cancelUpdate();
      }
    } catch (const EngineError&) {
      if (rs.editMode() != EditMode::None) rs.cancelUpdate();
      throw;
    }
  }

  // Every record of the set, with a progress window whose cancel button
  // ends the run.
  void sheet(Recordset& rs) {
    try {
      rs.moveLast();
    } catch (const EngineError& e) {
      if (e.number() == 3021) return;  // no records
      throw;
    }
    const qint64 count = rs.recordCount();
    rs.moveFirst();
    dlgSubMsgEnhance progress;
    progress.setXPrompt(t(u"文字種を変換中です . . ."));
    progress.setXPrbEnabled(true);
    // While records change only the cancel button takes input.
    progress.setWindowModality(Qt::ApplicationModal);
    ShowCentered(progress, 0);
    setHourglass(true);
    struct Shown {
      dlgSubMsgEnhance& window;
      ~Shown() {
        window.hide();
        setHourglass(false);
      }
    } shown{progress};
    for (qint64 n = 1; !rs.isEOF(); ++n) {
      record(rs);
      if (n % 10 == 0) {
        progress.setXPrbValue(int(std::lround(double(n) / double(count) * 100)));
        progress.setXNowOn(t(u"ﾚｺｰﾄﾞ :") + QString::number(n));
        QCoreApplication::processEvents();
        if (progress.xfCancel) break;
      }
      rs.moveNext();
    }
  }

  bool skipped = false;
  qint64 written = 0;

 private:
  int m_conversion;
  std::vector<int> m_columns;
};

}  // namespace

void frmMain::mnuFormStrConv() {
  // The fields are taken before the dialog takes the focus.
  const std::vector<int> fids = formatTargets();
  if (FieldActiveID() <= 0 || fids.empty() || !ensureWritable() || !CommitEdit(false)) return;
  dlgFormStrConv dialog;
  if (FormShow(dialog, 1) != QDialog::Accepted) return;
  const int conversion = dialog.xConv();
  const std::shared_ptr<Recordset> rs = m_records;
  if (conversion == 0 || !rs || !rs->isOpen()) return;
  // Their data fields whose values have a text form that converts: yes/no,
  // numbers, dates and text (memo, long binary and Unicode text are left).
  std::vector<int> columns;
  QStringList names;
  const FieldTable& table = m_doc->model().fields();
  for (int fid : fids) {
    for (const QString& name : table.dataNames(fid)) {
      const int i = rs->findField(name);
      if (i < 0 || std::find(columns.begin(), columns.end(), i) != columns.end()) continue;
      const RecordsetField& f = rs->field(i);
      if ((f.type < fieldtype::kBoolean || f.type > fieldtype::kDate) && f.type != fieldtype::kText) continue;
      columns.push_back(i);
      names << (f.sourceColumn.isEmpty() ? f.name : f.sourceColumn);
    }
  }
  const bool current = dialog.xTarget() == dlgFormStrConv::kCurrentRecord;
  if (columns.empty() || (current && (rs->editMode() == EditMode::Add || rs->absolutePosition() < 0))) return;
  // The values the conversion rewrites come back with Ctrl+Z.
  EditHistory::Step step(history(), true, names);
  CharacterConversion conv(conversion, columns);
  try {
    const std::shared_ptr<Recordset> clone = rs->clone();
    if (current) {
      clone->setBookmark(rs->bookmark());
      conv.record(*clone);
    } else {
      conv.sheet(*clone);
    }
  } catch (const EngineError& e) {
    ShowEngineError(e);
  }
  // Records written before a failure or a cancel are as much a change.
  if (conv.written > 0) step.done();
  showChangedRecords(*this);
  if (conv.skipped) ShowMessage(20, Value(t(u"変換")));
}

void frmMain::mnuTolCP() {
  const std::vector<int> fids = formatTargets();
  if (FieldActiveID() <= 0 || fids.empty() || !ensureWritable()) return;
  // The code page the fields share is chosen first; none when they differ.
  const FieldTable& table = m_doc->model().fields();
  std::optional<int> common = table.xField(fieldcol::kCodePage, fids.front()).toInt();
  for (int fid : fids)
    if (table.xField(fieldcol::kCodePage, fid).toInt() != common) common.reset();
  dlgTolCP dialog;
  dialog.setCodePage(common);
  if (FormShow(dialog, 1) != QDialog::Accepted) return;
  const std::optional<int> chosen = dialog.codePage();
  if (!chosen) return;
  Value format = emptyFieldFormat();
  format.setAt(fieldcol::kCodePage, Value::int32(*chosen));
  // The fields' language and the default it leaves are one step back.
  EditHistory::Step step(history(), false);
  m_form->xFieldPropertyArray(format, fids);
  m_form->xDefField(format, fids);
  step.done();
}

void frmMain::mnuTolCheckTable() {
  const int active = FieldActiveID();
  if (!ensureWritable() || !CommitEdit(false)) return;
  const std::shared_ptr<Recordset> rs = m_records;
  if (!rs || !rs->isOpen() || rs->editMode() != EditMode::None || rs->absolutePosition() < 0) return;
  Database& db = *m_doc->database();
  try {
    db.beginTrans();
  } catch (const EngineError& e) {
    ShowEngineError(e);
    return;
  }
  bool ok = false;
  {
    dlgTolCheckTable dialog(*this, active, rs->absolutePosition(), rs->clone());
    ok = FormShow(dialog, 1) == QDialog::Accepted;
  }
  try {
    if (ok)
      db.commitTrans();
    else
      db.rollback();
  } catch (const EngineError& e) {
    ShowEngineError(e);
    // What could not be committed is not left half kept.
    try {
      db.rollback();
    } catch (const EngineError& again) {
      ShowEngineError(again);
    }
  }
  showChangedRecords(*this);
}

void frmMain::mnuTolUtility() {
  // Only ever the working copy: the user's file changes when it is saved.
  if (!ensureWritable() || !CommitEdit(false)) return;
  const QString path = m_doc->workingCopy();
  const SaveHooks hooks = saveHooks();
  std::shared_ptr<Database>& db = m_doc->database();
  hooks.beforeClose();
  try {
    if (db && db->isOpen()) db->flush();
  } catch (const EngineError& e) {
    ShowEngineError(e);
    hooks.afterReopen();
    return;
  }
  if (db) db->close();
  bool rewritten = false;
  {
    dlgTolUtility dialog(path);
    ShowCentered(dialog, 1);
    rewritten = dialog.rewritten();
  }
  try {
    db = Database::open(path);
  } catch (const EngineError& e) {
    ShowEngineError(e);
    return;
  }
  if (rewritten) m_doc->workingCopyRewritten();
  hooks.afterReopen();
  // The history keeps values by row id, which a rewritten file may have
  // given anew.
  if (rewritten) m_history->clear();
}

void frmMain::mnuTolFieldFill() {
  if (!m_records || !m_records->isOpen()) return;
  // The records chosen in the list, before storing the edit moves the list
  // to the current record.
  std::vector<qint64> chosen;
  for (const QModelIndex& row : m_dblTbl->selectionModel()->selectedIndexes())
    if (const qint64 at = m_headingModel->indexAt(row.row()); at >= 0) chosen.push_back(at);
  std::sort(chosen.begin(), chosen.end());
  if (!ensureWritable() || !CommitEdit(false)) return;
  const std::shared_ptr<Recordset> records = m_records;
  // Fields whose values are typed as text; counters number themselves, and
  // long binary fields hold pictures and files.
  QStringList fields;
  for (int i = 0; i < records->fieldCount(); ++i) {
    const RecordsetField& f = records->field(i);
    if (f.updatable() && !f.def.isCounter() && f.type != fieldtype::kLongBinary && f.type != 0) fields << f.name;
  }
  const int fid = FieldActiveID();
  const QString preselect = fid > 0 ? m_doc->model().fields().dataNames(fid).value(0) : QString();
  std::vector<qint64> shown;
  const bool filtered = m_headingModel->isFiltered();
  if (filtered)
    for (int row = 0; row < m_headingModel->rowCount(); ++row) shown.push_back(m_headingModel->indexAt(row));
  qint64 count = 0;
  try {
    if (!filtered) records->fetchKeys(std::numeric_limits<qint64>::max());
    count = filtered ? qint64(shown.size()) : records->recordCount();
  } catch (const EngineError& e) {
    ShowEngineError(e);
    return;
  }
  dlgTolFieldFill dialog(fields, preselect, count, filtered, qint64(chosen.size()), this);
  if (ShowCentered(dialog, 1) != QDialog::Accepted || dialog.field().isEmpty()) return;
  const std::vector<qint64>* only = dialog.chosenOnly() ? &chosen : filtered ? &shown : nullptr;
  qint64 changed = 0;
  {
    Hourglass busy;
    // The values it changes are kept, so that Ctrl+Z brings them back.
    EditHistory::Step step(history(), true, {dialog.field()});
    try {
      if (dialog.replacing()) {
        const SearchField target{0, {dialog.field()}, QString(), displayform::kTextLine};
        const TextMatch match(dialog.sought(), dialog.exactCharacters() ? TextMatch::Binary : TextMatch::Text, false);
        const ReplaceCount n = replaceText(*records, {target}, match, dialog.replacement(), 0, false, only);
        if (n.skipped > 0) ShowMessage(20, Value(QString::fromUtf16(u"置換")));
        changed = n.replaced;
      } else {
        changed = setFieldText(*m_doc->database(), *records, dialog.field(), dialog.value(), only);
      }
    } catch (const EngineError& e) {
      ShowEngineError(e);
      return;
    }
    if (changed > 0) step.done();
  }
  ShowMessage(56, Value(QString::number(changed)));
  // The card and the heading list show the new values.
  xTableNavi(NaviMode::Stay);
  m_headingModel->refresh();
}

void frmMain::mnuToolOption() {
  const Value useViewer = store().Init(prop::kUseViewer, kDocumentId);
  if (!ShowOptions(m_frame, this)) return;
  // The thumbnails' source is the document's own, saved with its layout.
  if (store().Init(prop::kUseViewer, kDocumentId) != useViewer) m_doc->model().setDirty();
  // The card may show the user's data, which the options change.
  if (shownCardSheet() != 0) {
    m_picCrd->CardDraw(6);
    m_picCrd->CardDraw(1);
  }
}

}  // namespace qy
