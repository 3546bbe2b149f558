/*
 * Wraps one libpq result for reading by row and column. The result is held by a shared pointer
 * that calls PQclear, so copies share it and it is freed with the last copy. A default-made
 * wrapper holds no result: it counts zero rows and columns, and any cell access throws 3021
 * through check().
 */
#include "engine/server/ServerResult.h"

#include "engine/EngineErrors.h"
#include "engine/server/ServerValues.h"

#include <libpq-fe.h>

namespace qy {

ServerResult::ServerResult(pg_result* result) : m_result(result, PQclear) {}

int ServerResult::rowCount() const { return m_result ? PQntuples(m_result.get()) : 0; }

int ServerResult::columnCount() const { return m_result ? PQnfields(m_result.get()) : 0; }

QString ServerResult::columnName(int column) const {
  check(0, column);
  return QString::fromUtf8(PQfname(m_result.get(), column));
}

int ServerResult::columnIndex(const QString& name) const {
  // A linear scan; when two columns share a name, the first one wins.
  for (int c = 0; c < columnCount(); ++c)
    if (QString::fromUtf8(PQfname(m_result.get(), c)) == name) return c;
  return -1;
}

unsigned int ServerResult::columnType(int column) const {
  check(0, column);
  return PQftype(m_result.get(), column);
}

void ServerResult::check(int row, int column) const {
  // Row 0 of an empty result is accepted for the column questions above.
  if (!m_result || column < 0 || column >= columnCount() || row < 0 || (row > 0 && row >= rowCount()))
    throw engineError(Err::NoCurrentRecord);
}

bool ServerResult::isNull(int row, int column) const {
  check(row, column);
  // check() lets row 0 through even when there are no rows. This line catches that case: with
  // rowCount 0, row 0 passes check() but throws here.
  if (row >= rowCount()) throw engineError(Err::NoCurrentRecord);
  return PQgetisnull(m_result.get(), row, column) != 0;
}

Value ServerResult::value(int row, int column) const {
  if (isNull(row, column)) return Value::null();
  return fromServerText(PQftype(m_result.get(), column), PQgetvalue(m_result.get(), row, column),
                        PQgetlength(m_result.get(), row, column));
}

QString ServerResult::text(int row, int column) const {
  if (isNull(row, column)) return {};
  return QString::fromUtf8(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

qint64 ServerResult::affectedRows() const {
  // PQcmdTuples gives an empty string for commands without a count, which converts to 0.
  return m_result ? QByteArray(PQcmdTuples(m_result.get())).toLongLong() : 0;
}

QByteArray ServerResult::commandTag() const {
  if (!m_result) return {};
  const QByteArray status(PQcmdStatus(m_result.get()));
  // For example, "INSERT 0 1" gives "INSERT". A tag without a space, such as "BEGIN", is returned
  // whole.
  const qsizetype space = status.indexOf(' ');
  return space < 0 ? status : status.left(space);
}

}  // namespace qy
