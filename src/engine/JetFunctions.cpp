// Registration of the jet_* functions, Jet's operators, number functions and
// aggregates (see JetFunctions.h). Text, date and Like functions are in
// JetTextFunctions.cpp, JetDateFunctions.cpp and JetLike.cpp.
#include "engine/JetFunctions.h"

#include "engine/EngineErrors.h"
#include "engine/JetSqlValues.h"
#include "engine/KeySorter.h"

#include <cmath>
#include <limits>

namespace qy {

using namespace jetsql;

namespace {

using Args = sqlite3_value**;

// Reads the numbers of all arguments; false after reporting Null or a
// mismatch (Null gives a Null result).
bool numbers(sqlite3_context* ctx, int argc, Args argv, Number* out) {
  for (int i = 0; i < argc; ++i) {
    if (isNull(argv[i])) {
      sqlite3_result_null(ctx);
      return false;
    }
    const auto n = numberOf(argv[i]);
    if (!n) {
      typeMismatch(ctx);
      return false;
    }
    out[i] = *n;
  }
  return true;
}

// A whole number for the bitwise and integer operators.
qint64 whole(const Number& n) { return n.isInteger ? n.integer : qint64(bankersRound(n.real)); }

bool isIsoDate(sqlite3_value* v) {
  if (sqlite3_value_type(v) != SQLITE_TEXT || sqlite3_value_bytes(v) != 19) return false;
  const char* s = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':';
}

// The days from b to a. Counted in whole seconds first, so the times of day
// give the fraction without the rounding of two serial numbers, and dates
// before 1899-12-30 (whose serials count the time of day the other way)
// still give the time between them, as the server counts it.
double daysBetween(const JetDateTime& a, const JetDateTime& b) {
  const auto seconds = [](const JetDateTime& d) {
    return qint64(QDate(d.year, d.month, d.day).toJulianDay()) * 86400 + d.hour * 3600 + d.minute * 60 + d.second;
  };
  return double(seconds(a) - seconds(b)) / 86400.0;
}

// Jet's + (Sign 1) and - (Sign -1). Where an operand is a date (ISO text as
// dates are stored), they work on days, as Jet keeps dates: the result is a
// date, except that a date minus a date is the days between them (a Double,
// the time of day as its fraction). + of two other texts joins them;
// anything else is numbers, or a mismatch.
template <int Sign>
void jetPlusMinus(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  const bool date[2] = {isIsoDate(argv[0]), isIsoDate(argv[1])};
  const bool textA = sqlite3_value_type(argv[0]) == SQLITE_TEXT, textB = sqlite3_value_type(argv[1]) == SQLITE_TEXT;
  if (Sign > 0 && textA && textB && !(date[0] && date[1])) return resultText(ctx, textOf(argv[0]) + textOf(argv[1]));
  if (date[0] || date[1]) {
    std::optional<JetDateTime> dates[2];
    double serial[2];
    for (int i = 0; i < 2; ++i) {
      if (date[i]) {
        dates[i] = dateOf(argv[i]);
        if (!dates[i]) return typeMismatch(ctx);
        serial[i] = dates[i]->toSerial();
      } else {
        const auto n = numberOf(argv[i]);
        if (!n) return typeMismatch(ctx);
        serial[i] = n->real;
      }
    }
    if (Sign < 0 && date[0] && date[1]) return sqlite3_result_double(ctx, daysBetween(*dates[0], *dates[1]));
    const auto result = JetDateTime::fromSerial(serial[0] + Sign * serial[1]);
    if (!result) return invalidArgument(ctx);
    return resultDate(ctx, *result);
  }
  Number n[2];
  if (!numbers(ctx, 2, argv, n)) return;
  if (n[0].isInteger && n[1].isInteger) {
    qint64 r;
    const bool overflow = Sign > 0 ? __builtin_add_overflow(n[0].integer, n[1].integer, &r)
                                   : __builtin_sub_overflow(n[0].integer, n[1].integer, &r);
    if (!overflow) return sqlite3_result_int64(ctx, r);
  }
  sqlite3_result_double(ctx, n[0].real + Sign * n[1].real);
}

void jetConcat(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[0]) && isNull(argv[1])) return sqlite3_result_null(ctx);
  resultText(ctx, textOf(argv[0]) + textOf(argv[1]));
}

