/*
 * Sorts bytes into a metafile kind by their headers alone and hands them to the matching WMF or
 * EMF loader. isMetafile and loadMetafile both rest on metafileKind, so a kind it reports is the
 * only way into either loader.
 */
#include "render/MetafilePlayer.h"

#include "render/MetafileDc.h"

namespace qy {

MetafileKind metafileKind(const QByteArray& bytes) {
  const metafile::Bytes b(bytes);
  // The placeable key must be followed by room for its 22-byte header plus the 18-byte standard
  // header.
  if (b.u32(0) == 0x9AC6CDD7 && b.has(0, 22 + 18)) return MetafileKind::kPlaceableWmf;
  if (b.u32(0) == 1 && b.u32(40) == 0x464D4520) return MetafileKind::kEmf;
  const quint16 type = b.u16(0), version = b.u16(4);
  if (b.has(0, 18) && (type == 1 || type == 2) && b.u16(2) == 9 && (version == 0x100 || version == 0x300))
    return MetafileKind::kWmf;
  return MetafileKind::kNone;
}

bool isMetafile(const QByteArray& bytes) { return metafileKind(bytes) != MetafileKind::kNone; }

std::optional<Picture> loadMetafile(const QByteArray& bytes) {
  switch (metafileKind(bytes)) {
    case MetafileKind::kEmf: return metafile::loadEmf(bytes);
    case MetafileKind::kWmf:
    case MetafileKind::kPlaceableWmf: return metafile::loadWmf(bytes);
    case MetafileKind::kNone: break;
  }
  return std::nullopt;
}

}  // namespace qy
