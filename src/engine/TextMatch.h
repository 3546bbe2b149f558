// TextMatch: a text sought in the texts of fields, compared in one of the
// program's two ways:
//   - by character codes (mode 0): exactly as written;
//   - as text (mode 1): case, full and half width and hiragana and katakana
//     make no difference, and a kana followed by its sound mark is the one
//     voiced kana ("ｶﾞ" is "が" is "ガ"), the comparison of InStr and Like.
// A match is measured by the same comparison that found it: "ｶﾞｰﾍﾞﾗ" found
// as "がーべら" is six characters long.
//
// Whole: only a text that is equal as a whole matches.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <string>
#include <vector>

namespace qy {

class TextMatch {
 public:
  enum Mode { Binary = 0, Text = 1 };

  TextMatch(const QString& sought, int mode, bool whole);

  struct Hit {
    qsizetype start = -1;  // in UTF-16 units
    qsizetype length = 0;
    bool found() const { return start >= 0; }
  };

  const QString& sought() const { return m_sought; }
  int mode() const { return m_mode; }
  bool whole() const { return m_whole; }

  // The first match that starts at or after `from`; a whole match only from 0.
  // An empty sought text matches nothing.
  Hit find(QStringView text, qsizetype from = 0) const;
  // Whether the text (UTF-8, as SQLite holds it) has a match; the same
  // answer as find() on the decoded text, without decoding it into a
  // QString.
  bool matchesUtf8(QByteArrayView text) const;
  // The text with every match replaced, left to right, a replacement never
  // searched again (a whole match at most once); `count` is set to the
  // number of matches.
  QString replaced(QStringView text, QStringView replacement, qint64& count) const;
  // The same on UTF-8 (the replacement given as UTF-8 too); false, and
  // nothing done, for bytes that are not well-formed UTF-8.
  bool replacedUtf8(QByteArrayView text, QByteArrayView replacement, QByteArray& out, qint64& count) const;

 private:
  QString m_sought;
  int m_mode;
  bool m_whole;
  // The matches from `from` in order, the text folded once, until `visit`
  // returns false.
  template <class Visit>
  void forEachHit(QStringView text, qsizetype from, Visit&& visit) const;
  QByteArray m_soughtUtf8;
  bool m_soughtHasReplacement = false;
  std::u32string m_folded;  // the sought text folded (text mode)
  std::string m_asciiFolded;  // the same when it is all ASCII
  QByteArray m_kanjiUtf8;     // its first kanji, which only itself matches
  // Scratch space of matchesUtf8, kept between calls.
  mutable std::u32string m_buffer;
  mutable std::vector<char> m_scratch;
  mutable std::vector<qsizetype> m_starts;
};

}  // namespace qy
