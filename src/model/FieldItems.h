// FieldItems: the private clipboard block that carries field definitions
// from one card to another, in this program or another running copy of it.
//
//   offset  size  content
//   0       4     n, the payload's length in bytes (unsigned, little-endian)
//   4       n     the payload: one serialised two-dimensional array of values
//                 (ValueCodec.h) followed by one 0 byte, which n counts
//
// The array's first index is the field table's column (0 to 64), the second
// the copied field: entry 0 holds only empty values, entries 1 to r the
// copied fields in chain order. Every column of a field is copied but the
// ones that only mean something on the card it came from (where it was
// drawn, its controls): those stay empty.
//
// The reader takes the first four bytes as n and the next n as the payload,
// ignores whatever follows the array, and refuses anything that is not such
// an array with a CodecError, so a damaged or foreign block pastes nothing.
#pragma once

#include "model/FieldTable.h"
#include "model/ValueCodec.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace qy {

// The MIME type of the block on the system clipboard.
inline constexpr char kFieldItemsMime[] = "application/x-qyd-field-items";

// The array of the given fields (in that order) as the block carries it.
Value fieldItemsArray(const FieldTable& table, const std::vector<int>& fids);
// The block of such an array.
QByteArray encodeFieldItems(const Value& array);
// The copied fields of a block, each as its 65 column values (entry 0 left
// out). Throws CodecError: 62 for a block shorter than its length says, 13
// for a payload that is not a two-dimensional array of values, 9 for other
// dimensions or no field, and the codec's errors for damaged values.
std::vector<std::vector<Value>> decodeFieldItems(QByteArrayView block);

}  // namespace qy
