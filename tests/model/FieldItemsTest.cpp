#include "model/FieldItems.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace qy;

namespace {

// A table of three fields in the chain 2, 1, 3 with a title, data names and
// a format each, and card-only columns filled as a drawn card fills them.
FieldTable threeFields() {
  FieldTable t;
  for (int i = 1; i <= 3; ++i) {
    const int fid = t.AppendField();
    t.setXField(fieldcol::kTitle, fid, Value(QStringLiteral("題%1").arg(i)));
    t.setXField(fieldcol::kDisplayForm, fid, Value::int16(1));
    t.setXField(fieldcol::kWidth, fid, Value::int32(1000 * i));
    t.setXField(fieldcol::kRect, fid, Value::list({Value::int32(1), Value::int32(2)}));
    t.setXField(fieldcol::kControl, fid, Value::object(std::make_shared<int>(i)));
  }
  t.setXField(fieldcol::kDataNames, 1, Value(u"名前"));
  t.setXField(fieldcol::kDataNames, 2, Value::typedList(VarType::Text, {Value(u"住所1"), Value(u"住所2")}));
  t.linkLast(2);
  t.linkLast(1);
  t.linkLast(3);
  return t;
}

QByteArray blockOf(const QByteArray& payload) {
  QByteArray block(4, '\0');
  qToLittleEndian<quint32>(quint32(payload.size()), block.data());
  return block + payload;
}

}  // namespace

TEST(FieldItems, FieldsComeBackInTheirOrderWithoutWhatBelongsToTheirCard) {
  const FieldTable t = threeFields();
  const std::vector<std::vector<Value>> back = decodeFieldItems(encodeFieldItems(fieldItemsArray(t, t.chain())));
  ASSERT_EQ(back.size(), 3u);
  const int order[] = {2, 1, 3};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(back[i].size(), size_t(FieldTable::kColumns));
    for (int column = 0; column < FieldTable::kColumns; ++column) {
      const bool cardOnly = column == 1 || column == 2 || column == 5 || column == 6;
      EXPECT_EQ(back[i][column], cardOnly ? Value() : t.xField(column, order[i])) << i << " " << column;
    }
  }
  EXPECT_EQ(back[0][fieldcol::kDataNames].array().items.size(), 2u);
}

TEST(FieldItems, TheBlockIsTheLengthThenTheArrayThenAZeroByte) {
  FieldTable t;
  const int fid = t.AppendField();
  t.setXField(fieldcol::kTitle, fid, Value(u"A"));
  // 65 columns by 2 entries of values: tag, two dimensions, each a count
  // and a lower bound; then the elements, the column running fastest.
  QByteArray payload = QByteArray::fromHex("0c20" "0200" "41000000" "00000000" "02000000" "00000000");
  for (int entry = 0; entry < 2; ++entry)
    for (int column = 0; column < 65; ++column)
      payload += entry == 1 && column == fieldcol::kTitle ? QByteArray::fromHex("0800010041") : QByteArray(2, '\0');
  payload += '\0';
  const QByteArray block = encodeFieldItems(fieldItemsArray(t, {fid}));
  EXPECT_EQ(block, blockOf(payload));
  EXPECT_EQ(block.left(4), QByteArray::fromHex("1c010000"));  // 284 bytes follow
  // A reader of another program may hand over a larger block.
  EXPECT_EQ(decodeFieldItems(QByteArray(block + QByteArray(16, 'x'))).at(0).at(fieldcol::kTitle), Value(u"A"));
}

TEST(FieldItems, DamagedOrForeignBlocksAreRefused) {
  const FieldTable t = threeFields();
  const QByteArray good = encodeFieldItems(fieldItemsArray(t, t.chain()));
  const QByteArray payload = good.mid(4);
  QByteArray longer = good;
  qToLittleEndian<quint32>(quint32(payload.size() + 1), longer.data());
  const auto block = [](const Value& v) { return encodeFieldItems(v); };
  Value nestedName = fieldItemsArray(t, {1});
  nestedName.setAt(fieldcol::kDataNames, 1, Value::list({Value::list({Value(u"x")})}));
  struct Case {
    const char* name;
    QByteArray bytes;
    int error;
  };
  const Case cases[] = {
      {"nothing", QByteArray(), 62},
      {"half a length", QByteArray::fromHex("0102"), 62},
      {"length past the end", longer, 62},
      {"length 4 billion", QByteArray(QByteArray::fromHex("ffffffff") + payload), 62},
      {"truncated array", blockOf(payload.left(payload.size() / 2)), 62},
      {"zero length", blockOf(QByteArray()), 62},
      {"a text, not an array", block(Value(u"名前\t住所")), 13},
      {"an array of texts", block(Value::typedList(VarType::Text, {Value(u"a")})), 13},
      {"one dimension", block(Value::list({Value(), Value()})), 13},
      {"64 columns", block(Value::table(64, 2)), 9},
      {"66 columns", block(Value::table(66, 2)), 9},
      {"no field after entry 0", block(Value::table(65, 1)), 9},
      {"lower bound 1", block(Value::table(65, 2, 1, 0)), 9},
      {"field lower bound 1", block(Value::table(65, 2, 0, 1)), 9},
      {"data names nested", block(nestedName), 13},
      {"data names a byte array", [&] {
         Value v = fieldItemsArray(t, {1});
         v.setAt(fieldcol::kDataNames, 1, Value::bytes("ab"));
         return block(v);
       }(), 13},
      {"unknown tag inside", [&] {
         // Whole, but its first element's tag is no tag.
         return blockOf(QByteArray::fromHex("0c20" "0200" "41000000" "00000000" "02000000" "00000000" "3000") +
                        QByteArray(129 * 2 + 1, '\0'));
       }(), 13},
  };
  for (const Case& c : cases) {
    try {
      decodeFieldItems(c.bytes);
      ADD_FAILURE() << c.name << ": read without error";
    } catch (const CodecError& e) {
      EXPECT_EQ(e.number, c.error) << c.name;
    }
  }
}
