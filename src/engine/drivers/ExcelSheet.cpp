#include "engine/drivers/ExcelSheet.h"

#include <QDir>
#include <QTemporaryFile>

#include <cstring>

#include "engine/EngineErrors.h"
#include "model/FieldTypes.h"
#include "model/PrivateFolder.h"
#include "model/ShiftJis.h"
#include "model/UniqueNames.h"

#include <QFileInfo>

#include <QSet>

#include <algorithm>
#include <charconv>
#include <deque>
#include <cmath>
#include <limits>

namespace qy {

namespace {

bool isIntegralLong(double d) {
  return std::isfinite(d) && d == std::trunc(d) && d >= double(std::numeric_limits<qint32>::min()) &&
         d <= double(std::numeric_limits<qint32>::max());
}
}  // namespace

void ColumnTypeGuess::add(const SheetCell& cell) {
  switch (cell.kind) {
    case SheetCell::Empty: return;
    case SheetCell::Number:
      ++m_numbers;
      if (isIntegralLong(cell.number)) ++m_integral;
      break;
    case SheetCell::DateTime: ++m_dates; break;
    case SheetCell::Boolean: ++m_booleans; break;
    case SheetCell::Text:
      if (cell.text.isEmpty()) return;
      ++m_texts;
      // Measuring in CP932 is dear; a text whose most bytes cannot pass
      // the longest so far need not be measured.
      if (shiftJisLengthAtMost(cell.text) <= m_longestText) return;
      break;
  }
  m_longestText = std::max(m_longestText, sheetCellTextLength(cell));
}

ForeignColumn ColumnTypeGuess::column(const QString& name) const {
  const int kinds = (m_numbers > 0) + (m_dates > 0) + (m_booleans > 0) + (m_texts > 0);
  if (kinds == 1 && m_texts == 0) {
    if (m_booleans > 0) return {name, 1, 1};
    if (m_dates > 0) return {name, 8, 8};
    if (m_integral == m_numbers) return {name, 4, 4};
    return {name, 7, 8};
  }
  if (kinds == 0) return {name, 10, 255};
  if (m_longestText > 255) return {name, 12, 0};
  return {name, 10, int(std::max<qsizetype>(1, m_longestText))};
}

QString sheetCellText(const SheetCell& cell) {
  switch (cell.kind) {
    case SheetCell::Empty: return {};
    case SheetCell::Text: return cell.text;
    case SheetCell::Number:
      if (std::isfinite(cell.number) && cell.number == std::trunc(cell.number) && std::fabs(cell.number) < 1e15)
        return QString::number(qint64(cell.number));
      return QString::number(cell.number, 'g', 15);
    case SheetCell::DateTime: return Value::date(Date{cell.number}).toText();
    case SheetCell::Boolean: return Value::boolean(cell.number != 0).toText();
  }
  return {};
}

qsizetype sheetCellTextLength(const SheetCell& cell) {
  const double d = cell.number;
  switch (cell.kind) {
    case SheetCell::Empty: return 0;
    case SheetCell::Text: return shiftJisLength(cell.text);
    case SheetCell::Number: {
      // Digits (and a sign) are one byte each: count them rather than
      // make the text, the same way sheetCellText() writes them.
      char buffer[64];
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, qint64(d));
        return error == std::errc() ? end - buffer : 0;
      }
      if (std::isfinite(d)) {
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, 15);
        if (error == std::errc()) return end - buffer;
      }
      break;
    }
    case SheetCell::DateTime:
      // A whole day of the years 1100 to 9999 is "yyyy/MM/dd".
      if (d == std::trunc(d) && d >= -292000 && d <= 2958465) return 10;
      break;
    case SheetCell::Boolean: {
      static const qsizetype trueLength = shiftJisLength(sheetCellText(SheetCell::ofBoolean(true)));
      static const qsizetype falseLength = shiftJisLength(sheetCellText(SheetCell::ofBoolean(false)));
      return d != 0 ? trueLength : falseLength;
    }
  }
  return shiftJisLength(sheetCellText(cell));
}

