// Making a card sheet from a design of a card-design file: the steps of the
// card sheet builder that need no window (the drawing caches and the link
// label are the window's).
#pragma once

#include "model/DocumentModel.h"
#include "model/LayoutFile.h"


namespace qy {

// Loads design `chunk` of the card-design file into the card sheet `id`, or
// into a new card sheet when `id` is 0: a new sheet is kind 2, named after
// the design (its name and the first free number from 1, as "名刺1"), and
// gets its tab at the end of the card pane. Property 9 becomes the
// placeholder map; without one (an empty value), the design's own with the
// fields the card wizard proposes for its placeholders (the document's field
// table must be loaded). Returns the sheet's id; 0 when the design cannot be read
// (its message in `failure`), the document then as it was.
int BuildCardSheet(DocumentModel& doc, int id, const QString& path, int chunk, const Value& placeholders,
                   LayoutFailure* failure);

}  // namespace qy
