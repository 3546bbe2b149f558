// The flow layout of the form sheet: fields placed one after another, each
// to the right of the previous one, on a new line or in a new column as the
// previous field asks, and in a new column when it would reach below the
// visible area. Everything is in twips.
#pragma once

#include <vector>

namespace qy {

class FieldTable;
class PropertyStore;

struct FlowItem {
  int spacing[4] = {0, 0, 0, 0};  // left, before (top), right, after (bottom)
  int follow = 1;                 // what follows: 0 right, 1 new line, 2 new column
  int titlePosition = 0;          // 0 none, 1 left of the control, 2 above it
  int titleWidth = 0;             // for position 1
  int titleHeight = 0;            // for position 2
  int controlWidth = 0;
  int controlHeight = 0;
};

struct FlowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const FlowRect&) const = default;
};

struct FlowPlacement {
  FlowRect block;
  // The title's rectangle as left, top, width, height (0 × 0 without one).
  int titleLeft = 0, titleTop = 0, titleWidth = 0, titleHeight = 0;
  int controlLeft = 0, controlTop = 0;
};

struct FlowSettings {
  int margin[4] = {200, 200, 200, 50};  // left, top, right, bottom
  int columnGap = 200;
  bool wrap = true;          // a field that would reach below the visible area starts a new column
  int visibleHeight = 0;
};

// A field's item from the field table, its control the table's size
// (columns 27 and 28).
FlowItem fieldFlowItem(const FieldTable& fields, int fid);
// The form sheet's margins, column gap and wrap switch; no visible height.
FlowSettings formFlowSettings(const PropertyStore& store);

// The placements of the items in order.
std::vector<FlowPlacement> flowPlace(const std::vector<FlowItem>& items, const FlowSettings& settings);

}  // namespace qy
