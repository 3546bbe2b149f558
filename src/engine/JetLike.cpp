// Jet's Like and the two collations of translated SQL.
//
// A Like pattern is compiled once per statement (kept as SQLite auxiliary
// data of the pattern argument) into elements: any run (*), one character
// (?), one digit (#), a set ([a-z], [!a]) or a literal character. Text and
// pattern characters are folded (case, width, kana type) before matching.
#include "engine/JetSqlValues.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <cstring>
#include <vector>

namespace qy::jetsql {

namespace {

struct Element {
  enum Kind { Any, One, Digit, Set, Literal };
  explicit Element(Kind k, char32_t c = 0) : kind(k), ch(c) {}
  Kind kind;
  char32_t ch;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
};
using Pattern = std::vector<Element>;

Pattern compile(const std::u32string& p) {
  Pattern out;
  for (size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (c == U'*') {
      if (out.empty() || out.back().kind != Element::Any) out.emplace_back(Element::Any);
    } else if (c == U'?') {
      out.emplace_back(Element::One);
    } else if (c == U'#') {
      out.emplace_back(Element::Digit);
    } else if (c == U'[' && p.find(U']', i + 1) != std::u32string::npos) {
      const size_t close = p.find(U']', i + 1);
      Element e(Element::Set);
      size_t j = i + 1;
      if (j < close && p[j] == U'!' && j + 1 < close) {
        e.negated = true;
        ++j;
      }
      for (; j < close; ++j) {
        if (j + 2 < close && p[j + 1] == U'-') {
          e.ranges.emplace_back(foldChar(p[j]), foldChar(p[j + 2]));
          j += 2;
        } else {
          e.ranges.emplace_back(foldChar(p[j]), foldChar(p[j]));
        }
      }
      // "[]" stands for nothing.
      if (!e.ranges.empty() || e.negated) out.push_back(std::move(e));
      i = close;
    } else {
      const char32_t f = foldChar(c);
      std::u32string pair{out.empty() || out.back().kind != Element::Literal ? U'\0' : out.back().ch, f};
      composeKana(pair);
      if (pair.size() == 1 && pair[0] != U'\0') out.back().ch = pair[0];
      else out.emplace_back(Element::Literal, f);
    }
  }
  return out;
}

bool matchesOne(const Element& e, char32_t c) {
  switch (e.kind) {
    case Element::One: return true;
    case Element::Digit: return c >= U'0' && c <= U'9';
    case Element::Literal: return e.ch == c;
    case Element::Set: {
      bool in = false;
      for (const auto& [lo, hi] : e.ranges) in = in || (c >= lo && c <= hi);
      return in != e.negated;
    }
    case Element::Any: break;
  }
  return false;
}

// Greedy matching that goes back to the last "*" on a mismatch.
bool matches(const Pattern& p, const std::u32string& t) {
  size_t pi = 0, ti = 0, starP = SIZE_MAX, starT = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi].kind == Element::Any) {
      starP = pi++;
      starT = ti;
    } else if (pi < p.size() && matchesOne(p[pi], t[ti])) {
      ++pi;
      ++ti;
    } else if (starP != SIZE_MAX) {
      pi = starP + 1;
      ti = ++starT;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi].kind == Element::Any) ++pi;
  return pi == p.size();
}

std::u32string folded(sqlite3_value* v) {
  std::u32string s = ucs4Of(v);
  for (char32_t& c : s) c = foldChar(c);
  composeKana(s);
  return s;
}

void jetLike(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  auto* pattern = static_cast<Pattern*>(sqlite3_get_auxdata(ctx, 1));
  if (!pattern) {
    pattern = new Pattern(compile(ucs4Of(argv[1])));
    sqlite3_set_auxdata(ctx, 1, pattern, [](void* p) { delete static_cast<Pattern*>(p); });
    pattern = static_cast<Pattern*>(sqlite3_get_auxdata(ctx, 1));
    if (!pattern) {  // SQLite may drop auxiliary data at once
      return sqlite3_result_int(ctx, matches(compile(ucs4Of(argv[1])), folded(argv[0])) ? -1 : 0);
    }
  }
  sqlite3_result_int(ctx, matches(*pattern, folded(argv[0])) ? -1 : 0);
}

// ---- collations ----

UCollator* openJapanese(UCollationStrength strength) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = ucol_open("ja", &status);
  if (U_FAILURE(status)) return nullptr;
  ucol_setStrength(c, strength);
  return c;
}

int collate(void* arg, int n1, const void* s1, int n2, const void* s2, bool tieBreak) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(static_cast<UCollator*>(arg), static_cast<const char*>(s1), n1,
                                              static_cast<const char*>(s2), n2, &status);
  if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
  if (!tieBreak && U_SUCCESS(status)) return 0;
  const int c = std::memcmp(s1, s2, size_t(std::min(n1, n2)));
  return c != 0 ? c : n1 - n2;
}

// jet_sortkey(x): for text, a blob that sorts bytewise as jet_ja sorts the
// text (the ICU sort key, which ends in a zero byte, then the text itself);
// numbers and Null stay as they are and so sort before all text, as in
// ORDER BY with jet_ja. Computed once per row, it sorts much faster than a
// collation called for every comparison.
void jetSortKey(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_value(ctx, argv[0]);
  auto* collator = static_cast<UCollator*>(sqlite3_user_data(ctx));
  const char* utf8 = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int bytes = sqlite3_value_bytes(argv[0]);
  UChar stackText[256];
  std::vector<UChar> heapText;
  UChar* text = stackText;
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(text, 256, &length, utf8, bytes, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    heapText.resize(size_t(length) + 1);
    text = heapText.data();
    status = U_ZERO_ERROR;
    u_strFromUTF8(text, length + 1, &length, utf8, bytes, &status);
  }
  if (U_FAILURE(status)) return sqlite3_result_value(ctx, argv[0]);
  uint8_t stackKey[512];
  int32_t keyLength = ucol_getSortKey(collator, text, length, stackKey, sizeof stackKey);
  std::vector<uint8_t> key(size_t(keyLength) + size_t(bytes));
  if (keyLength <= int32_t(sizeof stackKey)) std::memcpy(key.data(), stackKey, size_t(keyLength));
  else ucol_getSortKey(collator, text, length, key.data(), keyLength);
  std::memcpy(key.data() + keyLength, utf8, size_t(bytes));
  sqlite3_result_blob(ctx, key.data(), int(key.size()), SQLITE_TRANSIENT);
}

}  // namespace

void registerLikeAndCollations(sqlite3* db) {
  sqlite3_create_function(db, "jet_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, jetLike, nullptr, nullptr);
  const auto close = [](void* c) { ucol_close(static_cast<UCollator*>(c)); };
  if (UCollator* ja = openJapanese(UCOL_TERTIARY)) {
    sqlite3_create_collation_v2(
        db, "jet_ja", SQLITE_UTF8, ja,
        [](void* a, int n1, const void* s1, int n2, const void* s2) { return collate(a, n1, s1, n2, s2, true); }, close);
  }
  if (UCollator* keys = openJapanese(UCOL_TERTIARY)) {
    sqlite3_create_function_v2(db, "jet_sortkey", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, keys, jetSortKey, nullptr,
                               nullptr, close);
  }
  if (UCollator* nocase = openJapanese(UCOL_SECONDARY)) {
    sqlite3_create_collation_v2(
        db, "jet_nocase", SQLITE_UTF8, nocase,
        [](void* a, int n1, const void* s1, int n2, const void* s2) { return collate(a, n1, s1, n2, s2, false); }, close);
  }
}

}  // namespace qy::jetsql
