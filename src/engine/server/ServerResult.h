// ServerResult: the rows a statement returned, read by row and column. It owns
// libpq's result and is cheap to move; columns are read as the engine's
// values (ServerValues.h) or as the server's text.
#pragma once

#include "model/Value.h"

#include <QString>

#include <memory>

struct pg_result;

namespace qy {

class ServerResult {
 public:
  ServerResult() = default;
  explicit ServerResult(pg_result* result);

  int rowCount() const;
  int columnCount() const;
  QString columnName(int column) const;
  // -1 when the result has no such column.
  int columnIndex(const QString& name) const;
  // The column's type OID (pg_type).
  unsigned int columnType(int column) const;
  bool isNull(int row, int column) const;
  // Null reads as Value::null(). Throws EngineError 3021 for a row or column
  // out of range, 3421 for text its type cannot read.
  Value value(int row, int column) const;
  QString text(int row, int column) const;
  // Rows an INSERT, UPDATE or DELETE touched (0 for other statements).
  qint64 affectedRows() const;
  // The server's command tag without its counts ("INSERT", "COMMIT", ...).
  QByteArray commandTag() const;

 private:
  void check(int row, int column) const;
  std::shared_ptr<pg_result> m_result;
};

}  // namespace qy
