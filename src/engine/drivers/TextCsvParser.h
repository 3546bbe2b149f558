// Records of a delimited text file, streamed: quoted cells may hold the
// separator, doubled quotes and line breaks (CR LF, LF or a lone CR, all
// kept as CR LF); records end at any of those line breaks. The parser is
// lenient the way spreadsheet programs are: a quote inside an unquoted cell
// is text, text after a closing quote is added to the cell, and a quote left
// open at the end of the file closes there. Blank lines are skipped.
#pragma once

#include "engine/drivers/TextDecoding.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace qy {

struct CsvCell {
  QStringView text;
  bool quoted = false;
  // Quoted although nothing in it needed quotes: the file's writer chose to
  // mark it as text.
  bool quotedByChoice = false;
};

class CsvParser {
 public:
  CsvParser(TextFileDecoder& source, QChar separator) : m_source(source), m_separator(separator) {}

  // The next record; its cells stay valid until the next call. False at the
  // end of the file. Throws EngineError 3274 for a record too long to be
  // anything but a damaged file.
  bool next(std::vector<CsvCell>& cells);
  void rewind();
  void setSeparator(QChar separator) { m_separator = separator; }

 private:
  enum class Step { Record, NeedMore, End };
  Step parseRecord(std::vector<CsvCell>& cells);
  bool refill();

  TextFileDecoder& m_source;
  QChar m_separator;
  QString m_buf;
  qsizetype m_pos = 0;
  bool m_eof = false;
  std::vector<QString> m_unescaped;  // cells that differ from their source text
};

// The separator of a file: tab for ".tab" and ".tsv"; otherwise the first
// of comma, tab and semicolon found in the first line outside quotes
// (comma when none is).
QChar guessSeparator(QStringView firstLines, const QString& extension);

}  // namespace qy
