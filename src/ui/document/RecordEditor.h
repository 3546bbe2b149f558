// RecordEditor: editing the current record on the card. It is the one road by
// which the current record changes (navigate, behind frmMain::xTableNavi), it
// follows the focus through the field controls to know what the user
// changed, writes those changes back before every move, and asks the user
// what to do with values the table cannot take.
//
// What the card shows, and how it changes:
//
//            field entered / typed into              store ok
//   SHOWN --------------------------------> EDITED -----------> SHOWN (same or next record)
//     |  NaviMode::New, next past the end,          |  store refused: the failures are queued and
//     |  an empty table                       |  drained with a question each:
//     v                                       |    retry  (the field was repaired) -> store again
//   NEW (edit mode 2) -- typed into --> EDITED |    skip   -> the move goes on without those values
//     |                                       |    cancel -> stay; every value stays in its box
//     +-- moved away untouched: the new record is dropped, the move goes on from after the last
//
// Invariants:
//   1. A field's changed flag (field table column 8) is set while its control
//      holds the focus and after it was left with a text other than the one
//      it had on entry; a control's own data-changed state is set from that
//      flag on entry, so an edit survives leaving and re-entering the field,
//      the menu bar included. The flag is never taken from a layout file.
//   2. A text field is written only when its text differs from the text the
//      record loader put there: entering a field and leaving it changes
//      nothing in the record (no trimming, no line-break conversion).
//   3. A value that was not stored stays in its control with its flag set
//      unless the user chose to skip it or pressed Esc.
//   4. The record loader does not run while a store or a question is in
//      progress (message boxes run event loops).
//   5. A new record that was stored is the current record afterwards, so a
//      later write can only reach that record.
//   6. The record number shown is the current record's position (the count
//      plus one on a new record), never a number computed ahead of the move.
#pragma once

#include "engine/Database.h"
#include "ui/document/NaviMode.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace qy {

class Recordset;
class frmMain;

class RecordEditor {
 public:
  explicit RecordEditor(frmMain& window) : m_w(window) {}

  bool navigate(NaviMode mode, const QByteArray& bookmark, qint64 rec);
  // Any field changed (column 8, the data-changed state of picture boxes,
  // and the boxes of a yes/no group that holds the focus).
  bool RecordIfChanged() const;
  void RecordFlagSet();
  // Writes the record being edited and stays on it; false when it could not
  // be stored and the user chose to stay with the values in their boxes.
  bool commit();

  // The field whose box holds the focus; 0 when none does.
  int focusField() const { return m_focusField; }
  // Whether the field's box holds an edit not stored yet.
  bool fieldChanged(int fid) const;
  void fieldEntered(int fid, bool mouse);
  void fieldLeft(int fid);
  // The record loader filled a field's control from the record.
  void fieldLoaded(int fid);

  // True while a store or its questions are in progress: the record loader
  // and the navigation bar's repeat wait.
  bool busy() const { return m_busy > 0; }
  bool suppressValidate() const { return m_suppressValidate; }
  void setSuppressValidate(bool on) { m_suppressValidate = on; }

 private:
  struct WriteFailure {
    int number = 0;      // engine error
    int fid = 0;
    QString dataField;   // the data field that refused the value
    int part = -1;       // which part of a field that shows several data fields
    qint64 detail = 0;   // 3163: bytes needed; 9: parts without a data field
    QString text;        // the engine's description
  };
  enum class Stored { Nothing, Written, Refused };
  // What the answers about values that were not taken decide.
  enum class Outcome {
    None = 0,
    Retry = 1,       // a field was repaired: store again
    Skip = 2,        // go on without the values that were not taken
    Stay = 3,        // stay on the record, every value kept in its box
    SkipAdding = 4,  // as Skip, on a new record
  };

  // `elsewhere`: the record stored was gone, and the card is on another one
  // now (the one in its place, or the typing kept as a new record).
  Stored store(bool& elsewhere);
  // How a record's edit ended when the server had something to say.
  enum class Written {
    Stored,      // as it is
    StoredAsNew, // the record was gone: the typing is a new record now
    Dropped,     // the typing was dropped: the record shows as it is now
    Gone,        // the typing was dropped and the record is gone
  };
  // Writes the edit. A table on a server may have more to say, and then the
  // user is asked: another user changed the record since it was shown
  // (write over that change, read the record as it is now, or stay),
  // deleted it (keep the typing as a new record, drop it, or stay), or the
  // connection is gone (connect again and store, drop the typing, or stay).
  // Staying passes the refusal on, already answered, the edit kept.
  Written updateOrAsk(Recordset& rs);
  // The set read again after its current record (at position `at`) was
  // found gone, the card on the record that took its place or on `added`.
  void showAfterGone(Recordset& rs, qint64 at, const QByteArray& added = QByteArray());
  QString storedText(int fid) const;
  void drainWriteFailures();
  bool repairField(const WriteFailure& f);
  bool cutToFit(const WriteFailure& f);
  // A field of the main table as it is defined now; none when it cannot be read.
  std::optional<FieldDef> tableField(const QString& name) const;
  void setChanged(int fid, bool on);
  bool changed(int fid) const;
  void stopRepeat();

  frmMain& m_w;
  int m_busy = 0;
  bool m_suppressValidate = false;
  Outcome m_outcome = Outcome::None;
  bool m_conflictAnswered = false;  // the user chose to stay after a conflict
  bool m_stayed = false;  // the last move ended with the user staying on the record
  std::vector<WriteFailure> m_pending;
  // The failure repaired last, to stop a repair that did not help.
  WriteFailure m_repaired;
  // What the loader put into each text field, and what the focused field
  // held when it was entered.
  QHash<int, QString> m_loaded;
  int m_focusField = 0;
  QString m_atFocus;
};

}  // namespace qy
