/*
 * Reads every non-Null value of an album table's link column, in sorted order, into a
 * RegisteredPaths. It does this through a single snapshot recordset, which is closed after the
 * scan.
 */
#include "document/AlbumRecords.h"

#include "engine/Recordset.h"

namespace qy {

RegisteredPaths registeredAlbumPaths(Database& db, const QString& table, const QString& linkColumn) {
  QStringList registered;
  const std::shared_ptr<Recordset> rs = db.openRecordset(
      QStringLiteral("SELECT [%1] FROM [%2] ORDER BY [%1]").arg(linkColumn, table), Database::kSnapshot);
  // An empty table skips the scan and gives an empty list.
  if (!rs->isEOF())
    rs->findRecord(0, false, {0}, [&](const ScanValue* v) {
      if (!v[0].isNull()) registered << v[0].value().toText();
      return false;
    });
  rs->close();
  return RegisteredPaths(registered);
}

}  // namespace qy
