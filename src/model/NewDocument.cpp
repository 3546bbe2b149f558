/*
 * Fills a new document's property store and field table with their starting values.
 * ApplyDocumentDefaults sets the document's own properties, and ApplyTableSheetDefaults sets the
 * main table sheet's properties and adds and selects its tab. ApplyFormSheetDefaults stores the
 * form sheet's properties, including the style table built by FormStyleDefaults, and only then
 * appends one field per database field through AppendDatabaseField. Each appended field takes its
 * style columns from that stored table through ApplyFieldDefaults, so the table has to be in the
 * store before the first field is appended.
 */
#include "model/NewDocument.h"

namespace qy {

void ApplyDocumentDefaults(PropertyStore& store) {
  store.letInit(prop::kModelVersion, kDocumentId, Value::dbl(1.02));
  store.letInit(prop::kUseViewer, kDocumentId, Value::boolean(true));
  store.letInit(prop::kAlbumSettings, kDocumentId,
                Value::list({Value(QString()), Value(QString()), Value(QString()), Value::boolean(false),
                             Value(QString()), Value(QString())}));
  store.letInit(prop::kFirstSheet, kDocumentId, Value::int16(kFormSheetId));
}

namespace {
Value fontArray() {
  return Value::list({Value(u"ＭＳ Ｐゴシック"), Value::int16(9), Value::int16(0), Value::int16(0), Value::int16(0),
                      Value::int16(0)});
}
}  // namespace

// Form 0 is never filled here, because the loop starts at form 1, so a field that asks for form 0
// is sent to kTextLine by ApplyFieldDefaults.
Value FormStyleDefaults() {
  constexpr int kForms = 10;
  Value t = Value::table(FieldTable::kColumns, kForms);
  const auto i16 = [](int v) { return Value::int16(qint16(v)); };
  // Forms 1 to 9 all get the same base cells first; the few forms that differ are overwritten
  // after the loop.
  for (int form = 1; form < kForms; ++form) {
    const std::pair<int, Value> cells[] = {
        {fieldcol::kSeparator, Value(QStringLiteral("\r\n"))},
        {fieldcol::kSpacing, Value::list({i16(50), i16(50), i16(100), i16(100)})},
        {fieldcol::kFollow, i16(1)},
        {fieldcol::kTitlePosition, i16(1)},
        {fieldcol::kTitleWidth, i16(1400)},
        {fieldcol::kTitleHeight, i16(270)},
        {fieldcol::kTitleFrame, i16(3)},
        {fieldcol::kTitleFrameColour, Value::int32(0x808080)},
        {fieldcol::kTitleFillColour, Value::int32(0xE0E0E0)},
        {fieldcol::kTitleFilled, i16(0)},
        {fieldcol::kTitleFont, fontArray()},
        {fieldcol::kBackColour, Value::int32(kSysWindowBackground)},
        {fieldcol::kWidth, i16(2835)},
        {fieldcol::kHeight, i16(284)},
        {fieldcol::kImeMode, i16(0)},
        {fieldcol::kFont, fontArray()},
        {31, Value::boolean(false)},
        {fieldcol::kOleSizeMode, i16(3)},
        {33, i16(2)},
        {fieldcol::kOleDisplayType, i16(0)},
        {35, Value::boolean(false)},
        {fieldcol::kCheckCaptions, Value::boolean(false)},
        {fieldcol::kReadingField, Value(QString())},
        {fieldcol::kReadingType, i16(0)},
        {fieldcol::kMultiLine, Value::boolean(false)},
        {fieldcol::kCodePage, i16(0)},
        {fieldcol::kBorderColour, Value::int32(0x808080)},
        {fieldcol::kSpecialEffect, Value::int32(7)},
        {fieldcol::kConversionMode, i16(-1)},
    };
    for (const auto& [col, v] : cells) t.setAt(col, form, v);
  }
  // Form 2 becomes taller (454 instead of 284) and multi-line; forms 3 and 4 become square, 2268
  // by 2268.
  t.setAt(fieldcol::kHeight, 1, i16(284));
  t.setAt(fieldcol::kHeight, 2, i16(454));
  t.setAt(fieldcol::kMultiLine, 2, Value::boolean(true));
  for (int form : {3, 4}) {
    t.setAt(fieldcol::kWidth, form, i16(2268));
    t.setAt(fieldcol::kHeight, form, i16(2268));
  }
  return t;
}

void ApplyFieldDefaults(FieldTable& fields, int fid, const Value& defaults) {
  // Example: a field of display form 12 is beyond the last form of FormStyleDefaults' table (9),
  // so it takes form kTextLine's columns; a memo takes kTextMulti's columns whatever its form.
  int form = fields.xField(fieldcol::kDisplayForm, fid).toInt();
  // A memo is shown in the wide text box but sized as the multi-line box,
  // so that more than one line of it is seen.
  if (fields.xField(fieldcol::kDataType, fid).toInt() == fieldtype::kMemo) form = displayform::kTextMulti;
  if (form < 1 || !defaults.isArray() || form > defaults.upperBound(1)) form = displayform::kTextLine;
  // The field's own display form column is skipped so that the table's value for that form cannot
  // overwrite it.
  for (int col = fieldcol::kFirstStyle; col <= fieldcol::kLastStyle; ++col)
    if (col != fieldcol::kDisplayForm) fields.setXField(col, fid, defaults.at(col, form));
}

// The data type and display form are written before ApplyFieldDefaults, because it reads both to
// choose the defaults column; the field is chained only after it is fully set.
int AppendDatabaseField(DocumentModel& doc, const DatabaseField& field) {
  FieldTable& f = doc.fields();
  const int fid = f.AppendField();
  f.setXField(fieldcol::kDataNames, fid, Value::list({Value(field.name)}));
  f.setXField(fieldcol::kTitle, fid, Value(field.name));
  f.setXField(fieldcol::kDataType, fid, Value::int16(qint16(field.type)));
  f.setXField(fieldcol::kReadOnly, fid, Value::boolean(field.updatable));
  f.setXField(fieldcol::kDisplayForm, fid, Value::int16(qint16(displayFormForType(field.type))));
  // Reads the form sheet's stored style table, so ApplyFormSheetDefaults must have stored
  // kStyleDefaults before this runs.
  ApplyFieldDefaults(f, fid, doc.store().Init(prop::kStyleDefaults, kFormSheetId));
  f.linkLast(fid);
  return fid;
}

void ApplyFormSheetDefaults(DocumentModel& doc, const std::vector<DatabaseField>& fields) {
  PropertyStore& s = doc.store();
  const int id = kFormSheetId;
  s.letInit(prop::kKind, id, Value::int16(sheetkind::kForm));
  s.letInit(prop::kName, id, Value(QStringLiteral("Form")));
  s.letInit(prop::kMargins, id, Value::list({Value::int16(200), Value::int16(200), Value::int16(200), Value::int16(50)}));
  s.letInit(prop::kColumnGap, id, Value::int16(200));
  s.letInit(prop::kWrap, id, Value::boolean(true));
  s.letInit(prop::kBackColour, id, Value::int32(kSysButtonFace));
  s.letInit(prop::kWallpaperName, id, Value(QString()));
  s.letInit(prop::kWallpaperPlacement, id, Value::int16(4));
  s.letInit(prop::kLoaderBusy, id, Value::boolean(false));
  s.letInit(prop::kStyleDefaults, id, FormStyleDefaults());
  // Fields are appended in the order of `fields`, each at the end of the chain.
  for (const DatabaseField& field : fields) AppendDatabaseField(doc, field);
  // 1 for any table with fields; a table without fields has no first field.
  s.letInit(prop::kFirstField, id, Value::int16(qint16(doc.fields().firstField())));
}

void ApplyTableSheetDefaults(DocumentModel& doc, const QString& tableName) {
  PropertyStore& s = doc.store();
  const int id = kMainTableSheetId;
  s.letInit(prop::kKind, id, Value::int16(sheetkind::kTable));
  s.letInit(prop::kName, id, Value(tableName));
  s.letInit(prop::kRecordNumber, id, Value::int32(1));
  // AddSheet returns the new tab's index, which is then made current in the table pane.
  const int tab = doc.AddSheet(id, tableName);
  doc.tabs().select(Pane::Table, tab);
}

}  // namespace qy
