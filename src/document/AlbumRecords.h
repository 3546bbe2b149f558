// The records of an album field as the album assistant's passes read them:
// the files the table links to already.
#pragma once

#include "engine/Database.h"
#include "model/AlbumKinds.h"

namespace qy {

// Every path in the link column `linkColumn` of `table` (Null left out),
// ready to be looked up while the files a scan found are counted. Throws
// EngineError.
RegisteredPaths registeredAlbumPaths(Database& db, const QString& table, const QString& linkColumn);

}  // namespace qy
