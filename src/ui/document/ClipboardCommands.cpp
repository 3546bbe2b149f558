#include "ui/document/ClipboardCommands.h"

#include "document/FieldDefinitions.h"
#include "engine/Recordset.h"
#include "model/FieldItems.h"
#include "model/FieldTypes.h"
#include "model/FileErrors.h"
#include "model/MessageCatalogue.h"
#include "model/RecordText.h"
#include "ui/document/CardPane.h"
#include "ui/document/EditHistory.h"
#include "ui/document/FieldControls.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/ObjectCommands.h"
#include "ui/document/frmMain.h"
#include "ui/shell/BinClipboard.h"
#include "ui/shell/MessageBoxes.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>

#include <algorithm>

namespace qy {

namespace {

const QString kFieldItems = QString::fromLatin1(kFieldItemsMime);

bool textForm(int form) {
  return form == displayform::kTextLine || form == displayform::kTextMulti || form == displayform::kWideText;
}

// The editor of a text field that the box's own commands act on: the one
// with the focus, else its first.
QWidget* editorOf(FieldControl* c) {
  const QList<QWidget*> all = c->focusWidgets();
  if (QWidget* f = QApplication::focusWidget(); f && all.contains(f)) return f;
  return all.isEmpty() ? nullptr : all.first();
}

QString selectedTextOf(QWidget* editor) {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->selectedText();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) return plain->textCursor().selectedText();
  return QString();
}

// A hyperlink field's clipboard text: display, address and sub-address.
QString linkText(PictureFieldControl& link) {
  const QStringList l = link.labels();
  return l.value(0) + u'#' + l.value(1) + u'#' + l.value(2);
}

}  // namespace

int ClipboardCommands::focusedField(int* form) const {
  QWidget* f = QApplication::focusWidget();
  // A menu holds the keyboard while it is open: the window's own focus
  // widget is where the command goes.
  if (!f || !m_w.isAncestorOf(f)) f = m_w.focusWidget();
  int fid = 0;
  for (QWidget* w = f; w && w != &m_w && fid <= 0; w = w->parentWidget())
    fid = tagValue(w->property("Tag").toString(), QStringLiteral("FID")).toInt();
  FieldControl* c = fid > 0 ? m_w.fieldControl(fid) : nullptr;
  if (form) *form = c ? c->displayForm() : 0;
  return c ? fid : 0;
}

std::vector<int> ClipboardCommands::selectedFields() const {
  const DocumentModel& model = m_w.document().model();
  std::vector<int> out;
  for (int fid : model.fields().chain())
    if (model.isSelected(fid)) out.push_back(fid);
  return out;
}

// ---------------------------------------------------------------------------
// The commands by focus

void ClipboardCommands::copy() {
  switch (m_w.focusKind()) {
    case FocusKind::Field: {
      int form = 0;
      if (const int fid = focusedField(&form)) copyFieldContent(fid, form);
      break;
    }
    case FocusKind::FormPicture:
      copyFields();
      break;
    case FocusKind::HeadingList:
      if (!copyChosenRecords()) copyRecord();
      break;
    case FocusKind::CardPicture:
      // A card sheet copies its card as a picture.
      m_w.cardPane()->CardDraw(4);
      break;
    default:
      break;
  }
}

void ClipboardCommands::cut() {
  switch (m_w.focusKind()) {
    case FocusKind::Field: {
      int form = 0;
      const int fid = focusedField(&form);
      if (!fid) break;
      if (textForm(form)) {
        if (QWidget* editor = editorOf(m_w.fieldControl(fid))) QMetaObject::invokeMethod(editor, "cut");
      } else if (copyFieldContent(fid, form)) {
        // The field's content goes as Del takes it.
        m_w.mnuEditDel();
      }
      break;
    }
    case FocusKind::FormPicture:
      cutFields();
      break;
    case FocusKind::HeadingList: {
      auto rs = m_w.records();
      if (!rs || !rs->isOpen() || rs->editMode() == EditMode::Add || rs->isBOF() || rs->isEOF()) break;
      copyRecord();
      m_w.deleteRecordAsked();
      break;
    }
    default:
      break;
  }
}

