#include "model/FieldTable.h"
#include "model/LayoutSelection.h"

#include <gtest/gtest.h>

using namespace qy;

namespace {

// A field table whose chain holds the fields in the order given.
FieldTable chained(const std::vector<int>& order) {
  FieldTable t;
  int highest = 0;
  for (int f : order) highest = std::max(highest, f);
  for (int i = 0; i < highest; ++i) t.AppendField();
  for (int f : order) t.linkLast(f);
  return t;
}

LayoutSelection selecting(const std::vector<int>& fids) {
  LayoutSelection s;
  for (int f : fids) s.add(f);
  return s;
}

}  // namespace

TEST(LayoutSelection, KeptSortedByIdWithoutDuplicates) {
  LayoutSelection s;
  EXPECT_TRUE(s.add(5));
  EXPECT_TRUE(s.add(2));
  EXPECT_FALSE(s.add(5));
  EXPECT_FALSE(s.add(0));  // no field
  EXPECT_TRUE(s.add(3));
  EXPECT_EQ(s.fields(), (std::vector<int>{2, 3, 5}));
  EXPECT_TRUE(s.remove(3));
  EXPECT_FALSE(s.remove(3));
  EXPECT_EQ(s.fields(), (std::vector<int>{2, 5}));

  s.current = 5;
  s.anchor = 2;
  EXPECT_EQ(s.clear(), (std::vector<int>{2, 5}));
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.current, 0);
  EXPECT_EQ(s.anchor, 2);  // clearing leaves where a range would start

  s.assign({4, 1, 4, 0}, 4);
  EXPECT_EQ(s.fields(), (std::vector<int>{1, 4}));
  EXPECT_EQ(s.current, 4);
  s.assign({4, 1}, 7);  // a current field that is not selected: the first
  EXPECT_EQ(s.current, 1);
}

TEST(LayoutSelection, RangeRunsAlongTheLayoutOrder) {
  // The layout order is not the order of the ids.
  const std::vector<int> chain{3, 1, 5, 2, 4};
  const struct {
    int a, b;
    std::vector<int> range;
  } cases[] = {
      {1, 2, {1, 5, 2}},
      {2, 1, {1, 5, 2}},  // from whichever comes first
      {3, 4, {3, 1, 5, 2, 4}},
      {5, 5, {5}},
      {0, 2, {}},  // no field at one end
      {9, 2, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(fieldRange(chain, c.a, c.b), c.range) << c.a << ".." << c.b;
}

TEST(LayoutSelection, MovedSelectionKeepsItsRelativeOrder) {
  // A B C D E are the fields 1 to 5; moved before one field, or after one.
  const struct {
    std::vector<int> chain;
    std::vector<int> selected;
    int before, after;
    std::vector<int> result;
  } cases[] = {
      {{1, 2, 3, 4, 5}, {1, 3, 5}, 2, 0, {1, 3, 5, 2, 4}},  // A C E before B
      {{1, 2, 3, 4, 5}, {1, 3, 5}, 4, 0, {2, 1, 3, 5, 4}},
      {{1, 2, 3, 4, 5}, {2, 4}, 0, 0, {1, 3, 5, 2, 4}},     // dropped on empty space: at the end
      {{1, 2, 3, 4, 5}, {1, 5}, 0, 0, {2, 3, 4, 1, 5}},     // the last field among them
      {{1, 2, 3, 4, 5}, {5}, 0, 0, {1, 2, 3, 4, 5}},        // the last field after itself
      {{1, 2, 3, 4, 5}, {4, 5}, 1, 0, {4, 5, 1, 2, 3}},     // before the first field
      {{1, 2, 3, 4, 5}, {4, 5}, 0, 1, {1, 4, 5, 2, 3}},     // after a field
      {{1, 2, 3, 4, 5}, {2, 3}, 3, 0, {1, 2, 3, 4, 5}},     // onto one of them: nothing
      {{3, 1, 2}, {1, 3}, 0, 0, {2, 3, 1}},                 // layout order, not id order
  };
  for (const auto& c : cases) {
    FieldTable t = chained(c.chain);
    for (const FieldMove& m : selectionMoves(c.chain, selecting(c.selected), c.before, c.after))
      t.moveField(m.fid, m.before, m.after);
    EXPECT_EQ(t.chain(), c.result) << "before " << c.before << " after " << c.after;
    // The chain stays sound both ways.
    const std::vector<int> order = t.chain();
    for (size_t i = 0; i < order.size(); ++i)
      EXPECT_EQ(t.xField(fieldcol::kPrev, order[i]).toInt(), i == 0 ? 0 : order[i - 1]);
  }
  EXPECT_TRUE(selectionMoves({1, 2, 3}, selecting({1, 2}), 2).empty());
  EXPECT_TRUE(selectionMoves({}, selecting({1}), 0).empty());
}

TEST(LayoutSelection, FieldMovedOntoItselfStays) {
  FieldTable t = chained({1, 2, 3});
  t.moveField(2, 2, 0);
  t.moveField(2, 0, 2);
  EXPECT_EQ(t.chain(), (std::vector<int>{1, 2, 3}));
  t.moveField(1, 0, 3);
  EXPECT_EQ(t.chain(), (std::vector<int>{2, 3, 1}));
  t.moveField(1, 2, 0);
  EXPECT_EQ(t.chain(), (std::vector<int>{1, 2, 3}));
}
