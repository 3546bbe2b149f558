#include "model/FieldFormats.h"

#include "model/NewDocument.h"

#include <gtest/gtest.h>

using namespace qy;

namespace {

// Three fields with the defaults of the wide text form; field 3 is a check box group.
FieldTable threeFields() {
  FieldTable t;
  const Value defaults = FormStyleDefaults();
  for (int i = 0; i < 3; ++i) {
    const int fid = t.AppendField();
    const int form = i == 2 ? displayform::kCheck : displayform::kWideText;
    for (int col = fieldcol::kFirstStyle; col <= fieldcol::kLastStyle; ++col)
      t.setXField(col, fid, defaults.at(col, form));
    t.setXField(fieldcol::kDisplayForm, fid, Value::int16(qint16(form)));
    t.linkLast(fid);
  }
  return t;
}

Value font(const char16_t* face, int size) {
  return Value::list({Value(face), Value::int16(qint16(size)), Value::int16(0), Value::int16(0), Value::int16(0),
                      Value::int16(0)});
}

}  // namespace

TEST(FieldFormats, CommonValuesAndNullWhereFieldsDiffer) {
  FieldTable t = threeFields();
  t.setXField(fieldcol::kBackColour, 2, Value::int32(0xFF));
  t.setXField(fieldcol::kFont, 2, font(u"IPAGothic", 12));
  const Value common = xFieldPropertyCommon(t, {1, 2});
  EXPECT_TRUE(common.at(fieldcol::kBackColour).isNull());
  EXPECT_EQ(common.at(fieldcol::kWidth), t.xField(fieldcol::kWidth, 1));
  // Fonts differ in face and size only: the other elements are shared.
  EXPECT_TRUE(common.at(fieldcol::kFont).at(0).isNull());
  EXPECT_TRUE(common.at(fieldcol::kFont).at(1).isNull());
  EXPECT_EQ(common.at(fieldcol::kFont).at(2), Value::int16(0));
  EXPECT_EQ(xFieldPropertyCommon(t, {1}).at(fieldcol::kBackColour), t.xField(fieldcol::kBackColour, 1));
}

TEST(FieldFormats, ApplyingWritesOnlyWhatIsSet) {
  FieldTable t = threeFields();
  Value format = emptyFieldFormat();
  format.setAt(fieldcol::kBackColour, Value::int32(0x00FF00));
  format.setAt(fieldcol::kFont, Value::list({Value::null(), Value::int16(14), Value::null(), Value::null(),
                                             Value::null(), Value::null()}));
  applyFieldFormat(t, 1, format);
  EXPECT_EQ(t.xField(fieldcol::kBackColour, 1), Value::int32(0x00FF00));
  EXPECT_EQ(t.xField(fieldcol::kFont, 1).at(0).toText(), QStringLiteral("ＭＳ Ｐゴシック"));  // kept
  EXPECT_EQ(t.xField(fieldcol::kFont, 1).at(1).toInt(), 14);
  EXPECT_EQ(t.xField(fieldcol::kWidth, 1), t.xField(fieldcol::kWidth, 2));  // untouched
}

TEST(FieldFormats, LastFormatBecomesTheDefaultOfNewFields) {
  FieldTable t = threeFields();
  Value format = emptyFieldFormat();
  format.setAt(fieldcol::kBackColour, Value::int32(0x123456));
  format.setAt(fieldcol::kWidth, Value::int16(4000));
  format.setAt(fieldcol::kReadingField, Value(QStringLiteral("読み")));
  const Value out = xDefField(FormStyleDefaults(), format, t, {1});
  for (int form = 1; form <= 9; ++form) EXPECT_EQ(out.at(fieldcol::kBackColour, form), Value::int32(0x123456)) << form;
  EXPECT_EQ(out.at(fieldcol::kWidth, displayform::kWideText), Value::int16(4000));  // a form the fields have
  EXPECT_EQ(out.at(fieldcol::kWidth, displayform::kOle), Value::int16(2268));       // one they do not: its width stays
  // The reading field is never a default.
  EXPECT_EQ(out.at(fieldcol::kReadingField, displayform::kWideText).toText(), QString());
  // A defaults table missing forms is completed first.
  const Value partial = Value::table(FieldTable::kColumns, 3);
  EXPECT_EQ(xDefField(partial, emptyFieldFormat(), t, {}).at(fieldcol::kHeight, displayform::kTextMulti),
            Value::int16(454));
}
