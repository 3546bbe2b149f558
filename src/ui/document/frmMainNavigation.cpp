// Records on the card: the one road by which the current record changes
// (xTableNavi), the validation step that writes edited fields back before
// every move, the write failures and what the user decides about them, the
// record loader that fills the field controls in time slices, the task
// queue that runs it, and the navigation bar.
//
// Navigation outcome (m_naviOutcome), set by the validation step and by the
// write-failure questions:
//   0 nothing happened        1 retry the move (the field was repaired)
//   2 skip the failed data    3 cancel the move (stay on the record)
//   4 as 2, while a new record was being added
#include "engine/Recordset.h"
#include "render/PictureImage.h"
#include "model/EmbeddedFile.h"
#include "model/FieldTypes.h"
#include "model/MessageCatalogue.h"
#include "model/ShiftJis.h"
#include "model/StringConversion.h"
#include "model/Units.h"
#include "ui/controls/Imecomp.h"
#include "ui/document/FieldControls.h"
#include "ui/document/FormSurface.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qy {

namespace {

constexpr int kRecordNumber = 6;  // property of table sheets: the current record number

// Every carriage return not followed by a line feed becomes CR LF.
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

// A text cut to at most `bytes` bytes of code page 932.
QString cutToBytes(const QString& text, int bytes) {
  QString out;
  int used = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    const QString ch = text.mid(i, n);
    const int size = int(encodeShiftJisLossy(ch).size());
    if (used + size > bytes) break;
    used += size;
    out += ch;
    i += n - 1;
  }
  return out;
}

// A file in a field as the desktop shows it: its type's icon above its name.
QImage embeddedFileIcon(const QString& name, const QSize& box) {
  QImage out(box.expandedTo(QSize(48, 48)), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  const int size = qMin(32, out.height() / 2);
  icon.paint(&p, QRect((out.width() - size) / 2, out.height() / 2 - size, size, size));
  p.drawText(QRect(0, out.height() / 2 + 2, out.width(), out.height() / 2 - 2), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
             name);
  return out;
}

}  // namespace

// --- dirty flags

bool frmMain::RecordIfChanged() const {
  const FieldTable& t = m_doc->model().fields();
  for (int fid : t.chain()) {
    const int form = t.xField(fieldcol::kDisplayForm, fid).toInt();
    if (form == displayform::kOle || form == displayform::kAlbum || form == displayform::kPicture) {
      if (FieldControl* c = fieldControl(fid); c && c->dataChanged()) return true;
    } else if (t.xField(fieldcol::kChanged, fid).toBool()) {
      return true;
    }
  }
  return false;
}

void frmMain::RecordFlagSet() {
  FieldTable& t = m_doc->model().fields();
  for (int fid : t.chain()) t.setXField(fieldcol::kChanged, fid, Value::boolean(true));
}

// --- focus in field controls

void frmMain::fieldEntered(int fid, bool mouse) {
  FieldTable& t = m_doc->model().fields();
  FieldControl* c = fieldControl(fid);
  if (!c) return;
  if (m_ignoreFocus) {
    m_ignoreFocus = false;
    return;
  }
  // Entering a field ends any selection of the layout.
  setLayoutSelection({}, 0);
  if (auto* text = dynamic_cast<TextFieldControl*>(c)) {
    // The wide text box selects its text on keyboard entry by itself.
    if (!mouse && !text->wideBox()) text->selectAll();
    m_textAtFocus = text->text();
    // What is typed here fills the reading field in, in its character type.
    const int reading = t.xFieldToID(t.xField(fieldcol::kReadingField, fid).toText(), 1);
    if (auto* target = reading > 0 && reading != fid ? dynamic_cast<TextFieldControl*>(fieldControl(reading)) : nullptr) {
      const int conversion = readingConversion(t.xField(fieldcol::kReadingType, fid).toInt());
      Imecomp::Attach(text->widget(), target->widget(),
                      [conversion](const QString& s) { return strConv(s, conversion); });
    }
  } else if (auto* check = dynamic_cast<CheckFieldControl*>(c)) {
    QString values;
    for (int i = 0; i < check->count(); ++i) values += QString::number(check->value(i));
    m_textAtFocus = values;
  }
  if (c->displayForm() != displayform::kCheck) t.setXField(fieldcol::kChanged, fid, Value::boolean(true));
  FieldScroll(fid, false);
}

