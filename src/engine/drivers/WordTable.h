// Reading the first table of a word-processor document (.docx, .rtf, and .doc
// through LibreOffice), as the rows of cell texts a Word table import stores.
//
// Cell texts follow one rule whatever the format: the cell's paragraphs are
// joined by CR LF, a manual line break (and any lone CR or LF) becomes CR LF,
// and blanks (ASCII and ideographic spaces) are trimmed at both ends. A table
// nested inside a cell adds its cells' paragraphs, in row order, as further
// paragraphs of the enclosing cell.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qy {

struct WordTable {
  int columns = 0;
  std::vector<QStringList> rows;  // row-major cell texts, each row padded to `columns`
  qint64 textChars = 0;           // of every cell, while the table is read
};

struct WordReadOptions {
  // The LibreOffice program that converts .doc files: a name looked up on
  // PATH, or a path.
  QString sofficeProgram = QStringLiteral("soffice");
  // How long a conversion may take before it is abandoned.
  int conversionTimeoutMs = 120000;
};

// The first table of a .docx, .rtf or .doc document; std::nullopt when the
// document has no table. The content decides how the file is read (a .doc
// that is really RTF reads as RTF). Throws EngineError: 3024 when the file
// is missing, 3051 when it cannot be opened or is no regular file, 3274 when
// it is damaged, too large (WordTableParts.h) or not a Word document, 3170
// when a .doc needs LibreOffice and it is not installed.
std::optional<WordTable> readFirstWordTable(const QString& path, const WordReadOptions& options = {});

// The readers of the formats themselves, on bytes in memory.
// `documentXml` is the main part of a WordprocessingML package
// (word/document.xml); `source` names the file in error descriptions.
std::optional<WordTable> parseWordprocessingXml(QByteArrayView documentXml, const QString& source = {});
std::optional<WordTable> parseRtfTable(QByteArrayView rtf, const QString& source = {});

// A cell's collected text in its final form (line breaks as CR LF, blanks
// trimmed at both ends).
QString normalizeWordCellText(const QString& text);

// Pads every row to the widest one and sets `columns`.
void finishWordTable(WordTable& table);

}  // namespace qy
