// Excel workbooks: each sheet is a table. The kind of file is told by its
// first bytes, not its extension: an OLE2 compound file is a BIFF workbook
// (.xls), and so is a file that starts with the BOF record of Excel 2.x to
// 4.0 (a worksheet of one sheet, named after the file); a zip archive is
// Office Open XML (.xlsx). Writing always makes an .xlsx.
#include "engine/drivers/Driver.h"
#include "engine/drivers/ExcelSheet.h"
#include "engine/drivers/ExcelXls.h"
#include "engine/drivers/ExcelXlsx.h"

#include "engine/EngineErrors.h"
#include "model/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <cmath>

namespace qy {

namespace {

enum class WorkbookKind { Xls, Xlsx };

WorkbookKind workbookKind(const QString& path) {
  requireForeignFile(path);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throwBadFormat(path, QStringLiteral("ファイルを読めません"));
  const QByteArray head = f.read(8);
  if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) return WorkbookKind::Xls;
  if (head.startsWith("PK\x03\x04")) return WorkbookKind::Xlsx;
  // A bare BOF record of BIFF2, 3 or 4: a worksheet of Excel 2.x to 4.0.
  if (head.size() >= 2 && head[0] == '\x09' && (head[1] == '\x00' || head[1] == '\x02' || head[1] == '\x04'))
    return WorkbookKind::Xls;
  throwBadFormat(path, QStringLiteral("Excel ブックではありません"));
}

// "Sheet1$" and "'Sheet 1$'" name the sheet "Sheet1" / "Sheet 1".
QString sheetNameOf(QString table) {
  if (table.size() >= 2 && table.startsWith(QLatin1Char('\'')) && table.endsWith(QLatin1Char('\'')))
    table = table.mid(1, table.size() - 2);
  if (table.endsWith(QLatin1Char('$'))) table.chop(1);
  return table;
}

int findSheet(const QStringList& names, const QString& table) {
  const QString wanted = sheetNameOf(table);
  for (qsizetype i = 0; i < names.size(); ++i)
    if (names[i].compare(wanted, Qt::CaseInsensitive) == 0) return int(i);
  throwNoTable(table);
}

// ---- writing .xlsx

class XlsxWriter : public ForeignTableWriter {
 public:
  XlsxWriter(const QString& path, const QString& sheet, const std::vector<ForeignColumn>& columns)
      : m_path(path), m_temp(path + QStringLiteral(".qytmp")), m_columns(columns) {
    QFile::remove(m_temp);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray tmpdir = QFile::encodeName(privateFolder());
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    m_book = workbook_new_opt(QFile::encodeName(m_temp).constData(), &options);
    if (!m_book) cannotWrite();
    m_sheet = workbook_add_worksheet(m_book, excelSheetName(sheet).toUtf8().constData());
    if (!m_sheet) cannotWrite();
    m_dateFormat = workbook_add_format(m_book);
    format_set_num_format(m_dateFormat, "yyyy/mm/dd");
    m_dateTimeFormat = workbook_add_format(m_book);
    format_set_num_format(m_dateTimeFormat, "yyyy/mm/dd hh:mm:ss");
    m_currencyFormat = workbook_add_format(m_book);
    format_set_num_format(m_currencyFormat, "#,##0.00##");
    for (size_t c = 0; c < columns.size(); ++c)
      check(worksheet_write_string(m_sheet, 0, lxw_col_t(c), columns[c].name.toUtf8().constData(), nullptr));
  }
  ~XlsxWriter() override {
    if (m_book) {
      workbook_close(m_book);
      QFile::remove(m_temp);
    }
  }

  void writeRow(const std::vector<Value>& row) override {
    if (m_row >= LXW_ROW_MAX) throw engineError(Err::SheetRowLimit);
    for (size_t c = 0; c < row.size() && c < m_columns.size(); ++c) writeCell(lxw_col_t(c), row[c], m_columns[c].type);
    ++m_row;
  }

  void finish() override {
    lxw_workbook* book = m_book;
    m_book = nullptr;
    if (workbook_close(book) != LXW_NO_ERROR) {
      QFile::remove(m_temp);
      cannotWrite();
    }
    QFile::remove(m_path);
    if (!QFile::rename(m_temp, m_path)) {
      QFile::remove(m_temp);
      cannotWrite();
    }
  }

