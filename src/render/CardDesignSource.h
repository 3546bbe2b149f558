// Card designs written by hand: a readable JSON form of card-design files,
// from which `quillory-cli card make` writes a real ".qyc" file with
// previews drawn by the card renderer. The program's own designs are made
// from such sources.
//
//   {"format": "quillory-card-design-source",
//    "unit": "mm" | "twip"                       lengths below (default twip)
//    "designs": [{
//      "name": "...", "description": "...", "rights": "...", "genre": "...",
//      "size": [width, height],
//      "position": [x, y],                       where printing puts the card
//      "labels": {"columns": 2, "rows": 5, "pitch": [x, y]},
//      "placeholders": [{"name": "氏名", "patterns": ["*氏名*", "*名前*"],
//                        "sample": "山田 太郎"}],  the sample fills the preview
//      "items": [ item, ... ]                    drawn in this order
//    }]}
//
// An item: "kind" ("shape", "picture", "text", "barcode"), "box": [left, top, width,
// height], optional "id" (a name for "attach"), "printable" (default true),
// "attach": {"to": id, "mode": "below" | "right" | "left", "gap": length}.
//   shape:   "shape" ("rectangle", "ellipse", "rounded", "line"), "pen"
//            ("#rrggbb"), "penWidth" (length, 0 the thinnest), "penStyle"
//            ("solid", "dash", "dot", "dashdot", "none"), "fill" ("#rrggbb"
//            or "none"), "hatch" (0..5 with "fill" its colour)
//   picture: "file" (a bitmap file, relative to the source), "placement"
//            ("clip", "stretch", "actual", "shrink")
//   text:    "text" (with "[placeholder]"s), "font", "points" (the
//            character height), "bold", "italic", "colour", "direction"
//            ("horizontal", "vertical"), "align" ("start", "centre", "end",
//            "end-after-first"), "lineGap", "charExtra" (lengths), "fit",
//            "autoSize", "format", "conversion" (a number), "part",
//            "separator" (1..5)
//   barcode: "text" (with "[placeholder]"s), "symbology" ("jan", "code128",
//            "qr", "japanpost": the text "[郵便番号]\t[住所]"), "colour"
//
// The placeholder map keeps the patterns in its third row, joined by ";",
// for the card wizard to propose fields.
#pragma once

#include "model/CardDesignFile.h"

#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace qy {

inline const QString kCardDesignSourceFormat = QStringLiteral("quillory-card-design-source");

// The designs of a source with their previews (PNG); nullopt with `error`
// naming the place at fault. Picture files are read from `base`.
std::optional<CardDesignFileContents> cardDesignsFromSource(const QJsonObject& source, const QDir& base,
                                                           QString* error);

// The preview picture of a card sheet's properties (a design's list): the
// card drawn with the placeholders' samples, PNG bytes `width` pixels wide.
QByteArray cardPreviewPng(const Value& properties, int width);
// The same of the card sheet `sheetId` of a store, as an image; a null image
// when the sheet has no card.
QImage cardPreview(const PropertyStore& store, int sheetId, int width);

// The placeholder map's rows.
namespace placeholderrow {
constexpr int kField = 1, kName = 2, kPatterns = 3, kSample = 4;
}

}  // namespace qy
