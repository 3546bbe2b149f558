// quillory-cli album add: the album assistant's pass that adds the files of
// a folder to a document, one record a new file, without a display; album
// field: an album field made alone.
#pragma once

#include <QStringList>

namespace qy::cli {

// album add DOC.qyp FOLDER [--pattern P] [--field NAME]
// album field DOC.qyp NAME [--after FIELD]
int albumCommand(const QStringList& args);

}  // namespace qy::cli
