// The Access driver reads databases through a helper program (see
// AccessHelperProtocol.h); this is how tests put another in its place.
#pragma once

#include <QString>

namespace qy {

// Start `program` instead of quillory-mdb beside the running program, and
// give up on it after `quietMs` without output. An empty program and 0 bring
// back the defaults.
void setAccessHelperForTests(const QString& program, int quietMs);

}  // namespace qy
