#include "model/UniqueNames.h"

namespace qy {

namespace {

// The first `length` characters, one fewer when that would cut a surrogate
// pair in two.
QString leftWhole(const QString& s, qsizetype length) {
  if (length >= s.size()) return s;
  if (length > 0 && s[length - 1].isHighSurrogate()) --length;
  return s.left(length);
}

}  // namespace

QString UniqueNames::numbered(const QString& stem, qint64 n) const {
  const QString digits = QString::number(n);
  if (m_maxLength <= 0) return stem + digits;
  return leftWhole(stem, std::max<qsizetype>(0, m_maxLength - digits.size())) + digits;
}

QString UniqueNames::take(const QString& name) {
  const QString k = key(name);
  if (!m_taken.contains(k)) {
    m_taken.insert(k);
    return name;
  }
  // Every number below m_next[k] gave a taken name; names are never given
  // back, so they still do.
  qint64& next = m_next[k];
  if (next < 1) next = 1;
  QString candidate = numbered(name, next);
  while (m_taken.contains(key(candidate))) candidate = numbered(name, ++next);
  ++next;
  m_taken.insert(key(candidate));
  return candidate;
}

QString UniqueNames::firstFree(const QString& stem, qint64 first) const {
  // At most one try more than there are names taken.
  for (qint64 n = first;; ++n) {
    const QString candidate = numbered(stem, n);
    if (!m_taken.contains(key(candidate))) return candidate;
  }
}

QString fieldNameFromHeading(QStringView heading) {
  QString name;
  name.reserve(std::min<qsizetype>(heading.size(), kMaxNameLength));
  for (QChar c : heading) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) continue;
    name += c;
    if (name.size() > kMaxNameLength) break;
  }
  return leftWhole(name, kMaxNameLength);
}

}  // namespace qy