void frmMain::fieldLeft(int fid) {
  FieldTable& t = m_doc->model().fields();
  FieldControl* c = fieldControl(fid);
  if (!c) return;
  if (auto* text = dynamic_cast<TextFieldControl*>(c)) {
    if (Imecomp::source() == text->widget()) Imecomp::Release();
    text->caretToStart();
    const bool same = text->text() == m_textAtFocus && !text->dataChanged();
    t.setXField(fieldcol::kChanged, fid, Value::boolean(!same));
    if (!same) {
      // The field that takes this field's reading changes with it.
      const int reading = t.xFieldToID(t.xField(fieldcol::kReadingField, fid).toText(), 1);
      if (reading > 0) t.setXField(fieldcol::kChanged, reading, Value::boolean(true));
    }
  } else if (auto* check = dynamic_cast<CheckFieldControl*>(c)) {
    QString values;
    for (int i = 0; i < check->count(); ++i) values += QString::number(check->value(i));
    if (values != m_textAtFocus) t.setXField(fieldcol::kChanged, fid, Value::boolean(true));
  }
}

// --- the validation step

bool frmMain::validateRecord(int& action) {
  if (m_suppressValidate || !m_records || !m_records->isOpen()) return true;
  Recordset& rs = *m_records;
  try {
    if (rs.editMode() == 0 && (rs.isEOF() || rs.isBOF())) return true;
  } catch (const EngineError&) {
    return true;
  }
  FieldTable& t = m_doc->model().fields();
  const bool adding = rs.editMode() == 2;
  if (!RecordIfChanged()) return true;
  try {
    if (rs.editMode() == 0) rs.edit();
  } catch (const EngineError& e) {
    if (e.number() != 3167 && e.number() != 3021) qy::ShowMessage(8, Value(e.messageText()));
    return true;
  }
  bool written = false;
  std::vector<int> wasDirty;
  for (int fid : t.chain())
    if (t.xField(fieldcol::kChanged, fid).toBool()) wasDirty.push_back(fid);
  for (int fid : t.chain()) {
    const QStringList names = t.dataNames(fid);
    FieldControl* c = fieldControl(fid);
    const int form = t.xField(fieldcol::kDisplayForm, fid).toInt();
    const bool dirty = t.xField(fieldcol::kChanged, fid).toBool();
    if (names.isEmpty() || !c) continue;
    QString currentData = names[0];
    try {
      if ((form == displayform::kTextLine || form == displayform::kTextMulti || form == displayform::kWideText) &&
          dirty) {
        const QString v = withCrLf(static_cast<TextFieldControl*>(c)->text().trimmed());
        if (names.size() == 1) {
          rs.setValue(names[0], v.isEmpty() ? Value::null() : Value(v));
        } else {
          const QString separator = t.xField(fieldcol::kSeparator, fid).toText();
          QStringList parts = separator.isEmpty() ? QStringList{v} : v.split(separator, Qt::KeepEmptyParts, Qt::CaseInsensitive);
          for (QString& part : parts) part = part.trimmed();
          for (int i = 0; i < names.size(); ++i) {
            currentData = names[i];
            const QString part = parts.value(i);
            rs.setValue(names[i], part.isEmpty() ? Value::null() : Value(part));
          }
          if (parts.size() > names.size()) {
            m_pendingErrors.push_back({9, fid, names.back(), parts.size() - names.size(), QString()});
            action = 0;
          }
        }
        written = true;
      } else if (form == displayform::kCheck && dirty) {
        auto* check = static_cast<CheckFieldControl*>(c);
        for (int i = 0; i < names.size() && i < check->count(); ++i) {
          currentData = names[i];
          const int value = check->value(i);
          if (value != 2) rs.setValue(names[i], Value::boolean(value == 1));
        }
        written = true;
      } else if (form == displayform::kHyperlink && dirty) {
        const QStringList l = static_cast<PictureFieldControl*>(c)->labels();
        const QString text = l.value(0), address = l.value(1), sub = l.value(2);
        const QString stored = address == text && sub.isEmpty() ? address : text + u'#' + address + u'#' + sub;
        rs.setValue(names[0], stored.isEmpty() ? Value::null() : Value(stored));
        written = true;
      }
    } catch (const EngineError& e) {
      if (e.number() == 3163) {
        const QString v = static_cast<TextFieldControl*>(c)->text().trimmed();
        m_pendingErrors.push_back({3163, fid, currentData, qint64(encodeShiftJisLossy(v).size()), e.messageText()});
        action = 0;
      } else if (e.number() == 3265) {
        qy::ShowMessage(9, Value::list({Value(currentData), Value(e.messageText())}));
        m_naviOutcome = adding ? 4 : 2;
      } else {
        m_pendingErrors.push_back({e.number(), fid, currentData, 0, e.description()});
        action = 0;
      }
    }
    t.setXField(fieldcol::kChanged, fid, Value::boolean(false));
  }
  bool failed = false;
  if (written && action != 0) {
    qy::ShowStatus(8);
    try {
      const bool wasAdding = rs.editMode() == 2;
      rs.update();
      if (wasAdding) {
        m_headingModel->refresh();
      } else {
        m_headingModel->recordChanged(rs.bookmark());
      }
    } catch (const EngineError& e) {
      failed = true;
      try {
        rs.cancelUpdate();
      } catch (const EngineError&) {
      }
      qy::ShowMessage(8, Value(e.messageText()));
      m_naviOutcome = adding ? 4 : 2;
    }
    qy::ShowStatus(1);
  } else if (action == 0) {
    // The failed values stay in the controls; the record keeps its data.
    try {
      rs.cancelUpdate();
    } catch (const EngineError&) {
    }
  } else {
    try {
      if (rs.editMode() == 1) rs.cancelUpdate();
    } catch (const EngineError&) {
    }
  }
  // Fields that were not stored stay changed, so that nothing typed is lost
  // when the move is retried or the user stays on the record.
  if (failed || action == 0)
    for (int fid : wasDirty) t.setXField(fieldcol::kChanged, fid, Value::boolean(true));
  if (action == 0) m_naviOutcome = 3;
  return !failed;
}

