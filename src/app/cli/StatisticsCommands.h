// quillory-cli tally and stats: the tally graph's rows and bands and the
// statistics report's figures and histogram of one field, as text or drawn.
#pragma once

#include <QStringList>

namespace qy::cli {

// tally DOC.qyp FIELD [--sheet NAME] [-o OUT.png|OUT.svg]
int tallyCommand(const QStringList& args);
// stats DOC.qyp FIELD [--sheet NAME] [-o OUT.png|OUT.svg]
int statsCommand(const QStringList& args);

}  // namespace qy::cli
