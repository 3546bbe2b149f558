// Pieces the Word table readers share inside the engine.
#pragma once

#include "engine/drivers/WordTable.h"

namespace qy {

// Limits that keep a damaged or hostile document from taking the machine.
inline constexpr int kWordMaxColumns = 4096;
inline constexpr int kWordMaxRows = 1000000;

// Reads the first table of the WordprocessingML package at `packagePath`;
// `shownPath` is the file the user chose, for error descriptions.
std::optional<WordTable> readDocxPackage(const QString& packagePath, const QString& shownPath);

}  // namespace qy
