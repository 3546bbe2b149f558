// Shift-JIS (code page 932, with the NEC and IBM extensions) at the edges of
// the program that demand it: layout and card-design files, the private
// clipboard block, foreign files, and the byte sizes of text fields.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace qy {

// The bytes of text in code page 932, or nothing when some character has no
// exact code there (no best-fit substitution: what is encoded decodes back to
// the same text).
std::optional<QByteArray> encodeShiftJis(QStringView text);

// Code page 932 with '?' for characters it cannot hold.
QByteArray encodeShiftJisLossy(QStringView text);

// Decodes code page 932 bytes; invalid sequences become U+FFFD.
QString decodeShiftJis(QByteArrayView bytes);

// Decodes bytes in any code page ICU knows by the name given ("ibm-850");
// undecodable bytes become U+FFFD, and an unknown code page reads as Latin-1.
QString decodeCodePage(QByteArrayView bytes, const char* icuName);

// The number of bytes the text takes in code page 932 (characters it cannot
// hold count as one byte, as their '?' does).
qsizetype shiftJisLength(QStringView text);
// At least shiftJisLength(text) (the same for all but texts of characters
// CP932 maps in pairs), counted character by character from a table: far
// cheaper, for telling whether a text can be longer than another at all.
qsizetype shiftJisLengthAtMost(QStringView text);

}  // namespace qy
