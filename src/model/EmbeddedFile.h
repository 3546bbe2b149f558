// Objects in fields: a file kept whole in a long binary field, behind a
// small header that names it, so that the card can show it and the desktop
// can open it with the file's own application.
//
//   "QYEF"  magic
//   u8      format version (1)
//   u16     length of the name in bytes (little-endian)
//   bytes   the file's name (UTF-8, no folder)
//   bytes   the file's contents, to the end of the value
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qy {

struct EmbeddedFile {
  QString name;
  QByteArray contents;
};

QByteArray makeEmbeddedFile(const EmbeddedFile& file);
// Nothing when the bytes hold no embedded file.
std::optional<EmbeddedFile> readEmbeddedFile(const QByteArray& bytes);
// Whether readEmbeddedFile would find one, without copying anything.
bool holdsEmbeddedFile(const QByteArray& bytes);

// A name that came with a file (from a dialog, the clipboard, a record
// another program wrote) as it may be stored and written: its last part
// after any "/" or "\\", without control characters, at most 120
// characters, never empty, "." or "..".
QString safeEmbeddedName(const QString& name);

}  // namespace qy
