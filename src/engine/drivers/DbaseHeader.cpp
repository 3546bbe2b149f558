#include "engine/drivers/DbaseHeader.h"

#include "engine/EngineErrors.h"

#include <QtEndian>

#include <limits>

namespace qy {
namespace {

constexpr qint64 kDbase2DataStart = 521;
constexpr int kDbase2MaxFields = 32;
constexpr char kEndOfFields = '\x0D';
constexpr char kEndOfFile = '\x1A';
constexpr char kNullFlagsKind = '0';
constexpr int kFlagsAt = 18;  // in a FoxPro field descriptor
constexpr uchar kNullableFlag = 0x02;

// Where the field descriptors of a header layout are, and what is where in
// each.
struct Descriptors {
  int start, size, nameLength, typeAt, widthAt, decimalsAt;
};

DbaseFlavour flavourOf(uchar version, const QString& file) {
  if (version == 0x02) return DbaseFlavour::Dbase2;
  if (version == 0x30 || version == 0x31 || version == 0x32 || version == 0xF5) return DbaseFlavour::FoxPro;
  if ((version & 0x07) == 0x03 || version == 0xFB) return DbaseFlavour::Dbase3;
  if ((version & 0x07) == 0x04) return DbaseFlavour::Dbase7;
  dbaseDamaged(file, QStringLiteral("ヘッダーのバージョン番号 (0x%1) が dBASE のものではありません。")
                         .arg(uint(version), 2, 16, QLatin1Char('0')));
}

QByteArray nameAt(const char* p, int length) {
  QByteArray name(p, qsizetype(qstrnlen(p, size_t(length))));
  while (name.endsWith(' ')) name.chop(1);
  return name;
}

}  // namespace

void dbaseDamaged(const QString& fileName, const QString& why) {
  throw engineError(Err::NotDbaseFile, fileName, why);
}

DbaseLayout readDbaseLayout(QFile& file, const QString& fileName) {
  const qint64 size = file.size();
  if (!file.seek(0)) dbaseDamaged(fileName, QStringLiteral("ファイルを読み込めません。"));
  const QByteArray first = file.read(32);
  if (first.size() < 32) dbaseDamaged(fileName, QStringLiteral("ヘッダーが途中で切れています。"));
  const auto* h = reinterpret_cast<const uchar*>(first.constData());

  DbaseLayout t;
  t.flavour = flavourOf(h[0], fileName);
  Descriptors d{};
  int maxFields = 0;
  if (t.flavour == DbaseFlavour::Dbase2) {
    t.recordCount = qFromLittleEndian<quint16>(h + 1);
    t.recordLength = qFromLittleEndian<quint16>(h + 6);
    t.dataStart = kDbase2DataStart;
    d = {8, 16, 11, 11, 12, 15};
    maxFields = kDbase2MaxFields;
  } else {
    t.recordCount = qFromLittleEndian<quint32>(h + 4);
    t.dataStart = qFromLittleEndian<quint16>(h + 8);
    t.recordLength = qFromLittleEndian<quint16>(h + 10);
    t.languageDriver = h[29];
    d = t.flavour == DbaseFlavour::Dbase7 ? Descriptors{68, 48, 32, 32, 33, 34} : Descriptors{32, 32, 11, 11, 16, 17};
    maxFields = std::numeric_limits<int>::max();  // as many as the header holds
  }
  if (t.dataStart > size)
    dbaseDamaged(fileName, QStringLiteral("ファイルがヘッダーの途中で切れています (ヘッダーは %1 バイト、ファイルは %2 バイト)。")
                               .arg(t.dataStart)
                               .arg(size));
  // The header is at most 64 KiB and within the file: read whole.
  file.seek(0);
  const QByteArray header = file.read(t.dataStart);
  if (header.size() != t.dataStart) dbaseDamaged(fileName, QStringLiteral("ヘッダーを読み込めません。"));
  if (t.flavour == DbaseFlavour::Dbase7 && header.size() >= 64)
    t.languageDriverName = nameAt(header.constData() + 32, 32);

  // The descriptors as they are; widths are settled below.
  std::vector<uchar> flags;
  for (qint64 at = d.start; at + d.size <= header.size() && header[at] != kEndOfFields &&
                            int(t.fields.size()) < maxFields;
       at += d.size) {
    const char* p = header.constData() + at;
    t.fields.push_back({nameAt(p, d.nameLength), char(std::toupper(uchar(p[d.typeAt]))), 0, uchar(p[d.widthAt]),
                        uchar(p[d.decimalsAt])});
    flags.push_back(t.flavour == DbaseFlavour::FoxPro ? uchar(p[kFlagsAt]) : 0);
  }
  if (t.fields.empty()) dbaseDamaged(fileName, QStringLiteral("フィールドがありません。"));

  // Character fields wider than 255 bytes: see DbaseHeader.h.
  if (t.flavour == DbaseFlavour::Dbase3 || t.flavour == DbaseFlavour::FoxPro) {
    int narrow = 1, wide = 1;
    for (const DbaseField& f : t.fields) {
      narrow += f.width;
      wide += f.width + (f.kind == 'C' ? f.decimals * 256 : 0);
    }
    if (wide != narrow && wide == t.recordLength) {
      for (DbaseField& f : t.fields) {
        if (f.kind != 'C') continue;
        f.width += f.decimals * 256;
        f.decimals = 0;
      }
    }
  }

  int offset = 1;  // after the deletion mark
  int nullFlagsWidth = 0;
  for (size_t i = 0; i < t.fields.size(); ++i) {
    DbaseField& f = t.fields[i];
    if (f.width == 0) dbaseDamaged(fileName, QStringLiteral("%1 番目のフィールドの幅が 0 です。").arg(i + 1));
    f.offset = offset;
    offset += f.width;
    if (f.kind == kNullFlagsKind && t.flavour == DbaseFlavour::FoxPro) {
      t.nullFlagsOffset = f.offset;  // the last such field is the one in use
      nullFlagsWidth = f.width;
    }
  }

  if (t.nullFlagsOffset >= 0) {
    int bits = 0;
    for (size_t i = 0; i < t.fields.size(); ++i) {
      DbaseField& f = t.fields[i];
      if (f.kind == kNullFlagsKind) continue;
      if (f.kind == 'V' || f.kind == 'Q') f.shortBit = bits++;
      if (flags[i] & kNullableFlag) f.nullBit = bits++;
    }
    if (bits > nullFlagsWidth * 8)
      dbaseDamaged(fileName, QStringLiteral("ヌル フラグのフィールド (%1 バイト) がフィールドの求める %2 ビットを収めていません。")
                                 .arg(nullFlagsWidth)
                                 .arg(bits));
  }

  const int need = offset;
  if (t.recordLength < need) {
    // Some writers put a record length short of what the fields take in the
    // header but write the records at the fields' length. That is believed
    // only when the file ends right after that many records of that length
    // (or after its end-of-file mark); anything else is a damaged header.
    const qint64 end = t.dataStart + t.recordCount * need;
    bool endsThere = t.recordCount > 0 && end == size;
    if (t.recordCount > 0 && end + 1 == size) {
      char last = 0;
      endsThere = file.seek(end) && file.getChar(&last) && last == kEndOfFile;
    }
    if (!endsThere)
      dbaseDamaged(fileName, QStringLiteral("ヘッダーのレコード長 (%1 バイト) がフィールドの合計 (%2 バイト) より短く、"
                                            "ファイルもその長さのレコードを収めていません。")
                                 .arg(t.recordLength)
                                 .arg(need));
    t.recordLength = need;
  }
  const qint64 held = (size - t.dataStart) / t.recordLength;
  if (t.recordCount > held)
    dbaseDamaged(fileName, QStringLiteral("ファイルが途中で切れています (ヘッダーのレコード数は %1 件、ファイルには %2 件分)。")
                               .arg(t.recordCount)
                               .arg(held));
  return t;
}

}  // namespace qy
