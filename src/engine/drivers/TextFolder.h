// Files of a folder reached as tables (the Text and dBASE drivers): the
// folder from the connect string's DATABASE, and a table name matched to a
// file there, exactly or else without regard to case.
#pragma once

#include "engine/drivers/Driver.h"

#include <QDir>
#include <QString>

namespace qy {

// The folder; throws EngineError 3044 when it is not there.
QDir tableFolder(const ConnectString& c);

// The path of the file named `fileName` in the folder; empty when there is
// none.
QString findTableFile(const QDir& folder, const QString& fileName);

// Formatting shared by the writers of text formats: the value as the
// readers read it back (dates "yyyy/MM/dd", "yyyy/MM/dd HH:mm:ss" or
// "HH:mm:ss", yes/no "True"/"False", numbers with a decimal point and no
// grouping). Null and long binary give an empty text.
QString valueAsExportText(const Value& v);

}  // namespace qy
