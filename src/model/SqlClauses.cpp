/*
 * Finds the top-level clause keywords of a SELECT statement in one scan, locate(), then cuts the
 * text between keywords into SqlClauses. joinSqlClauses rebuilds a statement with single blanks
 * between clauses, so replaceOrderBy normalises the spacing around every clause. renameInFromPart
 * instead edits only the FROM slice in place and keeps the rest of the text exactly.
 */
#include "model/SqlClauses.h"

#include <array>

namespace qy {

namespace {

// This order matches kKeywords and the fields of SqlClauses; kClauseCount sizes every per-clause
// array.
enum Clause { kSelect, kFrom, kWhere, kGroupBy, kHaving, kOrderBy, kClauseCount };

struct Keyword {
  Clause clause;
  QLatin1StringView first;
  QLatin1StringView second;  // "BY" of GROUP BY and ORDER BY
};

const Keyword kKeywords[] = {
    {kSelect, QLatin1StringView("SELECT"), {}},     {kFrom, QLatin1StringView("FROM"), {}},
    {kWhere, QLatin1StringView("WHERE"), {}},       {kGroupBy, QLatin1StringView("GROUP"), QLatin1StringView("BY")},
    {kHaving, QLatin1StringView("HAVING"), {}},     {kOrderBy, QLatin1StringView("ORDER"), QLatin1StringView("BY")},
};

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The word starting at i (letters, digits, "_").
qsizetype wordEnd(const QString& s, qsizetype i) {
  while (i < s.size() && isWordChar(s[i])) ++i;
  return i;
}

qsizetype skipBlanks(const QString& s, qsizetype i) {
  while (i < s.size() && s[i].isSpace()) ++i;
  return i;
}

struct Found {
  qsizetype start = -1;      // where the keyword begins
  qsizetype bodyStart = -1;  // where its clause text begins
};

std::array<Found, kClauseCount> locate(const QString& sql) {
  std::array<Found, kClauseCount> found;
  int depth = 0;
  qsizetype i = 0;
  while (i < sql.size()) {
    const QChar c = sql[i];
    // Brackets, double quotes, single quotes and #dates# jump to the matching closing character;
    // with none, the rest of the text is skipped. A doubled quote such as 'it''s' reads as two
    // spans in a row, which skips the same text.
    if (c == u'[' || c == u'"' || c == u'\'' || (c == u'#' && depth >= 0)) {
      const QChar close = c == u'[' ? u']' : c;
      const qsizetype end = sql.indexOf(close, i + 1);
      i = end < 0 ? sql.size() : end + 1;
      continue;
    }
    if (c == u'(') ++depth;
    if (c == u')') --depth;
    // Only a word's start is tested and the whole word compared, so "SELECTED" or "FROMX" never
    // counts as a keyword.
    if (isWordChar(c) && (i == 0 || !isWordChar(sql[i - 1]))) {
      const qsizetype end = wordEnd(sql, i);
      if (depth == 0) {
        const QStringView word = QStringView(sql).mid(i, end - i);
        for (const Keyword& k : kKeywords) {
          // Only the first top-level occurrence of each keyword is kept; later ones are part of
          // the text of an earlier clause.
          if (found[k.clause].start >= 0 || word.compare(k.first, Qt::CaseInsensitive) != 0) continue;
          qsizetype body = end;
          // GROUP and ORDER count only when the next word, after blanks, is "BY"; the clause text
          // then starts after BY.
          if (!k.second.isEmpty()) {
            const qsizetype next = skipBlanks(sql, end);
            const qsizetype nextEnd = wordEnd(sql, next);
            if (QStringView(sql).mid(next, nextEnd - next).compare(k.second, Qt::CaseInsensitive) != 0) continue;
            body = nextEnd;
          }
          found[k.clause] = {i, body};
        }
      }
      // Jumping to the word's end keeps keyword-like text inside a word from being seen.
      i = end;
      continue;
    }
    ++i;
  }
  return found;
}

}  // namespace

SqlClauses splitSqlClauses(const QString& sql) {
  const auto found = locate(sql);
  QString parts[kClauseCount];
  for (int c = 0; c < kClauseCount; ++c) {
    // Each clause ends at the nearest keyword that starts after it. Example: "SELECT a FROM t
    // WHERE x=1" gives select "a", from "t" and where "x=1".
    if (found[c].start < 0) continue;
    qsizetype end = sql.size();
    for (int d = 0; d < kClauseCount; ++d)
      if (found[d].start > found[c].start && found[d].start < end) end = found[d].start;
    parts[c] = sql.mid(found[c].bodyStart, end - found[c].bodyStart).trimmed();
  }
  while (parts[kOrderBy].endsWith(u';')) parts[kOrderBy].chop(1);
  // Without ORDER BY, the final clause carries any trailing ";". Every clause sheds it here, so "…
  // WHERE x=1 ;" gives where "x=1".
  if (found[kOrderBy].start < 0)
    for (QString& p : parts)
      while (p.endsWith(u';')) p = p.chopped(1).trimmed();
  return SqlClauses{parts[kSelect], parts[kFrom], parts[kWhere], parts[kGroupBy], parts[kHaving],
                    parts[kOrderBy].trimmed()};
}

QString joinSqlClauses(const SqlClauses& c) {
  // SELECT is always written, even for an empty select list.
  QString out = QStringLiteral("SELECT ") + c.select;
  if (!c.from.isEmpty()) out += QStringLiteral(" FROM ") + c.from;
  if (!c.where.isEmpty()) out += QStringLiteral(" WHERE ") + c.where;
  if (!c.groupBy.isEmpty()) out += QStringLiteral(" GROUP BY ") + c.groupBy;
  if (!c.having.isEmpty()) out += QStringLiteral(" HAVING ") + c.having;
  if (!c.orderBy.isEmpty()) out += QStringLiteral(" ORDER BY ") + c.orderBy;
  return out;
}

QString replaceOrderBy(const QString& sql, const QString& orderBy) {
  SqlClauses c = splitSqlClauses(sql);
  // An empty orderBy drops the clause, since joinSqlClauses leaves out empty parts.
  c.orderBy = orderBy.trimmed();
  return joinSqlClauses(c);
}

QString renameInFromPart(const QString& sql, const QString& oldName, const QString& newName) {
  const auto found = locate(sql);
  if (found[kFrom].start < 0) return sql;
  const qsizetype from = found[kFrom].bodyStart;
  qsizetype end = sql.size();
  for (const Found& f : found)
    if (f.start > from && f.start < end) end = f.start;
  QString part = sql.mid(from, end - from);
  // Only the bracketed form is replaced, and the match is case-sensitive; names written without
  // brackets stay as they are.
  part.replace(u'[' + oldName + u']', u'[' + newName + u']');
  return sql.left(from) + part + sql.mid(end);
}

QString oneLineSql(const QString& sql) {
  QString flat = sql;
  // CR LF is replaced first, so each pair becomes one space rather than two.
  return flat.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
}

}  // namespace qy
