#include "model/EmbeddedFile.h"

namespace qy {

namespace {
constexpr char kMagic[4] = {'Q', 'Y', 'E', 'F'};
constexpr int kHeader = 7;  // magic, version, name length
}  // namespace

QByteArray makeEmbeddedFile(const EmbeddedFile& file) {
  QByteArray name = file.name.toUtf8();
  if (name.size() > 0xFFFF) name.truncate(0xFFFF);
  QByteArray out;
  out.reserve(kHeader + name.size() + file.contents.size());
  out.append(kMagic, 4);
  out.append(char(1));
  out.append(char(name.size() & 0xFF));
  out.append(char((name.size() >> 8) & 0xFF));
  out.append(name);
  out.append(file.contents);
  return out;
}

std::optional<EmbeddedFile> readEmbeddedFile(const QByteArray& bytes) {
  if (bytes.size() < kHeader || !bytes.startsWith(QByteArrayView(kMagic, 4)) || bytes[4] != 1) return std::nullopt;
  const int length = uchar(bytes[5]) | uchar(bytes[6]) << 8;
  if (kHeader + length > bytes.size()) return std::nullopt;
  EmbeddedFile file;
  file.name = QString::fromUtf8(bytes.mid(kHeader, length));
  file.contents = bytes.mid(kHeader + length);
  return file;
}

}  // namespace qy
