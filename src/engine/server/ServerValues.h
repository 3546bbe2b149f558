// The engine's values as statement parameters and back from result columns.
//
// Parameters go as text in PostgreSQL's own input syntax, typed by their kind
// (int2, int4, float4, float8, numeric for currency, timestamp for dates,
// bool), texts as UTF-8 of unknown type so the server takes the column's type,
// and byte arrays as binary bytea. Empty and Null are SQL NULL.
//
// Result columns come back as text and are read by their type: bool, the
// integers (an int8 that does not fit in 32 bits as a double: the engine has
// no 64-bit kind), float4, float8, numeric (a double), date, time, timestamp
// and timestamptz (in local time) as dates, bytea as bytes, everything else
// as text.
#pragma once

#include "model/Value.h"

#include <QByteArray>

namespace qy {

// The type OIDs of pg_type that are part of PostgreSQL's fixed catalogue.
namespace pgtype {
enum : unsigned int {
  kBool = 16,
  kBytea = 17,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kFloat4 = 700,
  kFloat8 = 701,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTime = 1083,
  kTimestamp = 1114,
  kTimestampTz = 1184,
  kNumeric = 1700,
};
}

struct ServerParameter {
  QByteArray data;
  unsigned int type = 0;  // the type's OID; 0 lets the server decide
  bool binary = false;
  bool null = false;
};

// Throws EngineError 3421 for kinds no column holds (arrays other than bytes,
// object references).
ServerParameter toServerParameter(const Value& v);

// The value of a column of type `type` given in text form (libpq's text
// result format). Throws EngineError 3421 for text its type cannot read (an
// infinite date).
Value fromServerText(unsigned int type, const char* text, int length);

// A value as the server reads it from text (COPY's data, a text column):
// what toServerParameter sends, booleans as t and f, bytes in the hex form
// ("\x0a1b"). Empty and Null have no text: the caller writes its own NULL.
// Throws EngineError 3421 as toServerParameter does, and for a text holding
// NUL, which no text of the server can hold.
QByteArray toServerText(const Value& v);

// A numeric's text ("-12.3400") as a currency, exactly: reading it as a
// double would lose the last places of large amounts. Throws EngineError
// 3421 for text that is no number, 6 for one out of currency's range.
Currency currencyFromServerText(QByteArrayView text);

}  // namespace qy
