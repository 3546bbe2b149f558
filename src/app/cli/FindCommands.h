// quillory-cli find, query and replace: the search and the replace-all of
// the document window over every record of a document's main table, and
// the records of a query sheet.
#pragma once

#include <QStringList>

namespace qy::cli {

// find DOC.qyp TEXT [--field F]... [--mode 0|1] [--whole]
int findCommand(const QStringList& args);
// query DOC.qyp NAME [--field F]...: the records of a query sheet
int queryCommand(const QStringList& args);
// replace DOC.qyp FIND REPLACEMENT [--field F]... [--mode 0|1] [--whole]
int replaceCommand(const QStringList& args);

}  // namespace qy::cli