Value sheetCellValue(const SheetCell& cell, const ForeignColumn& column) {
  if (cell.kind == SheetCell::Empty) return Value::null();
  switch (column.type) {
    case 1: return Value::boolean(cell.number != 0);
    case 4: return Value::int32(qint32(std::llround(cell.number)));
    case 7: return Value::dbl(cell.number);
    case 8: return Value::date(Date{cell.number});
    default: break;
  }
  const QString text = sheetCellText(cell);
  return text.isEmpty() ? Value::null() : Value::text(text);
}

std::vector<QString> sheetColumnNames(const std::vector<SheetCell>& header, int columnCount) {
  std::vector<QString> names;
  UniqueNames taken(Qt::CaseInsensitive, kMaxNameLength);
  for (int c = 0; c < columnCount; ++c) {
    QString name = c < int(header.size()) ? sheetCellText(header[c]) : QString();
    name.replace(QLatin1Char('.'), QLatin1Char('#'));
    for (QChar& ch : name) {
      if (ch == QLatin1Char('!') || ch == QLatin1Char('`') || ch == QLatin1Char('[') || ch == QLatin1Char(']'))
        ch = QLatin1Char('_');
    }
    name = fieldNameFromHeading(name.trimmed()).trimmed();
    if (name.isEmpty()) name = QStringLiteral("F%1").arg(c + 1);
    names.push_back(taken.take(name));
  }
  return names;
}

void throwBadFormat(const QString& path, const QString& reason) {
  throw engineError(Err::BadFormat, path, reason);
}

void throwNoTable(const QString& table) {
  throw engineError(Err::SheetNotFound, table);
}

bool isDateNumberFormat(int id, const QString& code) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
    return true;
  if (code.isEmpty()) return false;
  // Only the first section (positive numbers) counts; quoted text, escaped
  // characters and bracketed parts ([Red], [$-411]) are not format codes,
  // but elapsed times ([h], [mm], [ss]) are.
  QString plain;
  bool quoted = false;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar ch = code[i];
    if (quoted) {
      if (ch == QLatin1Char('"')) quoted = false;
      continue;
    }
    if (ch == QLatin1Char('"')) quoted = true;
    else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) ++i;
    else if (ch == QLatin1Char(';')) break;
    else if (ch == QLatin1Char('[')) {
      const qsizetype end = code.indexOf(QLatin1Char(']'), i);
      if (end < 0) break;
      const QString inside = code.mid(i + 1, end - i - 1).toLower();
      if (!inside.isEmpty() && (inside[0] == QLatin1Char('h') || inside[0] == QLatin1Char('m') ||
                                inside[0] == QLatin1Char('s')))
        return true;
      i = end;
    } else {
      plain += ch.toLower();
    }
  }
  if (plain.contains(QLatin1String("general"))) return false;
  for (QChar ch : plain)
    if (QStringLiteral("ymdhse").contains(ch) && ch != QLatin1Char('e')) return true;
  // "e" alone is the exponent of a scientific format; "ge"/"ee" are era years.
  return plain.contains(QLatin1String("ge")) || plain.contains(QLatin1String("ee"));
}

