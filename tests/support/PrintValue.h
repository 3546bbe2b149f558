// Values in test failure messages as their kind and text.
#pragma once

#include "model/Value.h"

#include <ostream>

namespace qy {
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.debugText().toStdString(); }
}  // namespace qy

// Texts in failure messages as text, not as arrays of 16-bit units.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
