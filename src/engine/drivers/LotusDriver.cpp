// Lotus 1-2-3 worksheets: .wks/.wk1 (one sheet) and .wk3/.wk4 (several
// sheets, named A, B, C, ... as 1-2-3 shows them; a .wk1 sheet is "A"
// too). Each sheet is a table.
//
// The file is a run of records, each a 16-bit type and a 16-bit length
// (little-endian) followed by that many bytes, starting with BOF (type 0,
// whose first word is the version) and ending with EOF (type 1).
//   .wk1: INTEGER 0x0D, NUMBER 0x0E (double), LABEL 0x0F, FORMULA 0x10
//         (double cached value), STRING 0x33 (a formula's text result);
//         cell address format byte, column (16 bit), row (16 bit).
//   .wk3/.wk4 (versions 0x1000-0x1002): LABEL 0x16, NUMBER 0x17 (80-bit real), SMALLNUM 0x18,
//         FORMULA 0x19 (80-bit cached value), STRING 0x1A; address row
//         (16 bit), sheet (8 bit), column (8 bit).
//   Cell formats: .wk1 keeps a format byte in each cell record; .wk3/.wk4
//         keep them apart in FORMAT records 0x13 (below). Numbers shown as
//         dates become dates.
// Other records (widths, print settings, ...) are skipped. The cells are
// gathered when the file is opened (a worksheet file holds at most a few
// megabytes of cells).
//
// Text is LMBCS, 1-2-3's own character set: bytes below 0x20 begin a
// character of another group (0x01 code page 850, 0x02-0x0B other single-
// byte pages, 0x0F control characters, 0x10-0x13 the double-byte pages of
// East Asia, 0x14 UTF-16), which ICU decodes. Bytes 0x80 and up without a
// group byte are read as code page 932 when every such byte in the file forms
// a valid double-byte character (a Japanese 1-2-3 file), otherwise as code
// page 850.
#include "engine/drivers/Driver.h"
#include "engine/drivers/ExcelSheet.h"

#include "engine/EngineError.h"
#include "model/ShiftJis.h"

#include <QFile>
#include <QFileInfo>


#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace qy {

namespace {

constexpr qint64 kMaxLotusFile = qint64(16) << 20;

quint16 u16(const char* p) { return quint16(quint8(p[0]) | (quint8(p[1]) << 8)); }

struct RawCell {
  SheetCell::Kind kind = SheetCell::Empty;
  double number = 0;
  QByteArray text;
};

// How many bytes follow a byte below 0x20 that begins a character of a
// group: one for the single-byte groups and the control characters, two for
// the double-byte groups and UTF-16. Tab, line feed, carriage return and
// bytes that begin no group stand alone.
int groupTail(quint8 b) {
  switch (b) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x08: case 0x0B: case 0x0F: return 1;
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: return 2;
    default: return 0;
  }
}

// Whether every byte 0x80 and up outside group characters pairs up as a
// code page 932 character.
bool looksShiftJis(const QByteArray& s) {
  bool any = false;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const quint8 b = quint8(s[i]);
    if (b < 0x20) {
      i += groupTail(b);
      continue;
    }
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) continue;
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (!lead || i + 1 >= s.size()) return false;
    const quint8 t = quint8(s[i + 1]);
    if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
    any = true;
    ++i;
  }
  return any;
}

QString decodeLmbcs(const QByteArray& s, bool shiftJis) {
  // Quattro Pro writes a line break as tab, line feed or carriage return in
  // group 1, where LMBCS has the graphic characters of code page 850 (♪ for
  // a carriage return); 1-2-3 writes them as control characters (group
  // 0x0F, the character plus 0x20). Read the first as the second.
  QByteArray bytes;
  bytes.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    const quint8 b = quint8(s[i]);
    const int tail = b < 0x20 ? int(std::min<qsizetype>(groupTail(b), s.size() - 1 - i)) : 0;
    if (b == 0x01 && tail == 1 && (s[i + 1] == '\t' || s[i + 1] == '\n' || s[i + 1] == '\r')) {
      bytes += '\x0F';
      bytes += char(s[i + 1] + 0x20);
    } else {
      bytes += s.mid(i, 1 + tail);
    }
    i += tail;
  }
  return decodeCodePage(bytes, shiftJis ? "LMBCS-16" : "LMBCS-1");
}

