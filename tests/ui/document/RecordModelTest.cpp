// Random editing sessions on the real window, checked step by step against
// a plain model of what the table must hold and what the card must show:
// typing good and bad values, leaving and re-entering fields, the menu bar,
// Esc, every move, new records, deleting, saving, closing and reopening,
// with the questions about bad values answered every way.
//
// A seed replays a session: QUILLORY_MODEL_SEED and QUILLORY_MODEL_STEPS run
// one session of any length (scripts/model-test runs long ones).
#include "ui/UiFixture.h"
#include "ui/UiTest.h"

#include "model/ShiftJis.h"
#include "ui/document/RecordEditingSupport.h"

#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <optional>
#include <random>

using namespace qy;
using namespace qy::uitest;

namespace {

// Byte size of the 名前 field, measured with shiftJisLength; the field is made with it and the
// model's nameSize starts from it.
constexpr int kNameSize = 20;

// One record as the model expects it in the table; an empty optional stands for a null value, as
// check reads nulls into nullopt.
struct Row {
  QString name;                 // empty: no value
  std::optional<qint64> number;
  std::optional<bool> done;
};

// What the table holds and the card shows.
struct Model {
  // Both markers are negative, so cur < 0 tests for a new record and for no record alike.
  static constexpr int kNew = -1;    // on a new record
  static constexpr int kEmpty = -2;  // no record at all (the last was deleted)
  std::vector<Row> rows;
  // Rows as of the last save that succeeded; reopen puts them back as the table's content.
  std::vector<Row> saved;
  int cur = 0;
  // Indexed by field id minus one; the yes/no box reads "2" when its record holds no value.
  QString box[3];  // the yes/no box as "0", "1" or "2" (grey)
  int focus = 0;  // the field with the focus, 0 none
  // Grows only when the bad-name question is answered 0, so a name of that many bytes fits from
  // then on.
  int nameSize = kNameSize;

  // What a reload puts in box f: on a new record or none, empty text and a grey yes/no box;
  // otherwise the row's values, with a null number shown as empty and false as "0".
  QString recordText(int f) const {
    if (cur < 0) return f == 2 ? QStringLiteral("2") : QString();
    const Row& r = rows[size_t(cur)];
    if (f == 2) return r.done ? QString::number(int(*r.done)) : QStringLiteral("2");
    return f == 0 ? r.name : r.number ? QString::number(*r.number) : QString();
  }
  bool anyDirty() const { return dirty(0) || dirty(1) || dirty(2); }
  // A box is dirty only while its text differs from the record's, so typing the stored value back
  // makes it clean again.
  bool dirty(int f) const { return box[f] != recordText(f); }
  void reload() {
    for (int f = 0; f < 3; ++f) box[f] = recordText(f);
  }
  // The expected record number: one past the count on a new record (three rows give "4"), and "1"
  // with no record at all.
  QString number() const {
    if (cur == kNew) return QString::number(rows.size() + 1);
    if (cur == kEmpty) return QStringLiteral("1");
    return QString::number(cur + 1);
  }
  // Stores a valid box into the current record, appending one first when
  // the card is on a new record or on none.
  void write(int f) {
    // The first value stored from a new record creates its row at the end, so later fields of the
    // same store land in that row.
    if (cur < 0) {
      rows.push_back(Row());
      cur = int(rows.size()) - 1;
    }
    Row& r = rows[size_t(cur)];
    if (f == 0)
      r.name = box[0];
    else if (f == 2)
      r.done = box[2] == QLatin1String("1");
    else
      r.number = box[1].isEmpty() ? std::nullopt : std::optional<qint64>(box[1].toLongLong());
  }
};

// Empty text counts as valid because it stores null; anything else must parse as a qint64, so "x3"
// fails.
bool validNumber(const QString& s) {
  bool ok = true;
  if (!s.isEmpty()) s.toLongLong(&ok);
  return ok;
}

// Keeps the longest prefix whose Shift JIS length fits, adding one character at a time and
// stopping at the first that would overflow.
QString cut(const QString& s, int bytes) {
  QString out;
  for (const QChar c : s) {
    if (shiftJisLength(QString(out + c)) > bytes) break;
    out += c;
  }
  return out;
}

class Session {
 public:
  // The generator is seeded, so one seed yields the same picks and replays the same session.
  Session(UiFixture& f, quint32 seed) : m_f(f), m_rng(seed) {}

  frmMain* doc = nullptr;
  Model m;
  QString path;
  QString log;

  void start() {
    doc = openFields(m_f, {{"名前", fieldtype::kText, kNameSize}, {"番号", fieldtype::kLong, 0}, {"済", fieldtype::kBoolean, 0}}, 3);
    QVERIFY(doc);
    m.rows = {{QStringLiteral("名前1"), {}, {}}, {QStringLiteral("名前2"), {}, {}}, {QStringLiteral("名前3"), {}, {}}};
    m.saved = m.rows;
    m.reload();
    path = m_f.path(QStringLiteral("模型.qyp"));
  }