void ClipboardCommands::paste() {
  switch (m_w.focusKind()) {
    case FocusKind::Field: {
      int form = 0;
      if (const int fid = focusedField(&form)) pasteFieldContent(fid, form);
      break;
    }
    case FocusKind::FormPicture:
      pasteFields();
      break;
    case FocusKind::HeadingList:
      pasteRecords();
      break;
    default:
      break;
  }
}

ClipboardCommands::EditStates ClipboardCommands::states(bool exact) const {
  EditStates s;
  switch (m_w.focusKind()) {
    case FocusKind::Field: {
      int form = 0;
      const int fid = focusedField(&form);
      s.selectField = s.selectAll = true;
      if (textForm(form)) {
        const bool selection = !exact || !selectedTextOf(editorOf(m_w.fieldControl(fid))).isEmpty();
        s.cut = s.copy = s.del = selection;
        s.paste = !exact || BinClipboard::hasText();
        s.find = true;
      } else {
        s.del = true;
        if (form == displayform::kHyperlink) {
          auto* link = static_cast<PictureFieldControl*>(m_w.fieldControl(fid));
          s.cut = s.copy = !exact || !link->labels().value(0).isEmpty();
          s.paste = !exact || BinClipboard::hasText();
        } else if (form == displayform::kOle) {
          const ObjectCommands objects(m_w);
          s.cut = s.copy = s.object = !exact || objects.hasObject(fid);
          s.paste = !exact || ObjectCommands::pasteable();
          // There is one way to paste an object: no formats to choose from.
          s.pasteSpecial = false;
        } else if (form == displayform::kAlbum) {
          // The linked file travels as a file list.
          auto* album = static_cast<PictureFieldControl*>(m_w.fieldControl(fid));
          s.cut = s.copy = !exact || !album->picture().isNull();
          s.paste = !exact || !BinClipboard::files().isEmpty();
          s.pasteSpecial = false;
        }
      }
      break;
    }
    case FocusKind::FormPicture: {
      const bool selected = !exact || !m_w.document().model().selection().empty();
      s.cut = s.copy = s.del = selected;
      s.paste = !exact || BinClipboard::available(kFieldItems);
      s.selectAll = true;
      s.find = !exact || m_w.FieldActiveID() > 0;
      break;
    }
    case FocusKind::CardPicture:
      s.copy = m_w.shownCardSheet() > 0;
      break;
    case FocusKind::HeadingList: {
      const bool current = !exact || m_w.headingList()->currentIndex().isValid();
      s.cut = s.copy = current;
      s.paste = !exact || BinClipboard::hasText();
      s.del = s.find = true;
      break;
    }
    default:
      break;
  }
  return s;
}

// ---------------------------------------------------------------------------
// Field content

bool ClipboardCommands::copyFieldContent(int fid, int form) {
  FieldControl* c = m_w.fieldControl(fid);
  if (textForm(form)) {
    if (QWidget* editor = editorOf(c)) QMetaObject::invokeMethod(editor, "copy");
    return true;
  }
  if (form == displayform::kOle) return ObjectCommands(m_w).copy(fid);
  if (form == displayform::kAlbum) {
    const QString path = static_cast<PictureFieldControl*>(c)->labels().value(0);
    if (path.isEmpty()) return false;
    BinClipboard::clear();
    BinClipboard::putWithFiles(QStringLiteral("text/plain"), path.toUtf8(), {path});
    return true;
  }
  if (form == displayform::kHyperlink) {
    auto* link = static_cast<PictureFieldControl*>(c);
    if (link->labels().value(0).isEmpty()) return false;
    BinClipboard::clear();
    BinClipboard::putText(linkText(*link));
    return true;
  }
  return false;
}

