// quillory-cli import and export: documents made from foreign files and the
// main table written to them, the way the program does it.
#pragma once

#include <QStringList>

namespace qy::cli {

// import SOURCE [--table NAME] OUT.qyp
int importCommand(const QStringList& args);
// export DOC.qyp OUT.(csv|html|dbf|xlsx)
int exportCommand(const QStringList& args);

}  // namespace qy::cli
