// The Text driver: CSV and other delimited text files of a folder, one table
// per file, named by the file name with "#" for "." ("list#csv").
//
// Reading makes two passes over the file and holds one record at a time: the
// first settles the columns (names from the header row, types from every
// cell, see TextInference.h), the second converts the cells.
//
// Quoting as a type hint: a file that quotes some cells whose text needs no
// quotes while leaving others bare (postal data with quoted codes and bare
// counts, or our own export) is saying those cells are text, and such a
// column stays text. When every cell is quoted, or quotes appear only where
// needed, types go by content.
//
// Export writes UTF-8 with a byte order mark (no character is lost, and
// spreadsheet programs recognise it), CR LF line ends, a header row of bare
// names, texts always quoted and other values bare, through a temporary
// file renamed into place by finish(). Long binary columns are left out.
#include "engine/EngineErrors.h"
#include "engine/drivers/Driver.h"
#include "engine/drivers/TextCsvParser.h"
#include "engine/drivers/TextDecoding.h"
#include "engine/drivers/TextFolder.h"
#include "engine/drivers/TextInference.h"
#include "model/FieldTypes.h"

#include <QFileInfo>
#include <QSaveFile>

namespace qy {
namespace {

QString fileNameOfTable(const QString& table) {
  QString name = table;
  return name.replace(QLatin1Char('#'), QLatin1Char('.'));
}

bool isTextFileName(const QString& name) {
  const QString ext = QFileInfo(name).suffix().toLower();
  return ext == QLatin1String("csv") || ext == QLatin1String("txt") || ext == QLatin1String("tsv") ||
         ext == QLatin1String("tab");
}

// FMT=Delimited(;) / TabDelimited / CSVDelimited; nothing when not given.
QChar separatorOption(const ConnectString& c) {
  const QString fmt = c.options.value(QStringLiteral("FMT")).trimmed();
  if (fmt.compare(QLatin1String("TabDelimited"), Qt::CaseInsensitive) == 0) return u'\t';
  if (fmt.compare(QLatin1String("CSVDelimited"), Qt::CaseInsensitive) == 0) return u',';
  if (fmt.startsWith(QLatin1String("Delimited("), Qt::CaseInsensitive) && fmt.endsWith(QLatin1Char(')')) &&
      fmt.size() == 12)
    return fmt[10];
  return {};
}

QString tablePath(const ConnectString& c, const QString& table) {
  const QDir folder = tableFolder(c);
  QString path = findTableFile(folder, fileNameOfTable(table));
  if (path.isEmpty())
    throw engineError(Err::TableFileNotFound, table);
  return path;
}

// The columns come from the rows themselves: the header names them and
// every later cell votes on its column's type. For an import the votes of
// the first rows settle the types provisionally and the rows flow at once,
// the rest still voting as they pass; should the end settle other columns,
// settledColumns() says so and the caller reads the rows again. Other
// readers count the whole file first.
class CsvReader final : public ForeignTableReader {
 public:
  bool textSizesMeasured() const override { return true; }
  CsvReader(const QString& path, const ConnectString& c, bool early)
      : m_decoder(path, icuEncodingForLabel(c.options.value(QStringLiteral("CHARACTERSET")))),
        m_parser(m_decoder, u',') {
    const QByteArray& enc = m_decoder.encoding();
    if (!enc.startsWith("UTF-16") && m_decoder.head().contains('\0'))
      throw engineError(Err::NotTextFile, QFileInfo(path).fileName());
    QChar sep = separatorOption(c);
    if (sep.isNull()) {
      QString first;
      m_decoder.readChunk(first);
      m_decoder.rewind();
      sep = guessSeparator(QStringView(first).left(64 * 1024), QFileInfo(path).suffix());
    }
    m_parser.setSeparator(sep);
    m_header = c.header;
    qint64 rows = 0;
    bool first = true;
    while ((!early || rows < kAheadRows) && m_parser.next(m_cells)) {
      if (first && m_header) {
        m_votes.name(m_cells);
      } else {
        m_votes.count(m_cells);
        ++rows;
      }
      first = false;
    }
    m_columns = m_votes.columns();
    m_counted = rows;
    m_early = early && rows >= kAheadRows;
    m_parser.rewind();
    if (m_header) m_parser.next(m_cells);
  }

