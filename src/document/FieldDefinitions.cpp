/*
 * Changes the data fields of a main table and keeps the layout's field table and sheets in step
 * with them. The FieldPropertyVector helpers read a field's properties, apply only those that are
 * set, and drop those equal to an earlier reading, so a caller can pass just the changes.
 * appendDataFields, alterDataField, renumberDataField and deleteDataFields each do their database
 * work in one Transaction and commit it as their last step. newCardField, renameInLayout,
 * renameTitleInLayout and applyFieldDesign edit the model and mark it dirty. renameInSavedQueries
 * rewrites saved query text in the database.
 */
#include "document/FieldDefinitions.h"

#include "document/FieldRestructure.h"
#include "engine/EngineErrors.h"
#include "model/DocumentModel.h"
#include "model/NewDocument.h"

namespace qy {

namespace {

const QString kPrintCheck = QStringLiteral("PrintCheck");
// renumberDataField rebuilds a non-counter field under this name, then gives it back its old name.
const QString kNew = QStringLiteral("QysysTemporaryA");

// Sort order and query text of table and query sheets.
constexpr int kSheetSortOrder = 8, kSheetSql = 11;
// The sort list of table and query sheets, the placeholder map of card
// sheets (both two-dimensional), and the row of each that names fields.
constexpr int kSheetFieldList = 9, kSortNameRow = 0, kPlaceholderFieldRow = 1;

// Every cell of one line of a two-dimensional array that reads `from`
// reads `to`: the cells (index, i) of a row when `row`, else the cells
// (i, index) of a column. False when none did (or it is no such array).
bool renameInLine(Value& table, bool row, int index, const QString& from, const QString& to,
                  Qt::CaseSensitivity cs = Qt::CaseSensitive) {
  if (!table.isArray() || table.dimensions() != 2) return false;
  bool changed = false;
  // With row set, the loop runs along dimension 1 over cells (index, i); without it, along
  // dimension 0 over cells (i, index). So row=false with index 0 visits (lower,0) up to (upper,0).
  const int along = row ? 1 : 0;
  for (int i = table.lowerBound(along); i <= table.upperBound(along); ++i) {
    const int r = row ? index : i, c = row ? i : index;
    const Value cell = table.at(r, c);
    // setAt is evaluated before the ||, so every matching cell is written even after the first
    // change.
    if (cell.isText() && cell.toText().compare(from, cs) == 0) changed = table.setAt(r, c, Value(to)) || changed;
  }
  return changed;
}

template <typename T>
QString asText(const std::optional<T>& v) {
  // Renders any optional as text so keepChange can compare all types the same way: unset gives an
  // empty string, a bool gives True or False, and numbers go through QString::number.
  if (!v) return QString();
  if constexpr (std::is_same_v<T, QString>)
    return *v;
  else if constexpr (std::is_same_v<T, bool>)
    return *v ? QStringLiteral("True") : QStringLiteral("False");
  else
    return QString::number(*v);
}

template <typename T>
void keepChange(std::optional<T>& now, const std::optional<T>& before) {
  // Drops `now` only when both sides are set and read the same. Size 50 against 50 is dropped, 50
  // against 40 is kept, and a value set now but unset before is kept.
  if (now && before && asText(now) == asText(before)) now.reset();
}

const FieldDef& fieldOf(const TableDef& t, const QString& name) {
  const FieldDef* f = t.field(name);
  // A missing field is reported as an engine error carrying its name.
  if (!f) throw engineError(Err::ItemNotInCollection, name);
  return *f;
}

}  // namespace

FieldPropertyVector readFieldProperties(const FieldDef& f) {
  FieldPropertyVector v;
  v.attributes = f.attributes;
  v.allowZeroLength = f.allowZeroLength;
  v.defaultValue = f.defaultValue;
  v.name = f.name;
  v.required = f.required;
  v.size = f.size;
  v.type = f.type;
  v.validationRule = f.validationRule;
  v.validationText = f.validationText;
  // printCheck comes from the field's custom properties rather than a member of FieldDef.
  v.printCheck = f.properties.value(kPrintCheck).toBool();
  return v;
}

void applyFieldProperties(FieldDef& f, const FieldPropertyVector& v) {
  // Only set members overwrite the field; printCheck is written into the custom properties map.
  if (v.attributes) f.attributes = *v.attributes;
  if (v.defaultValue) f.defaultValue = *v.defaultValue;
  if (v.name) f.name = *v.name;
  if (v.required) f.required = *v.required;
  if (v.size) f.size = *v.size;
  if (v.type) f.type = *v.type;
  if (v.validationRule) f.validationRule = *v.validationRule;
  if (v.validationText) f.validationText = *v.validationText;
  if (v.printCheck) f.properties.insert(kPrintCheck, Value::boolean(*v.printCheck));
}

FieldPropertyVector onlyChanges(const FieldPropertyVector& now, const FieldPropertyVector& before) {
  // Starts from `now`, and keepChange clears each member that reads the same in `before`.
  FieldPropertyVector v = now;
  keepChange(v.attributes, before.attributes);
  keepChange(v.allowZeroLength, before.allowZeroLength);
  keepChange(v.defaultValue, before.defaultValue);
  keepChange(v.name, before.name);
  keepChange(v.required, before.required);
  keepChange(v.size, before.size);
  keepChange(v.type, before.type);
  keepChange(v.validationRule, before.validationRule);
  keepChange(v.validationText, before.validationText);
  keepChange(v.printCheck, before.printCheck);
  return v;
}

QStringList albumFieldNames(const QString& name) {
  // Three names built from the given name; their order matches the types array in appendDataFields
  // (binary, text, date).
  return {name + QString::fromUtf16(u"のサムネイル"), name + QString::fromUtf16(u"のリンク"),
          name + QString::fromUtf16(u"の更新日")};
}

QStringList appendDataFields(Database& db, const QString& table, const FieldPropertyVector& v, int form,
                             int textSize) {
  std::vector<FieldDef> made;
  // The album form makes three fields from the name alone and ignores the vector's other members.
  if (form == displayform::kAlbum) {
    const QStringList names = albumFieldNames(v.name.value_or(QString()));
    const int types[] = {fieldtype::kLongBinary, fieldtype::kText, fieldtype::kDate};
    for (int i = 0; i < 3; ++i) {
      FieldDef f;
      f.name = names[i];
      f.type = types[i];
      f.size = f.type == fieldtype::kText ? kMaxTextSize : fixedTypeSize(f.type);
      f.attributes = fieldattr::forType(f.type);
      made.push_back(f);
    }
  } else {
    FieldDef f;
    f.type = v.type.value_or(fieldtype::kText);
    // Text takes the caller's textSize, other types their fixed size, and the attributes follow
    // the type.
    f.size = f.type == fieldtype::kText ? textSize : fixedTypeSize(f.type);
    f.attributes = fieldattr::forType(f.type);
    FieldPropertyVector given = v;
    // The kind of length and whether the engine may update the field are
    // the engine's to say; a counter is the user's.
    if (given.attributes)
      given.attributes = f.attributes | (*given.attributes & ~(fieldattr::kFixed | fieldattr::kVariable | fieldattr::kUpdatable));
    // A size given for a non-text type is dropped so it cannot replace the fixed size.
    if (f.type != fieldtype::kText) given.size.reset();
    applyFieldProperties(f, given);
    // Text sizes are clamped, so 0 becomes 1 and anything above kMaxTextSize becomes kMaxTextSize.
    if (f.type == fieldtype::kText) f.size = qBound(1, f.size, kMaxTextSize);
    made.push_back(f);
  }
  QStringList names;
  // All fields are appended in one transaction, and their names are returned in the order they
  // were made.
  Transaction trans(db);
  for (const FieldDef& f : made) {
    db.appendField(table, f);
    names << f.name;
  }
  trans.commit();
  return names;
}

int newCardField(DocumentModel& model, const QStringList& dataNames, const FieldPropertyVector& v, int form, int after,
                 int before) {
  FieldTable& t = model.fields();
  const int type = v.type.value_or(fieldtype::kText);
  const int fid = AppendDatabaseField(model, DatabaseField{dataNames.value(0), type, false});
  // The new field is unlinked from the chain so linkBefore can place it where the caller asked.
  t.unlink(fid);
  std::vector<Value> names;
  for (const QString& n : dataNames) names.push_back(Value(n));
  t.setXField(fieldcol::kDataNames, fid, Value::list(names));
  t.setXField(fieldcol::kTitle, fid, Value(v.name.value_or(dataNames.value(0))));
  // The field is marked read-only when the caller's attributes carry the updatable bit, and left
  // writable when no attributes were given.
  t.setXField(fieldcol::kReadOnly, fid, Value::boolean(v.attributes.value_or(0) & fieldattr::kUpdatable));
  t.setXField(fieldcol::kDisplayForm, fid, Value::int16(qint16(form)));
  // The defaults of the form it has now, not of its engine type's.
  ApplyFieldDefaults(t, fid, model.store().Init(prop::kStyleDefaults, kFormSheetId));
  // A positive `after` wins over `before`: the field is linked ahead of the field that follows
  // `after`, which puts it right after `after`.
  if (after > 0) before = t.xField(fieldcol::kNext, after).toInt();
  t.linkBefore(fid, before);
  t.setXField(fieldcol::kOutOfChain, fid, Value());
  // Linking can change the head of the chain, so the form sheet's first field is written again.
  model.store().letInit(prop::kFirstField, kFormSheetId, Value::int16(qint16(t.firstField())));
  model.setDirty();
  return fid;
}

AlterResult alterDataField(Database& db, const QString& table, const QString& field, const FieldPropertyVector& v) {
  Transaction trans(db);
  FieldDef current = fieldOf(db.tableDef(table), field);
  // The properties that need no new column, in their order; the name before
  // the rest, which then apply to the renamed field.
  if (v.name && *v.name != current.name) {
    db.renameField(table, current.name, *v.name);
    current.name = *v.name;
  }
  FieldDef inPlace = current;
  FieldPropertyVector props = v;
  // These members are handled separately: size and type through restructuring below, printCheck as
  // a custom property, and the name above. Everything else is updated in place.
  props.attributes.reset();
  props.name.reset();
  props.size.reset();
  props.type.reset();
  props.printCheck.reset();
  applyFieldProperties(inPlace, props);
  db.updateField(table, current.name, inPlace);
  if (v.printCheck) {
    try {
      db.setFieldProperty(table, current.name, kPrintCheck, Value::boolean(*v.printCheck));
    } catch (const EngineError&) {
      // A mark for the print history is no reason to refuse the change.
    }
  }
  const int type = v.type.value_or(current.type);
  // The same type keeps the current size, while a new type without a size gets kMaxTextSize. For
  // example, Number to Text with no size becomes text of kMaxTextSize, and Text 50 to 20
  // restructures.
  int size = v.size.value_or(type == current.type ? current.size : kMaxTextSize);
  if (type == fieldtype::kText) size = qBound(1, size, kMaxTextSize);
  if (type != current.type || (type == fieldtype::kText && size != current.size)) {
    // The definition is read again so the restructure starts from what updateField left.
    FieldDef next = fieldOf(db.tableDef(table), current.name);
    next.type = type;
    next.size = type == fieldtype::kText ? size : fixedTypeSize(type);
    try {
      // A failed conversion returns before commit, so the transaction is never committed.
      if (!restructureField(db, table, current.name, next)) return AlterResult::ConversionFailed;
    } catch (const EngineError& e) {
      // A smaller text size that some value does not fit.
      if (e.number() == 3163) return AlterResult::ConversionFailed;
      throw;
    }
  }
  trans.commit();
  return AlterResult::Done;
}

void renumberDataField(Database& db, const QString& table, const QString& field) {
  Transaction trans(db);
  const TableDef t = db.tableDef(table);
  const FieldDef old = fieldOf(t, field);
  // Indexes over the field are removed first and recreated at the end; singleOnly false also takes
  // indexes over several fields.
  const std::vector<IndexDef> over = indexesOver(t, {old.name}, false);
  for (const IndexDef& index : over) db.deleteIndex(t.name, index.name);
  FieldDef next = old;
  // A counter is deleted and appended again under its own name. Any other field is added under
  // kNew, the old one is deleted, and the new one takes the old name, so its values never lack a
  // column.
  if (old.isCounter()) {
    // The old field goes first, so that the engine numbers the records of
    // the new one afresh in their stored order.
    db.deleteField(t.name, old.name);
    db.appendField(t.name, next);
  } else {
    next.name = kNew;
    db.appendField(t.name, next);
    db.deleteField(t.name, old.name);
    db.renameField(t.name, kNew, old.name);
  }
  // Custom properties and indexes go back onto the rebuilt field, then every field's ordinal
  // position is restored from the definition read at the start.
  for (const auto& [name, value] : old.properties.asKeyValueRange()) db.setFieldProperty(t.name, old.name, name, value);
  for (const IndexDef& index : over) db.createIndex(t.name, index);
  for (const FieldDef& f : t.fields) db.setOrdinalPosition(t.name, f.name, f.ordinalPosition);
  trans.commit();
}

IndexDef indexOver(const QString& name, const QStringList& fields) {
  IndexDef index;
  index.name = name;
  index.fields = fields;
  return index;
}

std::vector<IndexDef> indexesOver(const TableDef& table, const QStringList& dataFields, bool singleOnly) {
  std::vector<IndexDef> out;
  // Names are matched case-insensitively, and an index is added once for each listed name it
  // covers, so an index over two listed fields appears twice.
  for (const QString& name : dataFields)
    for (const IndexDef& index : table.indexes) {
      if (singleOnly && index.fields.size() != 1) continue;
      if (index.fields.contains(name, Qt::CaseInsensitive)) out.push_back(index);
    }
  return out;
}

void deleteDataFields(Database& db, const QString& table, const std::vector<IndexDef>& indexes,
                      const QStringList& dataFields) {
  Transaction trans(db);
  // An index or a field already gone is no error: the card field only
  // still named it.
  for (const IndexDef& index : indexes) {
    try {
      db.deleteIndex(table, index.name);
    } catch (const EngineError& e) {
      if (e.number() != 3265) throw;
    }
  }
  for (const QString& name : dataFields) {
    try {
      db.deleteField(table, name);
    } catch (const EngineError& e) {
      if (e.number() != 3265) throw;
    }
  }
  trans.commit();
}

QString renameBracketed(const QString& text, const QString& oldName, const QString& newName) {
  QString out = text;
  // Only names in brackets are replaced, ignoring case: with Name renamed to Title, "[name] &
  // Name" becomes "[Title] & Name".
  return out.replace(u'[' + oldName + u']', u'[' + newName + u']', Qt::CaseInsensitive);
}

void renameInSavedQueries(Database& db, const DocumentModel& model, const QString& oldName, const QString& newName) {
  const PropertyStore& s = model.store();
  for (int sheet : model.sheetList()) {
    // Only query sheets whose name is a saved query in the database are rewritten, and only when
    // the text changed.
    if (model.kindOf(sheet) != sheetkind::kQuery) continue;
    const QString name = s.Init(prop::kName, sheet).toText();
    if (!db.hasQuery(name)) continue;
    const QString sql = db.queryDef(name).sql;
    const QString renamed = renameBracketed(sql, oldName, newName);
    if (renamed != sql) db.setQuerySql(name, renamed);
  }
}

void renameInLayout(DocumentModel& model, const QString& oldName, const QString& newName) {
  FieldTable& t = model.fields();
  for (int fid = 1; fid <= t.highestId(); ++fid) {
    QStringList names = t.dataNames(fid);
    bool changed = false;
    // Data names are compared ignoring case, and a field's list is written back only when one of
    // its names matched.
    for (QString& n : names)
      if (n.compare(oldName, Qt::CaseInsensitive) == 0) {
        n = newName;
        changed = true;
      }
    if (!changed) continue;
    std::vector<Value> items;
    for (const QString& n : names) items.push_back(Value(n));
    t.setXField(fieldcol::kDataNames, fid, Value::list(items));
  }
  PropertyStore& s = model.store();
  // The heading field is renamed when it named the old field, again ignoring case.
  if (s.Init(prop::kHeadingField, kDocumentId).toText().compare(oldName, Qt::CaseInsensitive) == 0)
    s.letInit(prop::kHeadingField, kDocumentId, Value(newName));
  for (int sheet : model.sheetList()) {
    const int kind = model.kindOf(sheet);
    if (kind != sheetkind::kTable && kind != sheetkind::kQuery) continue;
    // The sort order and the query text of table and query sheets get the same bracketed rename.
    for (int p : {kSheetSortOrder, kSheetSql}) {
      const Value v = s.Init(p, sheet);
      if (!v.isText()) continue;
      const QString renamed = renameBracketed(v.toText(), oldName, newName);
      if (renamed != v.toText()) s.letInit(p, sheet, Value(renamed));
    }
    // The sort dialog finds the sort's fields by these names.
    Value sortFields = s.Init(kSheetFieldList, sheet);
    // Column 0 of the field list, cells (i,0), holds the data names; renameTitleInLayout changes
    // row 0 of the same property.
    if (renameInLine(sortFields, false, 0, oldName, newName, Qt::CaseInsensitive))
      s.letInit(kSheetFieldList, sheet, sortFields);
  }
  model.setDirty();
}

void renameTitleInLayout(DocumentModel& model, const QString& oldTitle, const QString& newTitle) {
  PropertyStore& s = model.store();
  for (int sheet : model.sheetList()) {
    const int kind = model.kindOf(sheet);
    int row = -1;
    // Table and query sheets keep titles in row 0 of the field list and card sheets in row 1;
    // other kinds are skipped. Unlike data names, titles are compared case-sensitively.
    if (kind == sheetkind::kTable || kind == sheetkind::kQuery) row = kSortNameRow;
    if (kind == sheetkind::kCard) row = kPlaceholderFieldRow;
    if (row < 0) continue;
    Value list = s.Init(kSheetFieldList, sheet);
    if (renameInLine(list, true, row, oldTitle, newTitle)) s.letInit(kSheetFieldList, sheet, list);
  }
  FieldTable& t = model.fields();
  for (int fid = 1; fid <= t.highestId(); ++fid) {
    const Value reading = t.xField(fieldcol::kReadingField, fid);
    // Fields whose reading field named the old title follow the new one.
    if (reading.isText() && reading.toText() == oldTitle) t.setXField(fieldcol::kReadingField, fid, Value(newTitle));
  }
  model.setDirty();
}

void applyFieldDesign(DocumentModel& model, int fid, const FieldDesign& d, int firstType) {
  FieldTable& t = model.fields();
  const QString oldTitle = t.xField(fieldcol::kTitle, fid).toText();
  if (d.title != oldTitle) {
    t.setXField(fieldcol::kTitle, fid, Value(d.title));
    // A changed title is carried through the sheets and reading fields before anything else.
    renameTitleInLayout(model, oldTitle, d.title);
  }
  // The heading field is set only when the design asks for it and names at least one data field,
  // and then it is the first one.
  if (!d.dataNames.isEmpty() && d.heading)
    model.store().letInit(prop::kHeadingField, kDocumentId, Value(d.dataNames.first()));
  std::vector<Value> names;
  for (const QString& n : d.dataNames) names.push_back(Value(n));
  // A field with no data names gets the dummy name, and its type is forced to text whatever
  // firstType was.
  if (names.empty()) {
    names.push_back(Value(kDummyDataField));
    firstType = fieldtype::kText;
  }
  t.setXField(fieldcol::kDataNames, fid, Value::list(names));
  t.setXField(fieldcol::kDataType, fid, Value::int16(qint16(firstType)));
  // A null separator leaves the stored one unchanged.
  if (!d.separator.isNull()) t.setXField(fieldcol::kSeparator, fid, d.separator);
  model.setDirty();
}

}  // namespace qy
