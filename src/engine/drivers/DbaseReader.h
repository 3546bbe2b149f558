// Reading a dBASE table (see DbaseDriver.cpp for the types and code pages).
#pragma once

#include "engine/drivers/Driver.h"

#include <memory>

namespace qy {

// Throws EngineError 3024 when the file cannot be opened and 3274 when it is
// not a table this program reads.
std::unique_ptr<ForeignTableReader> openDbaseTable(const QString& path);

}  // namespace qy