  const std::vector<ForeignColumn>& columns() const override { return m_columns; }

  bool next(std::vector<Value>& row) override {
    if (!m_parser.next(m_cells)) {
      if (m_early) {
        // Every row has voted: the columns are settled.
        m_early = false;
        std::vector<ForeignColumn> exact = m_votes.columns();
        if (exact != m_columns) m_settled = std::move(exact);
      }
      return false;
    }
    if (m_early && ++m_passed > m_counted) m_votes.count(m_cells);
    row.resize(m_columns.size());
    for (size_t i = 0; i < m_columns.size(); ++i)
      row[i] = i < m_cells.size() ? convertCell(m_cells[i].text, m_columns[i].type) : Value::null();
    return true;
  }

  std::optional<std::vector<ForeignColumn>> settledColumns() const override { return m_settled; }

  void restart() override {
    if (!m_settled) ForeignTableReader::restart();
    m_columns = *m_settled;
    m_settled.reset();
    m_early = false;
    m_parser.rewind();
    if (m_header) m_parser.next(m_cells);
  }

 private:
  static constexpr qint64 kAheadRows = 2000;

  // The header's names and every row's votes.
  class Votes {
   public:
    void name(const std::vector<CsvCell>& cells) {
      const size_t n = std::min<size_t>(cells.size(), kMaxFields);
      for (size_t i = 0; i < n; ++i) {
        if (!cells[i].quoted && !cells[i].text.trimmed().isEmpty()) m_bare = true;
        m_names << cells[i].text.trimmed().toString();
      }
    }
    void count(const std::vector<CsvCell>& cells) {
      const size_t n = std::min<size_t>(cells.size(), kMaxFields);
      if (m_guessers.size() < n) m_guessers.resize(n);
      for (size_t i = 0; i < n; ++i) {
        if (!cells[i].quoted && !cells[i].text.trimmed().isEmpty()) m_bare = true;
        m_quotedByChoice = m_quotedByChoice || cells[i].quotedByChoice;
        m_guessers[i].observe(cells[i].text, cells[i].quotedByChoice);
      }
    }
    std::vector<ForeignColumn> columns() const {
      std::vector<ColumnTypeGuesser> guessers = m_guessers;
      QStringList names = m_names;
      if (guessers.size() < size_t(names.size())) guessers.resize(names.size());
      while (names.size() < qsizetype(guessers.size())) names << QString();
      names = uniqueColumnNames(names);
      const bool honourQuotes = m_quotedByChoice && m_bare;
      std::vector<ForeignColumn> out;
      for (size_t i = 0; i < guessers.size(); ++i) out.push_back(guessers[i].column(names[i], honourQuotes));
      if (out.empty()) throw engineError(Err::NoTextColumns);
      return out;
    }

   private:
    QStringList m_names;
    std::vector<ColumnTypeGuesser> m_guessers;
    bool m_quotedByChoice = false, m_bare = false;
  };

