#include "engine/TextMatch.h"

#include "engine/JetSqlValues.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace qy {

namespace {

// Kanji: no other character folds to one, and they fold to themselves.
bool isKanji(char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF); }

// foldChar, with the characters most texts are made of done here: ASCII,
// hiragana and kanji.
char32_t fold(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
  if ((c >= 0x3041 && c <= 0x3096) || isKanji(c)) return c;
  return jetsql::foldChar(c);
}

// The folded characters of a text and, when asked, where each began.
void foldText(QStringView s, std::u32string& out, std::vector<qsizetype>* starts) {
  out.clear();
  out.reserve(size_t(s.size()));
  if (starts) {
    starts->clear();
    starts->reserve(size_t(s.size()));
  }
  bool marks = false;
  for (qsizetype i = 0; i < s.size();) {
    char32_t c = s[i].unicode();
    qsizetype n = 1;
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(s[i], s[i + 1]);
      n = 2;
    }
    const char32_t f = fold(c);
    marks = marks || jetsql::isSoundMark(f);
    out.push_back(f);
    if (starts) starts->push_back(i);
    i += n;
  }
  if (marks) jetsql::composeKana(out, starts);
}

// The same from UTF-8 (the starts in bytes); false for bytes that are not
// well-formed UTF-8 (the caller then decodes them as the rest of the
// program does).
bool foldUtf8(QByteArrayView s, std::u32string& out, std::vector<qsizetype>* starts) {
  out.clear();
  out.reserve(size_t(s.size()));
  if (starts) starts->clear();
  const auto* begin = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = begin + s.size();
  bool marks = false;
  for (const unsigned char* p = begin; p < end;) {
    if (starts) starts->push_back(p - begin);
    const unsigned char b = *p;
    if (b < 0x80) {
      out.push_back(b >= 'A' && b <= 'Z' ? char32_t(b + 32) : char32_t(b));
      ++p;
      continue;
    }
    char32_t c;
    int n;
    if (b >= 0xC2 && b <= 0xDF) {
      c = b & 0x1F;
      n = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      n = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      c = b & 0x07;
      n = 3;
    } else {
      return false;
    }
    if (end - p <= n) return false;
    for (int k = 1; k <= n; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[k] & 0x3F);
    }
    if ((n == 2 && c < 0x800) || (n == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
      return false;
    p += n + 1;
    const char32_t f = fold(c);
    marks = marks || jetsql::isSoundMark(f);
    out.push_back(f);
  }
  if (marks) jetsql::composeKana(out, starts);
  return true;
}

// ASCII's letters in lower case, by byte.
constexpr auto kLower = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[size_t(c)] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return t;
}();

// ASCII text folded, one byte for one, in `scratch`; nothing when the text
// is not all ASCII.
std::optional<std::string_view> foldAscii(QStringView text, std::vector<char>& scratch) {
  const size_t n = size_t(text.size());
  if (scratch.size() < n) scratch.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[qsizetype(i)].unicode();
    if (c >= 0x80) return std::nullopt;
    scratch[i] = char(kLower[c]);
  }
  return std::string_view(scratch.data(), n);
}

// The same on bytes, in one pass without branches (the usual case: a text
// of a field read by a whole pass).
std::optional<std::string_view> foldAscii(QByteArrayView text, std::vector<char>& scratch) {
  const size_t n = size_t(text.size());
  if (scratch.size() < n) scratch.resize(n);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  char* out = scratch.data();
  unsigned char any = 0;
  for (size_t i = 0; i < n; ++i) {
    any |= p[i];
    out[i] = char(kLower[p[i]]);
  }
  if (any >= 0x80) return std::nullopt;
  return std::string_view(out, n);
}

// Each match of `sought` in `text` (both folded or both as they are), left
// to right and not overlapping, as places in the folded text.
template <class String, class Visit>
void eachPlace(const String& text, const String& sought, Visit&& visit) {
  for (size_t at = text.find(sought); at != String::npos; at = text.find(sought, at + sought.size()))
    visit(at, at + sought.size());
}

}  // namespace

TextMatch::TextMatch(const QString& sought, int mode, bool whole)
    : m_sought(sought),
      m_mode(mode == Binary ? Binary : Text),
      m_whole(whole),
      m_soughtUtf8(sought.toUtf8()),
      m_soughtHasReplacement(sought.contains(QChar::ReplacementCharacter)) {
  if (m_mode != Text) return;
  foldText(m_sought, m_folded, nullptr);
  if (std::all_of(m_folded.begin(), m_folded.end(), [](char32_t c) { return c < 0x80; }))
    m_asciiFolded.assign(m_folded.begin(), m_folded.end());
  // A text without the sought text's kanji, as they are, cannot match.
  for (char32_t c : m_folded)
    if (isKanji(c)) {
      m_kanjiUtf8 = QString::fromUcs4(&c, 1).toUtf8();
      break;
    }
}

