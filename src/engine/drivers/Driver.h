// Drivers: the foreign formats the engine reads and writes through connect
// strings inside Jet SQL, such as
//   SELECT * INTO [Main] FROM [Text;HDR=Yes;DATABASE=/home/a/;].[list#csv]
//   SELECT * INTO [HTML Export;HDR=Yes;DATABASE=/home/a/;].[list] FROM [Main]
// A driver lists the tables of a source with their columns (Jet types and
// sizes) and streams their rows; a driver that writes creates a table and
// takes rows one at a time. Nothing here holds a whole source in memory.
//
// Failures are EngineErrors: 3024 the file is not there, 3044 the folder is
// not there, 3011 no such table, 3274 the file is not in the format its
// connect string says (damaged, truncated or another kind of file), 3170 no
// driver for the connect string, 3051 the file cannot be written.
#pragma once

#include "model/Value.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace qy {

struct ConnectString {
  QString kind;      // the part before the first ";": "Text", "dBASE 5.0", "Excel 5.0", "HTML Import", ...
  QString database;  // DATABASE=: a file, or a folder with a trailing separator
  bool header = true;  // HDR=Yes: the first row names the columns
  QMap<QString, QString> options;  // every key=value, keys in upper case

  // "Text;HDR=Yes;DATABASE=/d/;" (blanks around parts and keys in any case).
  static ConnectString parse(const QString& text);
  // The kind compared without regard to case.
  bool is(const char* kindName) const { return kind.compare(QLatin1String(kindName), Qt::CaseInsensitive) == 0; }
};

struct ForeignColumn {
  QString name;
  int type = 10;  // engine field type
  int size = 255;
  bool operator==(const ForeignColumn&) const = default;
};

class ForeignTableReader {
 public:
  virtual ~ForeignTableReader() = default;
  virtual const std::vector<ForeignColumn>& columns() const = 0;
  // The next row, one value per column already of the column's type (Null
  // for an empty cell); false after the last row.
  virtual bool next(std::vector<Value>& row) = 0;

  // Readers from Driver::openTableToImport() may settle their columns from
  // the first rows only, so that rows flow before the whole source has been
  // read. Once next() has returned false, this gives the columns that every
  // row settles when they differ from columns(), and nothing when those were
  // right (always nothing for other readers).
  virtual std::optional<std::vector<ForeignColumn>> settledColumns() const { return std::nullopt; }
  // Whether the sizes of text columns were measured from the cells (a
  // spreadsheet, a CSV file) rather than declared by the source.
  virtual bool textSizesMeasured() const { return false; }
  // The size a table made from such a reader gives a measured text column:
  // room for ten more bytes, so that a value a little longer than those it
  // came with can be typed after an import (255 at most).
  static int roomyTextSize(int measured) { return measured > 245 ? 255 : measured + 10; }
  // After settledColumns() gave columns: reads again from the first row,
  // columns() now being the settled ones.
  virtual void restart();
};

class ForeignTableWriter {
 public:
  virtual ~ForeignTableWriter() = default;
  virtual void writeRow(const std::vector<Value>& row) = 0;
  // Completes the file. A writer destroyed without finish() leaves no file.
  virtual void finish() = 0;
};

class Driver {
 public:
  virtual ~Driver() = default;
  virtual QStringList tableNames(const ConnectString& c) const = 0;
  virtual std::unique_ptr<ForeignTableReader> openTable(const ConnectString& c, const QString& table) const = 0;
  // The same for a caller that reads every row once and can take columns
  // settled late (see ForeignTableReader::settledColumns): readers that would
  // otherwise read the whole source before the first row (to settle the
  // column types) hand out rows at once. By default openTable().
  virtual std::unique_ptr<ForeignTableReader> openTableToImport(const ConnectString& c, const QString& table) const {
    return openTable(c, table);
  }
  virtual bool canWrite() const { return false; }
  // Throws 3051 unless the driver writes.
  virtual std::unique_ptr<ForeignTableWriter> createTable(const ConnectString& c, const QString& table,
                                                          const std::vector<ForeignColumn>& columns) const;
};

// A source file is read only when it is a regular file (model/RegularFile.h):
// 3024 when it is not there or is a folder, 3051 when it is a FIFO, a device
// or a socket, or cannot be opened. requireForeignFile() looks at the path;
// openForeignFile() opens it into `file` as well, without leaving a moment
// for another kind of file to take its place.
void requireForeignFile(const QString& path);
void openForeignFile(const QString& path, QFile& file);

// The driver for the connect string's kind; throws EngineError 3170 when
// there is none.
const Driver& driverFor(const ConnectString& c);

// The drivers, one factory each (in the file of each driver).
std::unique_ptr<Driver> makeTextDriver();
std::unique_ptr<Driver> makeHtmlDriver();
std::unique_ptr<Driver> makeDbaseDriver();
std::unique_ptr<Driver> makeExcelDriver();
std::unique_ptr<Driver> makeLotusDriver();
std::unique_ptr<Driver> makeParadoxDriver();
std::unique_ptr<Driver> makeAccessDriver();

}  // namespace qy
