#include "model/FlowLayout.h"

#include "model/DocumentModel.h"
#include "model/FieldTable.h"
#include "model/PropertyStore.h"

#include <algorithm>

namespace qy {

namespace {

// The 20 twips beyond a title's own width or height keep it off the control.
constexpr int kTitleGap = 20;

struct Column {
  int left;
  int right;  // the largest right edge so far
};

}  // namespace

FlowItem fieldFlowItem(const FieldTable& t, int fid) {
  FlowItem f;
  const Value spacing = t.xField(fieldcol::kSpacing, fid);
  if (spacing.isArray())
    for (int i = 0; i < 4; ++i) f.spacing[i] = spacing.at(i).toInt();
  f.follow = t.xField(fieldcol::kFollow, fid).toInt();
  f.titlePosition = t.xField(fieldcol::kTitlePosition, fid).toInt();
  f.titleWidth = t.xField(fieldcol::kTitleWidth, fid).toInt();
  f.titleHeight = t.xField(fieldcol::kTitleHeight, fid).toInt();
  f.controlWidth = t.xField(fieldcol::kWidth, fid).toInt();
  f.controlHeight = t.xField(fieldcol::kHeight, fid).toInt();
  return f;
}

FlowSettings formFlowSettings(const PropertyStore& store) {
  FlowSettings s;
  const Value margins = store.Init(prop::kMargins, kFormSheetId);
  if (margins.isArray())
    for (int i = 0; i < 4; ++i) s.margin[i] = margins.at(i).toInt();
  s.columnGap = store.Init(prop::kColumnGap, kFormSheetId).toInt();
  s.wrap = store.Init(prop::kWrap, kFormSheetId).toBool();
  return s;
}

std::vector<FlowPlacement> flowPlace(const std::vector<FlowItem>& items, const FlowSettings& s) {
  std::vector<FlowPlacement> out;
  out.reserve(items.size());
  std::vector<Column> columns;
  for (size_t i = 0; i < items.size(); ++i) {
    const FlowItem& f = items[i];
    int left = s.margin[0];
    int top = s.margin[1];
    const auto newColumn = [&] {
      left = columns.back().right + s.columnGap;
      top = s.margin[1];
      columns.push_back({left, left});
    };
    if (i == 0) {
      columns.assign(1, Column{s.margin[0], s.margin[0]});
    } else {
      const FlowItem& p = items[i - 1];
      const FlowRect& pb = out.back().block;
      switch (p.follow) {
        case 0:
          left = pb.right;
          top = pb.top;
          break;
        case 2:
          newColumn();
          break;
        default:
          left = columns.back().left;
          top = pb.bottom;
          break;
      }
    }
    const int tw = f.titlePosition == 1 ? kTitleGap + f.titleWidth : 0;
    const int th = f.titlePosition == 2 ? kTitleGap + f.titleHeight : 0;
    const int width = f.spacing[0] + tw + f.controlWidth + f.spacing[2];
    const int height = f.spacing[1] + th + f.controlHeight + f.spacing[3];
    if (s.wrap && i > 0 && top + height > s.visibleHeight - s.margin[3]) newColumn();
    FlowPlacement p;
    p.block = {left, top, left + width, top + height};
    columns.back().right = std::max(columns.back().right, p.block.right);
    p.controlLeft = left + f.spacing[0] + tw;
    p.controlTop = top + f.spacing[1] + th;
    p.titleLeft = left + f.spacing[0];
    p.titleTop = top + f.spacing[1];
    if (f.titlePosition == 1) {
      p.titleWidth = f.titleWidth;
      p.titleHeight = f.controlHeight;
    } else if (f.titlePosition == 2) {
      p.titleWidth = f.controlWidth;
      p.titleHeight = f.titleHeight;
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace qy