  TextFileDecoder m_decoder;
  CsvParser m_parser;
  bool m_header = true;
  std::vector<ForeignColumn> m_columns;
  std::vector<CsvCell> m_cells;
  Votes m_votes;
  bool m_early = false;
  qint64 m_counted = 0;  // data rows that voted before the rows were handed out
  qint64 m_passed = 0;
  std::optional<std::vector<ForeignColumn>> m_settled;
};

class CsvWriter final : public ForeignTableWriter {
 public:
  CsvWriter(const QString& path, const std::vector<ForeignColumn>& columns, QChar sep, bool header)
      : m_file(path), m_sep(sep) {
    if (!m_file.open(QIODevice::WriteOnly))
      throw engineError(Err::CannotWriteFile, path);
    m_buf = "\xEF\xBB\xBF";
    QString line;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].type == fieldtype::kLongBinary) continue;
      m_kept.push_back(i);
      m_text.push_back(columns[i].type == fieldtype::kText || columns[i].type == fieldtype::kMemo);
      if (!line.isEmpty() || m_kept.size() > 1) line += m_sep;
      appendCell(line, columns[i].name, needsQuotes(columns[i].name));
    }
    if (header) writeLine(line);
  }

  void writeRow(const std::vector<Value>& row) override {
    QString line;
    for (size_t k = 0; k < m_kept.size(); ++k) {
      if (k) line += m_sep;
      const Value& v = m_kept[k] < row.size() ? row[m_kept[k]] : Value();
      if (v.isNull() || v.isEmpty()) continue;
      if (v.isText() || m_text[k]) appendCell(line, v.toText(), true);
      else appendCell(line, valueAsExportText(v), false);
    }
    writeLine(line);
  }

  void finish() override {
    flush();
    if (!m_file.commit())
      throw engineError(Err::CannotWriteFile, m_file.fileName());
  }

 private:
  bool needsQuotes(const QString& s) const {
    if (s.isEmpty()) return false;
    if (s.front().isSpace() || s.back().isSpace()) return true;
    for (QChar c : s)
      if (c == m_sep || c == u'"' || c == u'\r' || c == u'\n') return true;
    return false;
  }
  static void appendCell(QString& line, const QString& text, bool quote) {
    if (!quote) {
      line += text;
      return;
    }
    line += u'"';
    for (QChar c : text) {
      if (c == u'"') line += u'"';
      line += c;
    }
    line += u'"';
  }
  void writeLine(const QString& line) {
    m_buf += line.toUtf8();
    m_buf += "\r\n";
    if (m_buf.size() > (1 << 20)) flush();
  }
  void flush() {
    if (!m_buf.isEmpty() && m_file.write(m_buf) != m_buf.size())
      throw engineError(Err::CannotWriteFile, m_file.fileName());
    m_buf.clear();
  }

  QSaveFile m_file;
  QChar m_sep;
  QByteArray m_buf;
  std::vector<size_t> m_kept;
  std::vector<bool> m_text;
};

class TextDriver final : public Driver {
 public:
  QStringList tableNames(const ConnectString& c) const override {
    const QDir folder = tableFolder(c);
    QStringList out;
    for (const QString& f : folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
      if (isTextFileName(f)) out << QString(f).replace(QLatin1Char('.'), QLatin1Char('#'));
    return out;
  }

  std::unique_ptr<ForeignTableReader> openTable(const ConnectString& c, const QString& table) const override {
    return std::make_unique<CsvReader>(tablePath(c, table), c, false);
  }

  std::unique_ptr<ForeignTableReader> openTableToImport(const ConnectString& c, const QString& table) const override {
    return std::make_unique<CsvReader>(tablePath(c, table), c, true);
  }

  bool canWrite() const override { return true; }

  std::unique_ptr<ForeignTableWriter> createTable(const ConnectString& c, const QString& table,
                                                  const std::vector<ForeignColumn>& columns) const override {
    const QDir folder = tableFolder(c);
    const QString fileName = fileNameOfTable(table);
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
      throw engineError(Err::NotWritableFileName, table);
    const QString path = folder.filePath(fileName);
    if (QFileInfo::exists(path)) throw engineError(Err::TableExists, table);
    QChar sep = separatorOption(c);
    if (sep.isNull()) sep = guessSeparator({}, QFileInfo(fileName).suffix());
    return std::make_unique<CsvWriter>(path, columns, sep, c.header);
  }
};

}  // namespace

std::unique_ptr<Driver> makeTextDriver() { return std::make_unique<TextDriver>(); }

}  // namespace qy
