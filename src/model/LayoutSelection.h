// LayoutSelection: the fields selected on the form sheet for layout editing
// by mouse, and what the mouse is doing with them.
//
// The selected fields are kept sorted by id, without duplicates. The current
// field is the one last clicked or reached (its title carries the focus
// frame); the previous current field is the one before the last mouse
// action, so that both titles can be painted again when it changes. The
// anchor has two lives: while a range is selected it is where the range
// starts; while the selection is dragged it is the field under the mouse,
// shown highlighted as the drop target (it is then in the set for as long as
// it is the target).
//
// Mouse modes: Idle --plain click--> Range --release--> Idle
//              Idle --click on a selected field--> Move --release/Esc--> Idle
//
// Nothing here knows of widgets; the window paints what changed.
#pragma once

#include <vector>

namespace qy {

enum class LayoutMouseMode { Idle = 0, Range = 1, Move = 2 };

class LayoutSelection {
 public:
  const std::vector<int>& fields() const { return m_fields; }
  bool empty() const { return m_fields.empty(); }
  bool contains(int fid) const;
  // True when the set changed (a field 0 is never added).
  bool add(int fid);
  bool remove(int fid);
  // Empties the set and returns what was in it; the current field becomes 0.
  std::vector<int> clear();
  // The set made `fids`; the current field is `current` when it is among
  // them, else the first of them (0 for none).
  void assign(std::vector<int> fids, int current);

  int current = 0;
  int previousCurrent = 0;
  int anchor = 0;
  LayoutMouseMode mode = LayoutMouseMode::Idle;

 private:
  std::vector<int> m_fields;
};

// The fields of the layout chain from whichever of `a` and `b` comes first
// to the other, both included (one field when they are the same); empty
// when either is not in the chain.
std::vector<int> fieldRange(const std::vector<int>& chain, int a, int b);

// One relink of the layout chain: the field taken out and put before
// `before`, or after `after` when `before` is 0.
struct FieldMove {
  int fid = 0;
  int before = 0;
  int after = 0;
  bool operator==(const FieldMove&) const = default;
};

// The relinks that move the selected fields, in their layout order, before
// the field `before`, or after the field `after` when `before` is 0 (both 0:
// after the last field of the layout): the first of them goes there, each
// further one after the one before it, so that they keep their relative
// order. A `before` that is itself selected moves nothing.
std::vector<FieldMove> selectionMoves(const std::vector<int>& chain, const LayoutSelection& selection, int before,
                                      int after = 0);

}  // namespace qy