void jetIdiv(sqlite3_context* ctx, int argc, Args argv) {
  Number n[2];
  if (!numbers(ctx, argc, argv, n)) return;
  const qint64 b = whole(n[1]);
  if (b == 0) return resultError(ctx, engineError(Err::DivisionByZero));
  sqlite3_result_int64(ctx, whole(n[0]) / b);
}

void jetMod(sqlite3_context* ctx, int argc, Args argv) {
  Number n[2];
  if (!numbers(ctx, argc, argv, n)) return;
  const qint64 b = whole(n[1]);
  if (b == 0) return resultError(ctx, engineError(Err::DivisionByZero));
  sqlite3_result_int64(ctx, whole(n[0]) % b);
}

void jetPow(sqlite3_context* ctx, int argc, Args argv) {
  Number n[2];
  if (!numbers(ctx, argc, argv, n)) return;
  const double r = std::pow(n[0].real, n[1].real);
  if (!std::isfinite(r)) return invalidArgument(ctx);
  sqlite3_result_double(ctx, r);
}

void jetCeil(sqlite3_context* ctx, int argc, Args argv) {
  Number n[1];
  if (!numbers(ctx, argc, argv, n)) return;
  sqlite3_result_int64(ctx, qint64(std::ceil(n[0].real - 1e-9)));
}

void jetNot(sqlite3_context* ctx, int argc, Args argv) {
  Number n[1];
  if (!numbers(ctx, argc, argv, n)) return;
  sqlite3_result_int64(ctx, ~whole(n[0]));
}

// The bitwise logical operators with Jet's Null rules: a Null operand gives
// Null unless the other operand alone decides the result.
enum class Logic { And, Or, Xor, Eqv, Imp };
template <Logic L>
void jetLogic(sqlite3_context* ctx, int, Args argv) {
  std::optional<qint64> v[2];
  for (int i = 0; i < 2; ++i) {
    if (isNull(argv[i])) continue;
    const auto n = numberOf(argv[i]);
    if (!n) return typeMismatch(ctx);
    v[i] = whole(*n);
  }
  if (v[0] && v[1]) {
    const qint64 a = *v[0], b = *v[1];
    qint64 r = 0;
    switch (L) {
      case Logic::And: r = a & b; break;
      case Logic::Or: r = a | b; break;
      case Logic::Xor: r = a ^ b; break;
      case Logic::Eqv: r = ~(a ^ b); break;
      case Logic::Imp: r = ~a | b; break;
    }
    return sqlite3_result_int64(ctx, r);
  }
  if (L == Logic::And && ((v[0] && *v[0] == 0) || (v[1] && *v[1] == 0))) return sqlite3_result_int64(ctx, 0);
  if (L == Logic::Or && ((v[0] && *v[0] == -1) || (v[1] && *v[1] == -1))) return sqlite3_result_int64(ctx, -1);
  if (L == Logic::Imp && ((v[0] && *v[0] == 0) || (v[1] && *v[1] == -1))) return sqlite3_result_int64(ctx, -1);
  sqlite3_result_null(ctx);
}

template <double (*F)(double)>
void jetRound(sqlite3_context* ctx, int argc, Args argv) {
  Number n[1];
  if (!numbers(ctx, argc, argv, n)) return;
  if (n[0].isInteger) return sqlite3_result_int64(ctx, n[0].integer);
  resultNumber(ctx, F(n[0].real));
}

void jetAbs(sqlite3_context* ctx, int argc, Args argv) {
  Number n[1];
  if (!numbers(ctx, argc, argv, n)) return;
  if (n[0].isInteger && n[0].integer != std::numeric_limits<qint64>::min()) return sqlite3_result_int64(ctx, std::abs(n[0].integer));
  sqlite3_result_double(ctx, std::fabs(n[0].real));
}

