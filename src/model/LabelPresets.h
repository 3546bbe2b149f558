// Label sheets (ﾗﾍﾞﾙ用紙): the papers of ready-cut labels that a card sheet
// can be laid out for by name, so that nobody has to measure a sheet and type
// its columns, rows, pitches and margins. They come from the program's data
// files (quillory.labels.tsv and any other "*.labels.tsv" beside it), one
// sheet a line; see that file for the format.
//
// A sheet applied to a card sheet gives its card size (property 7), the
// print position of the first card with the right and bottom margins
// (property 10) and the label layout (property 13), all in twips.
#pragma once

#include "model/Value.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qy {

class PropertyStore;

struct LabelPreset {
  QString name;       // maker and part number, or the layout ("A4 12面 86.4×42.3")
  QString paper;      // as the file names it: "A4", "B4", ... or "100x148"
  QSizeF paperSize;   // mm
  double width = 0, height = 0, radius = 0;  // one label, mm
  int columns = 1, rows = 1;
  double left = 0, top = 0;      // the first label's corner, mm from the paper's
  double pitchX = 0, pitchY = 0; // from one label to the next, mm
  int perPage() const { return columns * rows; }
  bool operator==(const LabelPreset&) const = default;
};

// The size in millimetres of a paper as the file names it ("A4", "B5" the
// Japanese one, "100x148"); nothing for a name it does not know.
std::optional<QSizeF> labelPaperSize(const QString& paper);

// One line of a label-sheet file; nothing for a comment, a blank line or a
// line that is no sheet (a field missing or not a number, labels that
// overlap or run off the paper).
std::optional<LabelPreset> parseLabelPresetLine(const QString& line);
// Every sheet of a file's text, in file order; a name met again is skipped.
// `skipped` gets the numbers (from 1) of the lines that were no sheet.
std::vector<LabelPreset> parseLabelPresets(const QString& text, std::vector<int>* skipped = nullptr);
// The sheets of the files, in their order; a name already read is skipped.
// A file that cannot be read gives none.
std::vector<LabelPreset> readLabelPresets(const QStringList& files);
// The sheets of the program's data files (read once, kept for the run).
const std::vector<LabelPreset>& programLabelPresets();

// The sheet of that name, compared without regard to case.
const LabelPreset* findLabelPreset(const std::vector<LabelPreset>& presets, const QString& name);

// The card sheet's properties for the sheet: card size (7), print position
// and margins (10) and label layout (13), in twips. The margins on the right
// and at the bottom are what the paper leaves after the columns and rows of
// pitches, so that a page of labels measures the paper; never below 0.
struct LabelSheetValues {
  Value cardSize, printPosition, labelLayout;
};
LabelSheetValues labelSheetValues(const LabelPreset& preset, const PropertyStore& store, int sheetId);
// Writes them into the card sheet; false when they were there already.
bool applyLabelPreset(PropertyStore& store, int sheetId, const LabelPreset& preset);
// Whether the card sheet is laid out for the sheet (to a tenth of a
// millimetre, so that a layout typed by hand or made by a design counts).
bool cardSheetHasPreset(const PropertyStore& store, int sheetId, const LabelPreset& preset);

}  // namespace qy
