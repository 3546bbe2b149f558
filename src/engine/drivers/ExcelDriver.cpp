#include "engine/drivers/Driver.h"

namespace qy {

// This format has no driver yet: connect strings naming it raise 3170.
std::unique_ptr<Driver> makeExcelDriver() { return nullptr; }

}  // namespace qy