template <class Visit>
void TextMatch::forEachHit(QStringView text, qsizetype from, Visit&& visit) const {
  if (m_sought.isEmpty() || from < 0 || from > text.size()) return;
  if (m_whole) {
    if (from > 0) return;
    const bool equal = m_mode == Binary ? text == m_sought : (foldText(text, m_buffer, nullptr), m_buffer == m_folded);
    if (equal) visit(Hit{0, text.size()});
    return;
  }
  if (m_mode == Binary) {
    for (qsizetype at = text.indexOf(m_sought, from); at >= 0; at = text.indexOf(m_sought, at + m_sought.size()))
      if (!visit(Hit{at, m_sought.size()})) return;
    return;
  }
  const std::string_view ascii(m_asciiFolded);
  if (const auto folded = ascii.empty() ? std::nullopt : foldAscii(text, m_scratch)) {
    for (size_t at = folded->find(ascii, size_t(from)); at != std::string_view::npos;
         at = folded->find(ascii, at + ascii.size()))
      if (!visit(Hit{qsizetype(at), qsizetype(m_asciiFolded.size())})) return;
    return;
  }
  std::vector<qsizetype> starts;
  foldText(text, m_buffer, &starts);
  const size_t first = size_t(std::lower_bound(starts.begin(), starts.end(), from) - starts.begin());
  for (size_t at = m_buffer.find(m_folded, first); at != std::u32string::npos;
       at = m_buffer.find(m_folded, at + m_folded.size())) {
    const size_t after = at + m_folded.size();
    const qsizetype end = after < starts.size() ? starts[after] : text.size();
    if (!visit(Hit{starts[at], end - starts[at]})) return;
  }
}

TextMatch::Hit TextMatch::find(QStringView text, qsizetype from) const {
  Hit first;
  forEachHit(text, from, [&](const Hit& h) {
    first = h;
    return false;
  });
  return first;
}

QString TextMatch::replaced(QStringView text, QStringView replacement, qint64& count) const {
  count = 0;
  QString out;
  qsizetype done = 0;
  forEachHit(text, 0, [&](const Hit& h) {
    out += text.mid(done, h.start - done);
    out += replacement;
    done = h.start + h.length;
    ++count;
    return true;
  });
  if (count == 0) return text.toString();
  out += text.mid(done);
  return out;
}

bool TextMatch::matchesUtf8(QByteArrayView text) const {
  if (m_sought.isEmpty()) return false;
  if (m_mode == Binary) {
    // Well-formed UTF-8 matches byte for byte where it matches character for
    // character; the replacement character stands for bytes that are not.
    if (m_soughtHasReplacement) return find(QString::fromUtf8(text)).found();
    const std::string_view t(text.data(), size_t(text.size()));
    const std::string_view s(m_soughtUtf8.constData(), size_t(m_soughtUtf8.size()));
    return m_whole ? t == s : t.find(s) != std::string_view::npos;
  }
  // ASCII text folds to ASCII alone: a text of it is compared as bytes.
  const std::string_view ascii(m_asciiFolded);
  if (const auto folded = ascii.empty() ? std::nullopt : foldAscii(text, m_scratch))
    return m_whole ? *folded == ascii : folded->find(ascii) != std::string_view::npos;
  if (!m_kanjiUtf8.isEmpty() &&
      std::string_view(text.data(), size_t(text.size())).find(m_kanjiUtf8.constData(), 0, size_t(m_kanjiUtf8.size())) ==
          std::string_view::npos)
    return false;
  if (!foldUtf8(text, m_buffer, nullptr)) return find(QString::fromUtf8(text)).found();
  return m_whole ? m_buffer == m_folded : m_buffer.find(m_folded) != std::u32string::npos;
}

bool TextMatch::replacedUtf8(QByteArrayView text, QByteArrayView replacement, QByteArray& out, qint64& count) const {
  count = 0;
  out.clear();
  qsizetype done = 0;
  const auto take = [&](qsizetype start, qsizetype end) {
    out.append(text.sliced(done, start - done));
    out.append(replacement);
    done = end;
    ++count;
  };
  if (m_sought.isEmpty()) {
  } else if (m_mode == Binary) {
    if (m_soughtHasReplacement) return false;
    const std::string_view t(text.data(), size_t(text.size()));
    const std::string_view s(m_soughtUtf8.constData(), size_t(m_soughtUtf8.size()));
    if (!m_whole)
      eachPlace(t, s, [&](size_t at, size_t end) { take(qsizetype(at), qsizetype(end)); });
    else if (t == s)
      take(0, text.size());
  } else if (const auto folded = m_asciiFolded.empty() ? std::nullopt : foldAscii(text, m_scratch)) {
    const std::string_view ascii(m_asciiFolded);
    if (!m_whole)
      eachPlace(*folded, ascii, [&](size_t at, size_t end) { take(qsizetype(at), qsizetype(end)); });
    else if (*folded == ascii)
      take(0, text.size());
  } else {
    if (!foldUtf8(text, m_buffer, &m_starts)) return false;
    const auto byteAt = [&](size_t i) { return i < m_starts.size() ? m_starts[i] : text.size(); };
    if (!m_whole)
      eachPlace(m_buffer, m_folded, [&](size_t at, size_t end) { take(byteAt(at), byteAt(end)); });
    else if (m_buffer == m_folded)
      take(0, text.size());
  }
  if (count > 0) out.append(text.sliced(done));
  return true;
}

}  // namespace qy
