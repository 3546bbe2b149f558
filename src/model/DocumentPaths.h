// Where a document's files are: the database that belongs to a layout file;
// how paths compare.
#pragma once

#include <QString>
#include <QStringList>

namespace qy {

// The database of a layout file, tried in order: the layout file's name with
// the extension "sqlite"; the layout file's folder with the file name of the
// recorded database path; the recorded path itself. (A layout file moved
// together with its database to another folder still finds it.)
QStringList companionDatabaseCandidates(const QString& layoutPath, const QString& recordedDatabase);
// The first candidate that exists, or an empty text.
QString findCompanionDatabase(const QString& layoutPath, const QString& recordedDatabase);

// Paths compare as the file system does: exactly on Linux, without regard to
// case on Windows.
Qt::CaseSensitivity filePathCase();

// Whether a document's source names a table on a database server (a
// postgresql:// URI) rather than a file.
bool isServerSource(const QString& source);

}  // namespace qy
