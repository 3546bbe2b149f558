// Names made unique, and field names made from headings.
//
// Tables and fields are named after captions and column headings, and a
// file may repeat one heading thousands of times. Each base name remembers
// the next number to try, so the n-th repetition costs no more than the
// first: naming is linear in the names handed out, never quadratic.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

namespace qy {

// Jet's limit on the length of a table or field name, in characters.
inline constexpr int kMaxNameLength = 64;

class UniqueNames {
 public:
  // `maxLength` > 0: a number appended to a name never makes it longer; it
  // takes the place of the name's last characters instead.
  explicit UniqueNames(Qt::CaseSensitivity cs = Qt::CaseInsensitive, int maxLength = 0)
      : m_cs(cs), m_maxLength(maxLength) {}

  // `name` when it is free, else `name` followed by 1, 2, ... up to the
  // first that is free. The name returned is taken from then on.
  QString take(const QString& name);
  // `stem` followed by `first`, `first` + 1, ... up to the first that is
  // free (the stem alone is never returned); not taken.
  QString firstFree(const QString& stem, qint64 first) const;

  bool contains(const QString& name) const { return m_taken.contains(key(name)); }
  void add(const QString& name) { m_taken.insert(key(name)); }
  void clear() {
    m_taken.clear();
    m_next.clear();
  }

 private:
  QString key(const QString& name) const { return m_cs == Qt::CaseInsensitive ? name.toCaseFolded() : name; }
  QString numbered(const QString& stem, qint64 n) const;

  Qt::CaseSensitivity m_cs;
  int m_maxLength;
  QSet<QString> m_taken;
  QHash<QString, qint64> m_next;  // by base name (as keyed): the next number to try
};

// A column heading as a field name: control characters (line breaks, tabs)
// dropped and the rest cut to kMaxNameLength characters (never inside a
// surrogate pair). Every reader that names fields after headings goes
// through it, so one heading gives the same name whatever file it is in.
QString fieldNameFromHeading(QStringView heading);

}  // namespace qy
