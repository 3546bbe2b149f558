// Values in test failure messages as their kind and text.
#pragma once

#include "model/Value.h"

#include <ostream>

namespace qy {
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.debugText().toStdString(); }
}  // namespace qy
