#include "ui/document/RecordEditor.h"
#include "ui/document/RecordLoader.h"
#include "engine/EngineErrors.h"

#include "document/FieldRestructure.h"
#include "engine/JetDate.h"
#include "engine/Recordset.h"
#include "engine/server/ServerError.h"
#include "model/FieldTypes.h"
#include "model/MessageCatalogue.h"
#include "model/ShiftJis.h"
#include "model/StringConversion.h"
#include "render/AlbumPicture.h"
#include "ui/controls/Imecomp.h"
#include "ui/document/EditHistory.h"
#include "ui/document/FieldControls.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"

#include <QCheckBox>

#include <limits>
#include <utility>

namespace qy {

namespace {

bool isTextForm(int form) {
  return form == displayform::kTextLine || form == displayform::kTextMulti || form == displayform::kWideText;
}

// Every line break becomes CR LF, the form text fields are stored in.
QString withCrLf(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
      out += QStringLiteral("\r\n");
      continue;
    }
    out += c;
    if (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')) out += u'\n';
  }
  return out;
}

// A text cut to at most `bytes` bytes as the table counts them; a cut never
// splits a surrogate pair or a CR LF.
QString cutToBytes(const QString& text, int bytes) {
  qsizetype end = 0;
  qsizetype used = 0;
  while (end < text.size()) {
    const qsizetype n = (text[end].isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
    const qsizetype size = shiftJisLength(QStringView(text).mid(end, n));
    if (used + size > bytes) break;
    used += size;
    end += n;
  }
  QString out = text.left(end);
  if (out.endsWith(u'\r')) out.chop(1);
  return out;
}

// The parts of a field that shows several data fields, as they are stored.
QStringList splitParts(const QString& text, const QString& separator) {
  QStringList parts =
      separator.isEmpty() ? QStringList{text} : text.split(separator, Qt::KeepEmptyParts, Qt::CaseInsensitive);
  for (QString& part : parts) part = part.trimmed();
  return parts;
}

QString checkValues(CheckFieldControl* check) {
  QString values;
  for (int i = 0; i < check->count(); ++i) values += QString::number(check->value(i));
  return values;
}

// The date label's text as the date it shows; a text that is no date is
// stored as it stands (the engine says whether it takes it).
Value albumDateValue(const QString& text) {
  if (const auto parsed = parseJetDate(text, DateOrder::YearMonthDay)) return Value::date(Date{parsed->toSerial()});
  return Value(text);
}

// An engine step whose "no current record" is no failure: the next step runs.
template <class F>
void ignoringNoCurrent(F&& step) {
  try {
    step();
  } catch (const EngineError& e) {
    if (e.number() != 3021) throw;
  }
}

}  // namespace

// --- changed flags

bool RecordEditor::changed(int fid) const {
  return m_w.m_doc->model().fields().xField(fieldcol::kChanged, fid).toBool();
}

void RecordEditor::setChanged(int fid, bool on) {
  m_w.m_doc->model().fields().setXField(fieldcol::kChanged, fid, Value::boolean(on));
}

bool RecordEditor::fieldChanged(int fid) const {
  FieldControl* c = m_w.fieldControl(fid);
  if (!c) return false;
  const int form = c->displayForm();
  if (isTextForm(form)) {
    auto* text = static_cast<TextFieldControl*>(c);
    return changed(fid) && text->text() != m_loaded.value(fid);
  }
  if (form == displayform::kCheck)
    return changed(fid) || (fid == m_focusField && checkValues(static_cast<CheckFieldControl*>(c)) != m_atFocus);
  if (form == displayform::kHyperlink) return changed(fid);
  // An object or an album picture is changed only by its commands, which
  // leave it in the box.
  if (form == displayform::kOle || form == displayform::kAlbum) return c->dataChanged();
  return false;
}

bool RecordEditor::RecordIfChanged() const {
  const FieldTable& t = m_w.m_doc->model().fields();
  for (int fid : t.chain()) {
    FieldControl* c = m_w.fieldControl(fid);
    const int form = t.xField(fieldcol::kDisplayForm, fid).toInt();
    if (form == displayform::kOle || form == displayform::kAlbum || form == displayform::kPicture) {
      if (c && c->dataChanged()) return true;
    } else if (changed(fid) || (form == displayform::kCheck && fieldChanged(fid))) {
      return true;
    }
  }
  return false;
}

void RecordEditor::RecordFlagSet() {
  for (int fid : m_w.m_doc->model().fields().chain()) setChanged(fid, true);
}

QString RecordEditor::storedText(int fid) const {
  FieldControl* c = m_w.fieldControl(fid);
  if (auto* text = dynamic_cast<TextFieldControl*>(c)) return withCrLf(text->text().trimmed());
  if (c && c->displayForm() == displayform::kHyperlink) {
    // The address alone when it is also the text shown, else the three
    // parts joined by "#".
    const QStringList l = static_cast<PictureFieldControl*>(c)->labels();
    const QString text = l.value(0), address = l.value(1), sub = l.value(2);
    return address == text && sub.isEmpty() ? address : text + u'#' + address + u'#' + sub;
  }
  return QString();
}

// --- focus

void RecordEditor::fieldEntered(int fid, bool mouse) {
  FieldTable& t = m_w.m_doc->model().fields();
  FieldControl* c = m_w.fieldControl(fid);
  if (!c) return;
  // Entering a field ends any selection of the layout.
  m_w.objUnInvertAll();
  m_focusField = fid;
  if (auto* text = dynamic_cast<TextFieldControl*>(c)) {
    // The wide text box selects its text on keyboard entry by itself.
    if (!mouse && !text->wideBox()) text->selectAll();
    // An edit made before (the field was left and is entered again, the
    // menu bar had the focus) stays an edit.
    if (changed(fid)) text->setDataChanged(true);
    m_atFocus = text->text();
    setChanged(fid, true);
    // What is typed here fills the reading field in, in its character type.
    const int reading = t.xFieldToID(t.xField(fieldcol::kReadingField, fid).toText(), 1);
    if (auto* target = reading > 0 && reading != fid ? dynamic_cast<TextFieldControl*>(m_w.fieldControl(reading)) : nullptr) {
      const int conversion = readingConversion(t.xField(fieldcol::kReadingType, fid).toInt());
      Imecomp::Attach(text->widget(), target->widget(),
                      [conversion](const QString& s) { return strConv(s, conversion); });
    }
  } else if (auto* check = dynamic_cast<CheckFieldControl*>(c)) {
    m_atFocus = checkValues(check);
  }
  m_w.FieldScroll(fid, false);
}

void RecordEditor::fieldLeft(int fid) {
  FieldTable& t = m_w.m_doc->model().fields();
  FieldControl* c = m_w.fieldControl(fid);
  if (!c) return;
  if (auto* text = dynamic_cast<TextFieldControl*>(c)) {
    if (Imecomp::source() == text->widget()) Imecomp::Release();
    text->caretToStart();
    const bool same = text->text() == m_atFocus && !text->dataChanged();
    setChanged(fid, !same);
    if (!same) {
      // The field that takes this field's reading changes with it.
      const int reading = t.xFieldToID(t.xField(fieldcol::kReadingField, fid).toText(), 1);
      if (reading > 0) setChanged(reading, true);
    }
  } else if (auto* check = dynamic_cast<CheckFieldControl*>(c)) {
    if (checkValues(check) != m_atFocus) setChanged(fid, true);
  }
  if (m_focusField == fid) m_focusField = 0;
}

void RecordEditor::fieldLoaded(int fid) {
  FieldControl* c = m_w.fieldControl(fid);
  if (!c) return;
  if (auto* text = dynamic_cast<TextFieldControl*>(c)) {
    // Read back: the control may hold line breaks otherwise than the value.
    m_loaded.insert(fid, text->text());
    if (fid == m_focusField) m_atFocus = text->text();
  } else if (auto* check = dynamic_cast<CheckFieldControl*>(c); check && fid == m_focusField) {
    m_atFocus = checkValues(check);
  }
  c->clearDataChanged();
  // A text field holding the focus stays flagged, as on entry: what is typed
  // there next is an edit, whenever the loader ran.
  setChanged(fid, fid == m_focusField && isTextForm(c->displayForm()));
}

// --- storing the record

RecordEditor::Stored RecordEditor::store(bool& elsewhere) {
  elsewhere = false;
  if (m_suppressValidate) return Stored::Nothing;
  const std::shared_ptr<Recordset> records = m_w.m_records;
  if (!records || !records->isOpen()) return Stored::Nothing;
  Recordset& rs = *records;
  FieldTable& t = m_w.m_doc->model().fields();
  std::vector<int> edited;
  for (int fid : t.chain())
    if (fieldChanged(fid)) edited.push_back(fid);
  if (edited.empty()) {
    if (rs.editMode() == EditMode::InProgress) rs.cancelUpdate();
    return Stored::Nothing;
  }
  try {
    if (rs.editMode() == EditMode::None) {
      // Typed where there is no record (the last one was deleted): the
      // typing makes a new one.
      if (rs.isEOF() || rs.isBOF())
        rs.addNew();
      else
        rs.edit();
    }
  } catch (const EngineError& e) {
    // The record cannot be edited (a read-only sheet, a record deleted
    // elsewhere): the user is told, and the edits are given up.
    qy::ShowMessage(8, Value(e.messageText()));
    for (int fid : edited) setChanged(fid, false);
    return Stored::Nothing;
  }
  const bool adding = rs.editMode() == EditMode::Add;
  bool written = false;
  std::vector<int> taken;
  for (int fid : edited) {
    const QStringList names = t.dataNames(fid);
    FieldControl* c = m_w.fieldControl(fid);
    if (names.isEmpty() || !c) {
      setChanged(fid, false);
      continue;
    }
    QString current = names[0];
    int part = -1;
    bool ok = true;
    try {
      const int form = c->displayForm();
      if (isTextForm(form)) {
        const QString v = storedText(fid);
        if (names.size() == 1) {
          const bool unicode = t.xField(fieldcol::kDataType, fid).toInt() == fieldtype::kLongBinary;
          rs.setValue(names[0], v.isEmpty() ? Value::null() : unicode ? Value::bytes(unicodeTextBytes(v)) : Value(v));
        } else {
          const QStringList parts = splitParts(v, t.xField(fieldcol::kSeparator, fid).toText());
          for (int i = 0; i < names.size(); ++i) {
            current = names[i];
            part = i;
            const QString p = parts.value(i);
            rs.setValue(names[i], p.isEmpty() ? Value::null() : Value(p));
          }
          if (parts.size() > names.size()) {
            m_pending.push_back({9, fid, names.back(), -1, qint64(parts.size() - names.size()), QString()});
            ok = false;
          }
        }
      } else if (form == displayform::kCheck) {
        auto* check = static_cast<CheckFieldControl*>(c);
        bool any = false;
        for (int i = 0; i < names.size() && i < check->count(); ++i) {
          current = names[i];
          // The grey box stands for no value: it writes nothing.
          if (const int value = check->value(i); value != 2) {
            rs.setValue(names[i], Value::boolean(value == 1));
            any = true;
          }
        }
        if (!any) {
          setChanged(fid, false);
          continue;
        }
      } else if (form == displayform::kHyperlink) {
        const QString stored = storedText(fid);
        rs.setValue(names[0], stored.isEmpty() ? Value::null() : Value(stored));
      } else if (form == displayform::kOle) {
        const QByteArray object = static_cast<PictureFieldControl*>(c)->object();
        rs.setValue(names[0], object.isEmpty() ? Value::null() : Value::bytes(object));
      } else if (form == displayform::kAlbum) {
        // The thumbnail, the path and the file's date, each Null when empty.
        auto* box = static_cast<PictureFieldControl*>(c);
        const QByteArray picture = albumPictureBytes(box->picture());
        rs.setValue(names[0], picture.isEmpty() ? Value::null() : Value::bytes(picture));
        const QStringList labels = box->labels();
        for (int i = 1; i < names.size(); ++i) {
          current = names[i];
          part = i;
          const QString text = labels.value(i - 1);
          rs.setValue(names[i], text.isEmpty() ? Value::null() : i == 2 ? albumDateValue(text) : Value(text));
        }
        part = -1;
      }
      written = true;
    } catch (const EngineError& e) {
      ok = false;
      if (e.number() == 3163) {
        const QString v = storedText(fid);
        // An album's path too long for its column: the column grows to it.
        const QString value = c->displayForm() == displayform::kAlbum
                                  ? static_cast<PictureFieldControl*>(c)->labels().value(part - 1)
                              : part < 0 ? v
                                         : splitParts(v, t.xField(fieldcol::kSeparator, fid).toText()).value(part);
        m_pending.push_back({3163, fid, current, part, qint64(shiftJisLength(value)), e.description()});
      } else if (e.number() == 3265) {
        qy::ShowMessage(9, Value::list({Value(current), Value(e.messageText())}));
        m_outcome = adding ? Outcome::SkipAdding : Outcome::Skip;
        ok = true;  // given up with the message
      } else {
        m_pending.push_back({e.number(), fid, current, part, 0, e.description()});
      }
    }
    // A value not taken stays changed: nothing typed is lost when the move
    // is retried or the user stays on the record.
    setChanged(fid, !ok);
    if (ok) taken.push_back(fid);
  }
  if (written) {
    qy::ShowStatus(8);
    try {
      const Written outcome = updateOrAsk(rs);
      if (outcome == Written::Dropped || outcome == Written::Gone) {
        // Dropped at the user's word: the card shows the record as it is
        // now, or, when it is gone, the one that took its place.
        for (int fid : edited) setChanged(fid, false);
        m_pending.clear();
        if (outcome == Written::Dropped) m_w.m_headingModel->recordChanged(rs.bookmark());
        m_w.queueTask(TaskKind::ShowRecord, TaskCode::Replace);
        qy::ShowStatus(1);
        elsewhere = outcome == Written::Gone;
        return Stored::Nothing;
      }
      // Kept as a new record, the card is already on it, the set read again
      // without the gone one.
      elsewhere = outcome == Written::StoredAsNew;
      if (adding) {
        // The card stays on the record it shows: the one just added.
        rs.setBookmark(rs.lastModified());
        m_w.m_headingModel->refresh();
      } else if (!elsewhere) {
        m_w.m_headingModel->recordChanged(rs.bookmark());
      }
      // The boxes stored now show the record as it is, as if just loaded.
      for (int fid : taken) {
        if (auto* text = dynamic_cast<TextFieldControl*>(m_w.fieldControl(fid))) {
          m_loaded.insert(fid, text->text());
          text->clearDataChanged();
          if (fid == m_focusField) m_atFocus = text->text();
        } else if (auto* check = dynamic_cast<CheckFieldControl*>(m_w.fieldControl(fid)); check && fid == m_focusField) {
          m_atFocus = checkValues(check);
        } else if (FieldControl* c = m_w.fieldControl(fid);
                   c && (c->displayForm() == displayform::kOle || c->displayForm() == displayform::kAlbum)) {
          // From now on the record holds the object or the album picture.
          c->clearDataChanged();
        }
      }
    } catch (const EngineError& e) {
      // The record as a whole was refused (a rule, a required field, a
      // unique index): nothing of it was stored, the user stays on it with
      // every value in its box. A record another user changed keeps its
      // edit, checked against what was shown: storing again asks again.
      const bool conflict = std::exchange(m_conflictAnswered, false);
      if (rs.editMode() != EditMode::None && !conflict) rs.cancelUpdate();
      if (adding) rs.addNew();
      for (int fid : edited) setChanged(fid, true);
      m_pending.clear();
      qy::ShowStatus(1);
      if (!conflict) qy::ShowMessage(8, Value(e.messageText()));
      m_outcome = Outcome::Stay;
      return Stored::Refused;
    }
    qy::ShowStatus(1);
  } else if (rs.editMode() == EditMode::InProgress) {
    rs.cancelUpdate();
  }
  // A new record that took nothing stays new: its add is still pending.
  if (!m_pending.empty()) return Stored::Refused;
  return written ? Stored::Written : Stored::Nothing;
}

RecordEditor::Written RecordEditor::updateOrAsk(Recordset& rs) {
  bool overwriting = false, asNew = false;
  const qint64 shownAt = rs.editMode() == EditMode::InProgress ? rs.absolutePosition() : -1;
  for (;;) {
    try {
      overwriting ? rs.updateOverwriting() : rs.update();
      if (!asNew) return Written::Stored;
      showAfterGone(rs, shownAt, rs.lastModified());
      return Written::StoredAsNew;
    } catch (const EngineError& e) {
      if (rs.editMode() == EditMode::None) throw;
      const bool lost = isConnectionLost(e);
      const int message = e.number() == 3197 ? 58 : e.number() == 3167 && !asNew ? 59 : lost ? 60 : 0;
      if (!message) throw;
      qy::ShowStatus(1);
      const int answer = qy::ShowMessage(message, Value());
      if (answer != 0 && answer != 1) {
        m_conflictAnswered = true;
        throw;
      }
      if (message == 58) {
        if (answer == 1) {
          rs.reload();
          return Written::Dropped;
        }
        overwriting = true;
      } else if (message == 59) {
        if (answer == 1) {
          rs.cancelUpdate();
          showAfterGone(rs, shownAt);
          return Written::Gone;
        }
        // What the card shows, the typing included, becomes a new record
        // (a counter numbers it afresh).
        std::vector<std::pair<QString, Value>> values;
        for (int i = 0; i < rs.fieldCount(); ++i) {
          const RecordsetField& f = rs.field(i);
          if (f.updatable() && !f.def.isCounter()) values.emplace_back(f.name, rs.value(i));
        }
        rs.cancelUpdate();
        rs.addNew();
        for (const auto& [name, value] : values) rs.setValue(name, value);
        asNew = true;
        overwriting = false;
      } else if (answer == 1) {
        // Dropped: until the connection is back the card's boxes say that
        // the record cannot be read. The typing was for a record found
        // gone: the card goes on as when that is dropped.
        rs.cancelUpdate();
        if (!asNew) return Written::Dropped;
        showAfterGone(rs, shownAt);
        return Written::Gone;
      } else {
        // Connected again, the edit is stored as it would have been; a
        // server still out of reach asks again. Anything else (the login
        // refused now, say) is told first.
        try {
          rs.reconnect();
        } catch (const EngineError& again) {
          if (again.number() != 3151 && again.number() != 3043) qy::ShowMessage(8, Value(again.messageText()));
        }
      }
    }
  }
}

void RecordEditor::showAfterGone(Recordset& rs, qint64 at, const QByteArray& added) {
  // As after deleting a record: the set is read again and the card goes to
  // the record that took the gone one's place, or to the one added for it.
  try {
    rs.requery();
    m_w.m_headingModel->reset();
    if (!added.isEmpty()) {
      try {
        rs.fetchKeys(std::numeric_limits<qint64>::max() / 2);
        rs.setBookmark(added);
        return;
      } catch (const EngineError&) {
        // Not among the set's records (outside its condition): as for a
        // record dropped.
      }
    }
    const qint64 count = rs.recordCount();
    if (count > 0) rs.setAbsolutePosition(qBound<qint64>(0, at, count - 1));
  } catch (const EngineError& e) {
    qy::ShowEngineError(e);
  }
}

// --- write failures

bool RecordEditor::repairField(const WriteFailure& f) {
  // The table's structure changes: the record sets are left and taken again.
  auto& db = m_w.m_doc->database();
  const QString table = m_w.m_doc->mainTable();
  FieldTable& t = m_w.m_doc->model().fields();
  // A field made larger or given more data fields is a step of the history.
  EditHistory::Step step(m_w.history(), true, f.number == 3163 ? QStringList{f.dataField} : QStringList{});
  m_w.xTableDeActivate(false);
  bool ok = true;
  try {
    const TableDef def = db->tableDef(table);
    const FieldDef* base = def.field(f.dataField);
    if (!base) throw engineError(Err::FieldNotFound, f.dataField);
    if (f.number == 3163) {
      FieldDef next = *base;
      if (f.detail <= kMaxTextSize) {
        next.size = int(f.detail);
      } else {
        next.type = fieldtype::kMemo;
        next.size = 0;
      }
      if (!restructureField(*db, table, f.dataField, next)) {
        qy::ShowMessage(17);
        ok = false;
      } else if (next.type == fieldtype::kMemo && t.dataNames(f.fid).value(0) == f.dataField) {
        t.setXField(fieldcol::kDataType, f.fid, Value::int16(fieldtype::kMemo));
      }
    } else if (f.number == 9) {
      QStringList list = t.dataNames(f.fid);
      for (qint64 i = 0; i < f.detail; ++i) {
        FieldDef next = *base;
        next.name = m_w.m_doc->model().xFieldName(6, t.xField(fieldcol::kTitle, f.fid).toText() + u' ');
        db->appendField(table, next);
        list << next.name;
      }
      std::vector<Value> items;
      for (const QString& n : list) items.push_back(Value(n));
      t.setXField(fieldcol::kDataNames, f.fid, Value::list(items));
      m_w.m_doc->model().setDirty();
    }
  } catch (const EngineError& e) {
    qy::ShowEngineError(e);
    ok = false;
  }
  m_w.xTableActivate(1);
  if (ok)
    step.done();
  else
    m_w.m_loader->keepEditsOnce();
  return ok;
}

std::optional<FieldDef> RecordEditor::tableField(const QString& name) const {
  try {
    const TableDef def = m_w.m_doc->database()->tableDef(m_w.m_doc->mainTable());
    if (const FieldDef* field = def.field(name)) return *field;
    return std::nullopt;
  } catch (const EngineError&) {
    // A table that cannot be read has no field to name: the caller says
    // what it can without it.
    return std::nullopt;
  }
}

bool RecordEditor::cutToFit(const WriteFailure& f) {
  auto* text = dynamic_cast<TextFieldControl*>(m_w.fieldControl(f.fid));
  if (!text) return false;
  const std::optional<FieldDef> field = tableField(f.dataField);
  if (!field) return false;
  const int size = field->size;
  const QString v = storedText(f.fid);
  if (f.part < 0) {
    text->setText(cutToBytes(v, size));
  } else {
    const QString separator = m_w.m_doc->model().fields().xField(fieldcol::kSeparator, f.fid).toText();
    QStringList parts = splitParts(v, separator);
    if (f.part < parts.size()) parts[f.part] = cutToBytes(parts[f.part], size);
    text->setText(parts.join(separator));
  }
  setChanged(f.fid, true);
  if (f.fid == m_focusField) m_atFocus.clear();
  return true;
}

void RecordEditor::stopRepeat() {
  m_w.m_timNavi.stop();
  m_w.m_repeatButton = 0;
}

void RecordEditor::drainWriteFailures() {
  FieldTable& t = m_w.m_doc->model().fields();
  // Questions are not asked at the pace of a held button.
  stopRepeat();
  // Staying wins over retrying, retrying over skipping: one answer never
  // throws away what another answer kept.
  Outcome outcome = Outcome::Skip;
  std::vector<int> skipped;
  const auto decide = [&](Outcome o) {
    if (o == Outcome::Stay || (o == Outcome::Retry && outcome != Outcome::Stay)) outcome = o;
  };
  while (!m_pending.empty() && outcome != Outcome::Stay) {
    const WriteFailure f = m_pending.front();
    m_pending.erase(m_pending.begin());
    const QString name = t.xField(fieldcol::kTitle, f.fid).toText();
    if (f.fid == m_repaired.fid && f.number == m_repaired.number && f.number != 3421) {
      // The repair did not make the value fit: say so and keep the value.
      qy::ShowMessage(9, Value::list({Value(name), Value(f.text)}));
      decide(Outcome::Stay);
      continue;
    }
    if (f.number == 3163) {
      const bool memo = f.detail > kMaxTextSize;
      const int answer = qy::ShowMessage(memo ? 11 : 10, Value(name));
      if (answer == kAnswerYes) {
        if (repairField(f)) {
          m_repaired = f;
          if (memo)
            qy::ShowMessage(13);
          else
            qy::ShowMessage(12, Value(QString::number(f.detail)));
          decide(Outcome::Retry);
        } else {
          decide(Outcome::Stay);
        }
      } else if (answer == kAnswerNo) {
        decide(cutToFit(f) ? Outcome::Retry : Outcome::Stay);
      } else {
        decide(Outcome::Stay);
      }
    } else if (f.number == 9) {
      const int answer = qy::ShowMessage(14, Value(name));
      if (answer == kAnswerYes) {
        if (repairField(f)) {
          m_repaired = f;
          qy::ShowMessage(15);
          decide(Outcome::Retry);
        } else {
          decide(Outcome::Stay);
        }
      } else if (answer == kAnswerNo) {
        skipped.push_back(f.fid);
      } else {
        decide(Outcome::Stay);
      }
    } else if (f.number == 3421) {
      const std::optional<FieldDef> field = tableField(f.dataField);
      const int answer = qy::ShowMessage(19, Value::list({Value(name), Value(typeCodeName(field ? field->type : 0))}));
      if (answer == kAnswerCancel)
        decide(Outcome::Stay);
      else
        skipped.push_back(f.fid);
    } else {
      const int answer = qy::ShowMessage(9, Value::list({Value(name), Value(f.text)}));
      if (answer == kAnswerCancel)
        decide(Outcome::Stay);
      else
        skipped.push_back(f.fid);
    }
  }
  m_pending.clear();
  if (outcome != Outcome::Stay) {
    // Skipped values are given up: the box shows the record's value again.
    for (int fid : skipped) {
      setChanged(fid, false);
      if (auto* text = dynamic_cast<TextFieldControl*>(m_w.fieldControl(fid))) {
        text->setText(m_loaded.value(fid));
        if (fid == m_focusField) m_atFocus = text->text();
      }
    }
  }
  const bool adding = m_w.m_records && m_w.m_records->isOpen() && m_w.m_records->editMode() == EditMode::Add;
  m_outcome = outcome == Outcome::Skip && adding ? Outcome::SkipAdding : outcome;
}

// --- navigation

bool RecordEditor::navigate(NaviMode mode, const QByteArray& bookmark, qint64 rec) {
  frmMain& w = m_w;
  if (w.m_currentTableTab <= 0 || !w.m_records || !w.m_records->isOpen()) return false;
  // Moves that may write (an edited record, a new or deleted one, next past
  // the end) need the working copy; plain moves can still read the user's
  // file.
  if (w.m_doc->workingCopyPending()) {
    bool empty;
    try {
      w.m_records->fetchKeys(1);
      empty = w.m_records->recordCount() == 0;
    } catch (const EngineError&) {
      // Unreadable here: the move itself will say why; it is not taken for
      // an empty table.
      empty = false;
    }
    if (RecordIfChanged() || empty || mode == NaviMode::New || mode == NaviMode::Delete ||
        mode == NaviMode::Next || w.m_records->editMode() != EditMode::None) {
      if (!w.ensureWritable()) return false;
      if (!w.m_records || !w.m_records->isOpen()) return false;
    }
  }
  struct Busy {
    int& depth;
    explicit Busy(int& d) : depth(d) { ++depth; }
    ~Busy() { --depth; }
  } busy(m_busy);
  m_stayed = false;
  m_repaired = WriteFailure();
  const auto records = [&w]() -> Recordset& {
    if (!w.m_records || !w.m_records->isOpen()) throw engineError(Err::InvalidObject);
    return *w.m_records;
  };
  // The whole count needs every key; moves near the start need only a few,
  // so a large table is counted only when a move needs the count.
  const auto count = [&] {
    Recordset& rs = records();
    if (!rs.keysComplete()) rs.fetchKeys(std::numeric_limits<qint64>::max() / 2);
    return rs.recordCount();
  };
  const auto some = [&] {
    records().fetchKeys(2);
    return records().recordCount();
  };
  if (mode == NaviMode::Absolute && rec > 0) records().fetchKeys(rec);
  const bool needsCount = mode == NaviMode::Last || mode == NaviMode::New || mode == NaviMode::Relative ||
                          mode == NaviMode::Delete ||
                          (mode == NaviMode::Absolute && (rec < 1 || records().recordCount() < rec));
  bool result = true;
  try {
    qint64 n = needsCount ? count() : some();
    bool anyChange = false;
    for (int fid : w.m_doc->model().fields().chain()) anyChange = anyChange || fieldChanged(fid);
    // On an untouched new record last, new and delete have nothing to do.
    if (!anyChange && records().editMode() == EditMode::Add &&
        (mode == NaviMode::Last || mode == NaviMode::New || mode == NaviMode::Delete || n == 0))
      return true;
    // The record being edited is stored first. Staying (Esc) stores only a
    // new record (or what was typed where there is no record) and otherwise
    // puts the record's values back.
    const bool noRecord = records().editMode() == EditMode::None && (records().isEOF() || records().isBOF());
    bool storing = mode != NaviMode::Stay || records().editMode() == EditMode::Add || noRecord;
    bool elsewhere = false;
    for (;;) {
      m_outcome = Outcome::None;
      m_pending.clear();
      if (storing) {
        if (store(elsewhere) == Stored::Refused) {
          if (!m_pending.empty()) drainWriteFailures();
          if (m_outcome == Outcome::Retry) continue;  // repaired: stored again, whatever the mode
          if (m_outcome == Outcome::Stay) {
            m_outcome = Outcome::None;
            m_stayed = true;
            stopRepeat();
            // The card shows what it stands on (a new record that was stored
            // has its number now); the boxes keep what was typed.
            Recordset& rs = records();
            w.setRecordNumber(rs.editMode() == EditMode::Add ? count() + 1 : qMax<qint64>(1, rs.absolutePosition() + 1));
            w.selectCurrentInList();
            return false;
          }
        }
      }
      break;
    }
    m_outcome = Outcome::None;
    Recordset& rs = records();
    n = needsCount ? count() : some();
    const bool onNew = rs.editMode() == EditMode::Add;
    NaviMode effective = mode;
    if (n == 0 && !onNew) effective = NaviMode::New;
    // The record stored was gone, and the card is on the one that took its
    // place (or on the typing kept as a new record): a move from it ends there.
    if (elsewhere && (mode == NaviMode::Bookmark || mode == NaviMode::Next || mode == NaviMode::Previous ||
                      mode == NaviMode::Relative))
      effective = NaviMode::Stay;
    // Leaving an untouched new record drops it; the move goes on from after
    // the last record.
    const auto leaveNew = [&] {
      if (rs.editMode() == EditMode::Add) rs.cancelUpdate();
    };
    switch (effective) {
      case NaviMode::Stay:
        break;
      case NaviMode::First:
        leaveNew();
        ignoringNoCurrent([&] { rs.moveFirst(); });
        break;
      case NaviMode::Previous:
        if (onNew) {
          leaveNew();
          ignoringNoCurrent([&] { rs.moveLast(); });
        } else if (!rs.isBOF()) {
          ignoringNoCurrent([&] {
            rs.movePrevious();
            if (rs.isBOF()) rs.moveFirst();
          });
        }
        break;
      case NaviMode::Next:
        // On a new record next stays there; past the last record it starts one.
        if (!onNew) {
          ignoringNoCurrent([&] {
            if (!rs.isEOF()) rs.moveNext();
          });
          if (rs.isEOF()) rs.addNew();
        }
        break;
      case NaviMode::Last:
        leaveNew();
        ignoringNoCurrent([&] { rs.moveLast(); });
        break;
      case NaviMode::New:
        if (!onNew) rs.addNew();
        break;
      case NaviMode::Bookmark:
        try {
          leaveNew();
          rs.setBookmark(bookmark);
        } catch (const EngineError&) {
          result = false;
          if (onNew && rs.editMode() != EditMode::Add) rs.addNew();
        }
        break;
      case NaviMode::Absolute: {
        leaveNew();
        const qint64 k = qBound<qint64>(1, rec, qMax<qint64>(1, n));
        if (n > 0) rs.setAbsolutePosition(k - 1);
        break;
      }
      case NaviMode::Relative:
        if (onNew) {
          // From the new record, one back is the last record.
          leaveNew();
          if (n > 0) rs.setAbsolutePosition(qBound<qint64>(1, n + 1 + rec, n) - 1);
        } else {
          ignoringNoCurrent([&] {
            rs.move(rec);
            if (rs.isEOF()) rs.moveLast();
            if (rs.isBOF()) rs.moveFirst();
          });
        }
        break;
      case NaviMode::Delete: {
        if (onNew) {
          // The record being deleted was never stored: a fresh one replaces it.
          rs.cancelUpdate();
          rs.addNew();
          break;
        }
        const qint64 at = qMax<qint64>(1, rs.absolutePosition() + 1);
        ignoringNoCurrent([&] {
          rs.deleteRecord();
          rs.requery();
          w.m_headingModel->reset();
          const qint64 m = count();
          if (m > 0) {
            rs.moveFirst();
            if (qMin(at, m) - 1 > 0) rs.move(qMin(at, m) - 1);
          }
        });
        if (count() == 0) {
          w.xTableDeActivate(false);
          w.xTableActivate(1);
        }
        break;
      }
      default:
        break;
    }
    Recordset& now = records();
    if (now.editMode() == EditMode::None && now.isBOF() && now.recordCount() > 0) now.moveFirst();
    qint64 number = 1;
    if (now.editMode() == EditMode::Add)
      number = count() + 1;
    else if (now.absolutePosition() >= 0)
      number = now.absolutePosition() + 1;
    w.setRecordNumber(number);
    w.selectCurrentInList();
  } catch (const EngineError& e) {
    qy::ShowEngineError(e);
    stopRepeat();
    result = false;
  }
  w.queueTask(TaskKind::ShowRecord, TaskCode::Front);
  return result;
}

bool RecordEditor::commit() {
  if (!RecordIfChanged() || !m_w.m_records || !m_w.m_records->isOpen()) return true;
  if (m_w.m_records->editMode() == EditMode::Add) {
    navigate(NaviMode::Last, QByteArray(), 1);
  } else {
    QByteArray here;
    try {
      here = m_w.m_records->bookmark();
    } catch (const EngineError&) {
      // No current record: typing there makes a new one, on the spot.
      navigate(NaviMode::Stay, QByteArray(), 1);
      return !m_stayed;
    }
    navigate(NaviMode::Bookmark, here, 1);
  }
  return !m_stayed;
}

}  // namespace qy
