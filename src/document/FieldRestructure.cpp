/*
 * Changes one field of a table to another size or type. A same-type change updates the field in
 * place, and a linked table retypes the field itself. Otherwise, in one transaction, a new field
 * takes the new type, the values are copied into it, and it replaces the old field under the old
 * name and place.
 */
#include "document/FieldRestructure.h"
#include "engine/EngineErrors.h"

namespace qy {

namespace {
// Temporary names: the new field is built as kNew while the old one waits as kOld.
const QString kNew = QStringLiteral("QysysTemporaryA");
const QString kOld = QStringLiteral("QysysTemporaryB");

QString bracketed(const QString& name) { return u'[' + name + u']'; }
}  // namespace

bool restructureField(Database& db, const QString& table, const QString& field, const FieldDef& def) {
  const TableDef t = db.tableDef(table);
  const FieldDef* found = t.field(field);
  if (!found) throw engineError(Err::FieldNotFound, field);
  const FieldDef old = *found;
  if (def.type == old.type) {
    db.updateField(t.name, old.name, def);
    return true;
  }
  FieldDef next = old;
  next.type = def.type;
  // A text size is clamped to 1..kMaxTextSize, so 0 becomes 1.
  next.size = def.type == fieldtype::kText ? qBound(1, def.size, kMaxTextSize) : def.size;
  next.attributes = fieldattr::forType(def.type);
  // A linked table converts the field where its records are, in one step.
  if (const std::shared_ptr<LinkedTable> link = db.linkedTable(t.name)) return link->retypeField(next);
  next.name = kNew;
  // Indexes over the old field are noted first, since they must go before kOld can be deleted.
  std::vector<IndexDef> over;
  for (const IndexDef& index : t.indexes)
    if (index.fields.contains(old.name, Qt::CaseInsensitive)) over.push_back(index);

  db.beginTrans();
  try {
    db.appendField(t.name, next);
    db.renameField(t.name, old.name, kOld);
    try {
      db.execute(QStringLiteral("UPDATE ") + bracketed(t.name) + QStringLiteral(" SET ") + bracketed(kNew) +
                 QStringLiteral(" = ") + bracketed(kOld));
    } catch (const EngineError&) {
      // A value the new type cannot hold fails the copy; rolling back leaves the table unchanged.
      db.rollback();
      return false;
    }
    for (const IndexDef& index : over) db.deleteIndex(t.name, index.name);
    db.deleteField(t.name, kOld);
    db.renameField(t.name, kNew, old.name);
    // Indexes are remade after the rename, so they again name the field by its old name.
    for (const IndexDef& index : over) db.createIndex(t.name, index);
    // The new field (made with the old one's properties) takes the old
    // one's place: every field keeps the place it had.
    for (const FieldDef& f : t.fields) db.setOrdinalPosition(t.name, f.name, f.ordinalPosition);
    db.commitTrans();
  } catch (...) {
    db.rollback();
    throw;
  }
  return true;
}

}  // namespace qy
