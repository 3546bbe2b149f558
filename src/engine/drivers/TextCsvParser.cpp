#include "engine/drivers/TextCsvParser.h"

#include "engine/EngineErrors.h"

namespace qy {
namespace {
// A record longer than this is a damaged file (a quote never closed) or not
// a text file at all.
constexpr qsizetype kMaxRecordChars = 16 * 1024 * 1024;
}  // namespace

void CsvParser::rewind() {
  m_source.rewind();
  m_buf.clear();
  m_pos = 0;
  m_eof = false;
}

bool CsvParser::refill() {
  if (m_eof) return false;
  if (m_pos > 0) {
    m_buf.remove(0, m_pos);
    m_pos = 0;
  }
  if (m_buf.size() > kMaxRecordChars)
    throw engineError(Err::LineTooLong);
  if (!m_source.readChunk(m_buf)) m_eof = true;
  return true;
}

bool CsvParser::next(std::vector<CsvCell>& cells) {
  for (;;) {
    switch (parseRecord(cells)) {
      case Step::Record:
        if (cells.size() == 1 && !cells[0].quoted && cells[0].text.isEmpty()) continue;  // a blank line
        return true;
      case Step::End: return false;
      case Step::NeedMore: refill(); break;
    }
  }
}

CsvParser::Step CsvParser::parseRecord(std::vector<CsvCell>& cells) {
  cells.clear();
  const QChar* const b = m_buf.constData();
  const qsizetype end = m_buf.size();
  const char16_t sep = m_separator.unicode();
  qsizetype i = m_pos;
  if (i >= end) return m_eof ? Step::End : Step::NeedMore;
  size_t unescapedUsed = 0;
  for (;;) {
    CsvCell cell;
    if (i < end && b[i] == u'"') {
      // Quoted: find the closing quote, noting whether the text needs work.
      cell.quoted = true;
      const qsizetype start = ++i;
      bool doubled = false, breaks = false, needed = false;
      for (;;) {
        if (i >= end) {
          if (!m_eof) return Step::NeedMore;
          break;  // open at the end of the file: closes there
        }
        const char16_t c = b[i].unicode();
        if (c == u'"') {
          if (i + 1 >= end && !m_eof) return Step::NeedMore;
          if (i + 1 < end && b[i + 1] == u'"') {
            doubled = needed = true;
            i += 2;
            continue;
          }
          break;
        }
        if (c == u'\r' || c == u'\n') breaks = needed = true;
        else if (c == sep) needed = true;
        ++i;
      }
      const qsizetype stop = i;
      if (i < end) ++i;  // the closing quote
      // Text between the closing quote and the separator belongs to the cell.
      const qsizetype tail = i;
      while (i < end && b[i] != sep && b[i] != u'\r' && b[i] != u'\n') ++i;
      if (i >= end && !m_eof) return Step::NeedMore;
      QStringView raw(b + start, stop - start);
      if (raw.isEmpty() || raw.front().isSpace() || raw.back().isSpace()) needed = true;
      cell.quotedByChoice = !needed;
      if (doubled || breaks || i > tail) {
        if (unescapedUsed >= m_unescaped.size()) m_unescaped.emplace_back();
        QString& s = m_unescaped[unescapedUsed++];
        s.clear();
        for (qsizetype k = 0; k < raw.size(); ++k) {
          const QChar c = raw[k];
          if (c == u'"') {
            s += c;
            ++k;  // the second of a doubled quote
          } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && k + 1 < raw.size() && raw[k + 1] == u'\n') ++k;
            s += QLatin1String("\r\n");
          } else {
            s += c;
          }
        }
        s += QStringView(b + tail, i - tail);
        cell.text = s;
      } else {
        cell.text = raw;
      }
    } else {
      const qsizetype start = i;
      while (i < end) {
        const char16_t c = b[i].unicode();
        if (c == sep || c == u'\r' || c == u'\n') break;
        ++i;
      }
      if (i >= end && !m_eof) return Step::NeedMore;
      cell.text = QStringView(b + start, i - start);
    }
    cells.push_back(cell);
    if (i >= end) {
      m_pos = i;
      return Step::Record;
    }
    const char16_t c = b[i].unicode();
    if (c == sep) {
      ++i;
      if (i >= end && !m_eof) return Step::NeedMore;
      continue;
    }
    // A line break ends the record; CR LF counts once.
    if (c == u'\r') {
      if (i + 1 >= end && !m_eof) return Step::NeedMore;
      if (i + 1 < end && b[i + 1] == u'\n') ++i;
    }
    m_pos = i + 1;
    return Step::Record;
  }
}

QChar guessSeparator(QStringView text, const QString& extension) {
  const QString ext = extension.toLower();
  if (ext == QLatin1String("tab") || ext == QLatin1String("tsv")) return u'\t';
  bool inQuotes = false;
  bool tab = false, semicolon = false;
  for (QChar c : text) {
    if (c == u'"') inQuotes = !inQuotes;
    if (inQuotes) continue;
    if (c == u'\r' || c == u'\n') break;
    if (c == u',') return u',';
    tab = tab || c == u'\t';
    semicolon = semicolon || c == u';';
  }
  return tab ? u'\t' : semicolon ? u';' : u',';
}

}  // namespace qy