QString excelSheetName(QString name) {
  for (QChar& ch : name)
    if (QStringLiteral("[]:*?/\\").contains(ch)) ch = QLatin1Char('_');
  name = name.left(31);
  return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

double spreadsheetSerialToJet(double serial, bool system1904) {
  if (system1904) return serial + 1462;
  // Serial 60 is the 29 February 1900 that never was; before it the Jet
  // serial is one more.
  return serial < 61 && serial >= 0 ? serial + 1 : serial;
}

// Spool records: row (i32), cell count (i32), then per cell a kind byte and
// its data (a double for numbers, dates and booleans; a byte length (u32) and
// UTF-16 for texts; nothing for empty cells).
SpoolingSheetSource::SpoolingSheetSource(std::unique_ptr<SheetSource> inner) : m_inner(std::move(inner)) {}

SpoolingSheetSource::~SpoolingSheetSource() = default;

void SpoolingSheetSource::rewind() {
  if (m_mode == Mode::Recording && m_started && m_recordedAll && m_spool) {
    flushOut();
    m_spool->flush();
    m_spool->seek(0);
    m_mode = Mode::Replaying;
    m_in.clear();
    m_inAt = 0;
    return;
  }
  if (m_mode == Mode::Replaying) {
    m_spool->seek(0);
    m_in.clear();
    m_inAt = 0;
    return;
  }
  // A pass that did not reach the end (or no room for a spool): read the
  // source itself from now on.
  if (m_started) {
    m_mode = Mode::Direct;
    m_spool.reset();
    m_out.clear();
  }
  m_started = true;
  m_inner->rewind();
  if (m_mode == Mode::Recording) {
    m_spool = std::make_unique<QTemporaryFile>(QDir(privateFolder()).filePath(QStringLiteral("QYSpoolXXXXXX")));
    if (!m_spool->open()) {
      m_spool.reset();
      m_mode = Mode::Direct;
    }
  }
}

namespace {
template <class T>
void putRaw(QByteArray& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
}  // namespace

void SpoolingSheetSource::flushOut() {
  if (!m_spool || m_out.isEmpty()) return;
  if (m_spool->write(m_out) != m_out.size()) {
    // The disk is full: give up the spool; the second pass reads the sheet.
    m_spool.reset();
  }
  m_out.clear();
}

bool SpoolingSheetSource::fillIn(qsizetype need) {
  while (m_in.size() - m_inAt < need) {
    if (m_inAt > 0) {
      m_in.remove(0, m_inAt);
      m_inAt = 0;
    }
    const QByteArray more = m_spool->read(qMax<qint64>(need, 1 << 20));
    if (more.isEmpty()) return false;
    m_in.append(more);
  }
  return true;
}

bool SpoolingSheetSource::nextRow(int& row, std::vector<SheetCell>& cells) {
  if (m_mode == Mode::Replaying) {
    if (!fillIn(8)) return false;
    qint32 r, n;
    std::memcpy(&r, m_in.constData() + m_inAt, 4);
    std::memcpy(&n, m_in.constData() + m_inAt + 4, 4);
    m_inAt += 8;
    row = r;
    cells.resize(size_t(n));
    for (qint32 i = 0; i < n; ++i) {
      if (!fillIn(1)) return false;
      SheetCell& c = cells[size_t(i)];
      c.kind = SheetCell::Kind(quint8(m_in[m_inAt++]));
      c.text.clear();
      if (c.kind == SheetCell::Number || c.kind == SheetCell::DateTime || c.kind == SheetCell::Boolean) {
        if (!fillIn(8)) return false;
        std::memcpy(&c.number, m_in.constData() + m_inAt, 8);
        m_inAt += 8;
      } else if (c.kind == SheetCell::Text) {
        if (!fillIn(4)) return false;
        quint32 bytes;
        std::memcpy(&bytes, m_in.constData() + m_inAt, 4);
        m_inAt += 4;
        if (!fillIn(qsizetype(bytes))) return false;
        c.text = QString(reinterpret_cast<const QChar*>(m_in.constData() + m_inAt), qsizetype(bytes / 2));
        m_inAt += bytes;
      }
    }
    return true;
  }
  const bool more = m_inner->nextRow(row, cells);
  if (m_mode != Mode::Recording || !m_spool) return more;
  if (!more) {
    m_recordedAll = true;
    flushOut();
    return false;
  }
  putRaw<qint32>(m_out, row);
  putRaw<qint32>(m_out, qint32(cells.size()));
  for (const SheetCell& c : cells) {
    m_out.append(char(quint8(c.kind)));
    if (c.kind == SheetCell::Number || c.kind == SheetCell::DateTime || c.kind == SheetCell::Boolean) {
      putRaw<double>(m_out, c.number);
    } else if (c.kind == SheetCell::Text) {
      putRaw<quint32>(m_out, quint32(c.text.size() * 2));
      m_out.append(reinterpret_cast<const char*>(c.text.constData()), c.text.size() * 2);
    }
  }
  if (m_out.size() > (1 << 20)) flushOut();
  return true;
}

namespace {

// The columns come from a first pass over the source: the header row's
// cells name them and every later cell votes on its column's type. That
// pass goes either over the whole source before the first row is handed out
// (rows then come from a second pass, already of the settled types), or,
// for an import, over the first rows only: the types those rows suggest are
// taken provisionally, rows flow at once, and the votes of the rest are
// counted as they pass; should the end settle other columns, the caller
// learns it from settledColumns() and may read every row again.
class SheetTableReader : public ForeignTableReader {
 public:
  bool textSizesMeasured() const override { return true; }
  SheetTableReader(std::unique_ptr<SheetSource> source, bool header, bool early)
      : m_source(std::move(source)), m_firstRow(header ? 1 : 0), m_endRow(m_firstRow) {
    m_source->rewind();
    int r = 0;
    std::vector<SheetCell> cells;
    size_t aheadCells = 0;
    for (;;) {
      if (early && (m_ahead.size() >= kAheadRows || aheadCells >= kAheadCells || m_volume >= kAheadBytes)) {
        m_columns = settle();
        m_mode = Mode::Early;
        m_emitRow = m_firstRow;
        return;
      }
      if (!m_source->nextRow(r, cells)) break;
      if (count(r, cells) && early) {
        aheadCells += cells.size();
        m_ahead.push_back({r, cells});
      }
    }
    // The whole source has been counted: its columns are settled.
    m_ahead.clear();
    m_columns = settle();
    startExact();
  }

  const std::vector<ForeignColumn>& columns() const override { return m_columns; }

  bool next(std::vector<Value>& row) override {
    if (m_mode == Mode::Early) return nextEarly(row);
    if (m_row >= m_endRow) return false;
    // The source leaves out rows without cells: they are rows of Nulls.
    while (!m_exhausted && m_pendingRow < m_row)
      if (!m_source->nextRow(m_pendingRow, m_cells)) m_exhausted = true;
    const bool present = !m_exhausted && m_pendingRow == m_row;
    ++m_row;
    convert(present ? &m_cells : nullptr, row);
    return true;
  }

  std::optional<std::vector<ForeignColumn>> settledColumns() const override { return m_settled; }

  void restart() override {
    if (!m_settled) ForeignTableReader::restart();
    m_columns = *m_settled;
    m_settled.reset();
    startExact();
  }

 private:
  // What the first rows may hold while their types are being guessed.
  static constexpr size_t kAheadRows = 2000;
  static constexpr size_t kAheadCells = 200000;
  static constexpr qint64 kAheadBytes = qint64(64) << 20;
  // What a sheet's values may come to, 8 bytes a number and 2 a character of
  // text: more than a card database ever takes from one sheet. A few
  // kilobytes of a workbook can repeat one long shared string in a million
  // cells; such a sheet is refused before it fills the memory or the disk.
  static constexpr qint64 kMaxSheetVolume = qint64(256) << 20;

  enum class Mode { Exact, Early };

  static int lastUsed(const std::vector<SheetCell>& cells) {
    int n = int(std::min<size_t>(cells.size(), kMaxFields));
    while (n > 0 && (cells[n - 1].kind == SheetCell::Empty ||
                     (cells[n - 1].kind == SheetCell::Text && cells[n - 1].text.isEmpty())))
      --n;
    return n;
  }

  // Counts a row of the source into the columns' names and types; whether
  // it is a row of the table that has a cell, which gives a value other
  // than Null (a row of empty cells only gives Nulls, as a row that is not
  // there does).
  bool count(int r, std::vector<SheetCell>& cells) {
    // Columns beyond the fields a table can have are left out.
    if (cells.size() > size_t(kMaxFields)) cells.resize(size_t(kMaxFields));
    for (const SheetCell& c : cells)
      m_volume += c.kind == SheetCell::Text ? 2 * c.text.size() : c.kind == SheetCell::Empty ? 0 : 8;
    if (m_volume > kMaxSheetVolume)
      throw engineError(Err::TooManySheetValues);
    if (r < m_firstRow) {
      m_header = cells;
      m_columnCount = lastUsed(m_header);
      return false;
    }
    const int used = lastUsed(cells);
    if (used > 0) {
      m_endRow = r + 1;
      m_columnCount = std::max(m_columnCount, used);
      if (int(m_guesses.size()) < used) m_guesses.resize(size_t(used));
      for (int c = 0; c < used; ++c) m_guesses[size_t(c)].add(cells[size_t(c)]);
      return true;
    }
    return std::any_of(cells.begin(), cells.end(), [](const SheetCell& c) { return c.kind != SheetCell::Empty; });
  }

  std::vector<ForeignColumn> settle() {
    if (int(m_guesses.size()) < m_columnCount) m_guesses.resize(size_t(m_columnCount));
    const std::vector<QString> names = sheetColumnNames(m_header, m_columnCount);
    std::vector<ForeignColumn> columns;
    for (int c = 0; c < m_columnCount; ++c) columns.push_back(m_guesses[size_t(c)].column(names[size_t(c)]));
    return columns;
  }

  void startExact() {
    m_mode = Mode::Exact;
    m_row = m_firstRow;
    m_pendingRow = -1;
    m_exhausted = false;
    m_source->rewind();
  }

  void convert(const std::vector<SheetCell>* cells, std::vector<Value>& row) const {
    row.resize(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c)
      row[c] = cells && c < cells->size() ? sheetCellValue((*cells)[c], m_columns[c]) : Value::null();
  }

  // Rows up to the last one with a used cell counted so far are handed out;
  // those after it wait in m_ahead until a later row makes them part of the
  // table (or the end leaves them out).
  bool nextEarly(std::vector<Value>& row) {
    while (m_emitRow >= m_endRow) {
      int r = 0;
      if (m_sourceDone || !m_source->nextRow(r, m_cells)) {
        m_sourceDone = true;
        std::vector<ForeignColumn> settled = settle();
        if (settled != m_columns) m_settled = std::move(settled);
        return false;
      }
      if (count(r, m_cells)) m_ahead.push_back({r, std::move(m_cells)});
    }
    while (!m_ahead.empty() && m_ahead.front().row < m_emitRow) m_ahead.pop_front();
    if (!m_ahead.empty() && m_ahead.front().row == m_emitRow) {
      convert(&m_ahead.front().cells, row);
      m_ahead.pop_front();
    } else {
      convert(nullptr, row);
    }
    ++m_emitRow;
    return true;
  }

  struct AheadRow {
    int row;
    std::vector<SheetCell> cells;
  };

  std::unique_ptr<SheetSource> m_source;
  std::vector<ForeignColumn> m_columns;
  Mode m_mode = Mode::Exact;
  int m_firstRow = 0, m_endRow = 0;
  // The counting: the header's cells, the widest row, each column's votes,
  // the bytes of every value so far.
  std::vector<SheetCell> m_header;
  qint64 m_volume = 0;
  int m_columnCount = 0;
  std::vector<ColumnTypeGuess> m_guesses;
  // Exact: the row to hand out next and the source's row read ahead of it.
  std::vector<SheetCell> m_cells;
  int m_row = 0;
  int m_pendingRow = -1;  // the row of m_cells
  bool m_exhausted = false;
  // Early: the rows read but not yet handed out, the next row to hand out.
  std::deque<AheadRow> m_ahead;
  int m_emitRow = 0;
  bool m_sourceDone = false;
  std::optional<std::vector<ForeignColumn>> m_settled;
};

}  // namespace

std::unique_ptr<ForeignTableReader> makeSheetTableReader(std::unique_ptr<SheetSource> source, bool header, bool early) {
  return std::make_unique<SheetTableReader>(std::move(source), header, early);
}

}  // namespace qy
