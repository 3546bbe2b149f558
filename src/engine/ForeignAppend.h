// Appending the rows of a foreign table to a table of the database, through
// a column assignment: the rows are read through the table's reader into a
// temporary table whose columns are named by position, and one INSERT ...
// SELECT names those positions. Nothing read from the source (a column
// heading, a path) ever becomes part of the statement's text.
#pragma once

#include "engine/Database.h"

#include <vector>

namespace qy {

// Fills the temporary table `name` (made afresh) with the reader's rows in
// one transaction; its columns are named `columnNames` (the reader's own
// names when empty).
void loadTemporaryTable(Connection& conn, ForeignTableReader& reader, const QString& name,
                        const QStringList& columnNames = {});

// Appends the reader's rows to `target`: the source column sourceColumns[i]
// (by name, without regard to case) goes to the field targetFields[i]. Each
// value is converted and checked as any INSERT's; a row refused leaves the
// table as it was. Returns the number of records added and, in `added`, their
// row ids. 3265 when a source column is not in the reader's table.
qint64 appendForeignRows(Database& db, const QString& target, const QStringList& targetFields,
                         ForeignTableReader& reader, const QStringList& sourceColumns,
                         std::vector<qint64>* added = nullptr);

}  // namespace qy