  // A value in [0, n); n must be positive.
  int pick(int n) { return int(m_rng() % quint32(n)); }

  // The record being edited is stored as the window stores it, with the
  // question about a bad value answered at random. False: the user stays.
  bool store() {
    // Nothing edited means nothing to ask and the move goes ahead.
    const bool d0 = m.dirty(0), d1 = m.dirty(1), d2 = m.dirty(2);
    if (!d0 && !d1 && !d2) return true;
    const bool nameBad = d0 && shiftJisLength(m.box[0]) > m.nameSize;
    const bool numberBad = d1 && !validNumber(m.box[1]);
    // The good values are stored first, whatever the answer.
    if (d0 && !nameBad) m.write(0);
    if (d1 && !numberBad) m.write(1);
    if (d2) m.write(2);
    // Message 10's answer: 2 stays and returns false with the good values already written; 0
    // answers a second message and enlarges the size to this name; 1 stores the name cut to the
    // size.
    if (nameBad) {
      const int answer = pick(3);
      log += QStringLiteral(" [10:%1]").arg(answer);
      MessageSeam::answerNext(answer);
      if (answer == 2) return false;
      if (answer == 0) {
        MessageSeam::answerNext(0);  // the size was changed
        m.nameSize = int(shiftJisLength(m.box[0]));
      } else {
        m.box[0] = cut(m.box[0], m.nameSize);
      }
      m.write(0);
    }
    // Message 19's answer: 1 stays; 0 drops the typed number and the box shows the record's value
    // again.
    if (numberBad) {
      const int answer = pick(2);
      log += QStringLiteral(" [19:%1]").arg(answer);
      MessageSeam::answerNext(answer);
      if (answer == 1) return false;
      m.box[1] = m.recordText(1);
    }
    return true;
  }

  // Moves the window and then moves the model the same way, unless the store is refused.
  void move(NaviMode mode, qint64 rec = 1) {
    log += QStringLiteral(" move%1").arg(int(mode));
    const bool anyDirty = m.anyDirty();
    const int n = int(m.rows.size());
    const bool untouchedNew = m.cur == Model::kNew && !anyDirty;
    // An untouched new record left by Last or New, or with no rows, is not stored and the model
    // keeps its record and boxes.
    if (untouchedNew && (mode == NaviMode::Last || mode == NaviMode::New || n == 0)) {
      doc->xTableNavi(mode, QByteArray(), rec);
      return;
    }
    // Stay stores only on a new record or none; every other move stores first.
    const bool storing = mode != NaviMode::Stay || m.cur < 0;
    if (storing && !store()) {
      // A refused store must make the move fail, and the typed boxes stay as they are.
      QVERIFY(!doc->xTableNavi(mode, QByteArray(), rec));
      return;
    }
    doc->xTableNavi(mode, QByteArray(), rec);
    const int count = int(m.rows.size());
    // Read after the store, so a new record that store just appended counts as its row: with three
    // rows, typing on the new card and moving Next stores row 4 and lands on a new record.
    const bool onNew = m.cur == Model::kNew;
    // With no rows and no new record, as after deleting the last one, any move lands on a new
    // record.
    if (count == 0 && !onNew) {
      m.cur = Model::kNew;
    } else {
      switch (mode) {
        case NaviMode::Stay: break;
        case NaviMode::First: m.cur = 0; break;
        case NaviMode::Previous: m.cur = onNew ? count - 1 : qMax(0, m.cur - 1); break;
        case NaviMode::Next:
          if (!onNew) m.cur = m.cur + 1 < count ? m.cur + 1 : Model::kNew;
          break;
        case NaviMode::Last: m.cur = count - 1; break;
        case NaviMode::New: m.cur = Model::kNew; break;
        // The record is clamped to 1..count: the picks -1..6 give record 1 for -1 and, with three
        // rows, record 3 for 6.
        case NaviMode::Absolute: m.cur = int(qBound<qint64>(1, rec, qint64(count))) - 1; break;
        default: break;
      }
    }
    m.reload();
  }

  void type(int fid, const QString& text) {
    log += QStringLiteral(" type%1=%2").arg(fid).arg(text);
    typeInto(m_f, *doc, fid, text);
    m.box[fid - 1] = text;
    m.focus = fid;
  }

  QString goodName() {
    QString s;
    // One to eight characters from the forty code points from あ, which fit the starting size.
    for (int i = 0, n = 1 + pick(8); i < n; ++i) s += QChar(u'あ' + pick(40));
    return s;
  }

