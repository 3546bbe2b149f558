#include "model/QueryConditions.h"

#include <QRegularExpression>

#include <cstdint>
#include <vector>

namespace qy {

namespace {

constexpr int kDateType = 8;

bool isTextType(int type) { return type == 10 || type == 11 || type == 12; }

// What a number field compares with as typed: a decimal number, or a
// truth value for Yes/No fields.
bool isNumberLiteral(const QString& v) {
  static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
  static const QRegularExpression truth(QStringLiteral("^(true|false|yes|no|on|off)$"),
                                        QRegularExpression::CaseInsensitiveOption);
  return number.match(v).hasMatch() || truth.match(v).hasMatch();
}

// `value` as one literal in `quote`: kept when it is one already, else
// enclosed whole.
QString literal(const QString& value, QChar quote) {
  if (isQuotedLiteral(value, u'"') || isQuotedLiteral(value, u'\'')) return value;
  return enclose(value, quote);
}

QString field(const QString& name) { return u'[' + name + u']'; }

bool hasWildcard(const QString& word) {
  for (QChar c : word)
    if (c == u'*' || c == u'?' || c == u'!' || c == u'[' || c == u']') return true;
  return false;
}

// A word that was quoted as a whole, without its quotes (doubled quotes
// inside single again); any other word as it is.
QString unquoted(const QString& word) {
  for (QChar q : {QChar(u'"'), QChar(u'\'')})
    if (isQuotedLiteral(word, q)) return word.mid(1, word.size() - 2).replace(QString(2, q), QString(q));
  return word;
}

bool isCut(QChar c) { return c == u'(' || c == u')' || c == u' '; }

struct Piece {
  QString text;
  bool word = false;
};

// The text cut at "(", ")" and blanks outside quoted stretches; each run
// of cutting characters is one separator piece.
std::vector<Piece> cutWords(const QString& text) {
  std::vector<Piece> pieces;
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype start = i;
    const bool cut = isCut(text[i]);
    while (i < text.size() && isCut(text[i]) == cut) {
      if (!cut && (text[i] == u'"' || text[i] == u'\'')) {
        const qsizetype close = text.indexOf(text[i], i + 1);
        i = close < 0 ? text.size() : close + 1;
        continue;
      }
      ++i;
    }
    pieces.push_back({text.mid(start, i - start), !cut});
  }
  return pieces;
}

bool isOperator(const QString& word) {
  return word.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0 ||
         word.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0;
}

// " AND " between two words: after the separator's blanks and closing
// parentheses, before any parenthesis it opens, so that "a (b)" gives
// "a AND (b)" and not an AND inside the parenthesis.
void joinWithAnd(QString& separator) {
  const qsizetype open = separator.indexOf(u'(');
  separator.insert(open < 0 ? separator.size() : open, QStringLiteral(" AND "));
}

}  // namespace

QString enclose(const QString& text, QChar quote) {
  QString inner = text;
  inner.replace(QString(quote), QString(2, quote));
  return quote + inner + quote;
}

