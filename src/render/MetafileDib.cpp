// Colours, character sets and bitmaps as the metafile records carry them.
#include "model/ShiftJis.h"
#include "render/MetafileDc.h"
#include "render/PictureImage.h"

#include <QBuffer>
#include <QImageReader>

namespace qy::metafile {

QColor colorRef(quint32 value, const QList<QRgb>& palette) {
  if ((value >> 24) == 1) {
    // PALETTEINDEX: an entry of the selected palette (black without one).
    const qsizetype index = value & 0xFFFF;
    return index < palette.size() ? QColor(palette[index]) : QColor(Qt::black);
  }
  return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Entry i sits at countAt + 2 + 4i; reading stops at the stored count or at the first entry not
// wholly inside the bytes, so a cut record gives a shorter palette. The flags byte of each entry
// is dropped.
QList<QRgb> paletteEntries(Bytes r, qsizetype countAt) {
  QList<QRgb> palette;
  const qsizetype first = countAt + 2;
  for (int i = 0; i < r.u16(countAt) && r.has(first + 4 * i, 4); ++i)
    palette.append(qRgb(r.u8(first + 4 * i), r.u8(first + 4 * i + 1), r.u8(first + 4 * i + 2)));
  return palette;
}

// Charsets not listed, 128 among them, fall to code page 932, which isCp932 and the lead-byte test
// below depend on.
const char* codePageOfCharset(int charset) {
  switch (charset) {
    case 0: return "windows-1252";
    case 2: return "ISO-8859-1";  // symbol fonts: the bytes are the glyphs
    case 77: return "macintosh";
    case 129: return "windows-949";
    case 130: return "ibm-1363";
    case 134: return "windows-936";
    case 136: return "windows-950";
    case 161: return "windows-1253";
    case 162: return "windows-1254";
    case 163: return "windows-1258";
    case 177: return "windows-1255";
    case 178: return "windows-1256";
    case 186: return "windows-1257";
    case 204: return "windows-1251";
    case 222: return "windows-874";
    case 238: return "windows-1250";
    // SHIFTJIS_CHARSET; DEFAULT_CHARSET and OEM_CHARSET mean the code page of
    // the system the file was written on, for this program's files a
    // Japanese one.
    default: return "windows-932";
  }
}

namespace {

// Compared by name so that every charset that falls to the default, not only 128, is decoded and
// split as Shift JIS.
bool isCp932(int charset) { return std::strcmp(codePageOfCharset(charset), "windows-932") == 0; }

bool isLeadByte(quint8 b, int charset) {
  if (isCp932(charset)) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  switch (charset) {
    case 129:
    case 134:
    case 136: return b >= 0x81 && b <= 0xFE;
    case 130: return b >= 0x84 && b <= 0xF9;
    default: return false;
  }
}

}  // namespace

QString decodeCharsetText(const QByteArray& bytes, int charset) {
  if (isCp932(charset)) return decodeShiftJis(bytes);
  return decodeCodePage(bytes, codePageOfCharset(charset));
}

QList<QByteArray> splitCharsetText(const QByteArray& bytes, int charset) {
  QList<QByteArray> pieces;
  for (qsizetype i = 0; i < bytes.size();) {
    // A lead byte starts a two-byte piece unless it is the last byte, which then stays alone; in
    // code page 932 the bytes 82 A0 41 split into [82 A0] and [41].
    const qsizetype n = (isLeadByte(quint8(bytes[i]), charset) && i + 1 < bytes.size()) ? 2 : 1;
    pieces.append(bytes.mid(i, n));
    i += n;
  }
  return pieces;
}

namespace {

constexpr int kMaxSide = 32768;

void putU32(QByteArray& out, quint32 v) {
  for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// Refuses a side of zero or less, a side over kMaxSide, or an area above what is left; only a
// success spends the budget. With sides at most 32768 the 64-bit product cannot overflow; a 1000
// by 1000 bitmap takes 1,000,000 of the 67,108,864 pixels.
bool takePixels(PixelBudget& budget, qint64 width, qint64 height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  if (width * height > budget.remaining) return false;
  budget.remaining -= width * height;
  return true;
}

// JPEG and PNG inside a bitmap: checked for size before they are decoded.
QImage decodeEmbedded(Bytes bits, PixelBudget& budget) {
  QByteArray data = bits.toByteArray();
  if (!decodableImageBytes(data)) return {};
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // When the reader cannot tell the size it reports negative sides, which takePixels refuses.
  const QSize size = reader.size();
  if (!takePixels(budget, size.width(), size.height())) return {};
  return reader.read();
}

}  // namespace

// The pieces are rebuilt as a BMP file (14-byte file header, info header with masks, rewritten
// colour table, pixels) and read by Qt's BMP reader. A 12-byte core header has 16-bit sizes and
// 3-byte table entries; any other header must be 40 to 1024 bytes and wholly present.
QImage decodeDib(Bytes info, Bytes bits, int usage, const QList<QRgb>& palette, PixelBudget& budget) {
  const quint32 headerSize = info.u32(0);
  const bool core = headerSize == 12;
  if (!core && (headerSize < 40 || headerSize > 1024)) return {};
  if (!info.has(0, headerSize)) return {};
  const qint64 width = core ? info.u16(4) : info.i32(4);
  const qint64 height = core ? info.u16(6) : info.i32(8);
  const int bitCount = core ? info.u16(10) : info.u16(14);
  const quint32 compression = core ? 0 : info.u32(16);
  // Compression 4 and 5 skip the bit-count checks below.
  if (compression == 4 || compression == 5) return decodeEmbedded(bits, budget);
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return {};
  if (compression > 3 || ((compression == 1 || compression == 2) && bitCount > 8)) return {};
  // A negative height marks top-down rows, so only its size is charged.
  if (!takePixels(budget, width, std::abs(height))) return {};

  // Colour masks follow a plain 40-byte header when the pixels say so.
  const qsizetype maskBytes = (headerSize == 40 && compression == 3) ? 12 : 0;
  quint32 colors = core ? 0 : info.u32(32);
  // At 8 bits or fewer a count of 0, or one larger than the bits can address, becomes the full
  // table: 0 at 8 bits gives 256, 20 at 4 bits gives 16.
  if (bitCount <= 8) colors = (colors == 0 || colors > (1u << bitCount)) ? (1u << bitCount) : colors;
  if (colors > 256) colors = 0;  // a table beside true colours is only a hint
  const int entry = core ? 3 : 4;
  // With usage 1 each stored entry is a 2-byte index, yet it is written out below as a full colour
  // entry.
  const qsizetype tableIn = qsizetype(colors) * (usage == 1 ? 2 : entry);
  if (!info.has(headerSize, maskBytes + tableIn)) return {};

  QByteArray header = info.mid(0, headerSize + maskBytes).toByteArray();
  if (!core) {
    // The table written out holds exactly `colors` entries.
    for (int i = 0; i < 4; ++i) header[32 + i] = char((colors >> (8 * i)) & 0xFF);
    // For compression 1 and 2 the image-size field at offset 20 is set to the number of pixel
    // bytes actually present.
    if (compression == 1 || compression == 2) {
      for (int i = 0; i < 4; ++i) header[20 + i] = char((quint32(bits.size()) >> (8 * i)) & 0xFF);
    }
  }
  QByteArray table;
  for (quint32 i = 0; i < colors; ++i) {
    const qsizetype at = headerSize + maskBytes + qsizetype(i) * (usage == 1 ? 2 : entry);
    QRgb rgb;
    if (usage == 1) {
      const quint16 index = info.u16(at);
      // An index past the palette becomes a grey built from the index itself.
      rgb = index < palette.size() ? palette[index] : qRgb(index, index, index);
    } else {
      rgb = qRgb(info.u8(at + 2), info.u8(at + 1), info.u8(at));
    }
    // Written blue, green, red, with a zero fourth byte except for core headers, whose entries are
    // 3 bytes.
    table.append(char(qBlue(rgb)));
    table.append(char(qGreen(rgb)));
    table.append(char(qRed(rgb)));
    if (!core) table.append('\0');
  }

  QByteArray pixels = bits.toByteArray();
  if (compression == 0 || compression == 3) {
    // Short pixel data (files cut by their writers) is padded with zeros.
    const qint64 stride = ((width * bitCount + 31) / 32) * 4;
    // Rows are padded to 32 bits: width 10 at 24 bits is 240 bits, (240 + 31) / 32 = 8 words, 32
    // bytes a row, so height -5 needs 160 bytes.
    const qint64 needed = stride * std::abs(height);
    if (pixels.size() < needed) pixels.append(QByteArray(qsizetype(needed - pixels.size()), '\0'));
  }

  QByteArray file("BM");
  // Pixels start after the 14-byte file header, the info header and the table: a 40-byte header
  // with 256 entries gives 1078.
  const qsizetype offset = 14 + header.size() + table.size();
  putU32(file, quint32(offset + pixels.size()));
  putU32(file, 0);
  putU32(file, quint32(offset));
  file += header;
  file += table;
  file += pixels;
  return QImage::fromData(file, "BMP");
}

// Only works out where the pixels start and leaves all checking to the other overload: a 40-byte
// header at 8 bits with no colour count gives 40 + 1024 = 1064, or 40 + 512 = 552 with usage 1.
QImage decodeDib(Bytes packed, int usage, const QList<QRgb>& palette, PixelBudget& budget) {
  const quint32 headerSize = packed.u32(0);
  const bool core = headerSize == 12;
  if (!core && (headerSize < 40 || headerSize > 1024)) return {};
  const int bitCount = core ? packed.u16(10) : packed.u16(14);
  const quint32 compression = core ? 0 : packed.u32(16);
  quint32 colors = core ? 0 : packed.u32(32);
  if (bitCount <= 8) colors = (colors == 0 || colors > (1u << bitCount)) ? (1u << bitCount) : colors;
  if (colors > 256) colors = 0;
  const qsizetype maskBytes = (headerSize == 40 && compression == 3) ? 12 : 0;
  const qsizetype tableBytes = qsizetype(colors) * (usage == 1 ? 2 : (core ? 3 : 4));
  const qsizetype bitsAt = qsizetype(headerSize) + maskBytes + tableBytes;
  return decodeDib(packed.mid(0, bitsAt), packed.from(bitsAt), usage, palette, budget);
}

GdiObject patternBrush(QImage pattern) {
  GdiObject o;
  o.kind = GdiObject::kBrush;
  o.brush.style = 3;
  o.brush.color = Qt::gray;
  o.brush.pattern = std::move(pattern);
  return o;
}

// Width at 2, height at 4, bytes per row at 6, planes at 8 and bits per pixel at 9, rows from 10;
// only one plane of one bit is accepted.
QImage decodeBitmap16(Bytes bitmap, PixelBudget& budget) {
  const int width = bitmap.i16(2);
  const int height = bitmap.i16(4);
  const int widthBytes = bitmap.i16(6);
  const int planes = bitmap.u8(8);
  const int bitsPixel = bitmap.u8(9);
  if (planes != 1 || bitsPixel != 1 || widthBytes < (width + 7) / 8) return {};
  if (!bitmap.has(10, qsizetype(widthBytes) * std::max(height, 0))) return {};
  if (!takePixels(budget, width, height)) return {};
  QImage image(width, height, QImage::Format_Mono);
  if (image.isNull()) return {};
  image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int y = 0; y < height; ++y) {
    // Each row copies (width + 7) / 8 bytes and steps by widthBytes, skipping padding: width 20
    // copies 3 bytes of a 4-byte row.
    std::memcpy(image.scanLine(y), bitmap.data() + 10 + qsizetype(y) * widthBytes, size_t((width + 7) / 8));
  }
  return image;
}

}  // namespace qy::metafile
