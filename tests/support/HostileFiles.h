// Hostile files, each made small by the test and named after its defect:
// files that once crashed a reader, hung it, or made it take gigabytes of
// memory or disk. The engine's tests read them through the drivers, the
// command-line tests import them; both expect a clean message or a sound
// table, never a crash, a hang or a machine run out of memory.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <zlib.h>

#include <vector>

namespace qy::test {

// ---- zip archives written byte by byte

struct ZipEntry {
  QByteArray name;
  QByteArray data;  // as stored in the archive
  quint16 method = 0;  // 0 stored, 8 deflated
  quint32 crc = 0;
  quint32 size = 0;  // the size the entry claims inflated
};

inline void putLe(QByteArray& out, quint64 v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
}

inline ZipEntry storedEntry(const QByteArray& name, const QByteArray& bytes) {
  return {name, bytes, 0, quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()))),
          quint32(bytes.size())};
}

// A raw deflate stream made of pieces, each compressed alone from an empty
// window and ended by a full flush, so that its compressed bytes stand on
// their own and may be repeated: gigabytes of inflated bytes are made
// without ever being held. An empty final block ends the stream.
struct Piece {
  QByteArray bytes;
  quint32 times = 1;
};

inline ZipEntry deflatedPieces(const QByteArray& name, const std::vector<Piece>& pieces) {
  ZipEntry e;
  e.name = name;
  e.method = 8;
  uLong crc = 0;
  quint64 size = 0;
  for (const Piece& p : pieces) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray once(qsizetype(deflateBound(&z, uLong(p.bytes.size())) + 64), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.bytes.constData()));
    z.avail_in = uInt(p.bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(once.data());
    z.avail_out = uInt(once.size());
    deflate(&z, Z_FULL_FLUSH);
    once.resize(once.size() - qsizetype(z.avail_out));
    deflateEnd(&z);
    e.data += once.repeated(p.times);
    const uLong one = crc32(0, reinterpret_cast<const Bytef*>(p.bytes.constData()), uInt(p.bytes.size()));
    for (quint32 i = 0; i < p.times; ++i) crc = crc32_combine(crc, one, z_off_t(p.bytes.size()));
    size += quint64(p.bytes.size()) * p.times;
  }
  e.data += QByteArray("\x03\x00", 2);
  e.crc = quint32(crc);
  e.size = quint32(size);  // the fixtures stay below 4 GiB
  return e;
}

inline ZipEntry deflatedEntry(const QByteArray& name, const QByteArray& bytes) { return deflatedPieces(name, {Piece{bytes}}); }

inline QByteArray zipArchive(const std::vector<ZipEntry>& entries) {
  QByteArray out, central;
  for (const ZipEntry& e : entries) {
    const quint32 offset = quint32(out.size());
    auto header = [&](QByteArray& h, bool centralRecord) {
      putLe(h, centralRecord ? 0x02014b50 : 0x04034b50, 4);
      if (centralRecord) putLe(h, 20, 2);  // made by
      putLe(h, 20, 2);                     // needed
      putLe(h, 0, 2);                      // flags
      putLe(h, e.method, 2);
      putLe(h, 0, 2);       // time
      putLe(h, 0x21, 2);    // date: 1980-01-01
      putLe(h, e.crc, 4);
      putLe(h, quint32(e.data.size()), 4);
      putLe(h, e.size, 4);
      putLe(h, quint64(e.name.size()), 2);
      putLe(h, 0, 2);  // extra
      if (centralRecord) {
        putLe(h, 0, 2);  // comment
        putLe(h, 0, 2);  // disk
        putLe(h, 0, 2);  // internal attributes
        putLe(h, 0, 4);  // external attributes
        putLe(h, offset, 4);
      }
      h += e.name;
    };
    header(out, false);
    out += e.data;
    header(central, true);
  }
  const quint32 centralAt = quint32(out.size());
  out += central;
  putLe(out, 0x06054b50, 4);
  putLe(out, 0, 4);  // disks
  putLe(out, entries.size(), 2);
  putLe(out, entries.size(), 2);
  putLe(out, quint32(central.size()), 4);
  putLe(out, centralAt, 4);
  putLe(out, 0, 2);
  return out;
}

// ---- workbooks

inline QByteArray sheetPart(const QByteArray& rows) {
  return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
         "</sheetData></worksheet>";
}

// A workbook of one sheet "S"; the shared strings part is left out when
// `shared` has no name.
inline QByteArray workbook(const ZipEntry& sheet, const ZipEntry& shared = {}) {
  std::vector<ZipEntry> parts{
      storedEntry("xl/workbook.xml",
                  "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets>"
                  "<sheet name=\"S\" sheetId=\"1\"/></sheets></workbook>"),
      sheet};
  if (!shared.name.isEmpty()) parts.push_back(shared);
  return zipArchive(parts);
}

inline const QByteArray kSst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";

// Some writers make their first shared string an empty one.
inline QByteArray emptyFirstSharedString() {
  return workbook(deflatedEntry("xl/worksheets/sheet1.xml",
                                sheetPart("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"
                                          "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>"
                                          "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c></row>")),
                  deflatedEntry("xl/sharedStrings.xml", kSst + "<si><t/></si><si><t>名前</t></si><si><t>x</t></si></sst>"));
}

// Shared strings that say they inflate to three gigabytes, and do: a file
// of a few megabytes.
inline QByteArray sharedStringsInflatingToGigabytes() {
  return workbook(storedEntry("xl/worksheets/sheet1.xml", sheetPart("")),
                  deflatedPieces("xl/sharedStrings.xml",
                                {{kSst}, {"<si><t>" + QByteArray(1 << 20, 'a') + "</t></si>", 3000}, {"</sst>"}}));
}

