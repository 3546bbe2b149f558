// Matching names against patterns with the wildcards * (any run of
// characters) and ? (any one character), as the program's patterns of
// field names and file names use them.
#pragma once

#include <QStringView>

namespace qy {

// Whether the whole text matches the pattern, character by character as
// given (callers fold case first where case does not count).
bool wildcardMatch(QStringView text, QStringView pattern);

}  // namespace qy
