// The tokenizer of Jet SQL (see JetSqlLexer.h).
#include "engine/JetSqlLexer.h"

#include "engine/EngineErrors.h"
#include "engine/JetDate.h"

namespace qy {

// Only an unbracketed word can match, so [Select] is never taken for the keyword. The comparison
// ignores case.
bool JetToken::is(const char* word) const {
  return kind == JetTok::Name && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

namespace {

// The error carries at most 40 characters of the statement, starting at the bad token, and a
// 1-based position.
[[noreturn]] void lexError(const QString& sql, int offset, const QString& what) {
  throw engineError(Err::TokenSyntax, sql.mid(offset, 40), offset + 1, what);
}

// Besides letters, digits and underscore, any non-ASCII character that is not a blank also counts.
// The ideographic space and the full-width parentheses are excepted, so they end a name.
bool isNameChar(QChar c) {
  if (c.isLetterOrNumber() || c == u'_') return true;
  const char16_t u = c.unicode();
  // Japanese names use marks that are not letters to Unicode.
  return u >= 0x80 && !c.isSpace() && u != 0x3000 && u != 0xFF08 && u != 0xFF09;
}

}  // namespace

// Each pass of the loop either skips one blank or makes one token. A final End token, placed at
// the length of the text, is always added, so the parser can look past the last real token.
std::vector<JetToken> tokenizeJetSql(const QString& sql) {
  std::vector<JetToken> out;
  const int n = int(sql.size());
  int i = 0;
  while (i < n) {
    const QChar c = sql[i];
    if (c.isSpace() || c.unicode() == 0x3000) {
      ++i;
      continue;
    }
    const int start = i;
    JetToken t;
    t.offset = start;
    if (c == u'[') {
      // A bracketed name runs to the first ']' and has no escape, so the name itself cannot hold a
      // ']'.
      const int close = sql.indexOf(u']', i + 1);
      if (close < 0) lexError(sql, start, QStringLiteral("閉じる ']' のない名前があります"));
      t.kind = JetTok::Bracket;
      t.text = sql.mid(i + 1, close - i - 1);
      i = close + 1;
    } else if (c == u'"' || c == u'\'') {
      QString text;
      ++i;
      for (;;) {
        if (i >= n) lexError(sql, start, QStringLiteral("閉じる引用符のない文字列があります"));
        if (sql[i] == c) {
          // A doubled quote of the opening kind stands for one quote: 'It''s' gives It's. The
          // other kind of quote needs no doubling.
          if (i + 1 < n && sql[i + 1] == c) {
            text += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += sql[i++];
      }
      t.kind = JetTok::String;
      t.text = text;
    } else if (c == u'#') {
      const int close = sql.indexOf(u'#', i + 1);
      if (close < 0) lexError(sql, start, QStringLiteral("閉じる '#' のない日付があります"));
      // The text between the '#' signs is read in month-day-year order, so the parser only ever
      // receives the ISO form, never the written one.
      const auto d = parseJetDate(QStringView(sql).mid(i + 1, close - i - 1), DateOrder::MonthDayYear);
      if (!d) lexError(sql, start, QStringLiteral("日付として読めない値があります"));
      t.kind = JetTok::Date;
      t.text = d->toIso();
      i = close + 1;
    } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit() && sql[i + 1].unicode() < 128)) {
      while (i < n && sql[i].unicode() < 128 && sql[i].isDigit()) ++i;
      if (i < n && sql[i] == u'.') {
        ++i;
        while (i < n && sql[i].unicode() < 128 && sql[i].isDigit()) ++i;
      }
      // An exponent is taken only when digits follow the optional sign. In "2e5" it is taken; in
      // "2e" it is not, and the leftover 'e' then trips the check below.
      if (i < n && (sql[i] == u'e' || sql[i] == u'E')) {
        int j = i + 1;
        if (j < n && (sql[j] == u'+' || sql[j] == u'-')) ++j;
        if (j < n && sql[j].isDigit()) {
          i = j;
          while (i < n && sql[i].isDigit()) ++i;
        }
      }
      t.kind = JetTok::Number;
      t.text = sql.mid(start, i - start);
      // ".5" becomes "0.5", and "5." becomes "5".
      if (t.text.startsWith(u'.')) t.text.prepend(u'0');
      if (t.text.endsWith(u'.')) t.text.chop(1);
      // A letter right after a number, as in "12abc", is an error rather than a number followed by
      // a name.
      if (i < n && isNameChar(sql[i]) && !sql[i].isDigit()) lexError(sql, start, QStringLiteral("数値の後に不正な文字があります"));
    } else if (c == u'&' && i + 1 < n && (sql[i + 1] == u'H' || sql[i + 1] == u'h' || sql[i + 1] == u'O' || sql[i + 1] == u'o') &&
               i + 2 < n && sql[i + 2].isLetterOrNumber() && sql[i + 2].unicode() < 128) {
      const int base = (sql[i + 1] == u'H' || sql[i + 1] == u'h') ? 16 : 8;
      int j = i + 2;
      while (j < n && sql[j].unicode() < 128 && sql[j].isLetterOrNumber()) ++j;
      bool ok = false;
      // Digits outside the base, as in &O9 or &HG, make toLongLong fail.
      const qlonglong v = sql.mid(i + 2, j - i - 2).toLongLong(&ok, base);
      if (!ok) lexError(sql, start, QStringLiteral("読めない数値があります"));
      // Hex literals up to 8 digits are 32-bit signed in Jet: &HFFFFFFFF is -1.
      t.kind = JetTok::Number;
      // Example: &H80000000 has 8 digits and the value 2147483648, which is above 0x7FFFFFFF, so
      // it becomes -2147483648. &H100000000 has 9 digits and keeps 4294967296.
      t.text = QString::number(j - i - 2 <= 8 && v > 0x7FFFFFFF ? v - 0x100000000LL : v);
      i = j;
    } else if (isNameChar(c)) {
      while (i < n && isNameChar(sql[i])) ++i;
      t.kind = JetTok::Name;
      t.text = sql.mid(start, i - start);
    } else {
      ++i;
      // '.' and '!' both give Dot. A '<' may take a following '>' or '=', and a '>' may take a
      // following '=', to make a two-character operator.
      switch (c.unicode()) {
        case u',': t.kind = JetTok::Comma; break;
        case u'(': t.kind = JetTok::LParen; break;
        case u')': t.kind = JetTok::RParen; break;
        case u'.':
        case u'!': t.kind = JetTok::Dot; break;
        case u';': t.kind = JetTok::Semicolon; break;
        case u'<':
          t.kind = JetTok::Op;
          if (i < n && (sql[i] == u'>' || sql[i] == u'=')) ++i;
          break;
        case u'>':
          t.kind = JetTok::Op;
          if (i < n && sql[i] == u'=') ++i;
          break;
        case u'=': case u'+': case u'-': case u'*': case u'/': case u'\\': case u'^': case u'&':
          t.kind = JetTok::Op;
          break;
        default: lexError(sql, start, QStringLiteral("使えない文字 '%1' があります").arg(c));
      }
      t.text = sql.mid(start, i - start);
    }
    out.push_back(std::move(t));
  }
  JetToken end;
  end.offset = n;
  out.push_back(end);
  return out;
}

}  // namespace qy