bool isQuotedLiteral(const QString& text, QChar quote) {
  if (text.size() < 2 || text.front() != quote || text.back() != quote) return false;
  for (qsizetype i = 1; i < text.size() - 1; ++i) {
    if (text[i] != quote) continue;
    if (i + 1 < text.size() - 1 && text[i + 1] == quote) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

QString quoteValue(const QString& value, int type) {
  if (type == kDateType) return QStringLiteral("DateValue(") + literal(value, u'\'') + u')';
  if (isTextType(type)) return literal(value, u'"');
  // Anything else typed for a number goes through CDbl, which refuses
  // what is no number when the query runs, as Jet refuses such a criterion.
  const QString v = value.trimmed();
  return isNumberLiteral(v) ? v : QStringLiteral("CDbl(") + literal(value, u'"') + u')';
}

QString keywordExpression(const QString& text) {
  std::vector<Piece> pieces = cutWords(text);
  // Two words in a row without an operator get AND in the separator
  // between them.
  for (size_t i = 0, lastWord = SIZE_MAX; i < pieces.size(); ++i) {
    if (!pieces[i].word) continue;
    const bool op = isOperator(pieces[i].text);
    // Words and separators alternate: the piece after a word separates it
    // from the next.
    if (!op && lastWord != SIZE_MAX && !isOperator(pieces[lastWord].text)) joinWithAnd(pieces[lastWord + 1].text);
    lastWord = i;
  }
  QString out = QStringLiteral("(");
  for (const Piece& p : pieces) {
    if (!p.word || isOperator(p.text)) {
      out += p.text;
      continue;
    }
    QString word = p.text;
    if (!hasWildcard(word)) word = u'*' + unquoted(word) + u'*';
    out += QString(kFieldPlaceholder) + QStringLiteral(" Like ") + literal(word, u'"');
  }
  return out + u')';
}

QString conditionTemplate(const QueryChoices& c, int type, const QString& table) {
  const QString f(kFieldPlaceholder);
  switch (c.method) {
    case QueryMethod::Normal:
      switch (c.condition) {
        case QueryCondition::Match: return f + QStringLiteral(" = ") + quoteValue(c.value, type);
        case QueryCondition::Partial: return f + QStringLiteral(" Like ") + quoteValue(u'*' + c.value + u'*', type);
        case QueryCondition::AtLeast: return f + QStringLiteral(" >= ") + quoteValue(c.value, type);
        case QueryCondition::AtMost: return f + QStringLiteral(" <= ") + quoteValue(c.value, type);
        case QueryCondition::Keyword: return keywordExpression(c.value);
      }
      break;
    case QueryMethod::Range:
      return f + QStringLiteral(" Between ") + quoteValue(c.from, type) + QStringLiteral(" And ") + quoteValue(c.to, type);
    case QueryMethod::Candidates: {
      QStringList quoted;
      for (const QString& v : c.candidates) quoted << quoteValue(v, type);
      return f + QStringLiteral(" In (") + quoted.join(u',') + u')';
    }
    case QueryMethod::Blank: return f + QStringLiteral(" Is Null");
    case QueryMethod::Duplicates:
      return f + QStringLiteral(" In (SELECT ") + f + QStringLiteral(" FROM ") + field(table) +
             QStringLiteral(" As Tmp GROUP BY ") + f + QStringLiteral(" HAVING Count(*)>1)");
    case QueryMethod::Ranking: break;
  }
  return QString();
}

QString buildQuerySql(const QString& table, const QStringList& dataFields, int type, const QueryChoices& c) {
  const QString first = dataFields.value(0);
  const QString where = c.currentWhere.trimmed();
  if (c.method == QueryMethod::Ranking) {
    QString sql = QStringLiteral("SELECT TOP ") + c.count + (c.percent ? QStringLiteral(" PERCENT ") : QString()) +
                  QStringLiteral(" * FROM ") + field(table) + u'\n';
    // A sheet without a condition of its own holds every record: nothing
    // to narrow.
    if (c.join == QueryJoin::Narrow && !where.isEmpty()) sql += QStringLiteral("WHERE ") + where;
    return sql + QStringLiteral(" ORDER BY ") + field(first) + (c.top ? QStringLiteral(" ASC") : QStringLiteral(" DESC")) +
           u'\n';
  }
  const QString t = conditionTemplate(c, type, table);
  QString condition;
  for (qsizetype j = 0; j < dataFields.size(); ++j) {
    if (j > 0) condition += QStringLiteral(" Or");
    condition += QString(t).replace(kFieldPlaceholder, field(dataFields[j]));
  }
  QString sort = c.sort;
  if ((c.method == QueryMethod::Blank && c.notBlank) || (c.method == QueryMethod::Duplicates && c.unique))
    condition = QStringLiteral("Not (") + condition + u')';
  if (c.method == QueryMethod::Duplicates && c.unique) sort = field(first);
  if (c.join != QueryJoin::New) {
    // Narrowing a sheet that holds every record leaves the new condition;
    // adding to it keeps every record.
    const QString w = where.isEmpty() ? (c.join == QueryJoin::Narrow ? QString() : QStringLiteral("True")) : where;
    if (!w.isEmpty())
      condition = u'(' + condition + QStringLiteral(") ") + (c.join == QueryJoin::Narrow ? QStringLiteral("And") : QStringLiteral("Or")) +
                  QStringLiteral(" (") + w + u')';
  }
  QString sql = QStringLiteral("SELECT * FROM ") + field(table) + QStringLiteral("\nWHERE ") + condition + u'\n';
  if (!sort.isEmpty()) sql += QStringLiteral("ORDER BY ") + sort + u'\n';
  return sql;
}

QString choiceListSql(const QString& table, const QStringList& dataFields, bool lineBreaks) {
  if (dataFields.size() == 1) {
    const QString f = field(dataFields.front());
    return QStringLiteral("SELECT DISTINCT ") + f + QStringLiteral(" AS [選択肢] FROM ") + field(table) +
           QStringLiteral(" WHERE Not ") + f + QStringLiteral(" Is Null ORDER BY ") + f;
  }
  QString sql;
  for (qsizetype i = 0; i < dataFields.size(); ++i) {
    const QString f = field(dataFields[i]);
    if (i > 0) sql += QStringLiteral(" UNION ");
    sql += QStringLiteral("SELECT ") + f + QStringLiteral(" AS [選択肢] FROM ") + field(table) + QStringLiteral(" WHERE Not ") +
           f + QStringLiteral(" Is Null ");
    if (lineBreaks) sql += u'\n';
  }
  return sql;
}

}  // namespace qy