bool frmMain::dataMove(const std::function<void()>& move) {
  int action = 1;
  validateRecord(action);
  if (action == 0) return false;
  move();
  return true;
}

// --- write failures

bool frmMain::restructureForFailure(const WriteFailure& f) {
  // The table's structure changes: the record sets are left and taken again.
  auto& db = m_doc->database();
  const QString table = m_doc->mainTable();
  xTableDeActivate(false);
  bool ok = true;
  try {
    if (f.number == 3163) {
      FieldDef def = *db->tableDef(table).field(f.dataField);
      if (f.detail <= kMaxTextSize) {
        def.size = int(f.detail);
      } else {
        def.type = fieldtype::kMemo;
        def.size = 0;
      }
      db->updateField(table, f.dataField, def);
    } else if (f.number == 9) {
      FieldTable& t = m_doc->model().fields();
      const FieldDef base = *db->tableDef(table).field(f.dataField);
      Value names = t.xField(fieldcol::kDataNames, f.fid);
      QStringList list = t.dataNames(f.fid);
      for (qint64 i = 0; i < f.detail; ++i) {
        FieldDef def = base;
        def.name = m_doc->model().xFieldName(6, t.xField(fieldcol::kTitle, f.fid).toText() + u' ');
        db->appendField(table, def);
        list << def.name;
      }
      std::vector<Value> items;
      for (const QString& n : list) items.push_back(Value(n));
      t.setXField(fieldcol::kDataNames, f.fid, Value::list(items));
      m_doc->model().setDirty();
    }
  } catch (const EngineError& e) {
    qy::ShowMessage(54, Value(e.messageText()));
    ok = false;
  }
  xTableActivate(1);
  return ok;
}

