// Reading Office Open XML workbooks (.xlsx): the zip archive through libzip.
// The workbook, its relationships and the styles are small and read whole
// with pugixml when the workbook opens. The shared strings (kept as their
// UTF-8 bytes, packed) are streamed from the archive through libxml2's SAX
// parser; the sheets, which may hold a million rows, through a scanner that
// knows just the XML of a worksheet, with the part inflated a few chunks
// ahead on a thread of its own. A sheet is never in memory whole, only the
// chunk being scanned and the row being built.
//
// A small archive may inflate to gigabytes, so every part is held to a
// limit on its inflated size, and the shared strings to limits on their
// number and their bytes, all far beyond what Excel writes: a workbook
// beyond them is refused as damaged (3274) before it takes the machine's
// memory or time. Cells beyond the fields a table can have (kMaxFields)
// are passed over.
#pragma once

#include "engine/drivers/ExcelSheet.h"
#include "engine/drivers/PackageParts.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string_view>
#include <vector>

namespace qy {

// Inflated sizes: of a part read whole (the workbook, relationships,
// styles), of the shared strings, of a sheet.
inline constexpr qint64 kMaxXlsxPartBytes = qint64(64) << 20;
inline constexpr qint64 kMaxXlsxSharedStringsPartBytes = qint64(1) << 30;
inline constexpr qint64 kMaxXlsxSheetPartBytes = qint64(4) << 30;
// What the shared strings may keep: their number and their UTF-8 bytes.
inline constexpr qsizetype kMaxXlsxSharedStrings = qsizetype(1) << 23;
inline constexpr qint64 kMaxXlsxSharedStringBytes = qint64(256) << 20;

// The shared strings of a workbook, which may be millions: their UTF-8
// bytes packed into large blocks, a few bytes of index each (a fraction of
// the memory of as many strings).
class XlsxSharedStrings {
 public:
  void append(const char* utf8, size_t length);
  qsizetype size() const { return qsizetype(m_items.size()); }
  qint64 bytes() const { return m_bytes; }  // of all the strings
  std::string_view at(qsizetype i) const {
    const Item& item = m_items[size_t(i)];
    if (item.length == 0) return {};  // kept in no block
    return std::string_view(m_blocks[item.block].get() + item.offset, item.length);
  }

 private:
  static constexpr size_t kBlockBytes = 4 << 20;
  struct Item {
    quint32 block = 0, offset = 0, length = 0;
  };
  std::vector<std::unique_ptr<char[]>> m_blocks;
  size_t m_used = kBlockBytes;  // of the last block
  std::vector<Item> m_items;
  qint64 m_bytes = 0;
};

struct XlsxSheetInfo {
  QString name;
  QString part;  // the sheet's part in the archive, "xl/worksheets/sheet1.xml"
  bool hidden = false;
};

class XlsxWorkbook {
 public:
  // Throws 3024 when the file is missing, 3274 when it is no workbook.
  explicit XlsxWorkbook(const QString& path);
  ~XlsxWorkbook();
  XlsxWorkbook(const XlsxWorkbook&) = delete;
  XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

  // Every worksheet, hidden ones too, in the workbook's order.
  const std::vector<XlsxSheetInfo>& sheets() const { return m_sheets; }

  // A sheet read twice keeps its cells in a spool for the second pass; one
  // read once, mostly (`once`, for an import), is read from the archive again.
  static std::unique_ptr<SheetSource> openSheet(std::unique_ptr<XlsxWorkbook> book, int index, bool once = false);

 private:
  friend class XlsxSheetSource;
  QByteArray readPart(const QString& name, bool required) const;

  QString m_path;
  ZipArchive m_zip;  // closed however the constructor ends
  std::vector<XlsxSheetInfo> m_sheets;
  XlsxSharedStrings m_sharedStrings;
  std::vector<bool> m_dateStyles;  // by cell style index (the "s" attribute)
  bool m_1904 = false;
};

}  // namespace qy
