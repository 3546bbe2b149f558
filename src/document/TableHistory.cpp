#include "document/TableHistory.h"

#include "engine/EngineErrors.h"

namespace qy {

namespace {

bool sameDefinition(const FieldDef& a, const FieldDef& b) {
  return a.name == b.name && a.type == b.type && a.size == b.size && a.attributes == b.attributes &&
         a.allowZeroLength == b.allowZeroLength && a.required == b.required && a.defaultValue == b.defaultValue &&
         a.validationRule == b.validationRule && a.validationText == b.validationText && a.properties == b.properties;
}

bool holdsAny(const IndexDef& index, const QStringList& fields) {
  for (const QString& f : fields)
    if (index.fields.contains(f, Qt::CaseInsensitive)) return true;
  return false;
}

bool containsName(const QStringList& names, const QString& name) { return names.contains(name, Qt::CaseInsensitive); }

}  // namespace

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
    if (!other || !sameDefinition(f, *other) || containsName(extra, f.name)) out << f.name;
  }
  return out;
}

void restoreTable(Database& db, const ColumnVault& vault, const std::vector<int>& parts, const TableState& from, const TableState& to,
                  const QStringList& drop, const QStringList& add) {
  const QString table = to.def.name;
  const TableDef now = db.tableDef(table);
  for (const IndexDef& index : now.indexes)
    if (holdsAny(index, drop)) db.deleteIndex(table, index.name);
  // The fields that go are first moved out of the way under names of their
  // own: a field made again may have the same name, and a table is never
  // left without fields between the two steps.
  QStringList parked;
  for (const QString& name : drop) {
    if (!now.field(name)) continue;
    QString park;
    for (int n = 1; park.isEmpty() || now.field(park) || containsName(parked, park); ++n)
      park = QStringLiteral("QysysTemporaryU%1").arg(n);
    db.renameField(table, name, park);
    parked << park;
  }
  QStringList made;
  for (const FieldDef& f : to.def.fields) {
    if (!containsName(add, f.name) || db.tableDef(table).field(f.name)) continue;
    db.appendField(table, f);
    made << f.name;
  }
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) vault.restore(db, *it, table, made);
  for (const QString& park : parked) db.deleteField(table, park);
  const TableDef after = db.tableDef(table);
  for (const IndexDef& index : to.def.indexes) {
    if (!holdsAny(index, made)) continue;
    bool present = false;
    for (const IndexDef& i : after.indexes) present = present || i.name.compare(index.name, Qt::CaseInsensitive) == 0;
    if (!present) db.createIndex(table, index);
  }
  for (const FieldDef& f : to.def.fields)
    if (after.field(f.name)) db.setOrdinalPosition(table, f.name, f.ordinalPosition);
  for (auto it = to.queries.begin(); it != to.queries.end(); ++it) {
    if (!db.hasQuery(it.key()) || !from.queries.contains(it.key())) continue;
    const QString sql = db.queryDef(it.key()).sql;
    if (sql == from.queries.value(it.key()) && sql != it.value()) db.setQuerySql(it.key(), it.value());
  }
  db.changedTable(table);
}

}  // namespace qy
