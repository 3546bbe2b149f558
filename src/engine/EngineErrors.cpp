/*
 * Builds the engine's error catalogue from the shared definitions file and turns an entry and its
 * arguments into an EngineError. Placeholders %1 to %9 in the entry's text are filled in a single
 * pass over the text.
 */
#include "engine/EngineErrors.h"

#include <QtGlobal>

#include <iterator>

namespace qy {

namespace {

constexpr EngineErrorEntry kCatalogue[] = {
#define QY_ENGINE_ERROR(name, number, arguments, text) {Err::name, #name, number, arguments, QStringView(text)},
#include "engine/EngineErrors.def"
#undef QY_ENGINE_ERROR
};

// The catalogue and the argument counts come from the same definitions file, so their lengths
// match; the compile-time argument check indexes the counts by the same enum value.
static_assert(std::size(kCatalogue) == std::size(detail::kErrorArguments));

}  // namespace

std::span<const EngineErrorEntry> engineErrorCatalogue() { return kCatalogue; }

// Indexed by the enum's value, which holds because the entries are listed in Err order.
const EngineErrorEntry& engineErrorEntry(Err code) { return kCatalogue[int(code)]; }

EngineError engineErrorWith(Err code, const QStringList& arguments) {
  const EngineErrorEntry& entry = engineErrorEntry(code);
  const QStringView text = entry.text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
      const qsizetype n = text[i + 1].unicode() - u'1';
      // A placeholder with no argument given stays as written: "%1 in %3" with {"a"} gives "a in
      // %3".
      if (n < arguments.size()) {
        out += arguments[n];
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return EngineError(entry.number, out);
}

void logDroppedError(const char* where, const EngineError& e) { qWarning("%s: %s", where, e.what()); }

}  // namespace qy
