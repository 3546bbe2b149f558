#include "model/FlowLayout.h"

#include <gtest/gtest.h>

using namespace qy;

namespace {

FlowItem field(int follow = 1, int height = 284) {
  FlowItem f;
  f.spacing[0] = 50;
  f.spacing[1] = 50;
  f.spacing[2] = 100;
  f.spacing[3] = 100;
  f.follow = follow;
  f.titlePosition = 1;
  f.titleWidth = 1400;
  f.controlWidth = 2835;
  f.controlHeight = height;
  return f;
}

FlowSettings tall(bool wrap = true, int visible = 100000) {
  FlowSettings s;
  s.wrap = wrap;
  s.visibleHeight = visible;
  return s;
}

}  // namespace

TEST(FlowLayout, FirstFieldAtTheMarginsWithTitleLeftOfTheControl) {
  const auto p = flowPlace({field()}, tall());
  ASSERT_EQ(p.size(), 1u);
  // 50 + (20 + 1400) + 2835 + 100 wide, 50 + 284 + 100 tall.
  EXPECT_EQ(p[0].block, (FlowRect{200, 200, 200 + 4405, 200 + 434}));
  EXPECT_EQ(p[0].controlLeft, 200 + 50 + 1420);
  EXPECT_EQ(p[0].controlTop, 250);
  EXPECT_EQ(p[0].titleLeft, 250);
  EXPECT_EQ(p[0].titleWidth, 1400);
  EXPECT_EQ(p[0].titleHeight, 284);
}

TEST(FlowLayout, WhatFollowsAField) {
  // New line: the column's left edge, directly under the block.
  auto p = flowPlace({field(1), field()}, tall());
  EXPECT_EQ(p[1].block.left, 200);
  EXPECT_EQ(p[1].block.top, p[0].block.bottom);
  // To the right: the block's right edge, same top.
  p = flowPlace({field(0), field()}, tall());
  EXPECT_EQ(p[1].block.left, p[0].block.right);
  EXPECT_EQ(p[1].block.top, p[0].block.top);
  // New column: beyond the widest block of the column and the gap.
  p = flowPlace({field(0), field(2), field()}, tall());
  EXPECT_EQ(p[2].block.left, p[1].block.right + 200);
  EXPECT_EQ(p[2].block.top, 200);
  // A field under a row of two returns to the column's left edge.
  p = flowPlace({field(0), field(1), field()}, tall());
  EXPECT_EQ(p[2].block.left, 200);
  EXPECT_EQ(p[2].block.top, p[1].block.bottom);
}

TEST(FlowLayout, WrapAtTheBottomOnlyWhenAsked) {
  std::vector<FlowItem> items(10, field());
  auto p = flowPlace(items, tall(true, 2000));
  EXPECT_GT(p.back().block.left, 200);  // wrapped into further columns
  for (const auto& pl : p) EXPECT_LE(pl.block.bottom, 2000 - 50);
  p = flowPlace(items, tall(false, 2000));
  for (const auto& pl : p) EXPECT_EQ(pl.block.left, 200);
  EXPECT_GT(p.back().block.bottom, 2000);
}

TEST(FlowLayout, TitleAbove) {
  FlowItem f = field();
  f.titlePosition = 2;
  f.titleHeight = 270;
  const auto p = flowPlace({f}, tall());
  EXPECT_EQ(p[0].controlTop, 200 + 50 + 290);
  EXPECT_EQ(p[0].titleWidth, 2835);
  EXPECT_EQ(p[0].titleHeight, 270);
}
