// The code sets of the form and its window, with the numbers the program
// has always given them.
#pragma once

namespace qy {

// What FieldControlBuild does with a field's controls.
enum class BuildMode {
  Reapply = 1,   // the format again on the controls there are (made anew only when the display form changes)
  Recreate = 2,  // new controls (the display form changed)
  NewField = 3,  // controls of a new field, its format from the defaults of its display form first
  Restored = 4,  // controls of a layout just read (the document stays unchanged)
  NewForm = 5,   // as NewField, for a form just made (the document stays unchanged)
};

// How xFieldPosition relinks a field in the layout order.
enum class PositionMode {
  Insert = 1,    // into the chain, before or after a neighbour
  TakeOut = 2,   // out of the chain, its neighbours linked
  Move = 3,      // taken out, then inserted
  Renumber = 6,  // only the tab and column order follow the chain again
};

// What holds the focus, as the commands that act on a sheet see it.
enum class FocusKind {
  None = 0,
  HeadingList = 1,
  FormPicture = 2,
  Field = 3,
  CardPicture = 4,
  TableTabs = 5,
  CardTabs = 6,
};

}  // namespace qy