 private:
  [[noreturn]] void cannotWrite() const {
    throw engineError(Err::CannotWriteFile, m_path);
  }
  void check(lxw_error e) const {
    if (e != LXW_NO_ERROR && e != LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) cannotWrite();
  }

  void writeCell(lxw_col_t col, const Value& v, int type) {
    if (v.isNull() || v.isEmpty()) return;
    switch (type) {
      case 1: check(worksheet_write_boolean(m_sheet, m_row, col, v.toBool() ? 1 : 0, nullptr)); return;
      case 2:
      case 3:
      case 4:
      case 6:
      case 7: check(worksheet_write_number(m_sheet, m_row, col, v.toDouble(), nullptr)); return;
      case 5: check(worksheet_write_number(m_sheet, m_row, col, v.toDouble(), m_currencyFormat)); return;
      case 8: {
        const double serial = v.type() == VarType::Date ? v.asDate().serial : v.toDouble();
        // Excel counts days from 1900 and has no dates before it.
        if (serial >= 61) {
          const bool whole = serial == std::floor(serial);
          check(worksheet_write_number(m_sheet, m_row, col, serial, whole ? m_dateFormat : m_dateTimeFormat));
        } else {
          check(worksheet_write_string(m_sheet, m_row, col, v.toText().toUtf8().constData(), nullptr));
        }
        return;
      }
      case 11: return;  // pictures and other binary data have no cell form
      default: break;
    }
    // Excel keeps at most 32767 characters in a cell.
    check(worksheet_write_string(m_sheet, m_row, col, v.toText().left(32767).toUtf8().constData(), nullptr));
  }

  QString m_path, m_temp;
  std::vector<ForeignColumn> m_columns;
  lxw_workbook* m_book = nullptr;
  lxw_worksheet* m_sheet = nullptr;
  lxw_format* m_dateFormat = nullptr;
  lxw_format* m_dateTimeFormat = nullptr;
  lxw_format* m_currencyFormat = nullptr;
  lxw_row_t m_row = 1;
};

class ExcelDriver : public Driver {
 public:
  QStringList tableNames(const ConnectString& c) const override {
    QStringList names;
    if (workbookKind(c.database) == WorkbookKind::Xls) {
      const XlsWorkbook book(c.database, false);
      for (const XlsSheetInfo& s : book.sheets()) names << s.name;
      return names;
    }
    const XlsxWorkbook book(c.database);
    for (const XlsxSheetInfo& s : book.sheets()) names << s.name;
    return names;
  }

  std::unique_ptr<ForeignTableReader> openTable(const ConnectString& c, const QString& table) const override {
    return open(c, table, false);
  }
  std::unique_ptr<ForeignTableReader> openTableToImport(const ConnectString& c, const QString& table) const override {
    return open(c, table, true);
  }

  bool canWrite() const override { return true; }

  std::unique_ptr<ForeignTableWriter> createTable(const ConnectString& c, const QString& table,
                                                  const std::vector<ForeignColumn>& columns) const override {
    const QFileInfo target(c.database);
    if (c.database.isEmpty() || target.isDir() || !target.absoluteDir().exists())
      throw engineError(Err::CannotWriteFile, c.database);
    return std::make_unique<XlsxWriter>(c.database, sheetNameOf(table), columns);
  }

 private:
  // `early`: for an import, which takes the column types of the first rows
  // (see openTableToImport) and reads the sheet once.
  static std::unique_ptr<ForeignTableReader> open(const ConnectString& c, const QString& table, bool early) {
    if (workbookKind(c.database) == WorkbookKind::Xls) {
      auto book = std::make_unique<XlsWorkbook>(c.database);
      QStringList names;
      for (const XlsSheetInfo& s : book->sheets()) names << s.name;
      const int index = findSheet(names, table);
      return makeSheetTableReader(XlsWorkbook::openSheet(std::move(book), index), c.header, early);
    }
    auto book = std::make_unique<XlsxWorkbook>(c.database);
    QStringList names;
    for (const XlsxSheetInfo& s : book->sheets()) names << s.name;
    const int index = findSheet(names, table);
    return makeSheetTableReader(XlsxWorkbook::openSheet(std::move(book), index, early), c.header, early);
  }
};

}  // namespace

std::unique_ptr<Driver> makeExcelDriver() { return std::make_unique<ExcelDriver>(); }

}  // namespace qy
