// The clipboard's field items block, which another program may have put
// there: any bytes are refused with a codec error, or give fields whose
// block, written again, reads back to the same fields.
#include "FuzzTarget.h"

#include "model/FieldItems.h"

namespace qy::fuzz {
namespace {

std::vector<QByteArray> sampleBlocks() {
  FieldTable t;
  for (int i = 1; i <= 2; ++i) {
    const int fid = t.AppendField();
    t.setXField(fieldcol::kTitle, fid, Value(QStringLiteral("題%1").arg(i)));
    t.setXField(fieldcol::kDisplayForm, fid, Value::int16(qint16(i)));
    t.linkLast(fid);
  }
  t.setXField(fieldcol::kDataNames, 2, Value::typedList(VarType::Text, {Value(u"名前"), Value(u"住所")}));
  return {encodeFieldItems(fieldItemsArray(t, t.chain())), encodeFieldItems(fieldItemsArray(t, {1}))};
}

int fieldItems(const uint8_t* data, size_t size) {
  std::vector<std::vector<Value>> fields;
  try {
    fields = decodeFieldItems(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
  } catch (const CodecError&) {
    return 0;
  }
  if (fields.empty()) fail("a block read without fields");
  FieldTable t;
  std::vector<int> fids;
  for (const std::vector<Value>& row : fields) {
    if (row.size() != size_t(FieldTable::kColumns)) fail("a field read with another number of columns");
    const int fid = t.AppendField();
    for (int column = 0; column < FieldTable::kColumns; ++column) t.setXField(column, fid, row[size_t(column)]);
    (void)t.dataNames(fid);
    fids.push_back(fid);
  }
  if (decodeFieldItems(encodeFieldItems(fieldItemsArray(t, fids))).size() != fields.size())
    fail("fields read from a block did not survive a write and a read");
  return 0;
}

QY_FUZZ_REGISTER({"field_items", fieldItems, sampleBlocks});

}  // namespace
}  // namespace qy::fuzz