// An 80-bit extended real (64-bit mantissa with its integer bit, 15-bit
// exponent, sign); nothing for the NaN patterns 1-2-3 uses for formulas
// whose value is text or an error.
std::optional<double> extendedReal(const char* p) {
  quint64 mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | quint8(p[i]);
  const int se = u16(p + 8);
  const int exponent = se & 0x7FFF;
  if (exponent == 0x7FFF) return std::nullopt;
  if (mantissa == 0) return 0.0;
  const double v = std::ldexp(double(mantissa), exponent - 16383 - 63);
  return (se & 0x8000) ? -v : v;
}

double smallNumber(quint16 raw) {
  const qint16 v = qint16(raw);
  if (!(v & 1)) return double(v >> 1);
  static const double kScale[8] = {5000, 500, 1.0 / 20, 1.0 / 200, 1.0 / 2000, 1.0 / 20000, 1.0 / 16, 1.0 / 64};
  return double(v >> 4) * kScale[(v >> 1) & 7];
}

// A format byte (bit 7 protection, bits 4-6 the type, bits 0-3 decimals or
// a code): type 7 (special) with a date or time code.
bool dateFormat(quint8 format) {
  if ((format & 0x70) != 0x70) return false;
  switch (format & 0x0F) {
    case 2: case 3: case 4: case 7: case 8: case 9: case 10: case 11: case 12: return true;
    default: return false;
  }
}

// The cell formats of .wk3/.wk4 sheets, from their FORMAT records (0x13):
// the sheet (8 bit), a kind (8 bit), then
//   kind 0: a row (16 bit) and the formats of its cells from column A on,
//           four bytes each, the first of them the format byte; bit 7 of
//           the fourth says that a count follows: the format goes on for
//           that many cells more;
//   kind 1: (two bytes, then) the sheet's default format;
//   kind 2: a row (16 bit) with the formats of another row (16 bit at 6).
// A cell with the format "default" (type 7, code 15) takes the sheet's.
class Wk3Formats {
 public:
  void add(const char* p, int len) {
    if (len < 5) return;
    const int sheet = quint8(p[0]), kind = quint8(p[1]), row = u16(p + 2);
    if (kind == 0) m_rows[{sheet, row}] = QByteArray(p + 4, len - 4);
    else if (kind == 1) m_defaults[sheet] = quint8(p[4]);
    else if (kind == 2 && len >= 8) {
      const auto from = m_rows.find({sheet, int(u16(p + 6))});
      if (from != m_rows.end()) m_rows[{sheet, row}] = from->second;  // shared, not copied
    }
  }

  std::optional<quint8> of(int sheet, int row, int column) const {
    std::optional<quint8> format;
    if (const auto it = m_rows.find({sheet, row}); it != m_rows.end()) {
      const QByteArray& f = it->second;
      int first = 0;
      for (qsizetype at = 0; at + 4 <= f.size() && first <= column;) {
        const bool counted = quint8(f[at + 3]) & 0x80;
        const int cells = 1 + (counted && at + 4 < f.size() ? quint8(f[at + 4]) : 0);
        if (column < first + cells) format = quint8(f[at]);
        first += cells;
        at += counted ? 5 : 4;
      }
    }
    if (!format || (*format & 0x7F) == 0x7F) {
      const auto d = m_defaults.find(sheet);
      if (d != m_defaults.end()) format = d->second;
    }
    return format;
  }

 private:
  std::map<std::pair<int, int>, QByteArray> m_rows;  // (sheet, row)
  std::map<int, quint8> m_defaults;
};

