// ServerError: an engine error raised by the connection to a database server.
// It is an EngineError (number and Japanese description, shown in message 54
// like any other) that also keeps which catalogue entry it is and the
// server's SQLSTATE, so that the layers above can tell a lost connection, a
// refused password or a write conflict apart without reading the text.
#pragma once

#include "engine/EngineErrors.h"

#include <QByteArray>

namespace qy {

class ServerError : public EngineError {
 public:
  ServerError(Err code, const QStringList& arguments, QByteArray sqlState = {})
      : EngineError(engineErrorWith(code, arguments)), m_code(code), m_sqlState(std::move(sqlState)) {}

  Err code() const { return m_code; }
  // The server's five-character SQLSTATE; empty when the failure came from
  // the client side (no route to the server, a lost connection, ...).
  const QByteArray& sqlState() const { return m_sqlState; }
  // The connection is gone: the statement's outcome is whatever the server
  // did before it went (an open transaction is undone by the server), and
  // only a new connection goes on.
  bool connectionLost() const { return m_code == Err::ServerConnectionLost; }

 private:
  Err m_code;
  QByteArray m_sqlState;
};

// Whether `e` is a server connection that went away.
inline bool isConnectionLost(const EngineError& e) {
  const auto* server = dynamic_cast<const ServerError*>(&e);
  return server && server->connectionLost();
}

// What the server said about a failure (the fields libpq separates).
struct ServerDiagnostic {
  QByteArray sqlState;
  QString message;  // the primary message, in the server's language
  QString column;   // the column a not-null violation names
};

// The engine error for a failed statement (see the table in ServerErrors.cpp).
ServerError serverStatementError(const ServerDiagnostic& d);

}  // namespace qy
