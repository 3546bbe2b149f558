// The clock of time-sliced work (the record loader's slices, the delay
// before a held button repeats): milliseconds from an arbitrary start. It is
// read from here alone, so tests drive that work with a clock of their own
// instead of sleeping.
#pragma once

#include <QtGlobal>

#include <functional>

namespace qy::clock {

qint64 msecs();
// A clock for tests; an empty function puts the real one back.
void setSource(std::function<qint64()> source);

}  // namespace qy::clock
