// quillory-cli import, export and sort: documents made from foreign files,
// the main table written to them, and the table sheet's sort, the way the
// program does it.
#pragma once

#include <QStringList>

namespace qy::cli {

// import SOURCE [--table NAME] OUT.qyp
int importCommand(const QStringList& args);
// export DOC.qyp OUT.(csv|html|dbf|xlsx)
int exportCommand(const QStringList& args);
// sort DOC.qyp FIELD [--desc]
int sortCommand(const QStringList& args);

}  // namespace qy::cli
