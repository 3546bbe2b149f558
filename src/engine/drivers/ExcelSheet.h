// Sheets of cells read as tables: the part the spreadsheet drivers (Excel,
// Lotus 1-2-3) share. A sheet source hands out rows of cells; the table
// reader takes the names from the first row (HDR=Yes), infers each column's
// Jet type from all its cells in a first pass, and converts the cells of
// every row in a second pass.
#pragma once

#include "engine/drivers/Driver.h"

#include <QString>
#include <QTemporaryFile>

#include <memory>
#include <vector>

namespace qy {

struct SheetCell {
  enum Kind { Empty, Number, Text, DateTime, Boolean };
  Kind kind = Empty;
  double number = 0;  // Number, Boolean (0/1) and DateTime (a Jet date serial)
  QString text;       // Text

  static SheetCell ofNumber(double d) { return {Number, d, {}}; }
  static SheetCell ofText(QString t) { return {Text, 0, std::move(t)}; }
  static SheetCell ofDate(double serial) { return {DateTime, serial, {}}; }
  static SheetCell ofBoolean(bool b) { return {Boolean, b ? 1.0 : 0.0, {}}; }
};

// A sheet's rows, handed out in order. Sources that can read any row on
// demand derive from IndexedSheetSource; the others read their file from
// the start again on rewind().
class SheetSource {
 public:
  virtual ~SheetSource() = default;
  // Back to before the first row.
  virtual void rewind() = 0;
  // The next row that may hold a cell: its number (from 0, increasing from
  // call to call; rows without cells may be left out) and its cells, from
  // column 0 (shorter than the widest row is fine). False after the last.
  virtual bool nextRow(int& row, std::vector<SheetCell>& cells) = 0;
};

class IndexedSheetSource : public SheetSource {
 public:
  // Rows are numbered from 0; rowCount() is one past the last row that may
  // hold a cell.
  virtual int rowCount() const = 0;
  virtual void readRow(int row, std::vector<SheetCell>& cells) = 0;

  void rewind() override { m_next = 0; }
  bool nextRow(int& row, std::vector<SheetCell>& cells) override {
    if (m_next >= rowCount()) return false;
    row = m_next++;
    readRow(row, cells);
    return true;
  }

 private:
  int m_next = 0;
};

// A source whose first full pass is kept in a compact temporary file, so
// that the second pass replays it instead of reading the sheet again. For
// sources that are dear to read twice (a compressed sheet of XML).
class SpoolingSheetSource : public SheetSource {
 public:
  explicit SpoolingSheetSource(std::unique_ptr<SheetSource> inner);
  ~SpoolingSheetSource() override;
  void rewind() override;
  bool nextRow(int& row, std::vector<SheetCell>& cells) override;

 private:
  void flushOut();
  bool fillIn(qsizetype need);

  std::unique_ptr<SheetSource> m_inner;
  std::unique_ptr<QTemporaryFile> m_spool;
  QByteArray m_out;     // rows waiting to be written
  QByteArray m_in;      // rows read back, from m_inAt on
  qsizetype m_inAt = 0;
  enum class Mode { Recording, Replaying, Direct } m_mode = Mode::Recording;
  bool m_recordedAll = false;
  bool m_started = false;
};

// The Jet type (and size) for a column holding these kinds of cells; the
// statistics are gathered cell by cell.
class ColumnTypeGuess {
 public:
  void add(const SheetCell& cell);
  // A column with no cells at all is text of 255 bytes.
  ForeignColumn column(const QString& name) const;

 private:
  int m_numbers = 0, m_integral = 0, m_dates = 0, m_booleans = 0, m_texts = 0;
  qsizetype m_longestText = 0;  // CP932 bytes of every cell as text
};

// The text a cell shows when its column is text.
QString sheetCellText(const SheetCell& cell);
// The CP932 bytes of sheetCellText(cell), mostly without making the text.
qsizetype sheetCellTextLength(const SheetCell& cell);
// A cell as a value of the column's type (Null when empty).
Value sheetCellValue(const SheetCell& cell, const ForeignColumn& column);

// Column names from a header row: blanks trimmed, empty → F1, F2, ...,
// characters Jet does not allow in names replaced, duplicates (without
// regard to case) made unique with a number.
std::vector<QString> sheetColumnNames(const std::vector<SheetCell>& header, int columnCount);

// The table reader over a source. The source is read twice (types, then
// rows) and nothing of it is kept between the two; rows after the last row
// with a cell are not returned. With `early` (for Driver::openTableToImport)
// the types are guessed from the first rows and the rest is read once,
// unless the end settles other columns (ForeignTableReader::settledColumns).
std::unique_ptr<ForeignTableReader> makeSheetTableReader(std::unique_ptr<SheetSource> source, bool header,
                                                         bool early = false);

// The errors every file driver raises: 3274 when the file is not in the
// expected format (the reason in Japanese), 3011 when the table is not in it
// (3024 and 3051 for a file that is not there or no regular file:
// requireForeignFile in Driver.h).
[[noreturn]] void throwBadFormat(const QString& path, const QString& reason);
[[noreturn]] void throwNoTable(const QString& table);

// Whether an Excel number format (a built-in one by its id, any other by
// its code) shows a date or time.
bool isDateNumberFormat(int id, const QString& code);

// A name Excel takes for a sheet: at most 31 characters, never empty, and
// none of the characters []:*?/\ (each becomes "_").
QString excelSheetName(QString name);

// Excel and Lotus serial day numbers (1900 system, with its 29 February
// 1900) as Jet date serials.
double spreadsheetSerialToJet(double serial, bool system1904);

}  // namespace qy
