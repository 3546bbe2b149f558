// The catalogue of the errors the engine and its drivers raise: every Jet
// number with its description, in one place (EngineErrors.def), so that one
// failure reads the same wherever it happens.
//
//   throw engineError(Err::TableExists, name);
//
// The number of arguments a call gives is checked against the entry when
// the call is compiled: a description never shows a bare %1.
#pragma once

#include "engine/EngineError.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <concepts>
#include <cstddef>
#include <span>
#include <type_traits>

namespace qy {

// An entry of the catalogue.
enum class Err : int {
#define QY_ENGINE_ERROR(name, number, arguments, text) name,
#include "engine/EngineErrors.def"
#undef QY_ENGINE_ERROR
};

struct EngineErrorEntry {
  Err code;
  const char* name;  // the entry's name in Err
  int number;
  int arguments;     // how many of %1, %2, ... the text takes
  QStringView text;
};

// Every entry, in the order of Err.
std::span<const EngineErrorEntry> engineErrorCatalogue();
const EngineErrorEntry& engineErrorEntry(Err code);

// The error of an entry, with %1 in its text replaced by the first argument,
// %2 by the second, and so on, in one pass: an argument's own "%1" stays as
// it is. For callers that pick the entry while running; others use
// engineError, whose argument count is checked.
EngineError engineErrorWith(Err code, const QStringList& arguments);

namespace detail {

inline constexpr int kErrorArguments[] = {
#define QY_ENGINE_ERROR(name, number, arguments, text) arguments,
#include "engine/EngineErrors.def"
#undef QY_ENGINE_ERROR
};

// Never defined: a call to it makes the check below fail to compile.
void argumentCountDiffersFromCatalogue();

// An entry named in the code, checked to take N arguments.
template <std::size_t N>
struct CheckedErr {
  consteval CheckedErr(Err c) : code(c) {  // NOLINT: converts on purpose
    if (kErrorArguments[int(c)] != int(N)) argumentCountDiffersFromCatalogue();
  }
  Err code;
};

inline QString errorArgument(const QString& s) { return s; }
inline QString errorArgument(QStringView s) { return s.toString(); }
template <std::integral T>
QString errorArgument(T n) {
  return QString::number(n);
}

}  // namespace detail

template <class... Args>
EngineError engineError(std::type_identity_t<detail::CheckedErr<sizeof...(Args)>> code, const Args&... args) {
  return engineErrorWith(code.code, {detail::errorArgument(args)...});
}

// For the places where an error cannot be passed on (a destructor, a clean-up
// after another failure): the warning log gets what was dropped and where.
void logDroppedError(const char* where, const EngineError& e);

}  // namespace qy