void frmMain::drainWriteFailures() {
  FieldTable& t = m_doc->model().fields();
  while (!m_pendingErrors.empty()) {
    const WriteFailure f = m_pendingErrors.front();
    m_pendingErrors.erase(m_pendingErrors.begin());
    m_lastFailedField = f.fid;
    const QString name = t.xField(fieldcol::kTitle, f.fid).toText();
    auto* text = dynamic_cast<TextFieldControl*>(fieldControl(f.fid));
    if (f.number == 3163) {
      const bool memo = f.detail > kMaxTextSize;
      const int answer = qy::ShowMessage(memo ? 11 : 10, Value(name));
      if (answer == kAnswerYes) {
        if (restructureForFailure(f)) {
          qy::ShowMessage(memo ? 13 : 12, Value(QString::number(f.detail)));
          m_naviOutcome = 1;
        }
      } else if (answer == kAnswerNo) {
        int size = 0;
        try {
          if (const FieldDef* def = m_doc->database()->tableDef(m_doc->mainTable()).field(f.dataField)) size = def->size;
        } catch (const EngineError&) {
        }
        if (text) text->setText(cutToBytes(text->text().trimmed(), size));
        m_naviOutcome = 1;
      } else {
        m_naviOutcome = 3;
      }
    } else if (f.number == 9) {
      const int answer = qy::ShowMessage(14, Value(name));
      if (answer == kAnswerYes) {
        if (restructureForFailure(f)) {
          qy::ShowMessage(15);
          m_naviOutcome = 1;
        }
      } else {
        m_naviOutcome = answer == kAnswerNo ? 2 : 3;
      }
    } else if (f.number == 3421) {
      int type = 0;
      try {
        if (const FieldDef* def = m_doc->database()->tableDef(m_doc->mainTable()).field(f.dataField)) type = def->type;
      } catch (const EngineError&) {
      }
      const int answer = qy::ShowMessage(19, Value::list({Value(name), Value(typeCodeName(type))}));
      m_naviOutcome = answer == kAnswerCancel ? 3 : 2;
    } else {
      const int answer = qy::ShowMessage(9, Value::list({Value(name), Value(f.text)}));
      m_naviOutcome = answer == kAnswerCancel ? 3 : 2;
    }
  }
}

// --- navigation

void frmMain::setRecordNumber(qint64 n) {
  const int id = m_doc->model().TblToID(m_currentTableTab);
  if (id > 0) store().letInit(kRecordNumber, id, Value::int32(qint32(n)));
  m_navi->recordLabel()->setText(QString::number(n));
}

QString frmMain::recordNumberText() const { return m_navi->recordLabel()->text(); }

