// Sorting the keys of a record set in Japanese order without SQLite's
// sorter: the rows' ORDER BY values are read once, their ICU sort keys made
// on two threads and the keys sorted in memory. The order is exactly that of
// "ORDER BY jet_sortkey(term), ..., rowid": Null first, then numbers, then
// texts (by the Japanese collator, ties by their bytes) and other blobs.
#pragma once

#include "engine/Sqlite.h"

#include <QList>
#include <QStringList>

#include <vector>

namespace qy {

// The row ids of "SELECT <key> FROM <from> [WHERE <where>]" in the order of
// the terms (SQL expressions over the table's columns); `key` names the row
// ids (Database::rowKey).
std::vector<qint64> sortedKeys(Connection& conn, const QString& key, const QString& fromSql, const QString& whereSql,
                               const QStringList& terms, const QList<bool>& descending);

}  // namespace qy
