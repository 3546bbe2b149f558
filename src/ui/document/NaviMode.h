// The ways the current record changes (frmMain::xTableNavi), numbered as
// the program has always numbered them: the navigation bar's buttons are
// modes 1 to 5.
#pragma once

namespace qy {

enum class NaviMode {
  Stay = 0,   // write back a new record that was typed into; show the record again
  First,
  Previous,
  Next,       // past the last record: a new one
  Last,
  New,
  Bookmark,   // to the record of a bookmark
  Absolute,   // to a record number, 1 the first
  Delete,     // delete the current record without asking
  Relative,   // a signed count of records from here
};

}  // namespace qy
