// The HTML driver. "HTML Import" reads the tables of a page (DATABASE is the
// page), each <table> a table named by its caption or "Table" + its number;
// with HDR=Yes the first row names the columns. Types are inferred from the
// cells as for text files; a cell styled as text (mso-number-format "@", as
// spreadsheet programs write it) counts as text.
//
// "HTML Export" writes DATABASE/<table>.html: a plain UTF-8 page with one
// table whose caption is the table name, a header row of <th> and one <tr>
// per record; line breaks become <br>, text cells carry the text style so
// that numbers kept as text come back as text. Long binary columns are left
// out. Runs of blanks inside a text collapse when read back, as HTML does.
#include "engine/EngineErrors.h"
#include "engine/drivers/Driver.h"
#include "engine/drivers/HtmlTableScanner.h"
#include "engine/drivers/TextFolder.h"
#include "engine/drivers/TextInference.h"
#include "model/FieldTypes.h"

#include <QFileInfo>
#include <QDateTime>
#include <QSaveFile>

#include <mutex>

namespace qy {
namespace {

QString pagePath(const ConnectString& c) {
  requireForeignFile(c.database);
  return QFileInfo(c.database).filePath();
}

class HtmlReader final : public ForeignTableReader {
 public:
  bool textSizesMeasured() const override { return true; }
  HtmlReader(const QString& path, int index, bool header) : m_rows(path, index) {
    QStringList names;
    std::vector<ColumnTypeGuesser> guessers;
    {
      HtmlTableScanner scan(path, index);
      bool first = true;
      while (scan.step() || !scan.rows().empty()) {
        for (; !scan.rows().empty(); scan.rows().pop_front()) {
          const HtmlRow& row = scan.rows().front();
          if (first && header) {
            for (const HtmlCell& c : row) names << c.text;
            first = false;
            continue;
          }
          first = false;
          if (guessers.size() < row.size()) guessers.resize(row.size());
          for (size_t i = 0; i < row.size(); ++i) guessers[i].observe(row[i].text, row[i].markedAsText);
        }
      }
    }
    if (guessers.size() < size_t(names.size())) guessers.resize(names.size());
    while (names.size() < qsizetype(guessers.size())) names << QString();
    names = uniqueColumnNames(names);
    for (size_t i = 0; i < guessers.size(); ++i) m_columns.push_back(guessers[i].column(names[i]));
    m_skipHeader = header;
  }

  const std::vector<ForeignColumn>& columns() const override { return m_columns; }

  bool next(std::vector<Value>& row) override {
    for (;;) {
      while (m_rows.rows().empty())
        if (!m_rows.step() && m_rows.rows().empty()) return false;
      HtmlRow cells = std::move(m_rows.rows().front());
      m_rows.rows().pop_front();
      if (m_skipHeader) {
        m_skipHeader = false;
        continue;
      }
      row.resize(m_columns.size());
      for (size_t i = 0; i < m_columns.size(); ++i)
        row[i] = i < cells.size() ? convertCell(cells[i].text, m_columns[i].type) : Value::null();
      return true;
    }
  }

