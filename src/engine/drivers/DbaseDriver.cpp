// The dBASE driver: the .dbf files of a folder, one table each, named by the
// file name ("people.dbf"; "people" finds it too). Tables are read by our
// own reader (DbaseHeader.h tells the header layouts of dBASE II, III to V,
// 7 and FoxPro it knows), memos from the .dbt/.fpt beside them, deleted
// records left out.
//
// Code page: from a .cpg file beside the table, dBASE 7's language driver
// name ("DB866RU0", "DBWINUS0") or the language driver byte of the header;
// when the table names none (0) or one we do not know, a text that is valid
// UTF-8 is read as UTF-8 and any other as code page 932.
//
// Types: C text of the field's width (memo beyond 255 bytes, as Clipper's
// and FoxPro's wide character fields are; for single-byte code pages the
// width is measured again in code page 932 bytes), N and F long when
// without decimals and narrower than 10, else double, L yes/no, D date, M
// memo, I long, Y currency, T (FoxPro date and time) date, B double in
// FoxPro tables and long binary in dBASE ones, G and P long binary; dBASE
// 7's I and + (autoincrement) long, O double and @ (timestamp) date; Visual
// FoxPro's V (varchar) text, Q (varbinary) and W (blob) long binary.
// FoxPro's hidden null flags field is left out; the fields it marks Null
// read as Null, and the varchars and varbinaries it marks short hold the
// bytes their last byte counts (a varchar keeps the blanks it ends with). A
// header whose record length is shorter than its fields take is read at the
// fields' length when the file holds exactly that many records of it; other
// headers that disagree with their fields or their file give 3274.
//
// Export writes a dBASE III table marked code page 932 (language driver
// 0x13): field names cut to 10 bytes on character boundaries and made
// unique; text as C of the field size (at most 254), cut on character
// boundaries; memo as M in a dBASE III .dbt; yes/no L; byte, integer and
// long N 3, 6 and 11 wide; currency N 20.4; single and double N 20.6 (or the
// shortest exponent form when that fixed form would lose the value); date D
// (the time of day is not kept). Long binary columns are left out. Files are
// written under temporary names and renamed by finish().
#include "engine/EngineErrors.h"
#include "engine/drivers/DbaseReader.h"
#include "engine/drivers/DbaseWriter.h"
#include "engine/drivers/Driver.h"
#include "engine/drivers/TextFolder.h"

#include <QFileInfo>

namespace qy {
namespace {

QString dbfFileName(const QString& table) {
  QString name = table;
  if (!name.contains(QLatin1Char('.'))) name.replace(QLatin1Char('#'), QLatin1Char('.'));
  if (QFileInfo(name).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) != 0) name += QStringLiteral(".dbf");
  return name;
}

class DbaseDriver final : public Driver {
 public:
  QStringList tableNames(const ConnectString& c) const override {
    QStringList out;
    for (const QString& f : tableFolder(c).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
      if (QFileInfo(f).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0) out << f;
    return out;
  }

  std::unique_ptr<ForeignTableReader> openTable(const ConnectString& c, const QString& table) const override {
    const QString path = findTableFile(tableFolder(c), dbfFileName(table));
    if (path.isEmpty())
      throw engineError(Err::TableFileNotFound, table);
    return openDbaseTable(path);
  }

  bool canWrite() const override { return true; }

  std::unique_ptr<ForeignTableWriter> createTable(const ConnectString& c, const QString& table,
                                                  const std::vector<ForeignColumn>& columns) const override {
    const QString fileName = dbfFileName(table);
    if (fileName.contains(QLatin1Char('/')) || fileName.startsWith(QLatin1Char('.')))
      throw engineError(Err::NotWritableFileName, table);
    const QString path = tableFolder(c).filePath(fileName);
    if (QFileInfo::exists(path)) throw engineError(Err::TableExists, table);
    return createDbaseTable(path, columns);
  }
};

}  // namespace

std::unique_ptr<Driver> makeDbaseDriver() { return std::make_unique<DbaseDriver>(); }

}  // namespace qy
