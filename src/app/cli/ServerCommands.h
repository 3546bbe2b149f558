// quillory-cli publish, and the connection that publish and import make to a
// PostgreSQL server.
#pragma once

#include "engine/server/ServerAddress.h"

#include <QStringList>

#include <memory>

namespace qy {
class ServerConnection;
}

namespace qy::cli {

// Whether a command-line argument is a server's URI rather than a file.
bool isServerUri(const QString& argument);

// A connection to the server of a parsed URI (document/ServerLogin.h). The
// password: the URI's, used for this connection alone; else what libpq finds
// in ~/.pgpass; else, when standard input is a terminal, asked for there
// once, without echo; else the refused password's error. Throws ServerError.
std::unique_ptr<ServerConnection> connectForCommandLine(const ServerAddress::Parsed& parsed);

// publish DOC.qyp postgresql://user@host:port/db?table=T [-o OUT.qyp]
int publishCommand(const QStringList& args);

}  // namespace qy::cli
