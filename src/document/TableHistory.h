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

// Whether two definitions differ in nothing but their names.
bool sameDefinition(const FieldDef& a, const FieldDef& b, bool ignoreName);

// How a field of the state left becomes a field of the state reached.
struct FieldPair {
  QString from, to;
};

struct RestorePlan {
  // Renamed or given other properties of the same type: changed where they
  // are, their values kept.
  std::vector<FieldPair> inPlace;
  // Fields of `from` that go, with the indexes over them.
  QStringList drop;
  // Fields of `to` made again, filled from the first of `parts` that keeps
  // them.
  QStringList add;
  std::vector<int> parts;
  // Fields of `add` that are also a field of `from` given another type (or
  // numbered afresh): a record takes the value kept in `parts` when its
  // value in `from` (kept in `current`) is still the one it had on
  // arriving there (kept in `arrival`), else its value in `from`.
  std::vector<FieldPair> merged;
  // Fields that stay as they are and take their values back the same way.
  std::vector<FieldPair> rewritten;
  int current = 0;
  int arrival = 0;
};

// Brings the table from `from` to `to` by the plan, inside the caller's
// transaction; every field is put at its place in `to`, the indexes of `to`
// over the fields made again are made again. Every other field, index and
// value stays as it is. A saved query whose SQL is still that of `from`
// gets the SQL of `to`; one changed since is left alone.
void restoreTable(Database& db, const ColumnVault& vault, const TableState& from, const TableState& to,
                  const RestorePlan& plan);

}  // namespace qy
