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

#include <optional>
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
  // The field property dialog's OK: the design written into the field `fid`
  // (FieldDefinitions.h), then the records let go, the tab and column order
  // renumbered and the records taken up again.
  void xFieldDesign(int fid, const FieldDesign& design);
  // A new text data field in the table that no card field shows yet; its
  // name, empty when it was not made.
  QString xDataFieldNew();
  // Deletes one data field from the table with the indexes over it (asked
  // first); false when it was not deleted.
  bool xDataFieldDel(const QString& dataField);
  // The indexes over a field's data fields (the table's order, once per data
  // field they hold).
  std::vector<IndexDef> xFieldToIndexes(int fid, bool singleOnly) const;
  // Makes an index over each of the data fields `create` (named after it)
  // and deletes the indexes `drop`, one by one: the first failure of each
  // kind is shown (messages 22 and 23) and the rest still made. False when
  // the document could not be written.
  bool xIndexesChange(const QStringList& create, const QStringList& drop);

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
  // The data fields for a card field of display form `form` appended to
  // the table; nullopt (the engine's refusal shown) when they were not.
  std::optional<QStringList> appendData(const FieldPropertyVector& v, int form);
  void clearFieldContent(int fid);
  void deleteSelectedFields();
  // The engine type of a data field of the table; text for one it lacks.
  int dataTypeOf(const QString& dataName) const;
  // A field with one data field per name, with the defaults of their type,
  // linked before `before`.
  int layoutFieldFor(const QString& dataName, int before);

  frmMain& m_w;
};

}  // namespace qy
