// Reading Excel workbooks (.xls). Excel 5.0 to 2003 keep BIFF5 and BIFF8
// records in the "Workbook" (or "Book") stream of an OLE2 compound file; the
// stream is read a few sectors at a time as its chain in the allocation
// table gives them. A worksheet of Excel 2.x, 3.0 or 4.0 (BIFF2 to BIFF4) is
// a file of records and nothing else, with one sheet, which takes the name
// of the file as Excel gives it. The workbook's global records (sheet names,
// formats, the shared strings) are kept when it opens, a sheet's cells are
// read record by record as its rows are asked for. Nothing is trusted that
// the file says: every chain, count and length is held to what the file can
// hold, so a damaged file fails with 3274 and never makes the reader loop or
// allocate without bound.
#pragma once

#include "engine/drivers/ExcelSheet.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace qy {

class WorkbookStream;

struct XlsSheetInfo {
  QString name;
  quint32 offset = 0;  // of its BOF record in the workbook stream
  bool hidden = false;
};

class XlsWorkbook {
 public:
  // Throws 3024 when the file is missing, 3274 when it is no workbook that
  // can be read (an Excel 4.0 workbook, a chart or macro sheet of Excel 2.x
  // to 4.0, encrypted, damaged). Without `cells` the shared strings are
  // passed over: enough to list the sheets.
  explicit XlsWorkbook(const QString& path, bool cells = true);
  ~XlsWorkbook();
  XlsWorkbook(const XlsWorkbook&) = delete;
  XlsWorkbook& operator=(const XlsWorkbook&) = delete;

  // The worksheets, hidden ones too, in the workbook's order (chart and
  // macro sheets hold no cells and are left out).
  const std::vector<XlsSheetInfo>& sheets() const { return m_sheets; }

  static std::unique_ptr<SheetSource> openSheet(std::unique_ptr<XlsWorkbook> book, int index);

 private:
  friend class XlsSheetSource;
  void readGlobals(bool cells, bool plainFile);
  QString byteString(const char* data, qsizetype size) const;

  QString m_path;
  QString m_damaged;  // the reason a damaged file gives
  std::unique_ptr<WorkbookStream> m_stream;
  int m_biff = 8;  // 2, 3, 4, 5 or 8
  QByteArray m_codec;  // the ICU name of the code page of byte strings (before BIFF8)
  std::vector<XlsSheetInfo> m_sheets;
  QStringList m_sharedStrings;
  std::vector<bool> m_dateStyles;   // by XF index
  std::vector<bool> m_dateFormats;  // BIFF2, by format index: its cells name their format themselves
  bool m_1904 = false;
};

}  // namespace qy
