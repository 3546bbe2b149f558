// The server's functions of translated Jet SQL (see JetSqlServer.h).
#include "engine/JetSqlServer.h"

#include "engine/EngineErrors.h"
#include "engine/JetSqlValues.h"
#include "engine/server/ServerConnection.h"
#include "model/StringConversion.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>

namespace qy {

// Double quotes inside the name are doubled and the whole name is wrapped in quotes, so a"b
// becomes "a""b". The limit counts UTF-8 bytes, since PostgreSQL keeps at most 63 bytes of an
// identifier. A name of 21 three-byte Japanese characters (63 bytes) passes; one of 22 characters
// (66 bytes) throws.
QString serverName(const QString& name) {
  // PostgreSQL text cannot hold a NUL character, so it is refused before any quoting.
  if (name.contains(QChar(0))) throw engineError(Err::ServerNulCharacter);
  if (name.toUtf8().size() > 63) throw engineError(Err::ServerNameTooLong, name);
  QString s = name;
  s.replace(u'"', QStringLiteral("\"\""));
  return u'"' + s + u'"';
}

// Single quotes are doubled, so it's becomes 'it''s'. A backslash switches to an E'' literal with
// every backslash doubled: a\b becomes E'a\\b', which the server reads the same way whatever
// standard_conforming_strings says.
QString serverText(const QString& text) {
  if (text.contains(QChar(0))) throw engineError(Err::ServerNulCharacter);
  QString s = text;
  s.replace(u'\'', QStringLiteral("''"));
  if (!s.contains(u'\\')) return u'\'' + s + u'\'';
  s.replace(u'\\', QStringLiteral("\\\\"));
  return QStringLiteral("E'") + s + u'\'';
}

namespace jetsql {

// Gives the server function and its argument letters for a SQLite name from JetSqlFunctionTable,
// or nullptr when the name is not listed. Names with an empty SQLite part (IIf, Nz, IsNull) find
// nothing.
const ServerFunction* serverFunction(const char* sqliteName, int argumentCount) {
  // InStr's first argument is the start when there are three or four.
  static const ServerFunction instrFrom{"pg_temp.jet_instr", "NTTN"};
  // InStr is told apart by its argument count. With three or four arguments the first is the start
  // and this four-letter form is used; with two, the "TT" entry below is used.
  if (qstrcmp(sqliteName, "jet_instr") == 0 && argumentCount >= 3) return &instrFrom;
  // Built once, on first use. Each letter string has one letter per argument and lines up with the
  // parameter types of the pg_temp functions made in kSetup: "TND" goes with jet_dateadd(text,
  // double precision, timestamp), and "" with the zero-argument jet_now(). Int maps to floor and
  // Fix to trunc, so Int(-2.5) is -3 and Fix(-2.5) is -2. Var, StDev and their P forms map to the
  // server's sample and population aggregates.
  static const std::map<QByteArray, ServerFunction> map = {
      {"jet_datevalue", {"pg_temp.jet_datevalue", "D"}},
      {"jet_timevalue", {"pg_temp.jet_timevalue", "D"}},
      {"jet_date", {"pg_temp.jet_date", ""}},
      {"jet_now", {"pg_temp.jet_now", ""}},
      {"jet_time", {"pg_temp.jet_time", ""}},
      {"jet_year", {"pg_temp.jet_year", "D"}},
      {"jet_month", {"pg_temp.jet_month", "D"}},
      {"jet_day", {"pg_temp.jet_day", "D"}},
      {"jet_hour", {"pg_temp.jet_hour", "D"}},
      {"jet_minute", {"pg_temp.jet_minute", "D"}},
      {"jet_second", {"pg_temp.jet_second", "D"}},
      {"jet_weekday", {"pg_temp.jet_weekday", "DN"}},
      {"jet_dateadd", {"pg_temp.jet_dateadd", "TND"}},
      {"jet_datediff", {"pg_temp.jet_datediff", "TDDNN"}},
      {"jet_dateserial", {"pg_temp.jet_dateserial", "NNN"}},
      {"jet_len", {"pg_temp.jet_len", "T"}},
      {"jet_left", {"pg_temp.jet_left", "TN"}},
      {"jet_right", {"pg_temp.jet_right", "TN"}},
      {"jet_mid", {"pg_temp.jet_mid", "TNN"}},
      {"jet_instr", {"pg_temp.jet_instr", "TT"}},
      {"jet_ucase", {"pg_temp.jet_ucase", "T"}},
      {"jet_lcase", {"pg_temp.jet_lcase", "T"}},
      {"jet_trim", {"pg_temp.jet_trim", "T"}},
      {"jet_ltrim", {"pg_temp.jet_ltrim", "T"}},
      {"jet_rtrim", {"pg_temp.jet_rtrim", "T"}},
      {"jet_space", {"pg_temp.jet_space", "N"}},
      {"jet_replace", {"pg_temp.jet_replace", "TTT"}},
      {"jet_strconv", {"pg_temp.jet_strconv", "TN"}},
      {"jet_val", {"pg_temp.jet_val", "T"}},
      {"jet_int", {"floor", "N"}},
      {"jet_fix", {"trunc", "N"}},
      {"jet_abs", {"abs", "N"}},
      {"jet_sgn", {"pg_temp.jet_sgn", "N"}},
      {"jet_sqr", {"pg_temp.jet_sqr", "N"}},
      {"jet_round", {"pg_temp.jet_round", "NN"}},
      {"jet_cstr", {"pg_temp.jet_cstr", "A"}},
      {"jet_clng", {"pg_temp.jet_clng", "N"}},
      {"jet_cdbl", {"pg_temp.jet_cdbl", "A"}},
      {"jet_cbool", {"pg_temp.jet_cbool", "A"}},
      {"jet_cdate", {"pg_temp.jet_cdate", "A"}},
      {"count", {"count", "A"}},
      {"sum", {"sum", "V"}},
      {"avg", {"avg", "V"}},
      {"min", {"min", "V"}},
      {"max", {"max", "V"}},
      {"jet_first", {"pg_temp.jet_first", "A"}},
      {"jet_last", {"pg_temp.jet_last", "A"}},
      {"jet_varp", {"var_pop", "N"}},
      {"jet_stdevp", {"stddev_pop", "N"}},
      {"jet_var", {"var_samp", "N"}},
      {"jet_stdev", {"stddev_samp", "N"}},
      {"jet_format", {"pg_temp.jet_format", "AT"}},
  };
  // The lookup is exact and case-sensitive, on the name as JetSqlFunctionTable gives it.
  const auto it = map.find(QByteArray(sqliteName));
  // The pointer refers into the static map, which is never changed, so it stays valid for the rest
  // of the program.
  return it == map.end() ? nullptr : &it->second;
}

namespace {

// The characters that fold to each folded character, and the kana a sound
// mark joins with (as composeKana joins them).
struct FoldTables {
  // Maps each folded character to every BMP character, surrogates excepted, whose foldChar is that
  // character.
  QHash<char32_t, std::u32string> raw;
  // Filled only for the hiragana that composeKana makes from a base plus the spacing voiced or
  // semi-voiced mark.
  QHash<char32_t, std::pair<char32_t, char32_t>> composedOf;  // voiced kana -> base, folded mark
  // Every character that folds to a spacing or a combining mark, so that a regex can refuse any
  // stored form of the mark.
  std::u32string voicedMarks, semiVoicedMarks;                // as stored
  QSet<char32_t> voicedBases, semiVoicedBases;                // folded
};

// Built on the first call, which folds every BMP code point, and shared afterwards. The static
// initializer runs only once even when several threads call at the same time.
const FoldTables& foldTables() {
  static const FoldTables tables = [] {
    FoldTables t;
    // Lone surrogate code units are not characters, so they are left out.
    for (char32_t c = 1; c < 0x10000; ++c)
      if (c < 0xD800 || c > 0xDFFF) t.raw[foldChar(c)] += c;
    for (char32_t base = 0x3041; base <= 0x3096; ++base)
      for (char32_t mark : {char32_t(0x309B), char32_t(0x309C)}) {
        std::u32string pair{base, mark};
        composeKana(pair);
        // A pair that stays two characters is no composed kana, so nothing is recorded for it.
        if (pair.size() != 1) continue;
        // The pair keeps the spacing mark, which later picks the voiced or the semi-voiced list of
        // stored marks.
        t.composedOf.insert(pair[0], {base, mark});
        (mark == 0x309B ? t.voicedBases : t.semiVoicedBases).insert(base);
      }
    // The stored forms of both the spacing and the combining mark are gathered, because either may
    // follow a base in stored text.
    t.voicedMarks = t.raw.value(0x309B) + t.raw.value(0x3099);
    t.semiVoicedMarks = t.raw.value(0x309C) + t.raw.value(0x309A);
    return t;
  }();
  return tables;
}

QString regexClass(const std::u32string& chars) {
  QString out = QStringLiteral("[");
  for (const char32_t c : chars) {
    if (c == U'\\' || c == U']' || c == U'[' || c == U'^' || c == U'-') out += u'\\';
    out += QString::fromUcs4(&c, 1);
  }
  return out + u']';
}

}  // namespace

namespace {

// A run of literal characters, folded and joined as Jet's Like reads them,
// as units of a regular expression over the text as stored, appended to
// `out`; at most `limit` folded characters of it. False for a run that
// starts with a sound mark or holds a character no table has.
bool appendFoldedRun(std::u32string run, QString& out, size_t limit = std::u32string::npos) {
  // Each folded character becomes one unit that matches any stored character folding to it. The
  // run is folded first and composed after, so a stored base followed by a mark and the
  // already-composed kana match the same pattern character.
  const FoldTables& t = foldTables();
  for (char32_t& c : run) c = foldChar(c);
  composeKana(run);
  // A leading mark would join whatever stored character comes before the run, so such a run cannot
  // be matched on its own.
  if (!run.empty() && isSoundMark(run.front())) return false;
  // The limit counts folded, composed characters, so a base and a mark that have joined count
  // once.
  if (run.size() > limit) run.resize(limit);
  for (const char32_t f : run) {
    // value() gives an empty string for a folded character that no stored character folds to, and
    // the run is then refused.
    const std::u32string same = t.raw.value(f);
    if (same.empty()) return false;
    std::u32string marks;
    // A base that composes with both marks gets both sets of stored marks in its lookahead.
    if (t.voicedBases.contains(f)) marks += t.voicedMarks;
    if (t.semiVoicedBases.contains(f)) marks += t.semiVoicedMarks;
    QString unit = regexClass(same);
    // For a base that can take a mark, a negative lookahead stops the plain base from matching
    // where a stored mark follows, because folding would join the two into another kana.
    if (!marks.empty()) unit += QStringLiteral("(?!") + regexClass(marks) + u')';
    // A composed kana can also match its stored base followed by a stored mark of the same kind,
    // as an alternative to its own class.
    if (t.composedOf.contains(f)) {
      const auto [base, mark] = t.composedOf.value(f);
      unit = QStringLiteral("(?:") + unit + u'|' + regexClass(t.raw.value(base)) +
             regexClass(mark == 0x309B ? t.voicedMarks : t.semiVoicedMarks) + u')';
    }
    // Units are appended in run order. Each one consumes either one stored character or a stored
    // base with its mark.
    out += unit;
  }
  return true;
}

}  // namespace

// Only '*' is handled here: a '?', '#' or '[', or any character outside the BMP, gives nullopt.
// The result is anchored with ^ and $, and a run of '*' collapses into one ".*", so "ab**c" gives
// ^, the units of a and b, .*, the unit of c, and $. An empty pattern gives "^$". Unlike
// pg_temp.jet_like, which folds the stored text before matching, this regex runs on the text as
// stored.
std::optional<QString> rawLikeRegex(const QString& pattern) {
  QString out = QStringLiteral("^");
  std::u32string run;
  for (const char32_t c : pattern.toUcs4()) {
    if (c == U'?' || c == U'#' || c == U'[' || c > 0xFFFF) return std::nullopt;
    if (c != U'*') {
      run += c;
      continue;
    }
    // Each literal run is folded on its own, so a run that starts with a mark right after a '*' is
    // refused. An empty run appends nothing and succeeds.
    if (!appendFoldedRun(run, out)) return std::nullopt;
    run.clear();
    // Without this check, "a**b" would gain a second ".*" from the empty run between the stars.
    if (!out.endsWith(QLatin1String(".*"))) out += QStringLiteral(".*");
  }
  if (!appendFoldedRun(run, out)) return std::nullopt;
  return out + u'$';
}

// Matches the folded start of the text, up to limit folded characters; a limit below 1 counts as
// 1. Empty text, or text with a character outside the BMP, gives nullopt. The result carries no
// anchors.
std::optional<QString> foldedTextRegex(const QString& text, int limit) {
  std::u32string run;
  for (const char32_t c : text.toUcs4()) {
    if (c > 0xFFFF) return std::nullopt;
    run += c;
  }
  QString out;
  if (run.empty() || !appendFoldedRun(run, out, size_t(std::max(limit, 1)))) return std::nullopt;
  return out;
}

}  // namespace jetsql

namespace {

using namespace jetsql;

// The characters folded one for one (jetsql::foldChar) before lower():
// full-width ASCII, half-width and full-width katakana, the ideographic
// blank. Sound marks become the combining ones, which NFC joins with the
// kana before them as composeKana does.
void foldTable(QString& from, QString& to) {
  // translate() maps one character to one, so each accepted character appends exactly one
  // character to from and one to to, keeping the two strings the same length.
  const auto add = [&](char32_t c) {
    char32_t f = foldChar(c);
    if (f == 0x309B) f = 0x3099;
    if (f == 0x309C) f = 0x309A;
    // Characters that fold to themselves, once the marks have been swapped, are skipped, since
    // translate() would leave them as they are anyway.
    if (f == c) return;
    from += QString::fromUcs4(&c, 1);
    to += QString::fromUcs4(&f, 1);
  };
  for (char32_t c = 0xFF01; c <= 0xFF5E; ++c) add(c);
  for (char32_t c = 0xFF61; c <= 0xFF9F; ++c) add(c);
  for (char32_t c = 0x30A1; c <= 0x30F6; ++c) add(c);
  add(0x3000);
  add(0x309B);
  add(0x309C);
}

// The one-character changes and the longer replacements of one StrConv
// conversion, found by running the model's strConv over every character
// that it may change (and over the half-width kana with their sound marks,
// which the wide conversion joins).
struct ConversionTable {
  QString from, to;
  QStringList replaceFrom, replaceTo;
};

// Each probe runs strConv on one character, or for the wide code on a half-width kana pair, and
// keeps only inputs that change. One-for-one changes feed translate(); all others feed replace().
ConversionTable conversionTable(int code) {
  ConversionTable t;
  const auto consider = [&](const QString& in) {
    const QString out = strConv(in, code);
    if (out == in) return;
    // Only a one-character input with a one-character output fits translate(). Pairs and any
    // expansion to several characters become replacements.
    if (in.size() == 1 && out.size() == 1) {
      t.from += in;
      t.to += out;
    } else {
      t.replaceFrom << in;
      t.replaceTo << out;
    }
  };
  // The pairs come first, so replace() joins a half-width base and its mark into one wide kana
  // before translate() would widen each of them alone.
  if (code == strconv::kWide) {
    for (char16_t base = 0xFF61; base <= 0xFF9D; ++base)
      for (char16_t mark : {char16_t(0xFF9E), char16_t(0xFF9F)}) {
        const QString pair = QString(QChar(base)) + QChar(mark);
        // Only pairs that strConv joins into a single character are kept.
        if (strConv(pair, code).size() == 1) consider(pair);
      }
  }
  // Every BMP code unit from the blank upward is probed, surrogates excepted. The bound stops
  // before U+FFFF itself.
  for (char16_t c = 0x20; c < 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    consider(QString(QChar(c)));
  }
  return t;
}

// A PL/pgSQL function text -> text applying one conversion table.
QString conversionFunction(const char* name, int code) {
  // The function is STRICT, so a NULL argument gives NULL without running the body. It is
  // IMMUTABLE, so the server may evaluate calls on constants ahead of time.
  const ConversionTable t = conversionTable(code);
  QString body = QStringLiteral("DECLARE s text := $1; BEGIN ");
  // The replacements run in list order, all of them before the single translate(), and each text
  // goes through serverText so quotes and backslashes survive.
  for (qsizetype i = 0; i < t.replaceFrom.size(); ++i)
    body += QStringLiteral("s := replace(s, %1, %2); ").arg(serverText(t.replaceFrom[i]), serverText(t.replaceTo[i]));
  // translate() needs its from and to texts to be the same length. Each one-for-one entry added
  // exactly one character to each, so they match.
  body += QStringLiteral("RETURN translate(s, %1, %2); END").arg(serverText(t.from), serverText(t.to));
  return QStringLiteral("CREATE FUNCTION pg_temp.%1(text) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT AS $qy$%2$qy$")
      .arg(QLatin1String(name), body);
}

// The fixed part, statements separated by lines of ";;". %FOLD_FROM% and
// %FOLD_TO% are the folding table. Every literal with a backslash is an
// E'' string, which reads the same whatever standard_conforming_strings
// says when a body is parsed.
const char* const kSetup = R"SQL(
CREATE COLLATION pg_temp.jet_nocase (provider = icu, locale = 'ja-u-ks-level2', deterministic = false)
;;
CREATE FUNCTION pg_temp.jet_invalid() RETURNS void LANGUAGE plpgsql AS $qy$
BEGIN RAISE EXCEPTION '関数の引数が正しくありません。' USING ERRCODE = '22023'; END $qy$
;;
CREATE FUNCTION pg_temp.jet_fold_chars(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
$qy$SELECT lower(translate($1, %FOLD_FROM%, %FOLD_TO%) COLLATE "und-x-icu")$qy$
;;
CREATE FUNCTION pg_temp.jet_fold(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
$qy$SELECT lower(normalize($1, NFKC) COLLATE "und-x-icu")$qy$
;;
CREATE FUNCTION pg_temp.jet_cstr(text) RETURNS text LANGUAGE sql IMMUTABLE AS $qy$SELECT $1$qy$
;;
CREATE FUNCTION pg_temp.jet_cstr(boolean) RETURNS text LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 THEN '-1' WHEN NOT $1 THEN '0' END$qy$
;;
CREATE FUNCTION pg_temp.jet_cstr(integer) RETURNS text LANGUAGE sql IMMUTABLE AS $qy$SELECT $1::text$qy$
;;
CREATE FUNCTION pg_temp.jet_cstr(bigint) RETURNS text LANGUAGE sql IMMUTABLE AS $qy$SELECT $1::text$qy$
;;
CREATE FUNCTION pg_temp.jet_cstr(double precision) RETURNS text LANGUAGE sql IMMUTABLE SET extra_float_digits = 0 AS
$qy$SELECT CASE WHEN $1 = trunc($1) AND abs($1) < 1e15 THEN trunc($1)::bigint::text ELSE upper($1::text) END$qy$
;;
CREATE FUNCTION pg_temp.jet_cstr(numeric) RETURNS text LANGUAGE sql IMMUTABLE AS $qy$SELECT trim_scale($1)::text$qy$
;;
CREATE FUNCTION pg_temp.jet_cstr(timestamp) RETURNS text LANGUAGE sql IMMUTABLE AS
$qy$SELECT to_char($1, 'YYYY-MM-DD HH24:MI:SS')$qy$
;;
CREATE FUNCTION pg_temp.jet_cdbl(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $qy$SELECT $1$qy$
;;
CREATE FUNCTION pg_temp.jet_mismatch() RETURNS void LANGUAGE plpgsql AS $qy$
BEGIN RAISE EXCEPTION '抽出条件でデータ型が一致しません。' USING ERRCODE = '42804'; END $qy$
;;
CREATE FUNCTION pg_temp.jet_trimmed(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
$qy$SELECT regexp_replace($1, E'^\\s+|\\s+$', '', 'g')$qy$
;;
CREATE FUNCTION pg_temp.jet_number(text) RETURNS double precision LANGUAGE sql IMMUTABLE STRICT AS
$qy$SELECT CASE WHEN pg_temp.jet_trimmed($1) ~ E'^[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?$'
  THEN pg_temp.jet_trimmed($1)::double precision END$qy$
;;
CREATE FUNCTION pg_temp.jet_cdbl(text) RETURNS double precision LANGUAGE plpgsql IMMUTABLE AS $qy$
DECLARE n double precision := pg_temp.jet_number($1);
BEGIN
  IF $1 IS NOT NULL AND n IS NULL THEN PERFORM pg_temp.jet_mismatch(); END IF;
  RETURN n;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_parsetime(text, timestamp) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE STRICT AS $qy$
DECLARE
  m text[] := regexp_match($1, E'^(午前|午後|AM|PM)?\\s*(\\d{1,2})(?::(\\d{1,2})(?::(\\d{1,2}))?|時(?:(\\d{1,2})分(?:(\\d{1,2})秒)?)?)\\s*(AM|PM)?$', 'i');
  h integer;
  mi integer;
  sec integer;
  half text;
BEGIN
  -- "13:05", "13:05:20", "1:05 PM", "午後1時5分", "13時" on the given day.
  IF m IS NULL THEN RETURN NULL; END IF;
  h := m[2]::integer;
  mi := coalesce(m[3], m[5], '0')::integer;
  sec := coalesce(m[4], m[6], '0')::integer;
  half := upper(coalesce(m[1], '') || coalesce(m[7], ''));
  IF half IN ('午後', 'PM', '午前', 'AM') THEN
    IF h < 1 OR h > 12 THEN RETURN NULL; END IF;
    IF half IN ('午後', 'PM') AND h < 12 THEN h := h + 12; END IF;
    IF half IN ('午前', 'AM') AND h = 12 THEN h := 0; END IF;
  END IF;
  IF h > 23 OR mi > 59 OR sec > 59 THEN RETURN NULL; END IF;
  RETURN date_trunc('day', $2) + make_interval(hours => h, mins => mi, secs => sec);
END $qy$
;;
CREATE FUNCTION pg_temp.jet_parsedatepart(text) RETURNS timestamp LANGUAGE plpgsql STABLE STRICT AS $qy$
DECLARE
  s text := $1;
  era integer := 0;
  eras text[] := ARRAY['令和', 'R', '2019', '平成', 'H', '1989', '昭和', 'S', '1926', '大正', 'T', '1912', '明治', 'M', '1868'];
  k integer;
  m text[];
  y integer;
  mo integer;
  d integer;
BEGIN
  -- An era: its name (元年 the first year) or its letter before a digit.
  FOR k IN 0..4 LOOP
    IF starts_with(s, eras[3 * k + 1]) THEN
      s := substr(s, char_length(eras[3 * k + 1]) + 1);
      IF starts_with(s, '元') THEN s := '1' || substr(s, 2); END IF;
      era := eras[3 * k + 3]::integer;
      EXIT;
    END IF;
    IF char_length(s) > 1 AND upper(substr(s, 1, 1)) = eras[3 * k + 2] AND substr(s, 2, 1) ~ '[0-9]' THEN
      s := substr(s, 2);
      era := eras[3 * k + 3]::integer;
      EXIT;
    END IF;
  END LOOP;
  m := regexp_match(s, E'^(\\d{1,4})\\s*[/\\-.年]\\s*(\\d{1,2})\\s*[/\\-.月]\\s*(\\d{1,4})\\s*日?$');
  IF m IS NOT NULL THEN
    -- Year first (the order of stored and typed Japanese dates) unless the
    -- last number has the year's digits.
    IF era <> 0 OR char_length(m[1]) >= 3 OR char_length(m[3]) <= 2 THEN
      IF char_length(m[3]) > 2 THEN RETURN NULL; END IF;
      y := CASE WHEN era <> 0 THEN era + m[1]::integer - 1
                WHEN char_length(m[1]) <= 2 THEN m[1]::integer + CASE WHEN m[1]::integer < 30 THEN 2000 ELSE 1900 END
                ELSE m[1]::integer END;
      mo := m[2]::integer;
      d := m[3]::integer;
    ELSE
      mo := m[1]::integer;
      d := m[2]::integer;
      y := m[3]::integer;
    END IF;
  ELSIF era = 0 THEN
    m := regexp_match(s, E'^(\\d{1,4})\\s*([/\\-.年月])\\s*(\\d{1,2})\\s*(月|日)?$');
    IF m IS NULL THEN RETURN NULL; END IF;
    IF char_length(m[1]) = 4 AND m[2] <> '月' AND coalesce(m[4], '') <> '日' THEN
      y := m[1]::integer;
      mo := m[3]::integer;
      d := 1;
    ELSIF char_length(m[1]) <= 2 AND m[2] <> '年' AND coalesce(m[4], '') <> '月' THEN
      y := extract(year FROM current_date)::integer;
      mo := m[1]::integer;
      d := m[3]::integer;
    ELSE
      RETURN NULL;
    END IF;
  ELSE
    RETURN NULL;
  END IF;
  IF y < 100 OR y > 9999 OR mo < 1 OR mo > 12 OR d < 1
     OR d > extract(day FROM make_date(y, mo, 1) + interval '1 month - 1 day') THEN
    RETURN NULL;
  END IF;
  RETURN make_timestamp(y, mo, d, 0, 0, 0);
END $qy$
;;
CREATE FUNCTION pg_temp.jet_parsedate(text) RETURNS timestamp LANGUAGE plpgsql STABLE STRICT AS $qy$
DECLARE
  s text := pg_temp.jet_trimmed(normalize($1, NFKC));
  r timestamp;
  blank integer;
  further integer;
BEGIN
  -- A date as a Japanese user types it (full-width digits too), a time
  -- alone (on day zero), or both separated by a blank.
  IF s = '' THEN RETURN NULL; END IF;
  IF char_length(s) > 10 AND substr(s, 11, 1) = 'T' AND substr(s, 5, 1) = '-' THEN s := overlay(s PLACING ' ' FROM 11 FOR 1); END IF;
  r := pg_temp.jet_parsetime(s, timestamp '1899-12-30');
  IF r IS NOT NULL THEN RETURN r; END IF;
  r := pg_temp.jet_parsedatepart(s);
  IF r IS NOT NULL THEN RETURN r; END IF;
  blank := strpos(s, ' ');
  WHILE blank > 0 LOOP
    r := pg_temp.jet_parsedatepart(pg_temp.jet_trimmed(left(s, blank - 1)));
    IF r IS NOT NULL THEN
      r := pg_temp.jet_parsetime(pg_temp.jet_trimmed(substr(s, blank + 1)), r);
      IF r IS NOT NULL THEN RETURN r; END IF;
    END IF;
    further := strpos(substr(s, blank + 1), ' ');
    blank := CASE WHEN further = 0 THEN 0 ELSE blank + further END;
  END LOOP;
  RETURN NULL;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_cdbl(boolean) RETURNS double precision LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 THEN -1 WHEN NOT $1 THEN 0 END::double precision$qy$
;;
CREATE FUNCTION pg_temp.jet_cdbl(timestamp) RETURNS double precision LANGUAGE sql IMMUTABLE AS
$qy$SELECT extract(epoch FROM $1 - timestamp '1899-12-30')::double precision / 86400$qy$
;;
CREATE FUNCTION pg_temp.jet_cdate(timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $qy$SELECT $1$qy$
;;
CREATE FUNCTION pg_temp.jet_cdate(text) RETURNS timestamp LANGUAGE plpgsql STABLE AS $qy$
DECLARE d timestamp := pg_temp.jet_parsedate($1);
BEGIN
  IF $1 IS NOT NULL AND d IS NULL THEN PERFORM pg_temp.jet_mismatch(); END IF;
  RETURN d;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_serialdate(double precision) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE STRICT AS $qy$
DECLARE
  whole double precision := trunc($1);
  secs bigint := round(abs($1 - trunc($1)) * 86400);
  d timestamp;
BEGIN
  -- Jet's serial numbers: whole days from 1899-12-30, the fraction the time
  -- of day even before that day.
  IF abs($1) > 3e6 THEN RETURN NULL; END IF;
  IF secs >= 86400 THEN
    secs := secs - 86400;
    whole := whole + CASE WHEN $1 >= 0 THEN 1 ELSE -1 END;
  END IF;
  d := timestamp '1899-12-30' + make_interval(days => whole::integer, secs => secs);
  RETURN CASE WHEN extract(year FROM d) BETWEEN 100 AND 9999 THEN d END;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_cdate(double precision) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE STRICT AS $qy$
DECLARE d timestamp := pg_temp.jet_serialdate($1);
BEGIN
  IF d IS NULL THEN PERFORM pg_temp.jet_mismatch(); END IF;
  RETURN d;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_cbool(boolean) RETURNS integer LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 THEN -1 WHEN NOT $1 THEN 0 END$qy$
;;
CREATE FUNCTION pg_temp.jet_cbool(double precision) RETURNS integer LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 <> 0 THEN -1 WHEN $1 = 0 THEN 0 END$qy$
;;
CREATE FUNCTION pg_temp.jet_cbool(text) RETURNS integer LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE lower(btrim($1)) WHEN 'true' THEN -1 WHEN 'false' THEN 0
  ELSE pg_temp.jet_cbool(pg_temp.jet_cdbl($1)) END$qy$
;;
CREATE FUNCTION pg_temp.jet_clng(double precision) RETURNS bigint LANGUAGE plpgsql IMMUTABLE STRICT AS $qy$
BEGIN
  IF abs($1) > 9e15 THEN RAISE EXCEPTION 'オーバーフローしました。' USING ERRCODE = '22003'; END IF;
  RETURN round($1)::bigint;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_true(boolean) RETURNS boolean LANGUAGE sql IMMUTABLE AS $qy$SELECT $1$qy$
;;
CREATE FUNCTION pg_temp.jet_true(double precision) RETURNS boolean LANGUAGE sql IMMUTABLE AS $qy$SELECT $1 <> 0$qy$
;;
CREATE FUNCTION pg_temp.jet_true(text) RETURNS boolean LANGUAGE sql IMMUTABLE AS
$qy$SELECT pg_temp.jet_cbool($1) <> 0$qy$
;;
CREATE FUNCTION pg_temp.jet_nz(text) RETURNS text LANGUAGE sql IMMUTABLE AS $qy$SELECT coalesce($1, '')$qy$
;;
CREATE FUNCTION pg_temp.jet_nz(integer) RETURNS integer LANGUAGE sql IMMUTABLE AS $qy$SELECT coalesce($1, 0)$qy$
;;
CREATE FUNCTION pg_temp.jet_nz(bigint) RETURNS bigint LANGUAGE sql IMMUTABLE AS $qy$SELECT coalesce($1, 0)$qy$
;;
CREATE FUNCTION pg_temp.jet_nz(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS
$qy$SELECT coalesce($1, 0)$qy$
;;
CREATE FUNCTION pg_temp.jet_nz(numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $qy$SELECT coalesce($1, 0)$qy$
;;
CREATE FUNCTION pg_temp.jet_nz(boolean) RETURNS boolean LANGUAGE sql IMMUTABLE AS $qy$SELECT coalesce($1, false)$qy$
;;
CREATE FUNCTION pg_temp.jet_sorttext(text) RETURNS text LANGUAGE sql IMMUTABLE AS $qy$SELECT $1$qy$
;;
CREATE FUNCTION pg_temp.jet_sorttext(anyelement) RETURNS text LANGUAGE sql IMMUTABLE AS $qy$SELECT NULL::text$qy$
;;
CREATE FUNCTION pg_temp.jet_value(anyelement) RETURNS anyelement LANGUAGE sql IMMUTABLE AS $qy$SELECT $1$qy$
;;
CREATE FUNCTION pg_temp.jet_value(boolean) RETURNS integer LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 THEN -1 WHEN NOT $1 THEN 0 END$qy$
;;
%COMPARISONS%
;;
CREATE FUNCTION pg_temp.jet_plus(text, text) RETURNS text LANGUAGE sql IMMUTABLE AS $qy$SELECT $1 || $2$qy$
;;
CREATE FUNCTION pg_temp.jet_plus(integer, integer) RETURNS bigint LANGUAGE sql IMMUTABLE AS $qy$SELECT $1::bigint + $2$qy$
;;
CREATE FUNCTION pg_temp.jet_plus(bigint, bigint) RETURNS bigint LANGUAGE sql IMMUTABLE AS $qy$SELECT $1 + $2$qy$
;;
CREATE FUNCTION pg_temp.jet_plus(numeric, numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $qy$SELECT $1 + $2$qy$
;;
CREATE FUNCTION pg_temp.jet_plus(double precision, double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS
$qy$SELECT $1 + $2$qy$
;;
CREATE FUNCTION pg_temp.jet_minus(integer, integer) RETURNS bigint LANGUAGE sql IMMUTABLE AS $qy$SELECT $1::bigint - $2$qy$
;;
CREATE FUNCTION pg_temp.jet_minus(bigint, bigint) RETURNS bigint LANGUAGE sql IMMUTABLE AS $qy$SELECT $1 - $2$qy$
;;
CREATE FUNCTION pg_temp.jet_minus(numeric, numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $qy$SELECT $1 - $2$qy$
;;
CREATE FUNCTION pg_temp.jet_minus(double precision, double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS
$qy$SELECT $1 - $2$qy$
;;
CREATE FUNCTION pg_temp.jet_plus(timestamp, double precision) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$qy$SELECT ($1 + $2 * interval '1 day')::timestamp(0)$qy$
;;
CREATE FUNCTION pg_temp.jet_plus(double precision, timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$qy$SELECT ($2 + $1 * interval '1 day')::timestamp(0)$qy$
;;
CREATE FUNCTION pg_temp.jet_minus(timestamp, double precision) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$qy$SELECT ($1 - $2 * interval '1 day')::timestamp(0)$qy$
;;
CREATE FUNCTION pg_temp.jet_minus(timestamp, timestamp) RETURNS double precision LANGUAGE sql IMMUTABLE AS
$qy$SELECT extract(epoch FROM $1 - $2)::double precision / 86400$qy$
;;
CREATE FUNCTION pg_temp.jet_concat(text, text) RETURNS text LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 IS NULL AND $2 IS NULL THEN NULL ELSE coalesce($1, '') || coalesce($2, '') END$qy$
;;
CREATE FUNCTION pg_temp.jet_idiv(double precision, double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS
$qy$SELECT round($1)::bigint / round($2)::bigint$qy$
;;
CREATE FUNCTION pg_temp.jet_mod(double precision, double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS
$qy$SELECT round($1)::bigint % round($2)::bigint$qy$
;;
CREATE FUNCTION pg_temp.jet_not(double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $qy$SELECT ~round($1)::bigint$qy$
;;
CREATE FUNCTION pg_temp.jet_not(boolean) RETURNS boolean LANGUAGE sql IMMUTABLE AS $qy$SELECT NOT $1$qy$
;;
CREATE FUNCTION pg_temp.jet_and(double precision, double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 IS NOT NULL AND $2 IS NOT NULL THEN round($1)::bigint & round($2)::bigint
  WHEN round($1) = 0 OR round($2) = 0 THEN 0 END$qy$
;;
CREATE FUNCTION pg_temp.jet_or(double precision, double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 IS NOT NULL AND $2 IS NOT NULL THEN round($1)::bigint | round($2)::bigint
  WHEN round($1) = -1 OR round($2) = -1 THEN -1 END$qy$
;;
CREATE FUNCTION pg_temp.jet_xor(double precision, double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS
$qy$SELECT round($1)::bigint # round($2)::bigint$qy$
;;
CREATE FUNCTION pg_temp.jet_eqv(double precision, double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS
$qy$SELECT ~(round($1)::bigint # round($2)::bigint)$qy$
;;
CREATE FUNCTION pg_temp.jet_imp(double precision, double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 IS NOT NULL AND $2 IS NOT NULL THEN ~round($1)::bigint | round($2)::bigint
  WHEN round($1) = 0 OR round($2) = -1 THEN -1 END$qy$
;;
CREATE FUNCTION pg_temp.jet_regex_text(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
$qy$SELECT regexp_replace($1, '([!-/:-@[-`{-~])', E'\\\\\\1', 'g')$qy$
;;
CREATE FUNCTION pg_temp.jet_regex_class(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
$qy$SELECT CASE WHEN $1 IN (E'\\', ']', '[', '^', '-') THEN E'\\' || $1 ELSE $1 END$qy$
;;
CREATE FUNCTION pg_temp.jet_kana_pair(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
$qy$SELECT CASE WHEN ascii($1) BETWEEN 12353 AND 12438 THEN $1 || chr(ascii($1) + 96)
  WHEN ascii($1) BETWEEN 12449 AND 12534 THEN chr(ascii($1) - 96) || $1 END$qy$
;;
CREATE FUNCTION pg_temp.jet_regex_literal(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
$qy$SELECT coalesce(string_agg(coalesce('[' || pg_temp.jet_kana_pair(c) || ']', pg_temp.jet_regex_text(c)), '' ORDER BY k), '')
  FROM regexp_split_to_table(pg_temp.jet_fold($1), '') WITH ORDINALITY AS t(c, k)$qy$
;;
CREATE FUNCTION pg_temp.jet_hiragana_code(text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS
$qy$SELECT CASE WHEN ascii(c) BETWEEN 12449 AND 12534 THEN ascii(c) - 96 ELSE ascii(c) END
  FROM left(pg_temp.jet_fold($1), 1) AS c$qy$
;;
CREATE FUNCTION pg_temp.jet_like_regex(text) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT AS $qy$
DECLARE
  p text := $1;
  n integer := char_length($1);
  i integer := 1;
  j integer;
  close integer;
  c text;
  lo integer;
  hi integer;
  literal text := '';
  class text;
  negated boolean;
  result text := '^';
BEGIN
  -- The text is matched folded for width and case only (pg_temp.jet_fold):
  -- a kana of the pattern stands for its hiragana and its katakana.
  WHILE i <= n LOOP
    c := substr(p, i, 1);
    IF c IN ('*', '?', '#') OR (c = '[' AND strpos(substr(p, i + 1), ']') > 0) THEN
      result := result || pg_temp.jet_regex_literal(literal);
      literal := '';
      IF c = '*' THEN
        result := result || '.*';
      ELSIF c = '?' THEN
        result := result || '.';
      ELSIF c = '#' THEN
        result := result || '[0-9]';
      ELSE
        close := i + strpos(substr(p, i + 1), ']');
        j := i + 1;
        negated := false;
        class := '';
        IF j < close AND substr(p, j, 1) = '!' AND j + 1 < close THEN
          negated := true;
          j := j + 1;
        END IF;
        WHILE j < close LOOP
          IF j + 2 < close AND substr(p, j + 1, 1) = '-' THEN
            -- A range of folded characters (katakana as hiragana); backwards
            -- it matches nothing, as in Jet.
            lo := pg_temp.jet_hiragana_code(substr(p, j, 1));
            hi := pg_temp.jet_hiragana_code(substr(p, j + 2, 1));
            IF lo <= hi THEN
              class := class || pg_temp.jet_regex_class(chr(lo)) || '-' || pg_temp.jet_regex_class(chr(hi));
              IF lo <= 12438 AND hi >= 12353 THEN
                class := class || chr(greatest(lo, 12353) + 96) || '-' || chr(least(hi, 12438) + 96);
              END IF;
            END IF;
            j := j + 3;
          ELSE
            class := class || coalesce(pg_temp.jet_kana_pair(left(pg_temp.jet_fold(substr(p, j, 1)), 1)),
                                       pg_temp.jet_regex_class(left(pg_temp.jet_fold(substr(p, j, 1)), 1)));
            j := j + 1;
          END IF;
        END LOOP;
        IF negated THEN
          result := result || CASE WHEN class = '' THEN '.' ELSE '[^' || class || ']' END;
        ELSIF close > i + 1 THEN
          -- Folded text has no capital A: an empty set matches nothing.
          result := result || CASE WHEN class = '' THEN 'A' ELSE '[' || class || ']' END;
        END IF;
        i := close;
      END IF;
    ELSE
      literal := literal || c;
    END IF;
    i := i + 1;
  END LOOP;
  RETURN result || pg_temp.jet_regex_literal(literal) || '$';
END $qy$
;;
CREATE FUNCTION pg_temp.jet_like(text, text) RETURNS boolean LANGUAGE sql IMMUTABLE AS
$qy$SELECT pg_temp.jet_fold($1) ~ pg_temp.jet_like_regex($2)$qy$
;;
CREATE FUNCTION pg_temp.jet_count(double precision, integer) RETURNS integer LANGUAGE plpgsql IMMUTABLE AS $qy$
BEGIN
  IF $1 IS NULL OR round($1) < $2 THEN PERFORM pg_temp.jet_invalid(); END IF;
  RETURN least(round($1), 2147483647)::integer;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_len(text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $qy$SELECT char_length($1)::bigint$qy$
;;
CREATE FUNCTION pg_temp.jet_left(text, double precision) RETURNS text LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 IS NOT NULL THEN left($1, pg_temp.jet_count($2, 0)) END$qy$
;;
CREATE FUNCTION pg_temp.jet_right(text, double precision) RETURNS text LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 IS NOT NULL THEN right($1, pg_temp.jet_count($2, 0)) END$qy$
;;
CREATE FUNCTION pg_temp.jet_mid(text, double precision) RETURNS text LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 IS NOT NULL THEN substr($1, pg_temp.jet_count($2, 1)) END$qy$
;;
CREATE FUNCTION pg_temp.jet_mid(text, double precision, double precision) RETURNS text LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 IS NOT NULL THEN substr($1, pg_temp.jet_count($2, 1), pg_temp.jet_count($3, 0)) END$qy$
;;
CREATE FUNCTION pg_temp.jet_instr(double precision, text, text, double precision DEFAULT NULL) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE AS $qy$
DECLARE
  start integer := pg_temp.jet_count($1, 1);
  t text := $2;
  s text := $3;
  pos integer;
BEGIN
  IF t IS NULL OR s IS NULL THEN RETURN NULL; END IF;
  IF start > char_length(t) + (CASE WHEN s = '' THEN 1 ELSE 0 END) THEN RETURN 0; END IF;
  IF s = '' THEN RETURN start; END IF;
  IF $4 IS NULL OR $4 <> 0 THEN
    t := pg_temp.jet_fold_chars(t);
    s := pg_temp.jet_fold_chars(s);
  END IF;
  pos := strpos(substr(t, start), s);
  RETURN CASE WHEN pos = 0 THEN 0 ELSE pos + start - 1 END;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_instr(text, text) RETURNS bigint LANGUAGE sql IMMUTABLE AS
$qy$SELECT pg_temp.jet_instr(1, $1, $2)$qy$
;;
CREATE FUNCTION pg_temp.jet_ucase(text) RETURNS text LANGUAGE sql IMMUTABLE AS $qy$SELECT upper($1 COLLATE "und-x-icu")$qy$
;;
CREATE FUNCTION pg_temp.jet_lcase(text) RETURNS text LANGUAGE sql IMMUTABLE AS $qy$SELECT lower($1 COLLATE "und-x-icu")$qy$
;;
CREATE FUNCTION pg_temp.jet_trim(text) RETURNS text LANGUAGE sql IMMUTABLE AS $qy$SELECT btrim($1, ' 　')$qy$
;;
CREATE FUNCTION pg_temp.jet_ltrim(text) RETURNS text LANGUAGE sql IMMUTABLE AS $qy$SELECT ltrim($1, ' 　')$qy$
;;
CREATE FUNCTION pg_temp.jet_rtrim(text) RETURNS text LANGUAGE sql IMMUTABLE AS $qy$SELECT rtrim($1, ' 　')$qy$
;;
CREATE FUNCTION pg_temp.jet_space(double precision) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT AS $qy$
BEGIN
  IF round($1) > 65535 THEN PERFORM pg_temp.jet_invalid(); END IF;
  RETURN repeat(' ', pg_temp.jet_count($1, 0));
END $qy$
;;
CREATE FUNCTION pg_temp.jet_replace(text, text, text) RETURNS text LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 IS NULL THEN NULL WHEN coalesce($2, '') = '' THEN $1 ELSE replace($1, $2, coalesce($3, '')) END$qy$
;;
%CONVERSIONS%
;;
CREATE FUNCTION pg_temp.jet_strconv(text, double precision) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $qy$
DECLARE
  s text := $1;
  how integer;
  r text := '';
  word boolean := true;
  c text;
BEGIN
  IF s IS NULL THEN RETURN NULL; END IF;
  IF $2 IS NULL THEN PERFORM pg_temp.jet_mismatch(); END IF;
  how := trunc($2)::integer;
  IF how & 1 <> 0 THEN s := upper(s COLLATE "und-x-icu"); END IF;
  IF how & 2 <> 0 THEN s := lower(s COLLATE "und-x-icu"); END IF;
  IF how & 3 = 3 THEN
    FOREACH c IN ARRAY regexp_split_to_array(s, '') LOOP
      IF word THEN c := upper(c COLLATE "und-x-icu"); END IF;
      word := c IN (' ', '　');
      r := r || c;
    END LOOP;
    s := r;
  END IF;
  IF how & 4 <> 0 THEN s := pg_temp.jet_wide(s); END IF;
  IF how & 16 <> 0 THEN s := pg_temp.jet_katakana(s);
  ELSIF how & 32 <> 0 THEN s := pg_temp.jet_hiragana(s); END IF;
  IF how & 8 <> 0 THEN s := pg_temp.jet_narrow(s); END IF;
  RETURN s;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_val(text) RETURNS double precision LANGUAGE plpgsql IMMUTABLE STRICT AS $qy$
DECLARE
  s text := regexp_replace($1, E'[ 　\\t\\n\\r]', '', 'g');
  m text;
BEGIN
  IF s ~* '^&h' THEN
    m := substring(s FROM '^&[hH]([0-9a-fA-F]*)');
    RETURN CASE WHEN m = '' OR length(m) > 15 THEN 0 ELSE ('x' || lpad(m, 16, '0'))::bit(64)::bigint END;
  END IF;
  IF s ~* '^&o' THEN
    m := substring(s FROM '^&[oO]([0-7]*)');
    IF m = '' OR length(m) > 20 THEN RETURN 0; END IF;
    RETURN (SELECT sum(substr(m, k, 1)::bigint * 8 ^ (length(m) - k)) FROM generate_series(1, length(m)) AS k);
  END IF;
  m := substring(s FROM E'^[-+]?[0-9]*(?:\\.[0-9]*)?(?:[eEdD][-+]?[0-9]+)?');
  m := translate(m, 'dD', 'EE');
  BEGIN
    RETURN m::double precision;
  EXCEPTION WHEN others THEN
    RETURN 0;
  END;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_sgn(double precision) RETURNS integer LANGUAGE sql IMMUTABLE AS $qy$SELECT sign($1)::integer$qy$
;;
CREATE FUNCTION pg_temp.jet_sqr(double precision) RETURNS double precision LANGUAGE plpgsql IMMUTABLE STRICT AS $qy$
BEGIN
  IF $1 < 0 THEN PERFORM pg_temp.jet_invalid(); END IF;
  RETURN sqrt($1);
END $qy$
;;
CREATE FUNCTION pg_temp.jet_round(double precision, double precision DEFAULT 0) RETURNS double precision
LANGUAGE plpgsql IMMUTABLE STRICT AS $qy$
DECLARE places integer := round($2);
BEGIN
  IF places < 0 OR places > 15 THEN PERFORM pg_temp.jet_invalid(); END IF;
  RETURN round($1 * 10 ^ places) / 10 ^ places;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_checked(timestamp) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE STRICT AS $qy$
BEGIN
  IF extract(year FROM $1) NOT BETWEEN 100 AND 9999 THEN PERFORM pg_temp.jet_invalid(); END IF;
  RETURN $1;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_now() RETURNS timestamp LANGUAGE sql STABLE AS $qy$SELECT localtimestamp(0)$qy$
;;
CREATE FUNCTION pg_temp.jet_date() RETURNS timestamp LANGUAGE sql STABLE AS $qy$SELECT current_date::timestamp$qy$
;;
CREATE FUNCTION pg_temp.jet_time() RETURNS timestamp LANGUAGE sql STABLE AS
$qy$SELECT timestamp '1899-12-30' + localtime(0)$qy$
;;
CREATE FUNCTION pg_temp.jet_datevalue(timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$qy$SELECT date_trunc('day', $1)$qy$
;;
CREATE FUNCTION pg_temp.jet_timevalue(timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$qy$SELECT timestamp '1899-12-30' + $1::time$qy$
;;
CREATE FUNCTION pg_temp.jet_year(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS $qy$SELECT extract(year FROM $1)::integer$qy$
;;
CREATE FUNCTION pg_temp.jet_month(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS $qy$SELECT extract(month FROM $1)::integer$qy$
;;
CREATE FUNCTION pg_temp.jet_day(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS $qy$SELECT extract(day FROM $1)::integer$qy$
;;
CREATE FUNCTION pg_temp.jet_hour(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS $qy$SELECT extract(hour FROM $1)::integer$qy$
;;
CREATE FUNCTION pg_temp.jet_minute(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS
$qy$SELECT extract(minute FROM $1)::integer$qy$
;;
CREATE FUNCTION pg_temp.jet_second(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS
$qy$SELECT floor(extract(second FROM $1))::integer$qy$
;;
CREATE FUNCTION pg_temp.jet_weekday(timestamp, double precision DEFAULT NULL) RETURNS integer
LANGUAGE plpgsql IMMUTABLE AS $qy$
DECLARE first integer := coalesce(trunc($2)::integer, 1);
BEGIN
  IF $1 IS NULL THEN RETURN NULL; END IF;
  IF first < 0 OR first > 7 THEN PERFORM pg_temp.jet_invalid(); END IF;
  IF first = 0 THEN first := 1; END IF;
  RETURN (extract(dow FROM $1)::integer + 1 - first + 7) % 7 + 1;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_dateadd(text, double precision, timestamp) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE AS $qy$
DECLARE
  k integer;
  step interval;
BEGIN
  IF $2 IS NULL OR $3 IS NULL THEN RETURN NULL; END IF;
  k := trunc($2)::integer;
  step := CASE lower(btrim($1))
    WHEN 'yyyy' THEN make_interval(years => k) WHEN 'q' THEN make_interval(months => 3 * k)
    WHEN 'm' THEN make_interval(months => k) WHEN 'd' THEN make_interval(days => k)
    WHEN 'y' THEN make_interval(days => k) WHEN 'w' THEN make_interval(days => k)
    WHEN 'ww' THEN make_interval(days => 7 * k) WHEN 'h' THEN make_interval(hours => k)
    WHEN 'n' THEN make_interval(mins => k) WHEN 's' THEN make_interval(secs => k) END;
  IF step IS NULL THEN PERFORM pg_temp.jet_invalid(); END IF;
  RETURN pg_temp.jet_checked($3 + step);
END $qy$
;;
CREATE FUNCTION pg_temp.jet_datediff(text, timestamp, timestamp, double precision DEFAULT NULL,
                                     double precision DEFAULT NULL) RETURNS bigint LANGUAGE plpgsql IMMUTABLE AS $qy$
DECLARE
  a timestamp := $2;
  b timestamp := $3;
  da bigint;
  db bigint;
  sa bigint;
  sb bigint;
BEGIN
  IF a IS NULL OR b IS NULL THEN RETURN NULL; END IF;
  da := a::date - date '2000-01-01';
  db := b::date - date '2000-01-01';
  sa := da * 86400 + extract(epoch FROM a::time)::bigint;
  sb := db * 86400 + extract(epoch FROM b::time)::bigint;
  CASE lower(btrim($1))
    WHEN 'yyyy' THEN RETURN extract(year FROM b) - extract(year FROM a);
    WHEN 'q' THEN RETURN (extract(year FROM b) * 4 + (extract(month FROM b)::integer - 1) / 3)
                       - (extract(year FROM a) * 4 + (extract(month FROM a)::integer - 1) / 3);
    WHEN 'm' THEN RETURN (extract(year FROM b) * 12 + extract(month FROM b)) - (extract(year FROM a) * 12 + extract(month FROM a));
    WHEN 'd', 'y' THEN RETURN db - da;
    WHEN 'w' THEN RETURN (db - da) / 7;
    -- Sundays crossed; 2000-01-02 was a Sunday.
    WHEN 'ww' THEN RETURN floor((db - 1)::numeric / 7) - floor((da - 1)::numeric / 7);
    WHEN 'h' THEN RETURN floor(sb::numeric / 3600) - floor(sa::numeric / 3600);
    WHEN 'n' THEN RETURN floor(sb::numeric / 60) - floor(sa::numeric / 60);
    WHEN 's' THEN RETURN sb - sa;
    ELSE PERFORM pg_temp.jet_invalid();
  END CASE;
  RETURN NULL;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_dateserial(double precision, double precision, double precision) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE AS $qy$
DECLARE y integer;
BEGIN
  IF $1 IS NULL OR $2 IS NULL OR $3 IS NULL THEN RETURN NULL; END IF;
  y := round($1)::integer;
  IF y >= 0 AND y < 30 THEN y := y + 2000; ELSIF y >= 30 AND y < 100 THEN y := y + 1900; END IF;
  IF y < 1 OR y > 9999 THEN PERFORM pg_temp.jet_invalid(); END IF;
  RETURN pg_temp.jet_checked(make_timestamp(y, 1, 1, 0, 0, 0)
                             + make_interval(months => round($2)::integer - 1, days => round($3)::integer - 1));
END $qy$
;;
CREATE FUNCTION pg_temp.jet_format_date(timestamp, text) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT AS $qy$
DECLARE
  d timestamp := $1;
  f text := $2;
  n integer := char_length($2);
  i integer := 1;
  run integer;
  close integer;
  c text;
  result text := '';
BEGIN
  WHILE i <= n LOOP
    c := lower(substr(f, i, 1));
    run := 1;
    WHILE i + run <= n AND lower(substr(f, i + run, 1)) = c LOOP
      run := run + 1;
    END LOOP;
    IF c = '"' THEN
      close := strpos(substr(f, i + 1), '"');
      IF close = 0 THEN
        result := result || substr(f, i + 1);
        i := n + 1;
      ELSE
        result := result || substr(f, i + 1, close - 1);
        i := i + close + 1;
      END IF;
      CONTINUE;
    END IF;
    IF c = E'\\' AND i + 1 <= n THEN
      result := result || substr(f, i + 1, 1);
      i := i + 2;
      CONTINUE;
    END IF;
    result := result || CASE
      WHEN c = 'y' THEN CASE WHEN run >= 3 THEN extract(year FROM d)::integer::text
                             ELSE lpad((extract(year FROM d)::integer % 100)::text, 2, '0') END
      WHEN c = 'm' THEN to_char(d, CASE WHEN run >= 2 THEN 'MM' ELSE 'FMMM' END)
      WHEN c = 'd' THEN to_char(d, CASE WHEN run >= 2 THEN 'DD' ELSE 'FMDD' END)
      WHEN c = 'h' THEN to_char(d, CASE WHEN run >= 2 THEN 'HH24' ELSE 'FMHH24' END)
      WHEN c = 'n' THEN to_char(d, CASE WHEN run >= 2 THEN 'MI' ELSE 'FMMI' END)
      WHEN c = 's' THEN to_char(d, CASE WHEN run >= 2 THEN 'SS' ELSE 'FMSS' END)
      WHEN c = 'a' AND run >= 3 THEN (ARRAY['日', '月', '火', '水', '木', '金', '土'])[extract(dow FROM d)::integer + 1]
                                     || CASE WHEN run >= 4 THEN '曜日' ELSE '' END
      ELSE substr(f, i, run) END;
    i := i + run;
  END LOOP;
  RETURN result;
END $qy$
;;
CREATE FUNCTION pg_temp.jet_format_number(double precision, text) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT AS $qy$
DECLARE
  v double precision := $1;
  f text := split_part($2, ';', 1);
  first integer;
  last integer;
  body text;
  dot integer;
  int_part text;
  frac_part text;
  decimals integer;
  min_int integer;
  scale numeric;
  scaled numeric;
  whole text;
  frac text;
  result text;
  k integer;
BEGIN
  IF strpos(f, '%') > 0 THEN v := v * 100; END IF;
  first := regexp_instr(f, '[0#]');
  IF first = 0 THEN RETURN f; END IF;
  last := first;
  WHILE last + 1 <= char_length(f) AND strpos('0#,.', substr(f, last + 1, 1)) > 0 LOOP
    last := last + 1;
  END LOOP;
  body := substr(f, first, last - first + 1);
  dot := strpos(body, '.');
  int_part := CASE WHEN dot = 0 THEN body ELSE substr(body, 1, dot - 1) END;
  frac_part := CASE WHEN dot = 0 THEN '' ELSE substr(body, dot + 1) END;
  decimals := char_length(frac_part);
  min_int := char_length(int_part) - char_length(replace(int_part, '0', ''));
  -- Halves rounded away from zero, as the local engine writes numbers.
  scale := trunc(10::numeric ^ decimals);
  scaled := round(abs(v)::numeric, decimals) * scale;
  whole := trunc(scaled / scale)::text;
  frac := CASE WHEN decimals = 0 THEN '' ELSE lpad(trunc(mod(scaled, scale))::text, decimals, '0') END;
  IF whole = '0' AND min_int = 0 THEN whole := ''; END IF;
  WHILE char_length(whole) < min_int LOOP
    whole := '0' || whole;
  END LOOP;
  IF strpos(int_part, ',') > 0 THEN
    k := char_length(whole) - 3;
    WHILE k > 0 LOOP
      whole := substr(whole, 1, k) || ',' || substr(whole, k + 1);
      k := k - 3;
    END LOOP;
  END IF;
  WHILE right(frac, 1) = '0' AND char_length(frac) > char_length(frac_part) - char_length(replace(frac_part, '0', '')) LOOP
    frac := left(frac, -1);
  END LOOP;
  result := whole || CASE WHEN frac = '' THEN '' ELSE '.' || frac END;
  IF result = '' THEN result := '0'; END IF;
  RETURN CASE WHEN v < 0 AND result ~ '[1-9]' THEN '-' ELSE '' END || substr(f, 1, first - 1) || result || substr(f, last + 1);
END $qy$
;;
CREATE FUNCTION pg_temp.jet_general_date(timestamp) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
$qy$SELECT pg_temp.jet_format_date($1, CASE WHEN $1::date = date '1899-12-30' THEN 'h:nn:ss'
  WHEN $1::time = time '00:00' THEN 'yyyy/mm/dd' ELSE 'yyyy/mm/dd h:nn:ss' END)$qy$
;;
CREATE FUNCTION pg_temp.jet_format_of(double precision, timestamp, text, text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $qy$
DECLARE
  n double precision := $1;
  d timestamp := $2;
  f text := coalesce($4, '');
  named text := lower(coalesce($4, ''));
BEGIN
  IF f = '' THEN RETURN CASE WHEN d IS NOT NULL THEN pg_temp.jet_general_date(d) ELSE $3 END; END IF;
  IF d IS NOT NULL OR (n IS NULL AND f !~ '[0#]') THEN
    IF d IS NULL THEN RETURN $3; END IF;
    RETURN CASE named
      WHEN 'general date' THEN pg_temp.jet_general_date(d)
      WHEN 'long date' THEN pg_temp.jet_format_date(d, 'yyyy"年"m"月"d"日"')
      WHEN 'short date' THEN pg_temp.jet_format_date(d, 'yyyy/mm/dd')
      WHEN 'long time' THEN pg_temp.jet_format_date(d, 'h:nn:ss')
      WHEN 'short time' THEN pg_temp.jet_format_date(d, 'hh:nn')
      ELSE pg_temp.jet_format_date(d, f) END;
  END IF;
  IF n IS NULL THEN RETURN $3; END IF;
  CASE named
    WHEN 'general number' THEN RETURN pg_temp.jet_cstr(n);
    WHEN 'fixed' THEN RETURN pg_temp.jet_format_number(n, '0.00');
    WHEN 'standard' THEN RETURN pg_temp.jet_format_number(n, '#,##0.00');
    WHEN 'percent' THEN RETURN pg_temp.jet_format_number(n, '0.00%');
    WHEN 'yes/no' THEN RETURN CASE WHEN n <> 0 THEN 'Yes' ELSE 'No' END;
    WHEN 'true/false' THEN RETURN CASE WHEN n <> 0 THEN 'True' ELSE 'False' END;
    WHEN 'on/off' THEN RETURN CASE WHEN n <> 0 THEN 'On' ELSE 'Off' END;
    ELSE NULL;
  END CASE;
  IF f !~ '[0#]' THEN
    d := pg_temp.jet_serialdate(n);
    RETURN CASE WHEN d IS NULL THEN pg_temp.jet_cstr(n) ELSE pg_temp.jet_format_date(d, f) END;
  END IF;
  RETURN pg_temp.jet_format_number(n, f);
END $qy$
;;
CREATE FUNCTION pg_temp.jet_format(double precision, text DEFAULT NULL) RETURNS text LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 IS NOT NULL THEN pg_temp.jet_format_of($1, NULL, pg_temp.jet_cstr($1), $2) END$qy$
;;
CREATE FUNCTION pg_temp.jet_format(boolean, text DEFAULT NULL) RETURNS text LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 IS NOT NULL THEN pg_temp.jet_format_of(pg_temp.jet_cdbl($1), NULL, pg_temp.jet_cstr($1), $2) END$qy$
;;
CREATE FUNCTION pg_temp.jet_format(timestamp, text DEFAULT NULL) RETURNS text LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 IS NOT NULL THEN pg_temp.jet_format_of(NULL, $1, pg_temp.jet_cstr($1), $2) END$qy$
;;
CREATE FUNCTION pg_temp.jet_format(text, text DEFAULT NULL) RETURNS text LANGUAGE plpgsql STABLE AS $qy$
DECLARE
  n double precision;
  d timestamp;
BEGIN
  IF $1 IS NULL THEN RETURN NULL; END IF;
  -- A text that holds a number is that number, one that holds a date that
  -- date.
  n := pg_temp.jet_number($1);
  IF n IS NULL THEN d := pg_temp.jet_parsedate($1); END IF;
  RETURN pg_temp.jet_format_of(n, d, $1, $2);
END $qy$
;;
CREATE FUNCTION pg_temp.jet_first_step(anyarray, anyelement) RETURNS anyarray LANGUAGE sql IMMUTABLE AS
$qy$SELECT CASE WHEN $1 IS NULL THEN ARRAY[$2] ELSE $1 END$qy$
;;
CREATE FUNCTION pg_temp.jet_last_step(anyarray, anyelement) RETURNS anyarray LANGUAGE sql IMMUTABLE AS
$qy$SELECT ARRAY[$2]$qy$
;;
CREATE FUNCTION pg_temp.jet_edge(anyarray) RETURNS anyelement LANGUAGE sql IMMUTABLE AS $qy$SELECT $1[1]$qy$
;;
CREATE AGGREGATE pg_temp.jet_first(anyelement) (SFUNC = pg_temp.jet_first_step, STYPE = anyarray,
                                                 FINALFUNC = pg_temp.jet_edge)
;;
CREATE AGGREGATE pg_temp.jet_last(anyelement) (SFUNC = pg_temp.jet_last_step, STYPE = anyarray,
                                                FINALFUNC = pg_temp.jet_edge)
)SQL";

// The comparisons of two values: texts with the collation that ignores
// case, width and kana type, other values as they are, yes/no (a boolean on
// the server) against numbers as Jet's -1 and 0.
QString comparisonFunctions() {
  // Four overloads are made for each of the six operators, giving 24 functions named jet_eq to
  // jet_ge.
  const std::pair<const char*, const char*> ops[] = {{"eq", "="}, {"ne", "<>"}, {"lt", "<"},
                                                     {"gt", ">"},  {"le", "<="}, {"ge", ">="}};
  QStringList out;
  // This is Jet's yes/no: true becomes -1 and false becomes 0. NULL stays NULL because the CASE
  // has no ELSE.
  const QString yesNo = QStringLiteral("CASE WHEN %1 THEN -1 WHEN NOT %1 THEN 0 END");
  for (const auto& [name, op] : ops) {
    const QString head = QStringLiteral("CREATE FUNCTION pg_temp.jet_%1(%2, %3) RETURNS boolean LANGUAGE sql IMMUTABLE AS $qy$SELECT %4$qy$");
    const QString n = QLatin1String(name), o = QLatin1String(op);
    // Two texts compare under the jet_nocase collation. PostgreSQL prefers an overload whose
    // argument types match exactly, so a text pair resolves to this one rather than to the
    // anycompatible one.
    out << head.arg(n, QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("$1 %1 $2 COLLATE pg_temp.jet_nocase").arg(o));
    // Both arguments are brought to a common type, so an integer meets a double precision as
    // double precision.
    out << head.arg(n, QStringLiteral("anycompatible"), QStringLiteral("anycompatible"), QStringLiteral("$1 %1 $2").arg(o));
    // Example: jet_eq(true, -1) compares -1 with -1 and gives true; jet_lt(false, 1) compares 0
    // with 1 and also gives true.
    out << head.arg(n, QStringLiteral("boolean"), QStringLiteral("double precision"),
                    QStringLiteral("(%1) %2 $2").arg(yesNo.arg(QStringLiteral("$1")), o));
    out << head.arg(n, QStringLiteral("double precision"), QStringLiteral("boolean"),
                    QStringLiteral("$1 %1 (%2)").arg(o, yesNo.arg(QStringLiteral("$2"))));
  }
  // They are joined with the same separator as kSetup, so makeSetup splits them back into one
  // statement each.
  return out.join(QStringLiteral("\n;;\n"));
}

// The placeholders are replaced first. The conversion functions cost four passes of strConv over
// the BMP. The text is then cut into trimmed statements.
QStringList makeSetup() {
  QString fromChars, toChars;
  foldTable(fromChars, toChars);
  // The statements run in the order listed. PostgreSQL checks LANGUAGE sql bodies when they are
  // created (its default setting), and each of them here calls only functions and the collation
  // made above it, so a new statement belongs after whatever it uses. PL/pgSQL bodies are resolved
  // only when they run. Many names, such as jet_cstr, jet_cdbl, jet_nz and jet_plus, are
  // overloaded by argument type, and the server picks one from the types at the call.
  QString text = QString::fromUtf8(kSetup);
  // These two fill jet_fold_chars, which translate()s the listed characters and then lowers the
  // result. jet_instr folds both texts through it unless its compare argument is 0.
  text.replace(QStringLiteral("%FOLD_FROM%"), serverText(fromChars));
  // serverText makes a literal an E'' string whenever it holds a backslash, which matches the rule
  // kSetup's own literals follow.
  text.replace(QStringLiteral("%FOLD_TO%"), serverText(toChars));
  // The comparisons go after jet_value and before jet_plus. Their text overload needs
  // pg_temp.jet_nocase, the first statement of kSetup.
  text.replace(QStringLiteral("%COMPARISONS%"), comparisonFunctions());
  // Each conversion function replays the model's strConv for one code, so the server converts text
  // the same way the local engine does.
  const QStringList conversions = {conversionFunction("jet_wide", strconv::kWide),
                                   conversionFunction("jet_narrow", strconv::kNarrow),
                                   conversionFunction("jet_katakana", strconv::kKatakana),
                                   conversionFunction("jet_hiragana", strconv::kHiragana)};
  // jet_strconv applies these by bits of its second argument: 4 calls jet_wide, 16 calls
  // jet_katakana (or else 32 calls jet_hiragana), and 8 then calls jet_narrow. StrConv(s, 20)
  // therefore widens the text and then turns it into katakana.
  text.replace(QStringLiteral("%CONVERSIONS%"), conversions.join(QStringLiteral("\n;;\n")));
  QStringList out;
  // Pieces are split at a line holding only ";;", so no statement may contain such a line of its
  // own. Empty pieces are dropped after trimming.
  for (const QString& s : text.split(QStringLiteral("\n;;\n"))) {
    const QString t = s.trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

}  // namespace

// For example, among the functions these statements create, jet_serialdate(1.5) gives 1899-12-31
// 12:00, and jet_serialdate(-1.25) gives 1899-12-29 06:00, the fraction being the time of day on
// day -1. jet_weekday of a Sunday gives 1 by default and 7 with a first day of 2.
// jet_dateserial(24, 14, 1) reads the year as 2024 and rolls month 14 into 2025-02-01.
const QStringList& jetServerSetupStatements() {
  // Built once per program, on first use, and reused for every session.
  static const QStringList statements = makeSetup();
  return statements;
}

void prepareJetServerSession(ServerConnection& connection) {
  // The collation is the first statement of the set, and the set is made all or nothing, so
  // finding jet_nocase in this session's temporary schema means every function is already there.
  // Temporary objects last until the session ends, so the set is made once per connection. Before
  // any temporary object exists, pg_my_temp_schema() gives 0 and the count is 0.
  const ServerResult made = connection.execute(QStringLiteral(
      "SELECT count(*) FROM pg_catalog.pg_collation WHERE collname = 'jet_nocase' AND collnamespace = pg_my_temp_schema()"));
  // The count comes back as text; anything other than "0" means the set already exists.
  if (made.text(0, 0) != u"0") return;
  if (connection.inTransaction()) {
    // Inside the caller's transaction: a savepoint undoes a half-made set.
    connection.execute(QStringLiteral("SAVEPOINT qy_jet_setup"));
    try {
      // The statements run one at a time in order, and the first failure stops the loop.
      for (const QString& statement : jetServerSetupStatements()) connection.execute(statement);
    } catch (...) {
      // If the failure closed the connection, no rollback can be sent; the error is rethrown
      // either way.
      if (connection.isOpen()) connection.execute(QStringLiteral("ROLLBACK TO SAVEPOINT qy_jet_setup"));
      throw;
    }
    // After the release, the new functions belong to the caller's transaction, so they stay only
    // if the caller commits.
    connection.execute(QStringLiteral("RELEASE SAVEPOINT qy_jet_setup"));
    return;
  }
  // Outside a transaction, one transaction wraps the whole set, and a throw from any statement
  // skips the commit.
  ServerTransaction transaction(connection);
  for (const QString& statement : jetServerSetupStatements()) connection.execute(statement);
  transaction.commit();
}

}  // namespace qy