void ClipboardCommands::pasteFieldContent(int fid, int form) {
  FieldControl* c = m_w.fieldControl(fid);
  if (textForm(form)) {
    if (QWidget* editor = editorOf(c)) QMetaObject::invokeMethod(editor, "paste");
    return;
  }
  if (form == displayform::kOle) {
    ObjectCommands(m_w).paste(fid);
    return;
  }
  if (form == displayform::kAlbum) {
    // The first file of a file list becomes the link, with its thumbnail.
    if (const QStringList files = BinClipboard::files(); !files.isEmpty()) {
      ShowStatus(9);
      m_w.setAlbumFile(fid, files.first());
      ShowStatus(1);
    }
    return;
  }
  if (form != displayform::kHyperlink || !BinClipboard::hasText()) return;
  QStringList parts = BinClipboard::text().split(u'#');
  for (QString& p : parts) p = p.trimmed();
  // One part is both what the link shows and where it leads.
  m_w.setFieldLink(fid, parts.value(0), parts.size() == 1 ? parts.value(0) : parts.value(1), QString());
}

// ---------------------------------------------------------------------------
// Field definitions

void ClipboardCommands::copyFields() {
  const std::vector<int> fids = selectedFields();
  // An empty selection never replaces what the clipboard holds.
  if (fids.empty()) return;
  const FieldTable& t = m_w.document().model().fields();
  QString text;
  if (fids.size() == 1) {
    FieldControl* c = m_w.fieldControl(fids.front());
    if (auto* box = dynamic_cast<TextFieldControl*>(c))
      text = box->text();
    else if (c && c->displayForm() == displayform::kHyperlink)
      text = linkText(*static_cast<PictureFieldControl*>(c));
  }
  BinClipboard::clear();
  BinClipboard::put(kFieldItems, encodeFieldItems(fieldItemsArray(t, fids)), text);
}

void ClipboardCommands::cutFields() {
  const std::vector<int> fids = selectedFields();
  if (fids.empty()) return;
  copyFields();
  DocumentModel& model = m_w.document().model();
  const std::vector<int> chain = model.fields().chain();
  // The field after the last one cut takes the selection, else the one
  // before the first.
  int next = 0;
  for (auto it = std::find(chain.begin(), chain.end(), fids.back()); it != chain.end() && !next; ++it)
    if (!model.isSelected(*it)) next = *it;
  if (!next)
    for (auto it = chain.begin(); it != chain.end() && *it != fids.front(); ++it) next = *it;
  EditHistory::Step step(m_w.history(), false);
  // Only the frames go: the data stays in the table, for a paste to show.
  if (!m_w.xFieldDel(fids, 1)) return;
  m_w.setLayoutSelection(next ? std::vector<int>{next} : std::vector<int>{}, next);
  m_w.FormDraw();
  step.done();
}

void ClipboardCommands::pasteFields() {
  const std::optional<QByteArray> block = BinClipboard::get(kFieldItems);
  if (!block) return;
  std::vector<std::vector<Value>> pasted;
  try {
    pasted = decodeFieldItems(*block);
  } catch (const CodecError& e) {
    ShowMessage(54, describedError(e.description, e.number));
    return;
  }
  if (!m_w.CommitEdit(false)) return;
  DocumentModel& model = m_w.document().model();
  FieldTable& t = model.fields();
  const std::vector<int> chain = t.chain();
  int before = m_w.FieldActiveID();
  if (std::find(chain.begin(), chain.end(), before) == chain.end()) before = 0;
  EditHistory::Step step(m_w.history(), false);
  m_w.setLayoutSelection({}, 0);
  std::vector<int> fids;
  for (const std::vector<Value>& row : pasted) {
    const int fid = t.AppendField();
    for (int column = 1; column < FieldTable::kColumns; ++column) {
      // The chain, the drawing and the controls are this card's own.
      if (column <= fieldcol::kSubControls || column == fieldcol::kChanged || column == fieldcol::kOutOfChain) continue;
      t.setXField(column, fid, row[size_t(column)]);
    }
    m_w.FieldControlBuild(fid, BuildMode::Recreate);
    // Each one before the same field keeps them in their order.
    m_w.xFieldPosition(fid, PositionMode::Insert, before, 0);
    fids.push_back(fid);
  }
  m_w.setLayoutSelection(fids, fids.front());
  model.setDirty();
  m_w.FormDraw();
  m_w.xTableNavi(NaviMode::Stay);
  step.done();
}