class LotusFile {
 public:
  explicit LotusFile(const QString& path) : m_path(path) {
    requireForeignFile(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throwBadFormat(path, QStringLiteral("ファイルを読めません"));
    if (f.size() > kMaxLotusFile) throwBadFormat(path, QStringLiteral("ワークシートとしては大きすぎます"));
    parse(f.readAll());
  }

  int sheetCount() const { return m_sheetCount; }
  static QString sheetName(int i) {
    QString name;
    for (int n = i + 1; n > 0; n = (n - 1) / 26) name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
  }

  struct Sheet {
    std::map<std::pair<int, int>, SheetCell> cells;  // (row, column)
    int rows = 0;
  };
  Sheet takeSheet(int i) { return std::move(m_sheets[i]); }

 private:
  void parse(const QByteArray& data) {
    const char* d = data.constData();
    const qint64 size = data.size();
    if (size < 6 || u16(d) != 0 || u16(d + 2) < 2) throwBadFormat(m_path, QStringLiteral("Lotus 1-2-3 のワークシートではありません"));
    const quint16 version = u16(d + 4);
    // 1-2-3 97 and later (.123) keep their numbers in records this reader
    // does not know: refused rather than read without them.
    if (version >= 0x1003 && version <= 0x10FF)
      throwBadFormat(m_path, QStringLiteral("1-2-3 97 以降の形式 (.123) には対応していません"));
    const bool wk3 = version >= 0x1000 && version <= 0x1002;
    if (!wk3 && (version < 0x0404 || version > 0x0406))
      throwBadFormat(m_path, QStringLiteral("対応していない 1-2-3 の版です (%1)").arg(version, 4, 16, QLatin1Char('0')));

    std::map<std::tuple<int, int, int>, RawCell> raw;  // (sheet, row, column)
    Wk3Formats formats;
    bool ended = false;
    qint64 pos = 0;
    while (pos + 4 <= size) {
      const int type = u16(d + pos), len = u16(d + pos + 2);
      const char* p = d + pos + 4;
      if (pos + 4 + len > size) throwBadFormat(m_path, QStringLiteral("レコードがファイルの終わりを越えています"));
      pos += 4 + len;
      if (type == 0x01) {
        ended = true;
        break;
      }
      int sheet = 0, row = 0, col = 0;
      RawCell cell;
      if (!wk3) {
        if (type != 0x0D && type != 0x0E && type != 0x0F && type != 0x10 && type != 0x33) continue;
        if (len < 5) throwBadFormat(m_path, QStringLiteral("セルのレコードが短すぎます"));
        const quint8 format = quint8(p[0]);
        col = u16(p + 1);
        row = u16(p + 3);
        const char* v = p + 5;
        const int vlen = len - 5;
        if (type == 0x0D && vlen >= 2) cell = {SheetCell::Number, double(qint16(u16(v))), {}};
        else if ((type == 0x0E || type == 0x10) && vlen >= 8) {
          double dv;
          std::memcpy(&dv, v, 8);
          if (std::isfinite(dv)) cell = {SheetCell::Number, dv, {}};
        } else if (type == 0x0F) cell = label(v, vlen, true);
        else if (type == 0x33) cell = label(v, vlen, false);
        if (cell.kind == SheetCell::Number && dateFormat(format)) cell.kind = SheetCell::DateTime;
      } else {
        if (type == 0x13) formats.add(p, len);
        if (type < 0x16 || type > 0x1A) continue;
        if (len < 4) throwBadFormat(m_path, QStringLiteral("セルのレコードが短すぎます"));
        row = u16(p);
        sheet = quint8(p[2]);
        col = quint8(p[3]);
        const char* v = p + 4;
        const int vlen = len - 4;
        if (type == 0x16) cell = label(v, vlen, true);
        else if (type == 0x1A) cell = label(v, vlen, false);
        else if (type == 0x18 && vlen >= 2) cell = {SheetCell::Number, smallNumber(u16(v)), {}};
        else if ((type == 0x17 || type == 0x19) && vlen >= 10) {
          if (auto dv = extendedReal(v)) cell = {SheetCell::Number, *dv, {}};
        }
      }
      if (cell.kind == SheetCell::Empty) continue;
      m_sheetCount = std::max(m_sheetCount, sheet + 1);
      raw[{sheet, row, col}] = std::move(cell);
    }
    if (!ended) throwBadFormat(m_path, QStringLiteral("ファイルが途中で切れています"));

    QByteArray allText;
    for (const auto& [key, c] : raw)
      if (c.kind == SheetCell::Text) allText += c.text;
    const bool shiftJis = looksShiftJis(allText);
    m_sheets.resize(size_t(m_sheetCount));
    for (auto& [key, c] : raw) {
      const auto [sheet, row, col] = key;
      if (wk3 && c.kind == SheetCell::Number) {
        const std::optional<quint8> format = formats.of(sheet, row, col);
        if (format && dateFormat(*format)) c.kind = SheetCell::DateTime;
      }
      Sheet& s = m_sheets[size_t(sheet)];
      SheetCell cell;
      if (c.kind == SheetCell::Text) cell = SheetCell::ofText(decodeLmbcs(c.text, shiftJis));
      else if (c.kind == SheetCell::DateTime) cell = SheetCell::ofDate(spreadsheetSerialToJet(c.number, false));
      else cell = SheetCell::ofNumber(c.number);
      s.cells[{row, col}] = std::move(cell);
      s.rows = std::max(s.rows, row + 1);
    }
  }

  // A label's text: NUL-terminated, after its alignment prefix (' " ^ \ |)
  // when the record has one.
  static RawCell label(const char* v, int len, bool prefixed) {
    int n = 0;
    while (n < len && v[n]) ++n;
    int start = 0;
    if (prefixed && n > 0 && std::strchr("'\"^\\|", v[0])) start = 1;
    return {SheetCell::Text, 0, QByteArray(v + start, n - start)};
  }

  QString m_path;
  int m_sheetCount = 1;
  std::vector<Sheet> m_sheets;
};

class LotusSheetSource : public IndexedSheetSource {
 public:
  explicit LotusSheetSource(LotusFile::Sheet sheet) : m_sheet(std::move(sheet)) {}
  int rowCount() const override { return m_sheet.rows; }
  void readRow(int row, std::vector<SheetCell>& cells) override {
    cells.clear();
    for (auto it = m_sheet.cells.lower_bound({row, 0}); it != m_sheet.cells.end() && it->first.first == row; ++it) {
      const int col = it->first.second;
      if (int(cells.size()) <= col) cells.resize(size_t(col) + 1);
      cells[size_t(col)] = it->second;
    }
  }

 private:
  LotusFile::Sheet m_sheet;
};

class LotusDriver : public Driver {
 public:
  QStringList tableNames(const ConnectString& c) const override {
    const LotusFile file(c.database);
    QStringList names;
    for (int i = 0; i < file.sheetCount(); ++i) names << LotusFile::sheetName(i);
    return names;
  }

  std::unique_ptr<ForeignTableReader> openTable(const ConnectString& c, const QString& table) const override {
    LotusFile file(c.database);
    QString wanted = table;
    if (wanted.endsWith(QLatin1Char('$'))) wanted.chop(1);
    for (int i = 0; i < file.sheetCount(); ++i) {
      if (LotusFile::sheetName(i).compare(wanted, Qt::CaseInsensitive) == 0)
        return makeSheetTableReader(std::make_unique<LotusSheetSource>(file.takeSheet(i)), c.header);
    }
    throwNoTable(table);
  }
};

}  // namespace

std::unique_ptr<Driver> makeLotusDriver() { return std::make_unique<LotusDriver>(); }

}  // namespace qy