bool frmMain::xTableNavi(int mode, const QByteArray& bookmark, qint64 rec) {
  if (m_currentTableTab <= 0 || !m_records || !m_records->isOpen()) return false;
  // Moves that may write (an edited record, a new or deleted one, next past
  // the end) need the working copy; plain moves can still read the user's
  // file.
  if (m_doc->workingCopyPending()) {
    bool empty = false;
    try {
      m_records->fetchKeys(1);
      empty = m_records->recordCount() == 0;
    } catch (const EngineError&) {
    }
    if (RecordIfChanged() || empty || mode == NaviNew || mode == NaviDelete || mode == NaviNext ||
        m_records->editMode() != 0) {
      if (!ensureWritable()) return false;
      if (!m_records || !m_records->isOpen()) return false;
    }
  }
  const int id = m_doc->model().TblToID(m_currentTableTab);
  const qint64 P = qMax<qint64>(1, store().Init(kRecordNumber, id).toInt());
  bool result = true;
  qint64 k = 0;
  // The whole count needs every key; moves near the start need only a few,
  // so a large table is counted only when a move needs the count.
  const auto count = [this] {
    if (!m_records->keysComplete()) m_records->fetchKeys(std::numeric_limits<qint64>::max() / 2);
    return m_records->recordCount();
  };
  const auto some = [this] {
    m_records->fetchKeys(2);
    return m_records->recordCount();
  };
  // A record number within the keys fetched so far needs no count.
  if (mode == NaviAbsolute && rec > 0) m_records->fetchKeys(rec);
  const bool needsCount = mode == NaviLast || mode == NaviNew || mode == NaviRelative || mode == NaviDelete ||
                          (mode == NaviAbsolute && (rec < 1 || m_records->recordCount() < rec));
  try {
    const bool c = RecordIfChanged();
    qint64 n = needsCount ? count() : some();
    if (!c && m_records->editMode() == 2 && (mode == NaviLast || mode == NaviNew || mode == NaviDelete || n == 0))
      return true;
    for (int attempt = 0; attempt < 8; ++attempt) {
      Recordset& rs = *m_records;
      const bool adding = rs.editMode() == 2;
      m_naviOutcome = 0;
      bool moved = true;
      const auto guard = [&](const std::function<void()>& move) {
        try {
          if (!dataMove(move)) moved = false;
        } catch (const EngineError& e) {
          if (e.number() != 3021) throw;
        }
      };
      if (adding && RecordIfChanged()) guard([&] { rs.MoveLast(); });
      n = needsCount ? count() : some();
      int effective = mode;
      if (n == 0 && rs.editMode() == 0) effective = NaviNew;
      if (moved) switch (effective) {
          case NaviStay:
            // Nothing moves: the record is written only when it was being
            // added (above), and the controls are filled again.
            break;
          case NaviFirst:
            guard([&] { rs.MoveFirst(); });
            break;
          case NaviPrevious:
            if (!rs.isBOF()) {
              if (m_naviOutcome == 4 || rs.editMode() == 2)
                guard([&] { rs.MoveLast(); });
              else
                guard([&] {
                  rs.MovePrevious();
                  if (rs.isBOF()) rs.MoveFirst();
                });
            }
            break;
          case NaviNext:
            if (rs.editMode() != 2 && m_naviOutcome != 3) {
              bool pastEnd = false;
              guard([&] {
                if (!rs.isEOF()) rs.MoveNext();
                pastEnd = rs.isEOF();
              });
              if (pastEnd && moved) {
                effective = NaviNew;
                guard([&] { rs.addNew(); });
              }
            }
            break;
          case NaviLast:
            guard([&] { rs.MoveLast(); });
            break;
          case NaviNew:
            guard([&] { rs.addNew(); });
            break;
          case NaviBookmark:
            guard([&] {
              try {
                rs.setBookmark(bookmark);
              } catch (const EngineError&) {
                result = false;
              }
            });
            break;
          case NaviAbsolute:
            k = qBound<qint64>(1, rec, qMax<qint64>(1, n));
            guard([&] {
              if (n > 0) rs.setAbsolutePosition(k - 1);
            });
            break;
          case NaviRelative:
            guard([&] {
              rs.Move(rec);
              if (rs.isEOF()) rs.MoveLast();
              if (rs.isBOF()) rs.MoveFirst();
            });
            break;
          case NaviDelete:
            guard([&] {
              if (rs.editMode() != 0) rs.cancelUpdate();
              rs.deleteRecord();
              rs.requery();
              m_headingModel->reset();
              const qint64 m = count();
              if (m > 0) {
                rs.MoveFirst();
                if (qMin(P, m) - 1 > 0) rs.Move(qMin(P, m) - 1);
              }
            });
            if (moved && count() == 0) {
              xTableDeActivate(false);
              xTableActivate(1);
            }
            break;
          default:
            break;
        }
      drainWriteFailures();
      if (m_lastFailedField > 0) {
        m_doc->model().fields().setXField(fieldcol::kChanged, m_lastFailedField, Value::boolean(true));
        m_lastFailedField = 0;
      }
      if (m_naviOutcome == 3) {
        m_naviOutcome = 0;
        m_repeatButton = 0;
        m_timNavi.stop();
        return result;
      }
      if (m_naviOutcome == 1) {
        if (m_records && m_records->editMode() == 2) {
          m_suppressValidate = true;
          try {
            m_records->MoveLast();
          } catch (const EngineError&) {
          }
          m_suppressValidate = false;
        }
        continue;
      }
      m_naviOutcome = 0;
      mode = effective;
      break;
    }
    Recordset& rs = *m_records;
    // A new record is numbered after all the others: they are counted then.
    const qint64 n2 = needsCount || rs.editMode() == 2 || rs.isEOF() ? count() : rs.recordCount();
    qint64 number = P;
    switch (mode) {
      case NaviFirst: number = 1; break;
      case NaviPrevious: number = P > 1 ? P - 1 : 1; break;
      case NaviNext: number = P < n2 + 1 ? P + 1 : n2 + 1; break;
      case NaviLast: number = n2; break;
      case NaviNew: number = n2 + 1; break;
      case NaviBookmark: number = rs.absolutePosition() >= 0 ? rs.absolutePosition() + 1 : P; break;
      case NaviAbsolute: number = k; break;
      case NaviDelete: number = n2 == 0 ? 1 : qMin(P, n2); break;
      case NaviRelative: number = qBound<qint64>(1, P + rec, qMax<qint64>(1, n2)); break;
      default: break;
    }
    if (rs.editMode() == 2) number = n2 + 1;
    if (n2 > 0 && rs.isBOF() && rs.editMode() == 0) rs.MoveFirst();
    setRecordNumber(qMax<qint64>(1, number));
    selectCurrentInList();
  } catch (const EngineError& e) {
    qy::ShowMessage(54, Value(e.messageText()));
    m_timNavi.stop();
    m_repeatButton = 0;
    return false;
  }
  queueTask(1, 5);
  return result;
}

