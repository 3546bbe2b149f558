// RecordText: records on the clipboard as text, the way spreadsheets and
// other card programs exchange them. One line per record, ended by CR LF;
// every value in double quotes with inner double quotes doubled, values
// separated by TAB. Null and binary values are two double quotes.
//
// The reader takes lines separated by CR LF (a bare LF too, as text from
// programs of this platform ends its lines) and values separated by TAB; a
// value that begins with a double quote runs to its closing quote, may hold
// TAB and line breaks, and has doubled quotes reduced to one. A line ending
// at the very end of the text adds no record.
#pragma once

#include "model/Value.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qy {

// One record's line, CR LF included.
QString recordTextLine(const std::vector<Value>& values);

// The records of a text, each with at most `columns` values (extra values
// are dropped); a record may have fewer.
std::vector<QStringList> parseRecordText(const QString& text, int columns);

}  // namespace qy
