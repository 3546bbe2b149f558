// The server's SQLSTATE codes mapped to the engine's errors. The Jet number
// is the one a Jet program met for the same failure on a linked server table,
// so callers that already react to a number (3022 on a duplicate key, ...)
// react the same way here:
//
//   SQLSTATE                     entry                     number
//   23505 unique_violation       DuplicateKey              3022
//   23502 not_null_violation     RequiredValue             3314
//   22001 string too long        FieldTooSmall             3163
//   22003 numeric out of range   Overflow                  6
//   22012 division_by_zero       DivisionByZero            11
//   22023 invalid_parameter_value InvalidProcedureCall     5
//   42804 datatype_mismatch      CriteriaTypeMismatch      3464
//   22P02 22007 22008            ConversionError           3421
//   40001 serialization_failure  ServerWriteConflict       3197
//   40P01 deadlock_detected      ServerWriteConflict       3197
//   55P03 lock_not_available     ServerRecordLocked        3260
//   42P01 undefined_table        TableOrQueryNotFound      3078 (ServerTableNotFound without a name)
//   42703 undefined_column       FieldNotFound             3265
//   42P07 duplicate_table        TableExists               3010
//   42501 insufficient_privilege ServerPermissionDenied    3033
//   25006 read-only transaction  ReadOnlyDatabase          3051
//   25P02 in_failed_transaction  ServerTransactionAborted  3146
//   57014 query_canceled         ServerQueryTimeout        3234
//   08xxx 57P01 57P02            ServerConnectionLost      3043
//   3D000 invalid_catalog_name   ServerDatabaseNotFound    3151
//   anything else                ServerFailure             3146 (the server's message and SQLSTATE)
//
// Failures while connecting (ServerConnection.cpp) are ServerLoginRefused (3029,
// SQLSTATE 28P01 or 28000), ServerPasswordRequired (3029), ServerDatabaseNotFound
// (3D000), and ServerUnreachable or ServerConnectTimeout (3151) for the rest,
// TLS refusals included; a statement whose connection is gone is
// ServerConnectionLost (3043).
#include "engine/server/ServerError.h"

#include <QRegularExpression>

namespace qy {

namespace {

// The first name the server quotes in its message ("relation "x" does not
// exist"): PostgreSQL's translations keep the double quotes around names.
QString quotedName(const QString& message) {
  static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
  const QRegularExpressionMatch m = quoted.match(message);
  return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

ServerError serverStatementError(const ServerDiagnostic& d) {
  const QByteArray& s = d.sqlState;
  const auto is = [&](const char* code) { return s == code; };
  const auto make = [&](Err code, const QStringList& args = {}) { return ServerError(code, args, s); };
  if (is("23505")) return make(Err::DuplicateKey);
  if (is("23502") && !d.column.isEmpty()) return make(Err::RequiredValue, {d.column});
  if (is("22001")) return make(Err::FieldTooSmall);
  if (is("22003")) return make(Err::Overflow);
  if (is("22012")) return make(Err::DivisionByZero);
  // An argument a function cannot take (the server's own functions, and
  // the session's Jet functions, JetSqlServer.h).
  if (is("22023")) return make(Err::InvalidProcedureCall);
  if (is("42804")) return make(Err::CriteriaTypeMismatch);
  if (is("22P02") || is("22007") || is("22008")) return make(Err::ConversionError);
  if (is("40001") || is("40P01")) return make(Err::ServerWriteConflict);
  if (is("55P03")) return make(Err::ServerRecordLocked);
  if (is("42P01")) {
    const QString name = quotedName(d.message);
    return name.isEmpty() ? make(Err::ServerTableNotFound, {d.message}) : make(Err::TableOrQueryNotFound, {name});
  }
  if (is("42703") && !quotedName(d.message).isEmpty()) return make(Err::FieldNotFound, {quotedName(d.message)});
  if (is("42P07") && !quotedName(d.message).isEmpty()) return make(Err::TableExists, {quotedName(d.message)});
  if (is("42501")) return make(Err::ServerPermissionDenied, {d.message});
  if (is("25006")) return make(Err::ReadOnlyDatabase);
  if (is("25P02")) return make(Err::ServerTransactionAborted);
  if (is("57014")) return make(Err::ServerQueryTimeout);
  if (s.startsWith("08") || is("57P01") || is("57P02")) return make(Err::ServerConnectionLost);
  if (is("3D000")) return make(Err::ServerDatabaseNotFound, {quotedName(d.message)});
  return make(Err::ServerFailure, {d.message, QString::fromLatin1(s.isEmpty() ? QByteArray("-----") : s)});
}

}  // namespace qy