void frmMain::deleteRecordAsked() {
  if (!m_records || !m_records->isOpen()) return;
  QString name = QString::fromUtf16(u"このﾚｺｰﾄﾞ");
  const QString heading = store().Init(prop::kHeadingField, kDocumentId).toText();
  if (!heading.isEmpty()) {
    try {
      name = m_records->value(heading).toText();
    } catch (const EngineError&) {
    }
  }
  if (qy::ShowMessage(34, Value(name)) == kAnswerCancel) return;
  xTableNavi(NaviDelete);
}

void frmMain::showJumpDialog() {
  static QString remembered;
  auto* d = new QDialog(frameWindow());
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setObjectName(QStringLiteral("dlgEditJump"));
  d->setWindowTitle(QString::fromUtf16(u"ｼﾞｬﾝﾌﾟ"));
  auto* l = new QVBoxLayout(d);
  auto* label = new QLabel(QString::fromUtf16(u"ﾚｺｰﾄﾞ番号(&E):"), d);
  auto* box = new QLineEdit(remembered, d);
  box->setObjectName(QStringLiteral("txt(0)"));
  box->setProperty("Tag", QStringLiteral("NUMCHK=INT:-2147483647:2147483647"));
  label->setBuddy(box);
  auto* hint = new QLabel(QString::fromUtf16(
      u"移動先のﾚｺｰﾄﾞ番号を指定してください。相対指定も可能です。たとえば、+10 で10 ﾚｺｰﾄﾞ先に進みます。"), d);
  hint->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(d);
  QPushButton* ok = buttons->addButton(QString::fromUtf16(u"ｼﾞｬﾝﾌﾟ(&T)"), QDialogButtonBox::ActionRole);
  ok->setObjectName(QStringLiteral("cmdOK"));
  ok->setDefault(true);
  QPushButton* close = buttons->addButton(QString::fromUtf16(u"閉じる"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("cmdCancel"));
  l->addWidget(label);
  l->addWidget(box);
  l->addWidget(hint);
  l->addWidget(buttons);
  ok->setEnabled(!box->text().isEmpty());
  connect(box, &QLineEdit::textChanged, ok, [ok](const QString& t) { ok->setEnabled(!t.isEmpty()); });
  connect(box, &QLineEdit::textChanged, d, [](const QString& t) { remembered = t; });
  connect(close, &QPushButton::clicked, d, &QDialog::close);
  connect(ok, &QPushButton::clicked, this, [this, box] {
    const QString text = box->text().trimmed();
    const NumericCheck check = checkNumericText(QStringLiteral("INT:-2147483647:2147483647"), text,
                                                store().Init(setting::kDefaultUnit, kDocumentId).toInt());
    if (!check.ok) {
      qy::ShowMessage(check.message, check.argument);
      return;
    }
    const qint64 n = text.toLongLong();
    if (text.startsWith(u'+') || text.startsWith(u'-'))
      xTableNavi(NaviRelative, QByteArray(), n);
    else
      xTableNavi(NaviAbsolute, QByteArray(), n);
  });
  ShowCentered(*d, 0);
}

// --- the navigation bar

void frmMain::naviPressed(int index) {
  QWidget* focus = QApplication::focusWidget();
  if (focus != m_picClient) {
    m_focusBeforeNavi = focus && isAncestorOf(focus) ? focus : nullptr;
    m_picClient->setFocus();
  }
  if (index != 2 && index != 3) return;
  m_repeatButton = -1;
  QElapsedTimer held;
  held.start();
  const int delay = qMax(0, store().Init(setting::kNaviTime, kDocumentId).toInt());
  while (m_repeatButton == -1 && held.elapsed() < delay) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (m_repeatButton != -1) return;
  m_repeatButton = index;
  m_timNavi.setInterval(qMax(1, store().Init(setting::kNaviInterval, kDocumentId).toInt()));
  disconnect(&m_timNavi, nullptr, this, nullptr);
  connect(&m_timNavi, &QTimer::timeout, this, [this] {
    if (m_repeatButton <= 0) {
      m_timNavi.stop();
      return;
    }
    xTableNavi(m_repeatButton);
    runPendingTasks();
  });
  m_timNavi.start();
  xTableNavi(index);
}

void frmMain::naviReleased(int index) {
  const bool repeating = m_timNavi.isActive();
  m_repeatButton = 0;
  if (repeating) {
    m_timNavi.stop();
    xTableNavi(NaviStay);
  } else {
    xTableNavi(index);
  }
  if (m_focusBeforeNavi) {
    QPointer<QWidget> target = m_focusBeforeNavi;
    m_focusBeforeNavi.clear();
    queueTask(3, 3, QVariant::fromValue(static_cast<QObject*>(target.data())));
  }
}

// --- the task queue

void frmMain::queueTask(int kind, int code, const QVariant& argument) {
  if (m_closing || (m_runnerActive && m_runningKind == kind)) return;
  const auto same = std::find_if(m_tasks.begin(), m_tasks.end(), [kind](const Task& t) { return t.kind == kind; });
  if ((code == 5 || code == 1) && same != m_tasks.end()) {
    same->argument = argument;
    same->renewed = true;
  } else {
    if (code == 3 && same != m_tasks.end()) m_tasks.erase(same);
    Task task{kind, code, argument, false};
    if (code == 1) {
      m_tasks.push_back(task);
    } else {
      auto at = m_tasks.end();
      for (auto it = m_tasks.rbegin(); it != m_tasks.rend(); ++it)
        if (it->code < 5) at = std::prev(it.base());
      m_tasks.insert(at, task);
    }
  }
  if (!m_runnerActive) {
    m_timTask.setSingleShot(true);
    m_timTask.setInterval(10);
    disconnect(&m_timTask, nullptr, this, nullptr);
    connect(&m_timTask, &QTimer::timeout, this, &frmMain::runTasks);
    m_timTask.start();
  }
}

void frmMain::runTasks() {
  m_timTask.stop();
  if (m_runnerActive) return;
  m_runnerActive = true;
  while (!m_tasks.empty() && !m_closing) {
    Task task = m_tasks.front();
    m_runningKind = task.kind;
    bool done = true;
    try {
      done = runTask(task);
    } catch (...) {
      done = true;
    }
    m_runningKind = 0;
    if (m_tasks.empty()) break;
    if (done) {
      m_tasks.erase(m_tasks.begin());
    } else {
      m_tasks.front().renewed = false;
    }
    // Input waiting between tasks is handled; with nothing left the runner
    // simply ends.
    if (!m_tasks.empty()) QCoreApplication::processEvents();
  }
  m_runnerActive = false;
}

void frmMain::runPendingTasks() {
  m_timTask.stop();
  runTasks();
}

bool frmMain::runTask(Task& task) {
  switch (task.kind) {
    case 1:
      return RecordLoader(task.renewed);
    case 2:
      if (m_records && m_records->absolutePosition() >= 0) setRecordNumber(m_records->absolutePosition() + 1);
      return true;
    case 3:
      if (auto* w = qobject_cast<QWidget*>(task.argument.value<QObject*>()); w && w->isVisible()) w->setFocus();
      return true;
    default:
      return true;
  }
}

// --- the record loader

bool frmMain::RecordLoader(bool renewed) {
  if (!m_loaderStarted || renewed) {
    store().letInit(prop::kLoaderBusy, kFormSheetId, Value::boolean(true));
    m_loaderQueue = m_doc->model().fields().chain();
    std::reverse(m_loaderQueue.begin(), m_loaderQueue.end());
    m_slowFields.clear();
    m_loaderStarted = true;
    m_loaderYielded = false;
  }
  QElapsedTimer slice;
  slice.start();
  const int interval = qMax(1, store().Init(setting::kTaskInterval, kDocumentId).toInt());
  while (!m_loaderQueue.empty()) {
    const int fid = m_loaderQueue.back();
    m_loaderQueue.pop_back();
    loadFieldFast(fid);
    if (slice.elapsed() > interval && !m_loaderQueue.empty()) return false;
  }
  if (!m_slowFields.empty() && m_repeatButton == 0) {
    if (!m_loaderYielded) {
      m_loaderYielded = true;
      return false;
    }
    m_loaderYielded = false;
    const int fid = m_slowFields.front();
    m_slowFields.erase(m_slowFields.begin());
    loadFieldSlow(fid);
    if (!m_slowFields.empty()) return false;
  }
  store().letInit(prop::kLoaderBusy, kFormSheetId, Value::boolean(false));
  m_slowFields.clear();
  m_loaderStarted = false;
  return true;
}

void frmMain::loadFieldFast(int fid) {
  FieldTable& t = m_doc->model().fields();
  FieldControl* c = fieldControl(fid);
  if (!c) return;
  const QStringList names = t.dataNames(fid);
  const bool current = m_records && m_records->isOpen() && (m_records->editMode() == 2 ||
                                                            (!m_records->isBOF() && !m_records->isEOF()));
  const auto read = [&](const QString& name, bool& failed) -> Value {
    failed = false;
    if (!current) return Value::null();
    try {
      return m_records->value(name);
    } catch (const EngineError&) {
      failed = true;
      return Value::null();
    }
  };
  const QString cannot = QString::fromUtf16(u"(接続できません)");
  switch (c->displayForm()) {
    case displayform::kTextLine:
    case displayform::kTextMulti:
    case displayform::kWideText: {
      const QString separator = t.xField(fieldcol::kSeparator, fid).toText();
      QStringList parts;
      for (const QString& n : names) {
        bool failed = false;
        const Value v = read(n, failed);
        parts << (failed ? cannot : v.isNull() ? QString() : v.toText());
      }
      QString text = parts.join(separator);
      while (!separator.isEmpty() && text.endsWith(separator)) text.chop(separator.size());
      static_cast<TextFieldControl*>(c)->setText(text);
      break;
    }
    case displayform::kHyperlink: {
      bool failed = false;
      const Value v = names.isEmpty() ? Value::null() : read(names[0], failed);
      const QString text = failed ? cannot : v.isNull() ? QString() : v.toText();
      const QStringList parts = text.split(u'#');
      auto* p = static_cast<PictureFieldControl*>(c);
      p->setLabel(0, parts.value(0));
      p->setLabel(1, parts.size() == 1 ? parts.value(0) : parts.value(1));
      p->setLabel(2, parts.value(2));
      break;
    }
    case displayform::kCheck: {
      auto* check = static_cast<CheckFieldControl*>(c);
      for (int i = 0; i < check->count() && i < names.size(); ++i) {
        bool failed = false;
        const Value v = read(names[i], failed);
        check->setValue(i, v.isNull() || failed ? 2 : (v.toBool() ? 1 : 0));
      }
      break;
    }
    case displayform::kOle:
    case displayform::kAlbum:
    case displayform::kPicture:
      m_slowFields.push_back(fid);
      break;
    default:
      break;
  }
  c->clearDataChanged();
  t.setXField(fieldcol::kChanged, fid, Value::boolean(false));
}

void frmMain::loadFieldSlow(int fid) {
  FieldTable& t = m_doc->model().fields();
  auto* c = dynamic_cast<PictureFieldControl*>(fieldControl(fid));
  if (!c) return;
  const QStringList names = t.dataNames(fid);
  QImage image;
  try {
    if (!names.isEmpty() && m_records && !m_records->isBOF() && !m_records->isEOF()) {
      const Value v = m_records->value(names[0]);
      if (v.isArray() && v.type() == VarType::Byte) {
        const QByteArray bytes = v.byteArray();
        if (const auto file = readEmbeddedFile(bytes); file && c->displayForm() == displayform::kOle) {
          const bool iconOnly = t.xField(34, fid).toInt() == 1;
          image = iconOnly ? QImage() : imageFromPictureBytes(file->contents);
          if (image.isNull()) image = embeddedFileIcon(file->name, c->widget()->size());
        } else {
          image = imageFromPictureBytes(bytes);
        }
      }
      if (c->displayForm() == displayform::kAlbum)
        for (int i = 1; i < names.size(); ++i) {
          const Value caption = m_records->value(names[i]);
          c->setLabel(i - 1, caption.isNull() ? QString() : caption.toText());
        }
    }
  } catch (const EngineError&) {
    image = QImage();
  }
  c->setPicture(image);
  c->clearDataChanged();
}

}  // namespace qy
