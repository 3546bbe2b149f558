// Whole files to and from byte arrays, for pictures and other files kept
// inside a document (card pictures, wallpaper, templates).
#pragma once

#include "model/Value.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace qy {

// How a failure is reported: message 54 with the error's description
// followed by its number (the windows pass ShowMessage).
using MessageReporter = std::function<int(int number, const Value& argument)>;

// Writes the bytes as the whole file (replacing what it held). False after
// reporting the error.
bool BytesToFile(const QString& path, const QByteArray& bytes, const MessageReporter& report);

// The whole file, or nothing after reporting the error: only a regular file
// is read (a FIFO or a device gives the access error, 75), and only up to
// kMaxWholeFileBytes (beyond it the error is out of memory, 7).
inline constexpr qint64 kMaxWholeFileBytes = qint64(1) << 30;
std::optional<QByteArray> BytesFromFile(const QString& path, const MessageReporter& report);

}  // namespace qy