// The same gigabytes behind a part that claims a few kilobytes.
inline QByteArray sharedStringsUnderstatingTheirSize() {
  ZipEntry shared = deflatedPieces("xl/sharedStrings.xml", {{kSst}, {QByteArray(1 << 20, ' '), 3000}, {"</sst>"}});
  shared.size = 4096;
  return workbook(storedEntry("xl/worksheets/sheet1.xml", sheetPart("")), shared);
}

// Within the part's limit, more strings, or more of their text, than a
// workbook keeps.
inline QByteArray tooManySharedStrings() {
  return workbook(storedEntry("xl/worksheets/sheet1.xml", sheetPart("")),
                  deflatedPieces("xl/sharedStrings.xml", {{kSst}, {QByteArray("<si/>").repeated(1 << 16), 129}, {"</sst>"}}));
}
inline QByteArray sharedStringsOfTooMuchText() {
  return workbook(storedEntry("xl/worksheets/sheet1.xml", sheetPart("")),
                  deflatedPieces("xl/sharedStrings.xml",
                                {{kSst}, {"<si><t>" + QByteArray(15 << 20, 'a') + "</t></si>", 20}, {"</sst>"}}));
}

// One long shared string in every cell of a sheet: kilobytes of file, a
// sheet of gigabytes.
inline QByteArray oneLongSharedStringInEveryCell() {
  QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>";
  for (int r = 2; r <= 100; ++r) rows += "<row r=\"" + QByteArray::number(r) + "\"><c t=\"s\"><v>0</v></c></row>";
  return workbook(deflatedEntry("xl/worksheets/sheet1.xml", sheetPart(rows)),
                  deflatedPieces("xl/sharedStrings.xml",
                                {{kSst + "<si><t>"}, {QByteArray(1 << 20, 'a'), 15}, {"</t></si></sst>"}}));
}

// Column 1,990 of row 100,000: an 11 KB file that made a table of 1,990
// fields and 100,000 rows. `headings` named columns in row 1.
inline QByteArray valueInColumn1990Of100000Rows(int headings = 1) {
  QByteArray first = "<row r=\"1\">";
  for (int c = 0; c < headings; ++c) {
    QByteArray ref;
    for (int n = c + 1; n > 0; n = (n - 1) / 26) ref.prepend(char('A' + (n - 1) % 26));
    first += "<c r=\"" + ref + "1\" t=\"inlineStr\"><is><t>h" + QByteArray::number(c + 1) + "</t></is></c>";
  }
  first += "</row>";
  // Column 1,990 is "BXN".
  return workbook(deflatedEntry("xl/worksheets/sheet1.xml",
                                sheetPart(first + "<row r=\"100000\"><c r=\"BXN100000\"><v>1</v></c></row>")));
}

// ---- pages, tables, documents

inline QByteArray htmlTablesOfOneCaption(int tables) {
  QByteArray page = "<html><body>";
  for (int i = 0; i < tables; ++i) page += "<table><caption>一覧</caption><tr><td>x</td></tr></table>";
  return page + "</body></html>";
}

// A dBASE III table whose fields all have one name, with one record.
inline QByteArray dbfFieldsOfOneName(int fields) {
  const int headerLength = 32 + 32 * fields + 1;
  const int recordLength = 1 + fields;
  QByteArray out;
  out += char(0x03);
  out += QByteArray("\x7C\x01\x01", 3);  // last update
  putLe(out, 1, 4);                         // records
  putLe(out, quint64(headerLength), 2);
  putLe(out, quint64(recordLength), 2);
  out += QByteArray(20, '\0');
  for (int f = 0; f < fields; ++f) {
    QByteArray d(32, '\0');
    d.replace(0, 4, "NAME");
    d[11] = 'C';
    d[16] = 1;  // width
    out += d;
  }
  out += char(0x0D);
  out += ' ';
  for (int f = 0; f < fields; ++f) out += char('a' + f % 26);
  out += char(0x1A);
  return out;
}

inline QByteArray wordDocument(const QByteArray& body) {
  const QByteArray xml = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                         body + "</w:body></w:document>";
  return zipArchive({deflatedEntry("word/document.xml", xml)});
}

// A paragraph of a table cell nested `depth` elements deep.
inline QByteArray deeplyNestedDocx(int depth) {
  return wordDocument("<w:tbl><w:tr><w:tc><w:p>" + QByteArray("<w:r>").repeated(depth) + "<w:t>x</w:t>" +
                      QByteArray("</w:r>").repeated(depth) + "</w:p></w:tc></w:tr></w:tbl>");
}

// A table whose heading cell holds a line break: as a Word document...
inline QByteArray wordHeadingWithLineBreak() {
  return wordDocument(
      "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>氏名</w:t><w:br/><w:t>(漢字)</w:t></w:r></w:p></w:tc>"
      "<w:tc><w:p><w:r><w:t>" + QByteArray(70, 'k') + "</w:t></w:r></w:p></w:tc></w:tr>"
      "<w:tr><w:tc><w:p><w:r><w:t>山田</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>");
}
// ... and as a page.
inline QByteArray htmlHeadingWithLineBreak() {
  return "<html><body><table><tr><th>氏名<br>(漢字)</th><th>" + QByteArray(70, 'k') +
         "</th></tr><tr><td>山田</td><td></td></tr></table></body></html>";
}

}  // namespace qy::test
