// Jet's conversions of SQLite values (see JetSqlValues.h).
#include "engine/JetSqlValues.h"

#include "engine/EngineErrors.h"
#include "model/NumberText.h"

#include <QList>

#include <unicode/uchar.h>

#include <cmath>
#include <iterator>

namespace qy::jetsql {

bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

QString numberText(double d) { return generalNumber(d); }

QString textOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return numberText(sqlite3_value_double(v));
    case SQLITE_NULL: return {};
    default:
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
  }
}

std::u32string ucs4Of(const QString& s) {
  const QList<uint> u = s.toUcs4();
  return std::u32string(u.begin(), u.end());
}

std::u32string ucs4Of(sqlite3_value* v) { return ucs4Of(textOf(v)); }

std::optional<Number> numberOfText(const QString& text) {
  const QString s = text.trimmed();
  bool ok = false;
  const qint64 i = s.toLongLong(&ok);
  if (ok) return Number{double(i), i, true};
  const double d = s.toDouble(&ok);
  if (ok) return Number{d, 0, false};
  return std::nullopt;
}

std::optional<Number> numberOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
      const qint64 i = sqlite3_value_int64(v);
      return Number{double(i), i, true};
    }
    case SQLITE_FLOAT: return Number{sqlite3_value_double(v), 0, false};
    case SQLITE_TEXT: return numberOfText(textOf(v));
    default: return std::nullopt;
  }
}

std::optional<JetDateTime> dateOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return JetDateTime::fromSerial(sqlite3_value_double(v));
    case SQLITE_TEXT: return parseJetDate(textOf(v), DateOrder::YearMonthDay);
    default: return std::nullopt;
  }
}

void resultText(sqlite3_context* ctx, const QString& s) {
  const QByteArray u = s.toUtf8();
  sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

void resultNumber(sqlite3_context* ctx, double d) {
  if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15) sqlite3_result_int64(ctx, qint64(d));
  else sqlite3_result_double(ctx, d);
}

void resultDate(sqlite3_context* ctx, const JetDateTime& d) { resultText(ctx, d.toIso()); }

void resultCell(sqlite3_context* ctx, const SqlCell& c) {
  switch (c.kind) {
    case SqlCell::Integer: sqlite3_result_int64(ctx, c.integer); break;
    case SqlCell::Real: sqlite3_result_double(ctx, c.real); break;
    case SqlCell::Text: resultText(ctx, c.text); break;
    case SqlCell::Blob: sqlite3_result_blob64(ctx, c.blob.constData(), sqlite3_uint64(c.blob.size()), SQLITE_TRANSIENT); break;
    default: sqlite3_result_null(ctx); break;
  }
}

void resultError(sqlite3_context* ctx, const EngineError& e) {
  const QByteArray u = (u'#' + QString::number(e.number()) + u' ' + e.description()).toUtf8();
  sqlite3_result_error(ctx, u.constData(), int(u.size()));
}

void typeMismatch(sqlite3_context* ctx) { resultError(ctx, engineError(Err::CriteriaTypeMismatch)); }

void invalidArgument(sqlite3_context* ctx) {
  resultError(ctx, engineError(Err::InvalidProcedureCall));
}

double bankersRound(double d) { return std::nearbyint(d); }

char32_t foldChar(char32_t c) {
  // Half-width katakana, U+FF61 to U+FF9F, as full-width hiragana.
  static const char16_t kHalfKana[] =
      u"。「」、・をぁぃぅぇぉゃゅょっーあいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわん゛゜";
  static_assert(std::size(kHalfKana) == 0xFF9F - 0xFF61 + 2, "one character for each half-width kana");
  if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
  else if (c >= 0xFF61 && c <= 0xFF9F) c = kHalfKana[c - 0xFF61];
  else if (c >= 0x30A1 && c <= 0x30F6) c -= 0x60;
  else if (c == 0x3000) c = u' ';
  return char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
}

void composeKana(std::u32string& s, std::vector<qsizetype>* starts) {
  size_t out = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char32_t c = s[i];
    if (out > 0 && isSoundMark(c)) {
      char32_t& base = s[out - 1];
      const bool voiced = c == 0x309B || c == 0x3099;
      // Hiragana (folding makes katakana hiragana): か..ぢ and つ..ど pair with
      // the next code point, は..ほ come in threes, う becomes ゔ.
      const bool kToD = (base >= 0x304B && base <= 0x3062 && base % 2 == 1) || (base >= 0x3064 && base <= 0x3069 && base % 2 == 0);
      const bool hGroup = base >= 0x306F && base <= 0x307D && (base - 0x306F) % 3 == 0;
      if (voiced && (kToD || hGroup)) {
        base += 1;
        continue;
      }
      if (!voiced && hGroup) {
        base += 2;
        continue;
      }
      if (voiced && base == 0x3046) {
        base = 0x3094;
        continue;
      }
    }
    if (starts) (*starts)[out] = (*starts)[i];
    s[out++] = c;
  }
  s.resize(out);
  if (starts) starts->resize(out);
}

}  // namespace qy::jetsql