// ---------------------------------------------------------------------------
// Records

void ClipboardCommands::copyRecord() {
  auto rs = m_w.records();
  if (!rs || !rs->isOpen() || rs->editMode() == EditMode::Add || rs->isBOF() || rs->isEOF()) return;
  std::vector<Value> values;
  try {
    auto clone = rs->clone();
    clone->setBookmark(rs->bookmark());
    const Value rows = clone->getRows(1);
    for (int i = 0; i < rs->fieldCount(); ++i) values.push_back(rows.at(i, rows.lowerBound(1)));
  } catch (const EngineError& e) {
    ShowEngineError(e);
    return;
  }
  BinClipboard::clear();
  BinClipboard::putText(recordTextLine(values));
}

bool ClipboardCommands::copyChosenRecords() {
  auto rs = m_w.records();
  QItemSelectionModel* chosen = m_w.headingList()->selectionModel();
  if (!rs || !rs->isOpen() || chosen->selectedIndexes().size() < 2) return false;
  QModelIndexList rows = chosen->selectedIndexes();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QString text;
  try {
    for (const QModelIndex& row : rows) {
      const qint64 index = m_w.headingModel()->indexAt(row.row());
      if (index < 0) continue;
      std::vector<Value> values;
      for (int i = 0; i < rs->fieldCount(); ++i) values.push_back(rs->valueAt(index, i));
      text += recordTextLine(values);
    }
  } catch (const EngineError& e) {
    ShowEngineError(e);
    return true;
  }
  BinClipboard::clear();
  BinClipboard::putText(text);
  return true;
}

void ClipboardCommands::pasteRecords() {
  if (!BinClipboard::hasText() || !m_w.records() || !m_w.records()->isOpen()) return;
  if (!m_w.CommitEdit(false) || !m_w.ensureWritable()) return;
  auto rs = m_w.records();
  if (!rs || !rs->isOpen()) return;
  const std::vector<QStringList> rows = parseRecordText(BinClipboard::text(), rs->fieldCount());
  if (rows.empty()) return;
  if (ShowMessage(33, Value(QString::number(rows.size()))) == kAnswerCancel) return;
  Database& db = *m_w.document().database();
  EditHistory::Step step(m_w.history(), false);
  std::vector<qint64> keys;
  QByteArray last;
  QString column;
  try {
    Transaction trans(db);
    auto clone = rs->clone();
    for (const QStringList& row : rows) {
      clone->addNew();
      for (int i = 0; i < int(row.size()); ++i) {
        const RecordsetField& f = clone->field(i);
        // A counter numbers the new record itself, and a computed column
        // has nothing to write to.
        if (!f.updatable() || f.def.isCounter()) continue;
        column = f.name;
        clone->setValue(i, row[i].isEmpty() ? Value::null() : Value(row[i]));
      }
      column.clear();
      clone->update();
      last = clone->lastModified();
      keys.push_back(clone->keyAt(clone->indexOfBookmark(last)));
    }
    trans.commit();
  } catch (const EngineError& e) {
    ShowMessage(21, Value::list({Value(e.description()),
                                 Value(column.isEmpty() ? QString::fromUtf16(u"貼り付けｴﾗｰ") : column)}));
    // The keys of the records that went with the rollback are let go.
    m_w.xTableDeActivate(false);
    m_w.xTableActivate(1);
    return;
  }
  step.recordsAdded(rs->baseTable(), keys);
  step.done();
  m_w.headingModel()->refresh();
  m_w.xTableNavi(NaviMode::Bookmark, last);
}

}  // namespace qy
