// Pieces the Word table readers share inside the engine.
#pragma once

#include "engine/drivers/WordTable.h"
#include "model/FieldTypes.h"

namespace qy {

// Limits that keep a damaged or hostile document from taking the machine.
// Cells beyond the fields a table can have are left out; a table of more
// rows, cells (counted as the rows are padded to the widest) or text than
// these is refused as damaged.
inline constexpr int kWordMaxColumns = kMaxFields;
inline constexpr int kWordMaxRows = 1000000;
inline constexpr qint64 kWordMaxCells = qint64(1) << 22;
inline constexpr qint64 kWordMaxTextChars = qint64(1) << 26;

// Appends a row to the table being read, holding it to the limits above
// (`table.columns` is the widest row so far until finishWordTable()).
void addWordTableRow(WordTable& table, QStringList row, const QString& source);

// Throws 3274 for the document `source` (its file name in the message).
[[noreturn]] void damagedWordDocument(const QString& source, const QString& reason);

// Reads the first table of the WordprocessingML package at `packagePath`;
// `shownPath` is the file the user chose, for error descriptions.
std::optional<WordTable> readDocxPackage(const QString& packagePath, const QString& shownPath);

}  // namespace qy