void jetSgn(sqlite3_context* ctx, int argc, Args argv) {
  Number n[1];
  if (!numbers(ctx, argc, argv, n)) return;
  sqlite3_result_int(ctx, n[0].real > 0 ? 1 : n[0].real < 0 ? -1 : 0);
}

void jetSqr(sqlite3_context* ctx, int argc, Args argv) {
  Number n[1];
  if (!numbers(ctx, argc, argv, n)) return;
  if (n[0].real < 0) return invalidArgument(ctx);
  sqlite3_result_double(ctx, std::sqrt(n[0].real));
}

void jetRoundTo(sqlite3_context* ctx, int argc, Args argv) {
  Number n[2];
  if (!numbers(ctx, argc, argv, n)) return;
  const int places = argc > 1 ? int(whole(n[1])) : 0;
  if (places < 0 || places > 15) return invalidArgument(ctx);
  const double scale = std::pow(10.0, places);
  const double r = bankersRound(n[0].real * scale) / scale;
  if (places == 0) return resultNumber(ctx, r);
  sqlite3_result_double(ctx, r);
}

void jetClng(sqlite3_context* ctx, int argc, Args argv) {
  Number n[1];
  if (!numbers(ctx, argc, argv, n)) return;
  if (n[0].isInteger) return sqlite3_result_int64(ctx, n[0].integer);
  if (std::fabs(n[0].real) > 9e15) return resultError(ctx, engineError(Err::Overflow));
  sqlite3_result_int64(ctx, qint64(bankersRound(n[0].real)));
}

void jetCdbl(sqlite3_context* ctx, int argc, Args argv) {
  Number n[1];
  if (!numbers(ctx, argc, argv, n)) return;
  sqlite3_result_double(ctx, n[0].real);
}

void jetCbool(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const QString t = textOf(argv[0]).trimmed();
  if (t.compare(u"true", Qt::CaseInsensitive) == 0) return sqlite3_result_int(ctx, -1);
  if (t.compare(u"false", Qt::CaseInsensitive) == 0) return sqlite3_result_int(ctx, 0);
  const auto n = numberOf(argv[0]);
  if (!n) return typeMismatch(ctx);
  sqlite3_result_int(ctx, n->real != 0 ? -1 : 0);
}

// ---- aggregates ----

struct Moments {
  qint64 count;
  double mean;
  double m2;
};

void momentsStep(sqlite3_context* ctx, int, Args argv) {
  if (isNull(argv[0])) return;
  const auto n = numberOf(argv[0]);
  if (!n) return typeMismatch(ctx);
  auto* m = static_cast<Moments*>(sqlite3_aggregate_context(ctx, sizeof(Moments)));
  if (!m) return sqlite3_result_error_nomem(ctx);
  ++m->count;
  const double delta = n->real - m->mean;
  m->mean += delta / double(m->count);
  m->m2 += delta * (n->real - m->mean);
}

template <bool Sample, bool Root>
void momentsFinal(sqlite3_context* ctx) {
  auto* m = static_cast<Moments*>(sqlite3_aggregate_context(ctx, 0));
  const qint64 count = m ? m->count : 0;
  if (count < (Sample ? 2 : 1)) return sqlite3_result_null(ctx);
  const double var = m->m2 / double(Sample ? count - 1 : count);
  sqlite3_result_double(ctx, Root ? std::sqrt(var) : var);
}

// First and Last keep the value of the first and the last row of the group.
template <bool Last>
void edgeStep(sqlite3_context* ctx, int, Args argv) {
  auto** kept = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, sizeof(sqlite3_value*)));
  if (!kept) return sqlite3_result_error_nomem(ctx);
  if (*kept && !Last) return;
  sqlite3_value_free(*kept);
  *kept = sqlite3_value_dup(argv[0]);
}

void edgeFinal(sqlite3_context* ctx) {
  auto** kept = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, 0));
  if (!kept || !*kept) return sqlite3_result_null(ctx);
  sqlite3_result_value(ctx, *kept);
  sqlite3_value_free(*kept);
  *kept = nullptr;
}

}  // namespace

