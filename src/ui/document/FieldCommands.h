// FieldCommands: the commands of a document window that change which fields
// the card has and what lies behind them: inserting a field (quick or through
// the insert dialog), altering or renumbering a data field, deleting fields
// with or without their data, combining and dividing fields, and the index
// dialogs. Each change of the table runs while the sheet's records are let
// go, in one transaction; when it fails, the table and the layout are as
// they were and the sheet is taken up again. The window's members of the
// same names call into it.
#pragma once

#include "document/FieldDefinitions.h"

#include <vector>

class QMenu;

namespace qy {

class frmMain;

class FieldCommands {
 public:
  explicit FieldCommands(frmMain& window) : m_w(window) {}

  // A new field of display form `form` with the vector's properties, linked
  // after `after` or before `before`; its id, 0 when it was not made.
  int xFieldNew(const FieldPropertyVector& v, int form, int after, int before);
  // Alters the data field `dataField` to what the vector gives; a rename is
  // carried into the queries and the layout.
  bool xFieldAttributes(const QString& dataField, const FieldPropertyVector& v);
  // Makes the data field again (a counter numbered afresh).
  bool xFieldRestruct(const QString& dataField);
  // Removes fields from the card: mode 1 the frames only, mode 3 with their
  // data fields and the indexes over them.
  bool xFieldDel(const std::vector<int>& ids, int mode, bool notRedraw = false);
  // The indexes over a field's data fields (the table's order, once per data
  // field they hold).
  std::vector<IndexDef> xFieldToIndexes(int fid, bool singleOnly) const;

  // The six quick types (1 text ... 6 album) and the insert dialog, placed
  // before the selected field or after the last.
  void mnuInsFdQuick(int index);
  void mnuInsFd();
  // The entries of the field insert menu, for the Insert menu and the card's
  // pop-up menus.
  void addInsertEntries(QMenu& menu);
  // Del: by the focus, the content of a field, the selected fields, or the
  // current record.
  void mnuEditDel();
  void mnuFormFieldComb();
  void mnuFormFieldDiv();
  void mnuTolIndex();

 private:
  QString mainTable() const;
  int placeBefore() const;
  // Lets the sheet go for a change of the table; false when the document
  // cannot be written.
  bool detach(bool suppress);
  void reattach(bool suppress);
  void clearFieldContent(int fid);
  void deleteSelectedFields();
  // A field with one data field per name, with the defaults of their type,
  // linked before `before`.
  int layoutFieldFor(const QString& dataName, int before);

  frmMain& m_w;
};

}  // namespace qy
