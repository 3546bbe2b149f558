// The text functions of Jet SQL: Len, Left, Right, Mid, InStr, UCase, LCase,
// the trims, Space, Replace, StrConv, Val and CStr. Lengths and positions
// count characters (code points), never bytes.
#include "engine/JetSqlValues.h"
#include "model/StringConversion.h"

#include <cmath>

namespace qy::jetsql {

namespace {

using Args = sqlite3_value**;

std::u32string ucs4(sqlite3_value* v) { return ucs4Of(v); }

void resultUcs4(sqlite3_context* ctx, const std::u32string& s) {
  resultText(ctx, QString::fromUcs4(s.data(), qsizetype(s.size())));
}

// A character count argument: a whole number, 0 or more.
std::optional<qint64> countArg(sqlite3_context* ctx, sqlite3_value* v, qint64 least) {
  const auto n = numberOf(v);
  if (!n) {
    typeMismatch(ctx);
    return std::nullopt;
  }
  const qint64 c = n->isInteger ? n->integer : qint64(bankersRound(n->real));
  if (c < least) {
    invalidArgument(ctx);
    return std::nullopt;
  }
  return c;
}

void jetLen(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, qint64(ucs4(argv[0]).size()));
}

template <bool FromRight>
void jetSide(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  if (isNull(argv[1])) return invalidArgument(ctx);
  const auto n = countArg(ctx, argv[1], 0);
  if (!n) return;
  const std::u32string s = ucs4(argv[0]);
  const size_t take = std::min<size_t>(size_t(*n), s.size());
  resultUcs4(ctx, FromRight ? s.substr(s.size() - take) : s.substr(0, take));
}

void jetMid(sqlite3_context* ctx, int argc, Args argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const auto start = countArg(ctx, argv[1], 1);
  if (!start) return;
  std::optional<qint64> length = std::numeric_limits<qint64>::max();
  if (argc > 2 && !(length = countArg(ctx, argv[2], 0))) return;
  const std::u32string s = ucs4(argv[0]);
  if (size_t(*start) > s.size()) return resultText(ctx, QString());
  resultUcs4(ctx, s.substr(size_t(*start - 1), size_t(std::min<qint64>(*length, qint64(s.size())))));
}

// InStr([start,] text, sought [, compare]): 1-based, without regard to case,
// width or kana type unless compare is 0 (binary).
void jetInstr(sqlite3_context* ctx, int argc, Args argv) {
  qint64 start = 1;
  int first = 0;
  bool fold = true;
  if (argc >= 3) {
    if (isNull(argv[0])) return invalidArgument(ctx);
    const auto s = countArg(ctx, argv[0], 1);
    if (!s) return;
    start = *s;
    first = 1;
    if (argc == 4 && !isNull(argv[3])) fold = sqlite3_value_int(argv[3]) != 0;
  }
  if (isNull(argv[first]) || isNull(argv[first + 1])) return sqlite3_result_null(ctx);
  std::u32string text = ucs4(argv[first]), sought = ucs4(argv[first + 1]);
  if (size_t(start) > text.size() + (sought.empty() ? 1 : 0)) return sqlite3_result_int(ctx, 0);
  if (sought.empty()) return sqlite3_result_int64(ctx, start);
  if (fold) {
    for (char32_t& c : text) c = foldChar(c);
    for (char32_t& c : sought) c = foldChar(c);
  }
  const size_t at = text.find(sought, size_t(start - 1));
  sqlite3_result_int64(ctx, at == std::u32string::npos ? 0 : qint64(at + 1));
}

template <bool Upper>
void jetCase(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const QString s = textOf(argv[0]);
  resultText(ctx, Upper ? s.toUpper() : s.toLower());
}

bool isBlank(QChar c) { return c == u' ' || c.unicode() == 0x3000; }

// Trim removes half- and full-width blanks, as in Japanese Jet.
template <bool Left, bool Right>
void jetTrim(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const QString s = textOf(argv[0]);
  qsizetype b = 0, e = s.size();
  while (Left && b < e && isBlank(s[b])) ++b;
  while (Right && e > b && isBlank(s[e - 1])) --e;
  resultText(ctx, s.mid(b, e - b));
}

void jetSpace(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const auto n = countArg(ctx, argv[0], 0);
  if (!n) return;
  if (*n > 65535) return invalidArgument(ctx);
  resultText(ctx, QString(qsizetype(*n), u' '));
}

void jetReplace(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  QString s = textOf(argv[0]);
  const QString from = textOf(argv[1]);
  if (from.isEmpty()) return resultText(ctx, s);
  resultText(ctx, s.replace(from, textOf(argv[2])));
}

// StrConv: the conversions of the model's strConv().
void jetStrconv(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const auto how = numberOf(argv[1]);
  if (!how) return typeMismatch(ctx);
  resultText(ctx, strConv(textOf(argv[0]), int(how->real)));
}

// Val: the number at the start of the text; blanks anywhere are skipped, &H
// and &O read hex and octal, anything else ends the number.
void jetVal(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_value(ctx, argv[0]);
  QString s;
  for (QChar c : textOf(argv[0]))
    if (!isBlank(c) && c != u'\t' && c != u'\n' && c != u'\r') s += c;
  if (s.startsWith(u'&') && s.size() > 1) {
    const int base = s[1].toUpper() == u'H' ? 16 : s[1].toUpper() == u'O' ? 8 : 0;
    if (base) {
      const auto isDigitOfBase = [base](QChar c) {
        bool ok = false;
        QString(c).toInt(&ok, base);
        return ok && c.unicode() < 128;
      };
      qsizetype i = 2;
      while (i < s.size() && isDigitOfBase(s[i])) ++i;
      bool ok = false;
      const qint64 v = s.mid(2, i - 2).toLongLong(&ok, base);
      return resultNumber(ctx, ok ? double(v) : 0.0);
    }
  }
  qsizetype i = 0;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
  while (i < s.size() && s[i].unicode() < 128 && s[i].isDigit()) ++i;
  if (i < s.size() && s[i] == u'.') {
    ++i;
    while (i < s.size() && s[i].unicode() < 128 && s[i].isDigit()) ++i;
  }
  if (i < s.size() && (s[i].toUpper() == u'E' || s[i].toUpper() == u'D')) {
    qsizetype j = i + 1;
    if (j < s.size() && (s[j] == u'-' || s[j] == u'+')) ++j;
    if (j < s.size() && s[j].isDigit() && s[j].unicode() < 128) {
      while (j < s.size() && s[j].unicode() < 128 && s[j].isDigit()) ++j;
      s[i] = u'E';
      i = j;
    }
  }
  bool ok = false;
  const double d = s.left(i).toDouble(&ok);
  sqlite3_result_double(ctx, ok ? d : 0.0);
}

void jetCstr(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  resultText(ctx, textOf(argv[0]));
}

}  // namespace

void registerTextFunctions(sqlite3* db) {
  const SqlScalar scalars[] = {
      {"jet_len", 1, jetLen},          {"jet_left", 2, jetSide<false>},   {"jet_right", 2, jetSide<true>},
      {"jet_mid", -1, jetMid},         {"jet_instr", -1, jetInstr},       {"jet_ucase", 1, jetCase<true>},
      {"jet_lcase", 1, jetCase<false>}, {"jet_trim", 1, jetTrim<true, true>}, {"jet_ltrim", 1, jetTrim<true, false>},
      {"jet_rtrim", 1, jetTrim<false, true>}, {"jet_space", 1, jetSpace}, {"jet_replace", 3, jetReplace},
      {"jet_strconv", 2, jetStrconv},  {"jet_val", 1, jetVal},            {"jet_cstr", 1, jetCstr},
  };
  registerScalars(db, scalars);
}

}  // namespace qy::jetsql
