// Changing a field of a table to another size or data type, with its data.
#pragma once

#include "engine/Database.h"

namespace qy {

// Alters `field` of `table` to the size and type of `def`. A new size of the
// same type is set in place; a new type moves the data through a temporary
// field, and the indexes over the field are made again over the new one,
// which keeps the field's name, place and properties. Everything happens in
// one transaction: false (nothing changed) when a value cannot be converted
// to the new type; other engine errors are thrown, also with nothing changed.
bool restructureField(Database& db, const QString& table, const QString& field, const FieldDef& def);

}  // namespace qy
