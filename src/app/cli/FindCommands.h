// quillory-cli find and replace: the search and the replace-all of the
// document window, over every record of a document's main table.
#pragma once

#include <QStringList>

namespace qy::cli {

// find DOC.qyp TEXT [--field F]... [--mode 0|1] [--whole]
int findCommand(const QStringList& args);
// replace DOC.qyp FIND REPLACEMENT [--field F]... [--mode 0|1] [--whole]
int replaceCommand(const QStringList& args);

}  // namespace qy::cli
