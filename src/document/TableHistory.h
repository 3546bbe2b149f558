// Taking a change of the main table's structure back, or doing it again:
// the table is brought from the state the change left to the state it
// started from (or the other way), with the values of the fields it
// touched kept in a ColumnVault.
#pragma once

#include "engine/ColumnVault.h"
#include "engine/Database.h"

#include <QMap>

#include <vector>

namespace qy {

// What a change of structure may alter: the table's definition and the SQL
// of the saved queries (a renamed field is renamed in them).
struct TableState {
  TableDef def;
  QMap<QString, QString> queries;
};

TableState readTableState(const Database& db, const QString& table);

// The fields of `a` that `b` lacks or holds with another type, size or
// other property (names compared without regard to case), and `extra` of
// them: the fields whose values a change from one to the other removes or
// rewrites.
QStringList changedFields(const TableDef& a, const TableDef& b, const QStringList& extra = {});

// Brings the table from `from` to `to` inside the caller's transaction:
// the fields `drop` of `from` are taken out with the indexes over them, the
// fields `add` of `to` are made again with their properties and filled with
// the values of the vault's part, the indexes of `to` over them made again;
// every field is put at its place in `to`. Every other field, index and
// value stays as it is. A saved query whose SQL is still that of `from`
// gets the SQL of `to`; one changed since is left alone.
void restoreTable(Database& db, const ColumnVault& vault, const std::vector<int>& parts, const TableState& from, const TableState& to,
                  const QStringList& drop, const QStringList& add);

}  // namespace qy
