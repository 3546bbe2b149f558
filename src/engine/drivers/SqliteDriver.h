// Databases of the engine's own kind (SQLite files, another document's
// database) read as foreign sources: a connect string without a kind names
// such a database, as it names a Jet database in Jet, when the file is one.
#pragma once

#include "engine/drivers/Driver.h"

namespace qy {

// Whether the file begins with SQLite's header.
bool isSqliteFile(const QString& path);
std::unique_ptr<Driver> makeSqliteDriver();

}  // namespace qy
