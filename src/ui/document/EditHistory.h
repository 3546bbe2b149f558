// EditHistory: the document window's undo and redo of the changes made to
// the card and the table's structure: a field's format, place or display
// form, the form's background and margins, a field inserted, altered,
// renumbered, combined, divided or deleted. It lasts as long as the window.
//
// A command that makes such a change opens a Step before it and calls
// done() once the change is made; a step left without done() (the command
// failed or was cancelled) records nothing. Steps opened while another is
// open belong to it: a command made of others is one step.
//
// What a step records: the field table and the layout's properties
// (those of the form sheet, the heading field, the sheets' sort orders,
// queries and field maps, the card sheets' card size, print position and
// label layout) before and after; for a change of structure also
// the table's definition, the saved queries' SQL and, kept in a
// ColumnVault, the values of the fields the change removes or rewrites; for
// records added (pasted) the records themselves, kept whole.
// Going back or forth brings the table and the layout to the other state
// in one transaction (the record being edited is stored first). A field
// renamed or given other properties of its type is changed back where it
// is, with its values; a field of another type or numbered afresh takes
// back the values that nobody edited since. The field table is the one of
// the other state, for every command that changes it records a step; the
// form's other properties, the sheets' and the saved queries take the other
// state's values only where nothing else changed them since.
#pragma once

#include "document/TableHistory.h"
#include "model/Value.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qy {

class frmMain;

class EditHistory {
 public:
  // How many steps are kept; the oldest go first.
  static constexpr size_t kDepth = 100;

  explicit EditHistory(frmMain& window);
  ~EditHistory();

  class Step {
   public:
    // `structure`: the command may change the table. `touched`: the data
    // fields whose values it removes or rewrites (deleted, altered, renamed
    // or renumbered fields); their values are kept now.
    Step(EditHistory& history, bool structure, const QStringList& touched = {});
    ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    // A touched data field that the change renamed.
    void renamed(const QString& from, const QString& to);
    // Records the change added to `table` (their row ids): going back
    // deletes them, going forth adds them again with the same row ids and
    // the values they had when they were taken away.
    void recordsAdded(const QString& table, const std::vector<qint64>& keys);
    void done();

   private:
    EditHistory& m_h;
    bool m_outer;
    bool m_done = false;
  };

  bool canUndo() const { return m_at > 0; }
  bool canRedo() const { return m_at < m_entries.size(); }
  // false when the change could not be taken back or made again (its
  // message was shown; nothing changed).
  bool undo();
  bool redo();
  // Forgets every step (and the values kept for them).
  void clear();
  // The field table without what only the last drawing of the form put
  // there (where each field stood, whether its record was edited).
  static Value withoutDrawing(Value fieldTable);
  // Removes the kept values of windows of processes that ended without
  // closing them; returns how many files went.
  static int removeLeftOvers();
  // After the database was closed and opened again (saving does that).
  void reconnect();
  size_t size() const { return m_entries.size(); }
  // Called whenever what can be undone or redone changes.
  void setChanged(std::function<void()> changed) { m_changed = std::move(changed); }

 private:
  struct Layout {
    Value fields;                      // the field table as saved
    std::map<std::pair<int, int>, Value> cells;  // (property, id) -> value
    bool operator==(const Layout&) const = default;
  };
  struct Side {
    Layout layout;
    TableState table;
    QStringList fields;      // the fields whose values go when leaving this side
    std::vector<int> parts;  // where the vault keeps them
    int arrival = 0;         // the merged fields' values on arriving here
  };
  struct Entry {
    bool structure = false;
    Side before, after;
    std::vector<FieldPair> inPlace;  // before -> after
    std::vector<FieldPair> merged;   // before -> after
    std::vector<FieldPair> rewritten;  // the same field with other values
    // Records the step added, kept whole in the vault (0: none).
    int addedRecords = 0;
  };

  Layout readLayout() const;
  // Keeps the values the merged and rewritten fields of a side have now.
  void keepArrival(Side& side, const Entry& e, bool after);
  void writeLayout(const Layout& from, const Layout& to);
  bool apply(Entry& e, bool back);
  void dropParts(Side& s);
  void dropEntry(Entry& e);
  // Takes away or brings back the records a step added; false (shown) on
  // failure, nothing changed.
  bool applyRecords(Entry& e, bool back);
  ColumnVault& vault();
  QString mainTable() const;

  frmMain& m_w;
  std::unique_ptr<ColumnVault> m_vault;
  std::deque<Entry> m_entries;
  size_t m_at = 0;  // steps before this one are done, the rest undone
  // The step being recorded.
  int m_depth = 0;
  std::unique_ptr<Entry> m_open;
  QStringList m_kept;  // the fields the open step has kept
  QMap<QString, QString> m_renames;  // and how the step renamed them
  bool m_broken = false;  // it changed what it did not keep
  bool m_applying = false;
  std::function<void()> m_changed;
};

}  // namespace qy
