#include "engine/drivers/ExcelSheet.h"

#include <QDir>
#include <QTemporaryFile>

#include <cstring>

#include "engine/EngineError.h"
#include "model/ShiftJis.h"

#include <QFileInfo>

#include <QSet>

#include <charconv>
#include <cmath>
#include <limits>

namespace qy {

namespace {
constexpr int kMaxNameLength = 64;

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
  QSet<QString> taken;
  for (int c = 0; c < columnCount; ++c) {
    QString name = c < int(header.size()) ? sheetCellText(header[c]).trimmed() : QString();
    name.replace(QLatin1Char('.'), QLatin1Char('#'));
    for (QChar& ch : name) {
      if (ch == QLatin1Char('!') || ch == QLatin1Char('`') || ch == QLatin1Char('[') || ch == QLatin1Char(']') ||
          ch.unicode() < 0x20)
        ch = QLatin1Char('_');
    }
    name = name.left(kMaxNameLength);
    if (name.isEmpty()) name = QStringLiteral("F%1").arg(c + 1);
    QString unique = name;
    for (int n = 1; taken.contains(unique.toCaseFolded()); ++n) unique = name + QString::number(n);
    taken.insert(unique.toCaseFolded());
    names.push_back(unique);
  }
  return names;
}

void requireForeignFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || info.isDir())
    throw EngineError(3024, QStringLiteral("ファイル '%1' が見つかりませんでした。").arg(path));
}

void throwBadFormat(const QString& path, const QString& reason) {
  throw EngineError(3274, QStringLiteral("外部テーブルのデータ形式が正しくありません ('%1': %2)。").arg(path, reason));
}

void throwNoTable(const QString& table) {
  throw EngineError(3011, QStringLiteral("オブジェクト '%1' が見つかりませんでした。").arg(table));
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
    m_spool = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("QYSpoolXXXXXX")));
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

class SheetTableReader : public ForeignTableReader {
 public:
  SheetTableReader(std::unique_ptr<SheetSource> source, bool header) : m_source(std::move(source)) {
    std::vector<SheetCell> cells, headerCells;
    std::vector<ColumnTypeGuess> guesses;
    int columnCount = 0;
    m_firstRow = header ? 1 : 0;
    m_endRow = m_firstRow;
    m_source->rewind();
    int r = 0;
    while (m_source->nextRow(r, cells)) {
      if (r < m_firstRow) {
        headerCells.swap(cells);
        columnCount = lastUsed(headerCells);
        continue;
      }
      const int used = lastUsed(cells);
      if (used == 0) continue;
      m_endRow = r + 1;
      columnCount = std::max(columnCount, used);
      if (int(guesses.size()) < used) guesses.resize(used);
      for (int c = 0; c < used; ++c) guesses[c].add(cells[c]);
    }
    guesses.resize(columnCount);
    const std::vector<QString> names = sheetColumnNames(headerCells, columnCount);
    for (int c = 0; c < columnCount; ++c) m_columns.push_back(guesses[c].column(names[c]));
    m_row = m_firstRow;
    m_source->rewind();
  }

  const std::vector<ForeignColumn>& columns() const override { return m_columns; }

  bool next(std::vector<Value>& row) override {
    if (m_row >= m_endRow) return false;
    // The source leaves out rows without cells: they are rows of Nulls.
    while (!m_exhausted && m_pendingRow < m_row)
      if (!m_source->nextRow(m_pendingRow, m_cells)) m_exhausted = true;
    const bool present = !m_exhausted && m_pendingRow == m_row;
    ++m_row;
    row.resize(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c)
      row[c] = present && c < m_cells.size() ? sheetCellValue(m_cells[c], m_columns[c]) : Value::null();
    return true;
  }

 private:
  static int lastUsed(const std::vector<SheetCell>& cells) {
    int n = int(cells.size());
    while (n > 0 && (cells[n - 1].kind == SheetCell::Empty ||
                     (cells[n - 1].kind == SheetCell::Text && cells[n - 1].text.isEmpty())))
      --n;
    return n;
  }

  std::unique_ptr<SheetSource> m_source;
  std::vector<ForeignColumn> m_columns;
  std::vector<SheetCell> m_cells;
  int m_firstRow = 0, m_endRow = 0, m_row = 0;
  int m_pendingRow = -1;  // the row of m_cells
  bool m_exhausted = false;
};

}  // namespace

std::unique_ptr<ForeignTableReader> makeSheetTableReader(std::unique_ptr<SheetSource> source, bool header) {
  return std::make_unique<SheetTableReader>(std::move(source), header);
}

}  // namespace qy
