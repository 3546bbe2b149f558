// The data fields behind card fields: the properties the field dialogs carry
// between themselves and the table, making the data fields of a new card
// field, altering and renumbering a data field, deleting data fields with
// their indexes, and carrying a field's new name into the saved queries and
// the layout. Every operation that changes the table runs in one
// transaction: when it fails, the table is as it was.
#pragma once

#include "engine/Database.h"
#include "engine/EngineErrors.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace qy {

class DocumentModel;

// A transaction that is rolled back unless committed, on every path out of
// the scope that began it.
class Transaction {
 public:
  explicit Transaction(Database& db) : m_db(db) { m_db.beginTrans(); }
  ~Transaction() {
    if (m_done) return;
    try {
      m_db.rollback();
    } catch (const EngineError& e) {
      // The error that stopped the change is on its way to the caller; a
      // destructor that threw now would end the program.
      logDroppedError("Transaction: the change could not be undone", e);
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    m_db.commitTrans();
    m_done = true;
  }

 private:
  Database& m_db;
  bool m_done = false;
};

// The engine properties of one data field; a property that is not given
// (nullopt) stays as it is.
struct FieldPropertyVector {
  std::optional<qint32> attributes;       // bit 16 counter, bit 32 updatable
  std::optional<bool> allowZeroLength;    // read only: never written back
  std::optional<QString> defaultValue;
  std::optional<QString> name;
  std::optional<bool> required;
  std::optional<int> size;
  std::optional<int> type;                // the engine type
  std::optional<QString> validationRule;
  std::optional<QString> validationText;
  std::optional<bool> printCheck;         // the user property "PrintCheck"

  bool operator==(const FieldPropertyVector&) const = default;
};

// Every property of a data field.
FieldPropertyVector readFieldProperties(const FieldDef& field);
// Gives a field that is not yet in a table the given properties, in the order
// attributes, default, name, required, size, type, rule, text, PrintCheck.
void applyFieldProperties(FieldDef& field, const FieldPropertyVector& v);
// What `now` changes of `before`: each property equal to the one before
// (compared as text) is not given.
FieldPropertyVector onlyChanges(const FieldPropertyVector& now, const FieldPropertyVector& before);

// The three data fields of an album field named `name`: the thumbnail, the
// linked file's path, its modification time.
QStringList albumFieldNames(const QString& name);

// Appends the data fields of a new card field of display form `form` to the
// table, all or none: three album fields for form 4, else one
// field with the vector's properties (a text field of `textSize` bytes when
// the vector gives no size). Returns their names.
QStringList appendDataFields(Database& db, const QString& table, const FieldPropertyVector& v, int form,
                             int textSize);

// The card field of a new field whose data fields appendDataFields made:
// showing `dataNames` in display form `form`, titled as the vector names it
// (else after its first data field), read only when the vector says so,
// with the style defaults of its form, and linked after `after` (when not
// 0) or else before `before` (0: at the end of the chain). Its id. The
// document window builds its control and places it; a program without a
// window has the field as the card will show it.
int newCardField(DocumentModel& model, const QStringList& dataNames, const FieldPropertyVector& v, int form, int after,
                 int before);

enum class AlterResult { Done, ConversionFailed };
// Alters a data field to the properties the vector gives: the properties in
// place, then a new size or type through a rebuilt field (a text size above
// 255 becomes 255). A value that does not fit the new type or size gives
// ConversionFailed; other engine errors are thrown. Either way nothing is
// changed then.
AlterResult alterDataField(Database& db, const QString& table, const QString& field, const FieldPropertyVector& v);

// Makes a data field again at its place: a counter numbers the records
// afresh in their stored order; any other field loses its values. Its
// properties and the indexes over it stay.
void renumberDataField(Database& db, const QString& table, const QString& field);

// A plain index (not unique, not primary) over the fields, in their order;
// the index commands name one after its one field.
IndexDef indexOver(const QString& name, const QStringList& fields);

// The indexes of the table (in its order) that hold any of the data fields,
// each listed once per data field it holds; with `singleOnly` only indexes of
// one field count.
std::vector<IndexDef> indexesOver(const TableDef& table, const QStringList& dataFields, bool singleOnly);

// Deletes the indexes and then the data fields (one transaction); those the
// table no longer has are passed over.
void deleteDataFields(Database& db, const QString& table, const std::vector<IndexDef>& indexes,
                      const QStringList& dataFields);

// A data field renamed from `oldName` to `newName`: every saved query of a
// query sheet has the bracketed name changed (inside the caller's
// transaction), and then renameInLayout changes the layout: the fields'
// data field names, the heading field, every sheet's sort order and query
// text.
void renameInSavedQueries(Database& db, const DocumentModel& model, const QString& oldName, const QString& newName);
void renameInLayout(DocumentModel& model, const QString& oldName, const QString& newName);
// A card field's title renamed from `oldTitle` to `newTitle`: the sort lists
// of table and query sheets (row 0 of property 9), the placeholder maps of
// card sheets (row 1 of property 9) and the reading targets of the fields
// (column 37) that held the old title hold the new one.
void renameTitleInLayout(DocumentModel& model, const QString& oldTitle, const QString& newTitle);

// What the field property dialog makes of one card field: its title, the
// data fields it shows in their order, the separator between their values
// (Null: left as it is), and whether its first data field becomes the
// document's heading field.
struct FieldDesign {
  QString title;
  QStringList dataNames;
  Value separator = Value::null();
  bool heading = false;
};
// The data field that a card field without data fields names, so that
// column 10 always holds a list.
inline const QString kDummyDataField = QStringLiteral("Dummy Field");
// Writes a design into the field `fid` of the layout: the title (carried
// into every reference to it), the heading field, the data field names
// with `firstType` (the engine type of the first) and the separator. An
// empty list leaves the field naming kDummyDataField as text.
void applyFieldDesign(DocumentModel& model, int fid, const FieldDesign& design, int firstType);

// "[old]" becomes "[new]" everywhere in the text, the name matched without
// regard to case as the engine matches names.
QString renameBracketed(const QString& text, const QString& oldName, const QString& newName);

}  // namespace qy