 private:
  HtmlTableScanner m_rows;
  std::vector<ForeignColumn> m_columns;
  bool m_skipHeader = false;
};

QString escaped(const QString& text) {
  QString out = text.toHtmlEscaped();
  out.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
  out.replace(QLatin1Char('\n'), QLatin1String("<br>"));
  out.replace(QLatin1Char('\r'), QLatin1String("<br>"));
  return out;
}

class HtmlWriter final : public ForeignTableWriter {
 public:
  HtmlWriter(const QString& path, const QString& title, const std::vector<ForeignColumn>& columns, bool header)
      : m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly))
      throw engineError(Err::CannotWriteFile, path);
    QString page = QStringLiteral(
                       "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n</head>\n"
                       "<body>\n<table border=\"1\">\n<caption>%1</caption>\n")
                       .arg(escaped(title));
    QString head;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].type == fieldtype::kLongBinary) continue;
      m_kept.push_back(i);
      m_text.push_back(columns[i].type == fieldtype::kText || columns[i].type == fieldtype::kMemo);
      head += QStringLiteral("<th>") + escaped(columns[i].name) + QStringLiteral("</th>");
    }
    if (header) page += QStringLiteral("<thead>\n<tr>") + head + QStringLiteral("</tr>\n</thead>\n");
    page += QStringLiteral("<tbody>\n");
    write(page);
  }

  void writeRow(const std::vector<Value>& row) override {
    QString line = QStringLiteral("<tr>");
    for (size_t k = 0; k < m_kept.size(); ++k) {
      const Value& v = m_kept[k] < row.size() ? row[m_kept[k]] : Value();
      const bool text = v.isText() || m_text[k];
      line += text ? QStringLiteral("<td style=\"mso-number-format:'\\@'\">") : QStringLiteral("<td>");
      if (!v.isNull() && !v.isEmpty()) line += escaped(text ? v.toText() : valueAsExportText(v));
      line += QStringLiteral("</td>");
    }
    write(line + QStringLiteral("</tr>\n"));
  }

  void finish() override {
    write(QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n"));
    if (!m_file.commit())
      throw engineError(Err::CannotWriteFile, m_file.fileName());
  }

 private:
  void write(const QString& s) {
    const QByteArray bytes = s.toUtf8();
    if (m_file.write(bytes) != bytes.size())
      throw engineError(Err::CannotWriteFile, m_file.fileName());
  }

  QSaveFile m_file;
  std::vector<size_t> m_kept;
  std::vector<bool> m_text;
};

class HtmlDriver final : public Driver {
 public:
  QStringList tableNames(const ConnectString& c) const override {
    const QString path = pagePath(c);
    // Opening a table needs the names again: the last page's are kept while
    // the file is unchanged.
    const QFileInfo info(path);
    const QString key = info.absoluteFilePath() + QString::number(info.size()) +
                        QString::number(info.lastModified().toMSecsSinceEpoch());
    {
      std::lock_guard lock(m_cacheMutex);
      if (key == m_cacheKey) return m_cacheNames;
    }
    HtmlTableScanner scan(path, -1);
    scan.runToEnd();
    QStringList out;
    for (const QString& n : htmlTableNames(scan.captions())) out << n;
    std::lock_guard lock(m_cacheMutex);
    m_cacheKey = key;
    m_cacheNames = out;
    return out;
  }

  std::unique_ptr<ForeignTableReader> openTable(const ConnectString& c, const QString& table) const override {
    const QString path = pagePath(c);
    const QStringList names = tableNames(c);
    qsizetype index = names.indexOf(table);
    for (qsizetype i = 0; index < 0 && i < names.size(); ++i)
      if (names[i].compare(table, Qt::CaseInsensitive) == 0) index = i;
    if (index < 0)
      throw engineError(Err::PageTableNotFound, table);
    return std::make_unique<HtmlReader>(path, int(index), c.header);
  }

  bool canWrite() const override { return true; }

  std::unique_ptr<ForeignTableWriter> createTable(const ConnectString& c, const QString& table,
                                                  const std::vector<ForeignColumn>& columns) const override {
    const QDir folder = tableFolder(c);
    QString fileName = table;
    if (!fileName.contains(QLatin1Char('.'))) fileName.replace(QLatin1Char('#'), QLatin1Char('.'));
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext != QLatin1String("html") && ext != QLatin1String("htm")) fileName += QStringLiteral(".html");
    if (fileName.contains(QLatin1Char('/')) || fileName.startsWith(QLatin1Char('.')))
      throw engineError(Err::NotWritableFileName, table);
    const QString path = folder.filePath(fileName);
    if (QFileInfo::exists(path)) throw engineError(Err::TableExists, table);
    return std::make_unique<HtmlWriter>(path, QFileInfo(fileName).completeBaseName(), columns, c.header);
  }

 private:
  mutable std::mutex m_cacheMutex;
  mutable QString m_cacheKey;
  mutable QStringList m_cacheNames;
};

}  // namespace

std::unique_ptr<Driver> makeHtmlDriver() { return std::make_unique<HtmlDriver>(); }

}  // namespace qy
