// The fonts documents and card designs name are Windows fonts; an installed
// Japanese font stands in for each of them.
#pragma once

namespace qy {

// Registers the stand-ins once per process.
void registerFontSubstitutes();

}  // namespace qy
