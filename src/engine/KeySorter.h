// Sorting the keys of a record set in Japanese order without SQLite's
// sorter. The order is exactly that of "ORDER BY jet_sortkey(term), ...,
// rowid": Null first, then numbers, then texts (by the Japanese collator,
// ties by their bytes) and other blobs; a descending term reverses its own
// order, never the row ids'.
//
// Two ways to the same order:
//   - firstSortedKeys: the first few keys, found in one pass over the table
//     inside SQLite (an aggregate that keeps the best rows seen and compares
//     texts with the collator), without sorting the rest. A sorted record
//     set shows its first records with these.
//   - sortedKeys: every key. The rows' ORDER BY values are read once (in
//     batches, through an aggregate), the ICU sort keys of each batch made on
//     a second thread while the next is read, and the rows sorted in memory
//     by the bytes of those keys, sixteen at a time, on two threads.
#pragma once

#include "engine/Sqlite.h"

#include <QList>
#include <QStringList>

#include <vector>

namespace qy {

// The row ids of "SELECT <key> FROM <from> [WHERE <where>]" in the order of
// the terms (SQL expressions over the table's columns); `key` names the row
// ids (Database::rowKey). `expectedRows` (when known) saves growing buffers.
std::vector<qint64> sortedKeys(Connection& conn, const QString& key, const QString& fromSql, const QString& whereSql,
                               const QStringList& terms, const QList<bool>& descending, qint64 expectedRows = 0);

struct FirstKeys {
  std::vector<qint64> keys;  // the first `count` row ids in order (fewer when there are fewer rows)
  qint64 rows = 0;           // how many rows there are in all
};
// The first `count` row ids of the same order as sortedKeys, and the number
// of rows.
FirstKeys firstSortedKeys(Connection& conn, const QString& key, const QString& fromSql, const QString& whereSql,
                          const QStringList& terms, const QList<bool>& descending, int count);

// The aggregate firstSortedKeys runs, on every connection.
void registerKeySorter(sqlite3* db);

}  // namespace qy
