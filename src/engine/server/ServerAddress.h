// ServerAddress: where a document's table lives on a PostgreSQL server, read
// from and written back to the connection URI the document keeps:
//
//   postgresql://user@host:port/database?table=Main&sslmode=require
//
// The host is a name, an address ([::1] for IPv6) or the folder of a Unix
// socket (percent-encoded, %2Fvar%2Frun%2Fpostgresql). A password is never
// part of an address: parsing a URI that carries one hands it back apart, and
// toText() never writes one, so a saved document holds no secret. The
// password comes from ~/.pgpass (libpq reads it), or from the caller.
//
// Only the parameters below are accepted; anything else in the URI is an
// error rather than passed to libpq, so a document from someone else cannot
// point the connection at files of its choosing (passfile, sslkey, service).
#pragma once

#include <QString>

namespace qy {

class ServerAddress {
 public:
  QString user;
  QString host;       // empty: libpq's default socket folder
  int port = 0;       // 0: libpq's default (5432)
  QString database;   // empty: named as the user
  QString table;      // the document's main table
  QString sslMode;    // empty (libpq's "prefer"), disable, allow, prefer, require, verify-ca, verify-full
  QString sslRootCert;  // the certificates verify-ca and verify-full trust; empty: ~/.postgresql/root.crt
  int connectTimeout = 0;  // seconds; 0: the engine's default

  struct Parsed;
  // Throws ServerError (BadServerAddress) for a URI it cannot read; the
  // error quotes the URI without its password.
  static Parsed parse(const QString& uri);

  // The URI to store: every field that is set, never a password.
  QString toText() const;
  // The server as messages name it: host (or socket folder) and port.
  QString serverName() const;
  bool usesSocketFolder() const { return host.startsWith(u'/'); }

  bool operator==(const ServerAddress&) const = default;
};

struct ServerAddress::Parsed {
  ServerAddress address;
  QString password;  // given in the URI; to be used once, never stored
  bool hasPassword = false;
};

}  // namespace qy
