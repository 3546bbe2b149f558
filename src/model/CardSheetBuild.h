// Making a card sheet from a design of a card-design file: the steps of the
// card sheet builder that need no window (the drawing caches and the link
// label are the window's).
#pragma once

#include "model/DocumentModel.h"
#include "model/LayoutFile.h"

#include <utility>
#include <vector>

namespace qy {

// The placeholder map of a card sheet (property 9): for each connection
// the title of a form field and the placeholder it fills, as a table of rows
// 1 and 2 by columns 1..n. Empty when there are none.
Value placeholderMap(const std::vector<std::pair<QString, QString>>& connections);

// Loads design `chunk` of the card-design file into the card sheet `id`, or
// into a new card sheet when `id` is 0: a new sheet is kind 2, named after
// the design (its name and the first free number from 1, as "名刺1"), and
// gets its tab at the end of the card pane. Property 9 becomes the
// placeholder map. Returns the sheet's id; 0 when the design cannot be read
// (its message in `failure`), the document then as it was.
int BuildCardSheet(DocumentModel& doc, int id, const QString& path, int chunk, const Value& placeholders,
                   LayoutFailure* failure);

}  // namespace qy
