// JetSqlLexer: cuts a Jet SQL text into tokens.
//
// Bracketed names ([anything but a closing bracket]), "double" and 'single'
// quoted strings (a doubled quote stands for itself), #date literals# (turned
// into ISO text here), numbers (decimal, with exponent, &H hex and &O octal),
// operators, names, and the punctuation , ( ) . ! ;. Words are never keywords
// here: the parser decides, so a bracketed word is always a name.
#pragma once

#include <QString>

#include <vector>

namespace qy {

enum class JetTok {
  End,
  Name,      // an unbracketed word
  Bracket,   // [a bracketed name]; text without the brackets
  String,    // text without quotes, doubled quotes undone
  Date,      // text is the ISO form "YYYY-MM-DD HH:MM:SS"
  Number,    // text as it should be written in SQLite
  Op,        // = <> < > <= >= + - * / \ ^ &
  Comma,
  LParen,
  RParen,
  Dot,       // "." or "!"
  Semicolon,
};

struct JetToken {
  JetTok kind = JetTok::End;
  QString text;
  int offset = 0;  // position in the statement, 0-based

  // Case-insensitive test of an unbracketed word.
  bool is(const char* word) const;
  bool isOp(const char* op) const { return kind == JetTok::Op && text == QLatin1String(op); }
};

// Throws EngineError 3075 naming the place of an unterminated quote or
// bracket, or of a date literal that is no date.
std::vector<JetToken> tokenizeJetSql(const QString& sql);

}  // namespace qy
