/*
 * Records a table's structure and brings the table from one state to another, so a change of
 * structure can be undone or redone. readTableState captures the table's definition and the SQL of
 * every saved query, and changedFields and sameDefinition compare fields between two such states.
 * restoreTable applies a RestorePlan in a fixed order: in-place changes first, then dropping and
 * parking fields, appending fields and filling them from the ColumnVault, and deleting the parked
 * fields. It ends with the indexes, the field order and the query SQL.
 */
#include "document/TableHistory.h"

#include "engine/EngineErrors.h"

#include <algorithm>

namespace qy {

namespace {

bool holdsAny(const IndexDef& index, const QStringList& fields) {
  for (const QString& f : fields)
    if (index.fields.contains(f, Qt::CaseInsensitive)) return true;
  return false;
}

bool containsName(const QStringList& names, const QString& name) { return names.contains(name, Qt::CaseInsensitive); }

}  // namespace

// Every listed property must match; ignoreName skips only the names, and the names are compared
// with regard to case.
bool sameDefinition(const FieldDef& a, const FieldDef& b, bool ignoreName) {
  return (ignoreName || a.name == b.name) && a.type == b.type && a.size == b.size && a.attributes == b.attributes &&
         a.allowZeroLength == b.allowZeroLength && a.required == b.required && a.defaultValue == b.defaultValue &&
         a.validationRule == b.validationRule && a.validationText == b.validationText && a.properties == b.properties;
}

TableState readTableState(const Database& db, const QString& table) {
  TableState s;
  s.def = db.tableDef(table);
  for (const QString& q : db.queryNames()) s.queries.insert(q, db.queryDef(q).sql);
  return s;
}

QStringList changedFields(const TableDef& a, const TableDef& b, const QStringList& extra) {
  QStringList out;
  for (const FieldDef& f : a.fields) {
    const FieldDef* other = b.field(f.name);
    // A field counts when `b` has no field of its name, holds it differently, or `extra` names it;
    // fields that are only in `b` are never listed.
    if (!other || !sameDefinition(f, *other, false) || containsName(extra, f.name)) out << f.name;
  }
  return out;
}

void restoreTable(Database& db, const ColumnVault& vault, const TableState& from, const TableState& to,
                  const RestorePlan& plan) {
  const QString table = to.def.name;
  // Renamed or altered in place, with the values there are.
  for (const FieldPair& p : plan.inPlace) {
    const FieldDef* target = to.def.field(p.to);
    // A pair is passed over when `to` lacks its target or the table no longer holds its source.
    if (!target || !db.tableDef(table).field(p.from)) continue;
    if (p.from != target->name) db.renameField(table, p.from, target->name);
    db.updateField(table, target->name, *target);
    for (auto it = target->properties.begin(); it != target->properties.end(); ++it)
      db.setFieldProperty(table, target->name, it.key(), *it);
  }
  const TableDef now = db.tableDef(table);
  for (const IndexDef& index : now.indexes)
    if (holdsAny(index, plan.drop)) db.deleteIndex(table, index.name);
  // The fields that go are first moved out of the way under names of their
  // own: a field made again may have the same name, and a table is never
  // left without fields between the two steps.
  QStringList parked;
  for (const QString& name : plan.drop) {
    if (!now.field(name)) continue;
    QString park;
    // Tries U1, U2 and so on until a name is free; `now` was read before any parking, so names
    // already parked are checked too: two dropped fields become U1 and U2.
    for (int n = 1; park.isEmpty() || now.field(park) || containsName(parked, park); ++n)
      park = QStringLiteral("QysysTemporaryU%1").arg(n);
    db.renameField(table, name, park);
    parked << park;
  }
  QStringList made, plain;
  for (const FieldDef& f : to.def.fields) {
    if (!containsName(plan.add, f.name) || db.tableDef(table).field(f.name)) continue;
    db.appendField(table, f);
    made << f.name;
    bool merged = false;
    for (const FieldPair& p : plan.merged) merged = merged || p.to.compare(f.name, Qt::CaseInsensitive) == 0;
    if (!merged) plain << f.name;
  }
  // Parts run from last to first, so the first part that keeps a field is restored last; only
  // fields made again and not merged are passed.
  for (auto it = plan.parts.rbegin(); it != plan.parts.rend(); ++it) vault.restore(db, *it, table, plain);
  const TableDef present = db.tableDef(table);
  for (const auto* pairs : {&plan.merged, &plan.rewritten})
    for (const FieldPair& p : *pairs) {
      const FieldDef* target = to.def.field(p.to);
      if (!target || !present.field(target->name)) continue;
      // Merged pairs act only on fields just made; rewritten pairs act on any target present.
      if (pairs == &plan.merged && !containsName(made, target->name)) continue;
      ColumnVault::Source original;
      // The original value comes from the first part that has a column of the target's name.
      for (int part : plan.parts)
        if (!original.part && vault.columnOf(part, p.to)) original = {part, p.to};
      vault.restoreMerged(db, table, target->name, original, {plan.current, p.from}, {plan.arrival, p.from},
                          target->isCounter());
    }
  for (const QString& park : parked) db.deleteField(table, park);
  // The indexes the change made or deleted, and those over the fields made
  // again.
  const auto named = [](const std::vector<IndexDef>& list, const QString& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const IndexDef& i) { return i.name.compare(name, Qt::CaseInsensitive) == 0; });
  };
  for (const IndexDef& index : from.def.indexes)
    if (!named(to.def.indexes, index.name) && named(db.tableDef(table).indexes, index.name))
      db.deleteIndex(table, index.name);
  const TableDef after = db.tableDef(table);
  for (const IndexDef& index : to.def.indexes) {
    // An index is made only when it is missing now and is either new in `to` or covers a field
    // made again, and only when all its fields exist.
    if (named(after.indexes, index.name) || (named(from.def.indexes, index.name) && !holdsAny(index, made))) continue;
    if (std::all_of(index.fields.begin(), index.fields.end(), [&](const QString& f) { return after.field(f); }))
      db.createIndex(table, index);
  }
  for (const FieldDef& f : to.def.fields)
    if (after.field(f.name)) db.setOrdinalPosition(table, f.name, f.ordinalPosition);
  for (auto it = to.queries.begin(); it != to.queries.end(); ++it) {
    if (!db.hasQuery(it.key()) || !from.queries.contains(it.key())) continue;
    const QString sql = db.queryDef(it.key()).sql;
    // Only SQL that is still exactly that of `from` is rewritten, so edits made later stay.
    if (sql == from.queries.value(it.key()) && sql != it.value()) db.setQuerySql(it.key(), it.value());
  }
  db.changedTable(table);
}

}  // namespace qy
