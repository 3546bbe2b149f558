#include "model/RecordText.h"

namespace qy {

QString recordTextLine(const std::vector<Value>& values) {
  QString line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) line += u'\t';
    const Value& v = values[i];
    // A binary value has no text another program could take back.
    const bool bare = v.isNull() || v.isEmpty() || v.isObject() || v.isArray();
    QString text = bare ? QString() : v.toText();
    text.replace(u'"', QStringLiteral("\"\""));
    line += u'"' + text + u'"';
  }
  return line + QStringLiteral("\r\n");
}

std::vector<QStringList> parseRecordText(const QString& text, int columns) {
  std::vector<QStringList> rows;
  QStringList row;
  QString value;
  const qsizetype n = text.size();
  qsizetype i = 0;
  bool open = false;  // something of the current line was read
  const auto endValue = [&] {
    if (row.size() < columns) row << value;
    value.clear();
  };
  while (i < n) {
    if (text[i] == u'"' && value.isEmpty()) {
      // A quoted value: to the quote that is not doubled.
      open = true;
      ++i;
      while (i < n) {
        if (text[i] == u'"') {
          if (i + 1 < n && text[i + 1] == u'"') {
            value += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      // Anything between the closing quote and the separator belongs to it.
      while (i < n && text[i] != u'\t' && text[i] != u'\n' && !(text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n'))
        value += text[i++];
      continue;
    }
    const QChar c = text[i];
    if (c == u'\t') {
      open = true;
      endValue();
      ++i;
    } else if (c == u'\n' || (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')) {
      endValue();
      rows.push_back(std::move(row));
      row.clear();
      open = false;
      i += c == u'\r' ? 2 : 1;
    } else {
      open = true;
      value += c;
      ++i;
    }
  }
  // The last line, unless the text ended with its line break.
  if (open) {
    endValue();
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace qy