  void step() {
    // Fifteen cases; typing a name and the random moves each take two, so they come twice as
    // often.
    switch (pick(15)) {
      case 14: {
        // A click on the yes/no box.
        log += QStringLiteral(" click");
        enter(m_f, *doc, 3);
        m.focus = 3;
        QTest::mouseClick(doc->fieldControl(3)->focusWidgets().first(), Qt::LeftButton);
        // A click turns a grey or "0" box to "1", and "1" to "0".
        m.box[2] = m.box[2] == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
        break;
      }
      case 0:
      case 1:
        type(1, goodName());
        break;
      case 2:
        // More than the field takes; one bad value at a time.
        type(1, validNumber(m.box[1]) ? goodName() + goodName() + QString(11, u'長') : goodName());
        break;
      case 3:
        type(2, QString::number(qint64(pick(100000)) - 500));
        break;
      case 4:
        // A bad number is typed only while the name fits.
        if (shiftJisLength(m.box[0]) <= m.nameSize)
          type(2, pick(2) ? QStringLiteral("x") + QString::number(pick(9)) : QString());
        break;
      case 5: {
        // Target 0 enters no field.
        const int to = pick(4);
        log += QStringLiteral(" enter%1").arg(to);
        enter(m_f, *doc, to);
        m.focus = to;
        break;
      }
      case 6:
        if (m.focus > 0) {
          log += QStringLiteral(" menubar");
          enter(m_f, *doc, m.focus);
          // Leaving for the menu bar and coming back must change neither the record nor the boxes.
          m_f.frame->menuBar()->setFocus(Qt::MenuBarFocusReason);
          enter(m_f, *doc, m.focus);
        }
        break;
      case 7:
        if (m.focus > 0) {
          log += QStringLiteral(" esc");
          enter(m_f, *doc, m.focus);
          // Esc stores only a new record; otherwise the record's values
          // come back.
          const bool anyDirty = m.anyDirty();
          // A refused store leaves the typed boxes unreloaded after the Esc.
          if (m.cur < 0 && anyDirty) {
            if (!store()) {
              QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
              return;
            }
          }
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
          // Esc with no record at all puts the card on a new record.
          if (m.rows.empty() && m.cur == Model::kEmpty) m.cur = Model::kNew;
          m.reload();
        }
        break;
      case 8:
      case 9: {
        static const NaviMode modes[] = {NaviMode::First, NaviMode::Previous, NaviMode::Next,
                                    NaviMode::Last, NaviMode::New, NaviMode::Absolute};
        const NaviMode mode = modes[pick(6)];
        move(mode, mode == NaviMode::Absolute ? pick(8) - 1 : 1);
        break;
      }
      case 10:
        move(pick(2) ? NaviMode::Next : NaviMode::Previous);
        break;
      case 11:
        // Deletes only a stored record with no edits, answering 0 to the confirmation.
        if (m.cur >= 0 && !m.anyDirty()) {
          log += QStringLiteral(" delete");
          MessageSeam::answerNext(0);
          doc->deleteRecordAsked();
          m.rows.erase(m.rows.begin() + m.cur);
          // The card stays at the same index, or the previous one when the last row went: deleting
          // index 2 of three leaves cur 1.
          m.cur = m.rows.empty() ? Model::kEmpty : qMin(m.cur, int(m.rows.size()) - 1);
          m.reload();
        }
        break;
      case 12:
        save();
        break;
      case 13:
        if (save()) reopen();
        break;
    }
  }

  bool save() {
    log += QStringLiteral(" save");
    // Saving stores the record first: a new one and then stands on the
    // last record, any other stays where it is.
    const bool anyDirty = m.anyDirty();
    const int was = m.cur;
    const bool ok = store();
    // The first save writes the file with Save As; once it exists, plain Save is used.
    const bool saved = QFileInfo::exists(path) ? doc->menuFileSave() : doc->menuFileSaveAs(path);
    // A refused store is still followed by a save, to flag a window that saves past it.
    if (!ok) {
      if (saved) qWarning("saved past a record that was not stored");
      return false;
    }
    // After storing a new record the card stands on the last row; when nothing was stored, as when
    // only a bad number was dropped, that is the row before.
    if (was == Model::kNew && anyDirty) {
      // A new record with nothing stored is dropped on the way.
      m.cur = m.rows.empty() ? Model::kNew : int(m.rows.size()) - 1;
      m.reload();
    }
    m.saved = m.rows;
    // case 13 reopens only when this returns true.
    return saved;
  }

