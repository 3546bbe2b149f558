// Who is at the other end of a local socket, as the kernel tells it: the
// program's local conversations (the open command, the card editor) talk
// only to programs of the same user.
#pragma once

#include <QtGlobal>

namespace qy {

// Whether the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor);

}  // namespace qy
