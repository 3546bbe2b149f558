#include "model/FieldFormats.h"

#include "model/NewDocument.h"

#include <gtest/gtest.h>

using namespace qy;

namespace {

// Three fields with the defaults of display form 9; field 3 is form 7.
FieldTable threeFields() {
  FieldTable t;
  const Value defaults = FormStyleDefaults();
  for (int i = 0; i < 3; ++i) {
    const int fid = t.AppendField();
    const int form = i == 2 ? 7 : 9;
    for (int col = 14; col <= 64; ++col) t.setXField(col, fid, defaults.at(col, form));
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
  t.setXField(26, 2, Value::int32(0xFF));
  t.setXField(30, 2, font(u"IPAGothic", 12));
  const Value common = xFieldPropertyCommon(t, {1, 2});
  EXPECT_TRUE(common.at(26).isNull());
  EXPECT_EQ(common.at(27), t.xField(27, 1));
  // Fonts differ in face and size only: the other elements are shared.
  EXPECT_TRUE(common.at(30).at(0).isNull());
  EXPECT_TRUE(common.at(30).at(1).isNull());
  EXPECT_EQ(common.at(30).at(2), Value::int16(0));
  EXPECT_EQ(xFieldPropertyCommon(t, {1}).at(26), t.xField(26, 1));
}

TEST(FieldFormats, ApplyingWritesOnlyWhatIsSet) {
  FieldTable t = threeFields();
  Value format = emptyFieldFormat();
  format.setAt(26, Value::int32(0x00FF00));
  format.setAt(30, Value::list({Value::null(), Value::int16(14), Value::null(), Value::null(), Value::null(),
                                Value::null()}));
  applyFieldFormat(t, 1, format);
  EXPECT_EQ(t.xField(26, 1), Value::int32(0x00FF00));
  EXPECT_EQ(t.xField(30, 1).at(0).toText(), QStringLiteral("ＭＳ Ｐゴシック"));  // kept
  EXPECT_EQ(t.xField(30, 1).at(1).toInt(), 14);
  EXPECT_EQ(t.xField(27, 1), t.xField(27, 2));  // untouched
}

TEST(FieldFormats, LastFormatBecomesTheDefaultOfNewFields) {
  FieldTable t = threeFields();
  Value format = emptyFieldFormat();
  format.setAt(26, Value::int32(0x123456));
  format.setAt(27, Value::int16(4000));
  format.setAt(37, Value(QStringLiteral("読み")));
  const Value out = xDefField(FormStyleDefaults(), format, t, {1});
  for (int form = 1; form <= 9; ++form) EXPECT_EQ(out.at(26, form), Value::int32(0x123456)) << form;
  EXPECT_EQ(out.at(27, 9), Value::int16(4000));         // a form the fields have
  EXPECT_EQ(out.at(27, 3), Value::int16(2268));         // one they do not: its width stays
  EXPECT_EQ(out.at(37, 9).toText(), QString());         // the reading field is never a default
  // A defaults table missing forms is completed first.
  const Value partial = Value::table(65, 3);
  EXPECT_EQ(xDefField(partial, emptyFieldFormat(), t, {}).at(28, 2), Value::int16(454));
}
