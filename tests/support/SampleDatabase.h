// Small databases made by the tests themselves.
#pragma once

#include "engine/Database.h"
#include "engine/Recordset.h"

#include <QStringList>

namespace qy::test {

// A plain field of a type (text fields `size` characters long).
inline FieldDef typedField(const QString& name, int type, int size = 50) {
  FieldDef fd;
  fd.name = name;
  fd.type = type;
  fd.size = type == fieldtype::kText ? size : 0;
  fd.attributes = fieldattr::forType(type);
  return fd;
}

// A database of our own with one table of text fields holding `texts` in
// its first field.
inline void makeDatabase(const QString& path, const QString& table, const QStringList& fields,
                         const QStringList& texts = {}) {
  auto db = Database::create(path);
  TableDef t;
  t.name = table;
  for (const QString& name : fields) {
    FieldDef fd;
    fd.name = name;
    t.fields.push_back(fd);
  }
  db->createTable(t);
  auto rs = db->openRecordset(table);
  for (const QString& text : texts) {
    rs->addNew();
    rs->setValue(fields.front(), Value(text));
    rs->update();
  }
  db->close();
}

}  // namespace qy::test