  void reopen() {
    log += QStringLiteral(" reopen");
    MessageSeam::clear();
    // A saved document must close without asking; otherwise the failure shows the last message's
    // text.
    for (QMdiSubWindow* w : m_f.frame->mdiArea()->subWindowList()) w->close();
    QVERIFY2(m_f.frame->mdiArea()->subWindowList().isEmpty(),
             qPrintable(log.right(300) + QStringLiteral(": not closed after saving, ") +
                        (MessageSeam::shown().isEmpty() ? QString() : MessageSeam::shown().last().text)));
    doc = MenuFileOpen(path);
    QVERIFY(doc);
    doc->ensureWritable();
    doc->runPendingTasks();
    // The reopened document is put on its first record, matching the model's cur of 0, or a new
    // record when the table is empty.
    doc->xTableNavi(NaviMode::First);
    m.rows = m.saved;
    m.cur = m.rows.empty() ? Model::kNew : 0;
    m.focus = 0;
    m.reload();
  }

  // The table, the number and the boxes are what the model says.
  void check(int stepNumber) {
    // Pending work is run first so the table and card are read as they settle.
    doc->runPendingTasks();
    const QString where = QStringLiteral("step %1:%2").arg(stepNumber).arg(log.right(300));
    // The snapshot's order is compared row by row with the model's rows.
    auto rs = doc->document().database()->openRecordset(QStringLiteral("名簿"), Database::kSnapshot);
    std::vector<Row> actual;
    for (; !rs->isEOF(); rs->moveNext()) {
      const Value num = rs->value(QStringLiteral("番号"));
      const Value done = rs->value(QStringLiteral("済"));
      actual.push_back({rs->value(QStringLiteral("名前")).toText(),
                        num.isNull() ? std::nullopt : std::optional<qint64>(num.toInt()),
                        done.isNull() ? std::nullopt : std::optional<bool>(done.toBool())});
    }
    QVERIFY2(actual.size() == m.rows.size(),
             qPrintable(where + QStringLiteral(" %1 records, not %2").arg(actual.size()).arg(m.rows.size())));
    for (size_t i = 0; i < actual.size(); ++i) {
      QVERIFY2(actual[i].name == m.rows[i].name, qPrintable(where + QStringLiteral(" row %1 name %2 != %3")
                                                                      .arg(i + 1)
                                                                      .arg(actual[i].name, m.rows[i].name)));
      const auto text = [](const std::optional<qint64>& n) { return n ? QString::number(*n) : QStringLiteral("null"); };
      QVERIFY2(actual[i].done == m.rows[i].done, qPrintable(where + QStringLiteral(" row %1 yes/no").arg(i + 1)));
      QVERIFY2(actual[i].number == m.rows[i].number,
               qPrintable(where + QStringLiteral(" row %1 number %2 != %3")
                                      .arg(i + 1)
                                      .arg(text(actual[i].number), text(m.rows[i].number))));
    }
    QVERIFY2(doc->recordNumberText() == m.number(),
             qPrintable(where + QStringLiteral(" number %1 != %2").arg(doc->recordNumberText(), m.number())));
    // Text fields are compared by their shown text; the yes/no box by its value, 0, 1 or 2.
    for (int f = 0; f < 2; ++f)
      QVERIFY2(shownText(*doc, f + 1) == m.box[f],
               qPrintable(where + QStringLiteral(" box %1: %2 != %3").arg(f + 1).arg(shownText(*doc, f + 1), m.box[f])));
    auto* check = dynamic_cast<CheckFieldControl*>(doc->fieldControl(3));
    QVERIFY2(check && QString::number(check->value(0)) == m.box[2], qPrintable(where + QStringLiteral(" yes/no box")));
  }

 private:
  UiFixture& m_f;
  std::mt19937 m_rng;
};

// Stops at the first failure; the seed is printed for a failed check so the session can be
// replayed.
void runSession(quint32 seed, int steps) {
  UiFixture f;
  Session s(f, seed);
  s.start();
  if (QTest::currentTestFailed()) return;
  for (int i = 1; i <= steps; ++i) {
    s.step();
    if (QTest::currentTestFailed()) return;
    s.check(i);
    if (QTest::currentTestFailed()) {
      qWarning("seed %u", seed);
      return;
    }
  }
}

}  // namespace

class RecordModelTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void randomSessions() {
    const quint32 seed = quint32(qEnvironmentVariableIntValue("QUILLORY_MODEL_SEED"));
    const int steps = qEnvironmentVariableIntValue("QUILLORY_MODEL_STEPS");
    // A positive step count runs that one session with the given seed; otherwise seeds 1 to 4 run
    // 100 steps each.
    if (steps > 0) {
      runSession(seed, steps);
      return;
    }
    for (const quint32 s : {1u, 2u, 3u, 4u}) {
      runSession(s, 100);
      if (QTest::currentTestFailed()) return;
      ModalSeam::clear();
    }
  }
};

QY_UI_TEST(RecordModelTest)
#include "RecordModelTest.moc"
