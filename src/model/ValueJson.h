// Values as JSON, so that stores and layout files can be inspected, repaired
// and made by hand. Every value is an object with its "kind":
//
//   {"kind": "empty"}   {"kind": "null"}
//   {"kind": "int16" | "int32" | "single" | "double", "value": 12}
//        (doubles that JSON cannot hold as numbers are the strings "NaN",
//         "Infinity", "-Infinity" and "-0")
//   {"kind": "currency", "value": "-12.3456"}     exact decimal text
//   {"kind": "date", "value": 46003.5, "text": "2025/12/12 12:00:00"}
//        (value is the day number; text is only for reading and is ignored)
//   {"kind": "text", "value": "..."}   {"kind": "boolean", "value": true}
//   {"kind": "array", "element": "variant" | "text" | "int16" | ... | "byte",
//    "bounds": [{"count": 129, "lower": 0}, ...],
//    "items": [ ...values, first index fastest... ]}      or, for bytes,
//    "base64": "..."
#pragma once

#include "model/Value.h"

#include <QJsonValue>
#include <stdexcept>

namespace qy {

class JsonFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

QJsonValue valueToJson(const Value& v);
// Throws JsonFormatError naming the offending place, and for values the
// layout reader would refuse: arrays nested deeper than kMaxArrayNesting, or
// more than kMaxSerialisedValues values (ValueCodec.h). Values read by
// several calls that go into one file share a count through `valuesRead`.
Value valueFromJson(const QJsonValue& json, qint64* valuesRead = nullptr);

}  // namespace qy
