// Logging in to the server a document's table lives on.
//
// The password is never stored with the document. It comes, in this order,
// from what the user typed earlier in this session for the same server and
// user, from ~/.pgpass (libpq reads it), or from the person at the keyboard,
// asked through `PasswordPrompt` (a dialog in the program, the terminal in
// the command-line tool). A password the server refuses is forgotten and
// asked for again; one it accepts is kept in memory for the session only, so
// opening a second document or reconnecting after the server was restarted
// does not ask again.
#pragma once

#include "engine/server/ServerAddress.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qy {

class ServerConnection;

// Asks for the password of `address`'s user; `refused` says the last one
// given was refused. Nothing: the user cancelled.
using PasswordPrompt = std::function<std::optional<QString>(const ServerAddress& address, bool refused)>;

// Connects to `address`. `given` is a password handed over once (one written
// in a URI on the command line); it is tried first and, when accepted, kept
// for the session like a typed one. Returns nothing when the user cancelled
// the prompt; throws ServerError for every other failure (the server cannot
// be reached, the database is missing, ...).
std::unique_ptr<ServerConnection> connectToServer(const ServerAddress& address, const PasswordPrompt& prompt,
                                                  const QString& given = QString());

// The password kept for the session for `address`'s server and user, if
// one was typed or handed over (none when ~/.pgpass gave it): the record
// sets' own connections log in with it.
QString sessionServerPassword(const ServerAddress& address);

// Forgets every password kept for the session (tests; signing out).
void forgetServerPasswords();

}  // namespace qy
