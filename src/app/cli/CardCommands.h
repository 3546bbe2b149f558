// quillory-cli's card commands that draw: making card-design files from a
// hand-written source (with previews) and drawing a record's card.
#pragma once

#include <QStringList>

namespace qy::cli {

// "card make" of a source ("format": "quillory-card-design-source"); any
// other JSON is left to the raw form. -1 when the file is no source.
int cardMakeFromSource(const QString& jsonPath, const QString& outPath);

// card draw DOC.qyp (--sheet NAME | --design FILE.qyc --name DESIGN)
//           [--record N] -o OUT.png|OUT.svg [--scale PIXELS-PER-INCH]
int cardDrawCommand(const QStringList& args);

// print DOC.qyp (--sheet NAME | --design FILE.qyc --name DESIGN)
//       [--pages F-T | --label-start N --copies N --record N] [--paper NAME]
//       [--label-sheet NAME] -o OUT.pdf
// A card sheet's label pages as PDF, one page a label page; with a label
// sheet, laid out for it (on its paper unless --paper is given).
int printCommand(const QStringList& args);

}  // namespace qy::cli