void registerJetFunctions(sqlite3* db) {
  // A "name" that names nothing must fail, not turn into a text literal.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  const SqlScalar scalars[] = {
      {"jet_add", 2, jetPlusMinus<1>}, {"jet_sub", 2, jetPlusMinus<-1>},
      {"jet_concat", 2, jetConcat},
      {"jet_idiv", 2, jetIdiv},     {"jet_mod", 2, jetMod},
      {"jet_pow", 2, jetPow},       {"jet_ceil", 1, jetCeil},
      {"jet_not", 1, jetNot},       {"jet_and", 2, jetLogic<Logic::And>},
      {"jet_or", 2, jetLogic<Logic::Or>}, {"jet_xor", 2, jetLogic<Logic::Xor>},
      {"jet_eqv", 2, jetLogic<Logic::Eqv>}, {"jet_imp", 2, jetLogic<Logic::Imp>},
      {"jet_int", 1, jetRound<std::floor>}, {"jet_fix", 1, jetRound<std::trunc>},
      {"jet_abs", 1, jetAbs},       {"jet_sgn", 1, jetSgn},
      {"jet_sqr", 1, jetSqr},       {"jet_round", -1, jetRoundTo},
      {"jet_clng", 1, jetClng},     {"jet_cdbl", 1, jetCdbl},
      {"jet_cbool", 1, jetCbool},
  };
  registerScalars(db, scalars);
  sqlite3_create_function(db, "jet_varp", 1, kPureFunction, nullptr, nullptr, momentsStep, momentsFinal<false, false>);
  sqlite3_create_function(db, "jet_stdevp", 1, kPureFunction, nullptr, nullptr, momentsStep, momentsFinal<false, true>);
  sqlite3_create_function(db, "jet_var", 1, kPureFunction, nullptr, nullptr, momentsStep, momentsFinal<true, false>);
  sqlite3_create_function(db, "jet_stdev", 1, kPureFunction, nullptr, nullptr, momentsStep, momentsFinal<true, true>);
  sqlite3_create_function(db, "jet_first", 1, SQLITE_UTF8, nullptr, nullptr, edgeStep<false>, edgeFinal);
  sqlite3_create_function(db, "jet_last", 1, SQLITE_UTF8, nullptr, nullptr, edgeStep<true>, edgeFinal);
  registerTextFunctions(db);
  registerDateFunctions(db);
  registerLikeAndCollations(db);
  registerScanFunctions(db);
  registerKeySorter(db);
}

EngineError engineErrorFromSqlite(sqlite3* db) {
  const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
  if (msg.startsWith(u'#')) {
    // An error of the catalogue that a function raised (resultError), read
    // back as it was made.
    const int blank = msg.indexOf(u' ');
    bool ok = false;
    const int number = msg.mid(1, blank - 1).toInt(&ok);
    if (ok) return EngineError(number, msg.mid(blank + 1));
  }
  switch (sqlite3_extended_errcode(db)) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      return engineError(Err::DuplicateKey);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return engineError(Err::DatabaseInUse);
    case SQLITE_READONLY:
      return engineError(Err::ReadOnlyFile);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return engineError(Err::UnrecognizedDatabase);
    case SQLITE_FULL:
      return engineError(Err::DiskFull);
    case SQLITE_CANTOPEN:
      return engineError(Err::CannotOpenDatabase);
    default:
      if ((sqlite3_extended_errcode(db) & 0xFF) == SQLITE_IOERR)
        return engineError(Err::DiskOrNetwork);
      break;
  }
  if (msg.startsWith(QLatin1String("no such column")))
    return engineError(Err::TooFewParameters, msg.section(u':', 1).trimmed());
  if (msg.startsWith(QLatin1String("no such table")))
    return engineError(Err::TableOrQueryNotFound, msg.section(u':', 1).trimmed());
  if (msg.startsWith(QLatin1String("no such function")))
    return engineError(Err::UndefinedFunction, msg.section(u':', 1).trimmed());
  return engineError(Err::SqliteFailure, msg);
}

}  // namespace qy
