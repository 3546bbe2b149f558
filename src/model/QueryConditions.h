// The SQL texts of the extraction wizard: a few choices (a method, a field,
// values typed by the user, how to join with the current query sheet)
// turned into the SELECT statement of a new query sheet.
//
// Typed values become literals of the field's engine type: dates go into
// DateValue('...'), texts into "...", numbers stay as typed when they are
// numbers. A value never leaves its literal: whatever is typed, quoting
// gives exactly one literal the engine reads as a value (see quoteValue).
#pragma once

#include <QString>
#include <QStringList>

namespace qy {

// The wizard's pages that build a condition; the numbers are the pages'.
enum class QueryMethod { Normal = 2, Range = 3, Candidates = 4, Ranking = 5, Blank = 6, Duplicates = 7 };

// The conditions of the normal page, numbered as its list codes them.
enum class QueryCondition { Match = 1, Partial = 2, Keyword = 3, AtLeast = 4, AtMost = 5 };

// How the new condition meets the current query sheet's (W).
enum class QueryJoin { New, Narrow, Widen };

// The placeholder a condition template holds for the data field.
inline constexpr QLatin1StringView kFieldPlaceholder("[#FIELD#]");

struct QueryChoices {
  QueryMethod method = QueryMethod::Normal;
  QueryCondition condition = QueryCondition::Match;  // normal page
  QString value;                                     // normal page
  QString from, to;                                  // range page
  QStringList candidates;                            // candidates page, in list order
  bool top = true;                                   // ranking: 上位 (smallest first)
  QString count = QStringLiteral("10");              // ranking, used as typed
  bool percent = true;                               // ranking: ﾊﾟｰｾﾝﾄ, else ﾚｺｰﾄﾞ
  bool notBlank = false;                             // blank page: 空白でない
  bool unique = false;                               // duplicates page: 固有の値
  QueryJoin join = QueryJoin::New;
  QString currentWhere;  // W: the WHERE clause of the current query sheet
  QString sort;          // the sort text chosen (what follows ORDER BY)
};

// `text` enclosed in `quote`, each `quote` inside doubled.
QString enclose(const QString& text, QChar quote);
// Whether `text` is exactly one literal in `quote` (quotes inside doubled).
bool isQuotedLiteral(const QString& text, QChar quote);

// A typed value as a literal for a field of engine type `type`: dates
// DateValue('v'), texts (10, 11, 12) "v", other types the number as typed.
// A value that already is one quoted literal (apostrophes or double quotes,
// inner quotes doubled) is kept as that literal; any other value is quoted
// whole, so a quote typed inside it stays text. A value of a numeric type
// that is not a number is quoted too and given to CDbl, which converts it
// or refuses it (3464) when the query runs.
QString quoteValue(const QString& value, int type);

// The keyword expression ("拡張") as a condition template with the
// placeholder: words become Like conditions, words without wildcards framed
// by "*", neighbouring words joined by AND.
QString keywordExpression(const QString& text);

// The condition template of the choices' method (placeholder for the field).
QString conditionTemplate(const QueryChoices& c, int type, const QString& table);

// The whole SELECT statement over `table` for a card field showing the data
// fields `dataFields` (at least one) of engine type `type`.
QString buildQuerySql(const QString& table, const QStringList& dataFields, int type, const QueryChoices& c);

// The choice list's SQL: the distinct non-blank values of the data fields
// (one field: sorted; several: a UNION, each part followed by a line break
// when `lineBreaks`), in the column "選択肢".
QString choiceListSql(const QString& table, const QStringList& dataFields, bool lineBreaks);

}  // namespace qy
