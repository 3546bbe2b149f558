// quillory-cli album add: the album assistant's pass that adds the files of
// a folder to a document, one record a new file, without a display.
#pragma once

#include <QStringList>

namespace qy::cli {

// album add DOC.qyp FOLDER [--pattern P] [--field NAME]
int albumCommand(const QStringList& args);

}  // namespace qy::cli
