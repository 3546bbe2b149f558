// The clauses of a Jet SELECT statement as texts: what the query sheets'
// dialogs edit (the WHERE and ORDER BY parts) and what renames correct (the
// part after FROM). Keywords count only outside brackets, quotes, #dates#
// and parentheses.
#pragma once

#include <QString>

namespace qy {

struct SqlClauses {
  QString select;   // after SELECT, up to FROM (the select list, with TOP/DISTINCT)
  QString from;     // after FROM
  QString where;    // after WHERE
  QString groupBy;  // after GROUP BY
  QString having;   // after HAVING
  QString orderBy;  // after ORDER BY, without a final ";"
};

SqlClauses splitSqlClauses(const QString& sql);
// A statement from its clauses; empty clauses are left out.
QString joinSqlClauses(const SqlClauses& clauses);
// The statement with its ORDER BY part replaced (removed when empty).
QString replaceOrderBy(const QString& sql, const QString& orderBy);
// Every "[old]" in the FROM clause becomes "[new]"; the rest of the
// statement stays as it is.
QString renameInFromPart(const QString& sql, const QString& oldName, const QString& newName);
// The statement on one line, as a query sheet's saved query holds it: every
// line break (CR LF, LF or CR) a space.
QString oneLineSql(const QString& sql);

}  // namespace qy
