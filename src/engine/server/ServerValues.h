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

}  // namespace qy
