/*
 * Wraps a file's name and contents in the header format and reads them back. It also trims names
 * that come from outside before they are stored. readEmbeddedFile relies on holdsEmbeddedFile for
 * every bounds check before it reads the name length again.
 */
#include "model/EmbeddedFile.h"

namespace qy {

namespace {
constexpr char kMagic[4] = {'Q', 'Y', 'E', 'F'};
constexpr int kHeader = 7;  // magic, version, name length
}  // namespace

QByteArray makeEmbeddedFile(const EmbeddedFile& file) {
  QByteArray name = file.name.toUtf8();
  // The length field is 16 bits, so a name over 65535 bytes is cut to fit.
  if (name.size() > 0xFFFF) name.truncate(0xFFFF);
  QByteArray out;
  out.reserve(kHeader + name.size() + file.contents.size());
  out.append(kMagic, 4);
  out.append(char(1));
  // The low byte comes first. For example, a 300-byte name writes 0x2C and then 0x01.
  out.append(char(name.size() & 0xFF));
  out.append(char((name.size() >> 8) & 0xFF));
  out.append(name);
  out.append(file.contents);
  return out;
}

bool holdsEmbeddedFile(const QByteArray& bytes) {
  if (bytes.size() < kHeader || !bytes.startsWith(QByteArrayView(kMagic, 4)) || bytes[4] != 1) return false;
  // The two bytes are read as unsigned, so the length runs from 0 to 65535 and is never negative.
  const int length = uchar(bytes[5]) | uchar(bytes[6]) << 8;
  return kHeader + length <= bytes.size();
}

std::optional<EmbeddedFile> readEmbeddedFile(const QByteArray& bytes) {
  if (!holdsEmbeddedFile(bytes)) return std::nullopt;
  const int length = uchar(bytes[5]) | uchar(bytes[6]) << 8;
  EmbeddedFile file;
  file.name = QString::fromUtf8(bytes.mid(kHeader, length));
  file.contents = bytes.mid(kHeader + length);
  return file;
}

QString safeEmbeddedName(const QString& name) {
  // lastIndexOf gives -1 when there is no separator, so +1 starts at 0 and keeps the whole name.
  QString out = name.mid(qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
  out.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
  out = out.trimmed();
  // Long enough for any real name, short enough that a prefix and a unique
  // part still fit the file system's limit.
  if (out.size() > 120) {
    const qsizetype dot = out.lastIndexOf(u'.');
    // A suffix survives only when the dot is not the first character and the suffix, dot included,
    // is at most 16 characters. For example, a 130-character name ending in ".jpeg" becomes 115
    // characters of stem plus ".jpeg", 120 in all.
    const QString suffix = dot > 0 && out.size() - dot <= 16 ? out.mid(dot) : QString();
    QString stem = out.left(120 - suffix.size());
    // A cut between the two halves of a surrogate pair would leave a lone high surrogate, so it is
    // dropped.
    if (stem.back().isHighSurrogate()) stem.chop(1);
    out = stem + suffix;
  }
  if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) out = QStringLiteral("object");
  return out;
}

}  // namespace qy
