// Writing a dBASE table (see DbaseDriver.cpp for the format written).
#pragma once

#include "engine/drivers/Driver.h"

#include <memory>
#include <vector>

namespace qy {

// Throws EngineError 3051 when the files cannot be made or no column can be
// written.
std::unique_ptr<ForeignTableWriter> createDbaseTable(const QString& path, const std::vector<ForeignColumn>& columns);

}  // namespace qy
