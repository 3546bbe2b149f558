// quillory-cli template: template files (".qyt") made from documents, and
// their chunks listed.
#pragma once

#include <QStringList>

namespace qy::cli {

// template make OUT.qyt --chunk DOC.qyp NAME CATEGORY DESCRIPTION CONTENT [AUTHOR] [--chunk ...]
int templateMakeCommand(const QStringList& args);
// template list FILE.qyt
int templateListCommand(const QStringList& args);

}  // namespace qy::cli
