// ClipboardCommands: cut, copy and paste of the document window, on what
// has the focus: the content of a field, the fields selected on the card
// (their definitions, in the private field items block, FieldItems.h), or
// the current record of the heading list (record text, RecordText.h). It
// also decides the Edit menu's states from the focus.
//
// Pasted records are added in one transaction, all or none, and are one
// step of the window's history (undo takes exactly them away again); cut
// and pasted fields are one step each.
#pragma once

#include <QString>

#include <vector>

namespace qy {

class frmMain;

class ClipboardCommands {
 public:
  explicit ClipboardCommands(frmMain& window) : m_w(window) {}

  void cut();
  void copy();
  void paste();

  // The Edit menu's entries that depend on the focus. `exact`: as the menu
  // opens, from everything; otherwise only from where the focus is, so that
  // the shortcuts work as the selection and the clipboard change (each
  // command does nothing where it has nothing to act on).
  struct EditStates {
    bool cut = false, copy = false, paste = false, pasteSpecial = false;
    bool del = false, selectField = false, selectAll = false, find = false;
    bool object = false;  // the object sub-menu: a field's object has verbs
  };
  EditStates states(bool exact) const;

  // The parts, by what they act on.
  void copyRecord();
  // Several records chosen in the heading list, one line each in the list's
  // order; false when fewer than two are chosen.
  bool copyChosenRecords();
  void pasteRecords();
  void copyFields();
  void cutFields();
  void pasteFields();

  // The field whose control has the focus, and its display form.
  int focusedField(int* form) const;

 private:
  bool copyFieldContent(int fid, int form);
  void pasteFieldContent(int fid, int form);
  std::vector<int> selectedFields() const;

  frmMain& m_w;
};

}  // namespace qy
