/*
 * Builds, encodes and decodes the field-items clipboard block. fieldItemsArray copies each field's
 * columns into a columns-by-entries array, leaving entry 0 and the card-only columns empty.
 * encodeFieldItems puts the payload's length before it. decodeFieldItems checks the length, the
 * array's shape and every data-names column before it hands back the rows.
 */
#include "model/FieldItems.h"

#include <QtEndian>

namespace qy {

namespace {

// Where the field stood on its card and the controls it had there.
bool cardOnly(int column) {
  return column == fieldcol::kRect || column == fieldcol::kPrevRect || column == fieldcol::kControl ||
         column == fieldcol::kSubControls;
}

// One data field name, or a one-dimensional array of them.
bool namesValue(const Value& v) {
  // A scalar counts as one name unless it is an object.
  if (!v.isArray()) return !v.isObject();
  // A byte array is binary data, not a list of names, so it is refused.
  if (v.dimensions() != 1 || v.type() == VarType::Byte) return false;
  for (int i = v.lowerBound(); i <= v.upperBound(); ++i) {
    const Value name = v.at(i);
    if (name.isArray() || name.isObject()) return false;
  }
  return true;
}

}  // namespace

Value fieldItemsArray(const FieldTable& table, const std::vector<int>& fids) {
  // One more entry than fields, because entry 0 stays empty.
  Value a = Value::table(FieldTable::kColumns, int(fids.size()) + 1);
  for (size_t i = 0; i < fids.size(); ++i)
    for (int column = 0; column < FieldTable::kColumns; ++column)
      if (!cardOnly(column)) a.setAt(column, int(i) + 1, table.xField(column, fids[i]).withoutObjects());
  return a;
}

QByteArray encodeFieldItems(const Value& array) {
  QByteArray payload = encodeValue(array);
  // The closing 0 byte is part of the payload, so the length written below counts it.
  payload.append('\0');
  QByteArray block(4, '\0');
  qToLittleEndian<quint32>(quint32(payload.size()), block.data());
  return block + payload;
}

std::vector<std::vector<Value>> decodeFieldItems(QByteArrayView block) {
  ByteReader header(block);
  const quint32 n = header.u32();
  // The length is compared as a 64-bit value. For example, a 10-byte block claiming n = 8 has only
  // 6 bytes left after the header, so it throws.
  if (n > quint64(header.remaining())) throw codec_errors::pastEnd();
  ByteReader in(block.sliced(4, qsizetype(n)));
  const Value a = readValue(in);
  if (!a.isArray() || a.type() != VarType::Variant || a.dimensions() != 2) throw codec_errors::typeMismatch();
  const std::vector<ArrayBound>& b = a.array().bounds;
  // For example, a 65-by-1 array holds only the empty entry 0, no field, and is refused.
  if (b[0].lower != 0 || b[0].count != FieldTable::kColumns || b[1].lower != 0 || b[1].count < 2)
    throw codec_errors::badBounds();
  std::vector<std::vector<Value>> fields;
  for (int entry = 1; entry < b[1].count; ++entry) {
    std::vector<Value> row;
    row.reserve(FieldTable::kColumns);
    for (int column = 0; column < FieldTable::kColumns; ++column) row.push_back(a.at(column, entry));
    // Only the data-names column is checked for its type. The other columns are passed on as
    // decoded.
    if (!namesValue(row[fieldcol::kDataNames])) throw codec_errors::typeMismatch();
    fields.push_back(std::move(row));
  }
  return fields;
}

}  // namespace qy
