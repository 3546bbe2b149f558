// The defaults a new document starts from, applied in the order the
// document's creation needs them: the document itself, the form sheet with
// one field per database field, then the main table sheet.
#pragma once

#include "model/DocumentModel.h"

namespace qy {

// System colours as the program stores them (&H800000xx).
constexpr qint32 kSysButtonFace = qint32(0x8000000F);
constexpr qint32 kSysWindowBackground = qint32(0x80000005);

struct DatabaseField {
  QString name;
  int type = fieldtype::kText;
  bool updatable = false;
};

// Document properties: model version 1.02, thumbnails through the image
// viewer, empty album settings, the sheet list starting at the form sheet.
void ApplyDocumentDefaults(PropertyStore& store);

// The field style defaults: columns 0..64 by display forms 0..9.
Value FormStyleDefaults();

// Form sheet properties and one field per database field, chained in order.
void ApplyFormSheetDefaults(DocumentModel& doc, const std::vector<DatabaseField>& fields);

// Copies the defaults table's style columns (14..64, the display form
// aside) into a field: those of its display form, of the multi-line box for
// a memo, of display form 1 for a form the table lacks.
void ApplyFieldDefaults(FieldTable& fields, int fid, const Value& defaults);

// Appends a field for a database field at the end of the chain, its style
// columns from the form sheet's defaults (ApplyFieldDefaults).
int AppendDatabaseField(DocumentModel& doc, const DatabaseField& field);

// The main table sheet: kind 3, named after the table, record 1; its tab is
// added and becomes current.
void ApplyTableSheetDefaults(DocumentModel& doc, const QString& tableName);

}  // namespace qy
